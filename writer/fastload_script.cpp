#include "writer/fastload_script.h"

#include <QLatin1String>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <utility>

#include "contract/error_tables.h"

namespace {

// The script while it is filled: pieces of text, each marked with whether a
// "<Password>" in it is the password's place. Only the template's own text
// and the CreateTable setting's are: a value that another placeholder puts in
// (a login, a TDPID, a column name in the DEFINE) is the user's data, and a
// "<Password>" in it stays as written, so the password never lands where it
// would be printed or logged.
struct Piece {
    QString text;
    bool holdsPasswordPlace;
    // The template's own text, where the password is a LOGON string's and
    // is quoted as FastLoad needs; the CREATE text's takes it as it is.
    bool quotesPassword = false;
};
using Pieces = QList<Piece>;

// Replaces every occurrence of `placeholder` in each piece, matched without
// regard to case. The value becomes a piece of its own, so that it is not
// searched again for this placeholder (a value holding its own placeholder is
// inserted once and never expanded again), but later placeholders are filled
// in it as well.
void fill(Pieces& pieces, QLatin1String placeholder, const QString& value,
          bool valueHoldsPasswordPlace = false) {
    Pieces filled;
    filled.reserve(pieces.size());
    for (Piece& piece : pieces) {
        qsizetype from = 0;
        qsizetype at;
        while ((at = piece.text.indexOf(placeholder, from, Qt::CaseInsensitive)) >= 0) {
            filled.append(
                {piece.text.mid(from, at - from), piece.holdsPasswordPlace, piece.quotesPassword});
            filled.append({value, valueHoldsPasswordPlace});
            from = at + placeholder.size();
        }
        if (from == 0)
            filled.append(std::move(piece));
        else
            filled.append({piece.text.mid(from), piece.holdsPasswordPlace, piece.quotesPassword});
    }
    pieces = std::move(filled);
}

QString joined(const Pieces& pieces) {
    QString text;
    for (const Piece& piece : pieces) text += piece.text;
    return text;
}

QString createTableText(const QString& createTable) {
    QString text = createTable.trimmed();
    if (!text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
    return text + QLatin1Char('\n');
}

const QLatin1String passwordPlaceholder("<Password>");

bool plainPasswordCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'$' || u == u'#';
}

// FastLoad's LOGON takes a password of name characters as it stands; any
// other needs double quotes around it, or FastLoad reads its commas, blanks
// and quotes as the logon string's own. A '"' inside is doubled, as in any
// quoted name of Teradata's. A template that writes the quotes itself gets
// the password with its '"' doubled and no second pair.
struct LogonPassword {
    bool quoted = false;
    qsizetype quotes = 0;  // the '"' in it
};

LogonPassword logonPassword(const QString& password) {
    LogonPassword p;
    for (const QChar c : password) {
        if (c == QLatin1Char('"')) ++p.quotes;
        if (!plainPasswordCharacter(c)) p.quoted = true;
    }
    return p;
}

bool quotedInTemplate(const QString& text, qsizetype at) {
    const qsizetype end = at + passwordPlaceholder.size();
    return at > 0 && text.at(at - 1) == QLatin1Char('"') && end < text.size() &&
           text.at(end) == QLatin1Char('"');
}

// Appends the password at a place of the template or the CREATE text.
void appendPassword(QString& text, const QString& password, const LogonPassword& form,
                    bool logonPlace, bool alreadyQuoted) {
    if (!logonPlace || !form.quoted) {
        text += password;
        return;
    }
    if (!alreadyQuoted) text += QLatin1Char('"');
    for (const QChar c : password) {
        text += c;
        if (c == QLatin1Char('"')) text += c;
    }
    if (!alreadyQuoted) text += QLatin1Char('"');
}

}  // namespace

