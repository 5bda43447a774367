#include "writer/fastload_notices.h"

#include <QRegularExpression>

#include "host/main_ui.h"

namespace {

// A notice is one short line; a longer one is dropped unread rather than
// kept growing.
constexpr qsizetype maxLineBytes = 4096;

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
    qsizetype from = 0;
    for (qsizetype end; (end = chunk.indexOf('\n', from)) >= 0; from = end + 1) {
        if (partial.isEmpty()) {
            lookAt(chunk.mid(from, end - from));
        } else {
            partial += chunk.mid(from, end - from);
            if (partial.size() <= maxLineBytes) lookAt(partial);
            partial.clear();
        }
    }
    if (partial.size() <= maxLineBytes) partial += chunk.mid(from, maxLineBytes + 1);
}

void FastLoadNotices::lookAt(const QByteArray& line) {
    if (!line.startsWith("**** ") || !line.contains(", which DROP TABLE removes")) return;
    static const QRegularExpression notice(QStringLiteral(
        "^\\*\\*\\*\\* \\d\\d:\\d\\d:\\d\\d Table '(.+)' holds (\\d+) rows?, which DROP "
        "TABLE removes\\r?$"));
    const QRegularExpressionMatch match = notice.match(QString::fromUtf8(line));
    if (!match.hasMatch() || tableName.isEmpty()) return;
    const QString named = match.captured(1);
    const QString rows = rowsText(match.captured(2));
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
