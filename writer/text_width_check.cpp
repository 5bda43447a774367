#include "writer/text_width_check.h"

#include <QStringList>

namespace {

// A small reader of the CREATE text: names, numbers, quoted names and single
// characters, comments and string literals passed over.
class Tokens {
public:
    explicit Tokens(const QString& text) : text(&text) {}

    // The next token; empty at the end. A quoted name comes without its
    // quotes and with *quoted set.
    QString next(bool* quoted = nullptr) {
        if (quoted) *quoted = false;
        skipBlanks();
        if (at >= text->size()) return QString();
        const QChar c = text->at(at);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString value;
            for (++at; at < text->size(); ++at) {
                if (text->at(at) == c) {
                    if (at + 1 < text->size() && text->at(at + 1) == c) {
                        value += c;
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text->at(at);
            }
            if (quoted) *quoted = c == QLatin1Char('"');
            return c == QLatin1Char('"') ? value : QStringLiteral("'");
        }
        if (isWordCharacter(c)) {
            const qsizetype from = at;
            while (at < text->size() && isWordCharacter(text->at(at))) ++at;
            return text->mid(from, at - from);
        }
        ++at;
        return QString(c);
    }

private:
    static bool isWordCharacter(QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
               c == QLatin1Char('#');
    }

    void skipBlanks() {
        while (at < text->size()) {
            if (text->at(at).isSpace()) {
                ++at;
            } else if (text->mid(at, 2) == QLatin1String("--")) {
                while (at < text->size() && text->at(at) != QLatin1Char('\n')) ++at;
            } else if (text->mid(at, 2) == QLatin1String("/*")) {
                const qsizetype end = text->indexOf(QLatin1String("*/"), at + 2);
                at = end < 0 ? text->size() : end + 2;
            } else {
                return;
            }
        }
    }

    const QString* text;
    qsizetype at = 0;
};

bool is(const QString& token, const char* word) {
    return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The words that open an element of the column list that is no column.
bool opensConstraint(const QString& token) {
    for (const char* word :
         {"PRIMARY", "UNIQUE", "INDEX", "CONSTRAINT", "FOREIGN", "CHECK", "PERIOD", "PARTITION"}) {
        if (is(token, word)) return true;
    }
    return false;
}

// Reads "(n)" after a type word; -1 when it is not there.
int32_t readLength(Tokens& t, QString* after) {
    if (t.next() != QLatin1String("(")) return -1;
    bool ok = false;
    const int32_t n = t.next().toInt(&ok);
    if (!ok || n <= 0 || t.next() != QLatin1String(")")) return -1;
    *after = t.next();
    return n;
}

}  // namespace

std::vector<TextColumnWidth> textColumnWidths(const QString& createTable) {
    std::vector<TextColumnWidth> widths;
    Tokens t(createTable);
    // CREATE [SET | MULTISET | VOLATILE | ...] TABLE name [, options] (
    QString token = t.next();
    while (!token.isEmpty() && !is(token, "CREATE")) token = t.next();
    while (!token.isEmpty() && !is(token, "TABLE")) token = t.next();
    while (!token.isEmpty() && token != QLatin1String("(")) {
        if (token == QLatin1String(";")) return widths;
        token = t.next();
    }
    if (token.isEmpty()) return widths;
    // One element per pass: a column's name and type, or a constraint.
    for (;;) {
        bool quoted = false;
        const QString name = t.next(&quoted);
        if (name.isEmpty() || name == QLatin1String(";")) return widths;
        QString after;
        if (quoted || !opensConstraint(name)) {
            QString type = t.next();
            if (is(type, "CHARACTER")) type = QStringLiteral("CHAR");
            if (is(type, "LONG")) {
                after = t.next();
            } else if (is(type, "CHAR") || is(type, "VARCHAR")) {
                QString word = type.toUpper();
                Tokens peek = t;
                const QString maybeVarying = peek.next();
                if (is(maybeVarying, "VARYING")) {
                    t = peek;
                    word = QStringLiteral("VARCHAR");
                }
                const int32_t n = readLength(t, &after);
                if (n > 0)
                    widths.push_back(
                        {name, n, word + QLatin1Char('(') + QString::number(n) + QLatin1Char(')')});
                else if (!after.isEmpty())
                    after.clear();
            } else {
                after = type;
            }
        }
        // The rest of the element, up to its comma or the list's end.
        int depth = 0;
        for (QString rest = after.isEmpty() ? t.next() : after;; rest = t.next()) {
            if (rest.isEmpty() || rest == QLatin1String(";")) return widths;
            if (rest == QLatin1String("(")) ++depth;
            if (rest == QLatin1String(")")) {
                if (depth == 0) return widths;
                --depth;
            }
            if (rest == QLatin1String(",") && depth == 0) break;
        }
    }
}

QString textWidthWarning(const ColumnPlan& plan, const QString& createTable) {
    if (createTable.trimmed().isEmpty()) return QString();
    const std::vector<TextColumnWidth> widths = textColumnWidths(createTable);
    QStringList parts;
    for (qsizetype i = 0; i < plan.loadColumns.size(); ++i) {
        const int32_t field =
            i < static_cast<qsizetype>(plan.charWidths.size()) ? plan.charWidths[i] : 0;
        if (field <= 0) continue;
        const QString& name = plan.loadColumns.at(i);
        for (const TextColumnWidth& w : widths) {
            if (w.name.compare(name, Qt::CaseInsensitive) != 0) continue;
            if (field > w.characters)
                parts << QStringLiteral(
                             "%1 is %2 in CreateTable but its field is CHAR(%3): "
                             "<Def name='%1' len='%4'/> fits it")
                             .arg(name, w.type, QString::number(field),
                                  QString::number(w.characters));
            break;
        }
    }
    if (parts.isEmpty()) return QString();
    return QStringLiteral(
               "FastLoad: text wider than its column is cut by Teradata without a "
               "word; ") +
           parts.join(QStringLiteral("; ")) +
           QStringLiteral(" (a row whose text is longer then comes out with status 2 instead)");
}