FastLoadScript fastLoadScript(const ScriptSettings& s, const ColumnPlan& plan,
                              const QString& notifyText, const QString& companionPath) {
    Pieces script{{s.Script, true, true}};

    fill(script, QLatin1String("<MaxSession>"),
         s.maxSession == 0 ? QStringLiteral("*") : QString::number(s.maxSession));
    fill(script, QLatin1String("<MinSession>"), QString::number(s.minSession));
    fill(script, QLatin1String("<TDPID>"), s.tdPID);
    fill(script, QLatin1String("<Login>"), s.login);
    // Table names first: a "<TableName>" inside the CREATE text stays as written.
    fill(script, QLatin1String(contract::tableNamePlaceholder), s.tableName);
    fill(script, QLatin1String("<CreateTable>"), createTableText(s.CreateTable), true);
    fill(script, QLatin1String("<Defines>"),
         QLatin1String("define ") + plan.defineFields + QLatin1String(" inmod=") + companionPath +
             QLatin1String(";\n"));
    fill(script, QLatin1String("<Insert>"),
         QLatin1String("insert into ") + s.tableName + QLatin1String(" (") + plan.insertNames +
             QLatin1String(") values (") + plan.insertValues + QLatin1String(");\n"));

    FastLoadScript result;
    // The echo is taken while <Password> is still a placeholder: the password
    // never reaches the log.
    if (s.outputScript) result.echo = QLatin1String("FastLoad Script:\n") + joined(script);

    fill(script, QLatin1String("<Notify>"),
         QLatin1String("NOTIFY HIGH EXIT ") + companionPath + QLatin1String(" TEXT \"") +
             notifyText + QLatin1String("\";\n"));
    // The password goes in last, into the one text that holds it, sized
    // first: a text that grew would leave copies of the password behind in
    // the memory it gave up.
    const LogonPassword form = logonPassword(s.password);
    // At most two quotes and the doubled '"' more than the password itself.
    const qsizetype longest =
        s.password.size() + (form.quoted ? 2 + form.quotes : 0) - passwordPlaceholder.size();
    qsizetype length = 0;
    for (const Piece& piece : script)
        length += piece.text.size() +
                  (piece.holdsPasswordPlace
                       ? piece.text.count(passwordPlaceholder, Qt::CaseInsensitive) * longest
                       : 0);
    QString& text = result.text;
    text.reserve(length);
    for (const Piece& piece : script) {
        if (!piece.holdsPasswordPlace) {
            text += piece.text;
            continue;
        }
        qsizetype from = 0;
        qsizetype at;
        while ((at = piece.text.indexOf(passwordPlaceholder, from, Qt::CaseInsensitive)) >= 0) {
            text += QStringView(piece.text).mid(from, at - from);
            appendPassword(text, s.password, form, piece.quotesPassword,
                           quotedInTemplate(piece.text, at));
            from = at + passwordPlaceholder.size();
        }
        text += QStringView(piece.text).mid(from);
    }
    return result;
}

// Every place the password goes counts: the template's and the CREATE text's.
bool passwordFitsLogonLine(const ScriptSettings& settings) {
    if (!settings.Script.contains(passwordPlaceholder, Qt::CaseInsensitive) &&
        !settings.CreateTable.contains(passwordPlaceholder, Qt::CaseInsensitive))
        return true;
    for (const QChar c : settings.password) {
        if (c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) return false;
    }
    return true;
}

QString tableNotCreatedAgainWarning(const ScriptSettings& settings) {
    const QString& tableName = settings.tableName;
    if (!settings.CreateTable.trimmed().isEmpty() || tableName.isEmpty()) return QString();
    Pieces pieces{{settings.Script, false}};
    fill(pieces, QLatin1String(contract::tableNamePlaceholder), tableName);
    const QString script = joined(pieces);
    const QString table = QRegularExpression::escape(tableName);
    // The name ends where no name character follows.
    const QString end = QStringLiteral("(?![\\w$#])");
    const QRegularExpression drop(QStringLiteral("\\bDROP\\s+TABLE\\s+") + table + end,
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression create(
        QStringLiteral("\\bCREATE\\s+(?:(?:MULTISET|SET)\\s+)?TABLE\\s+") + table + end,
        QRegularExpression::CaseInsensitiveOption);
    if (!script.contains(drop) || script.contains(create)) return QString();
    return QStringLiteral(
               "CreateTable is empty, but the script drops the table \"%1\" and cannot "
               "create it again: FastLoad drops the table and then cannot load it. Give "
               "CreateTable the table's CREATE TABLE statement, or use a Script that "
               "does not drop the table.")
        .arg(tableName);
}
