#include "writer/fastload_notices.h"

#include "host/main_ui.h"

namespace {

bool namesTable(const QString& named, const QString& tableName) {
    // The stand-in names a table of a DATABASE statement's database as
    // "<database>.<table>".
    return named.compare(tableName, Qt::CaseInsensitive) == 0 ||
           (named.endsWith(tableName, Qt::CaseInsensitive) && named.size() > tableName.size() &&
            named.at(named.size() - tableName.size() - 1) == QLatin1Char('.'));
}

QString rowsText(const QString& count) {
    return count + (count == QLatin1String("1") ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

}  // namespace

void FastLoadNotices::take(const QByteArray& chunk) {
    lines.take(chunk, [this](const QByteArray& line) { lookAt(line); });
}

// Read by hand rather than with QRegularExpression: a match leaves a
// thread_local object of Qt's (its JIT stack) on the calling thread, and with
// MinGW's emulated thread-local storage that object's destructor runs after
// the thread's storage is freed, a use after free that can hang the process
// as it exits. This thread is the output reader, one of ours.
bool FastLoadNotices::parse(const QString& line, QString* named, QString* rows) {
    // **** hh:mm:ss Table 'NAME' holds N rows, which DROP TABLE removes
    // NAME may itself hold quotes: it runs to the last quote that the rest of
    // the line fits after.
    constexpr QLatin1String stars("**** ");
    constexpr QLatin1String table(" Table '");
    constexpr QLatin1String ending(", which DROP TABLE removes");
    constexpr QLatin1String holds("' holds ");
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };

    QStringView text(line);
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    if (!text.startsWith(stars)) return false;
    constexpr qsizetype clockAt = 5;  // "hh:mm:ss"
    for (qsizetype i = 0; i < 8; ++i) {
        if (clockAt + i >= text.size()) return false;
        const QChar c = text.at(clockAt + i);
        if (i == 2 || i == 5 ? c != QLatin1Char(':') : !isDigit(c)) return false;
    }
    const qsizetype nameAt = clockAt + 8 + table.size();
    if (!text.mid(clockAt + 8).startsWith(table)) return false;

    if (!text.endsWith(ending)) return false;
    qsizetype at = text.size() - ending.size();
    if (at > 0 && text.at(at - 1) == QLatin1Char('s')) --at;
    if (!text.left(at).endsWith(QLatin1String(" row"))) return false;
    at -= 4;
    const qsizetype digitsEnd = at;
    while (at > 0 && isDigit(text.at(at - 1))) --at;
    if (at == digitsEnd || !text.left(at).endsWith(holds)) return false;
    const qsizetype nameEnd = at - holds.size();
    if (nameEnd <= nameAt) return false;
    if (text.mid(nameAt, nameEnd - nameAt).contains(QLatin1Char('\n'))) return false;

    *named = text.mid(nameAt, nameEnd - nameAt).toString();
    *rows = text.mid(at, digitsEnd - at).toString();
    return true;
}

void FastLoadNotices::lookAt(const QByteArray& line) {
    if (!line.startsWith("**** ") || !line.contains(", which DROP TABLE removes")) return;
    QString named;
    QString count;
    if (!parse(QString::fromUtf8(line), &named, &count) || tableName.isEmpty()) return;
    const QString rows = rowsText(count);
    // A warning: the one line a quiet run must still show, as the rows
    // replaced cannot be had back.
    if (namesTable(named, tableName))
        MainUI::addLog(MainUI::levelWarning,
                       QStringLiteral("the table \"%1\" holds %2; this load replaces it")
                           .arg(tableName, rows));
    else
        MainUI::addLog(
            MainUI::levelInfo,
            QStringLiteral("the script drops the table \"%1\", which holds %2").arg(named, rows));
}
