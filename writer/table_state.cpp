#include "writer/table_state.h"

#include <QStringList>
#include <QStringView>
#include <utility>

#include "contract/load_report.h"

namespace {

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char('"');
}

// "<database>.<table>" names the table of a DATABASE statement's database
// as well: either side may carry the database.
bool sameTable(QStringView named, QStringView tableName) {
    if (named.compare(tableName, Qt::CaseInsensitive) == 0) return true;
    auto endsAsPart = [](QStringView longer, QStringView shorter) {
        return longer.size() > shorter.size() && longer.endsWith(shorter, Qt::CaseInsensitive) &&
               longer.at(longer.size() - shorter.size() - 1) == QLatin1Char('.');
    };
    return endsAsPart(named, tableName) || endsAsPart(tableName, named);
}

// The statement's words, blanks and line breaks between them, comments gone.
QStringList wordsOf(QStringView statement) {
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char('/') && i + 1 < statement.size() &&
            statement.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? statement.size() : end + 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < statement.size() &&
            statement.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = statement.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? statement.size() : end;
            continue;
        }
        if (isNameCharacter(c)) {
            word += c;
            continue;
        }
        if (!word.isEmpty()) words << std::exchange(word, QString());
        // Nothing after a parenthesis is a table's name any more.
        if (c == QLatin1Char('(') || c == QLatin1Char(',')) return words;
        if (words.size() > 6) return words;
    }
    if (!word.isEmpty()) words << word;
    return words;
}

QString unquoted(QString name) {
    name.remove(QLatin1Char('"'));
    return name;
}

bool is(const QString& word, const char* expected) {
    return word.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

unsigned bit(TableState s) { return 1u << static_cast<unsigned>(s); }

// The state after the last step FastLoad said it did.
TableState stateAfter(TableStep step) {
    switch (step) {
        case TableStep::none:
            return TableState::untouched;
        case TableStep::dropped:
            return TableState::dropped;
        case TableStep::created:
        case TableStep::emptied:
            return TableState::emptied;
        case TableStep::loadingBegun:
            return TableState::paused;
        case TableStep::loadingEnded:
            break;
    }
    return TableState::loaded;
}

}  // namespace

ScriptSteps scriptStepsFor(const QString& script, const QString& tableName) {
    ScriptSteps steps;
    if (tableName.isEmpty()) return steps;
    const QStringView text(script);
    qsizetype from = 0;
    while (from < text.size() && !steps.beginsLoading) {
        qsizetype end = text.indexOf(QLatin1Char(';'), from);
        if (end < 0) end = text.size();
        const QStringView statement = text.mid(from, end - from).trimmed();
        from = end + 1;
        // Only statements that may name the table are taken apart: the LOGON
        // statement holds the password, which is copied nowhere.
        bool mayNameTable = false;
        for (const char* verb : {"DROP", "CREATE", "DELETE", "DEL", "BEGIN"})
            mayNameTable =
                mayNameTable || statement.startsWith(QLatin1String(verb), Qt::CaseInsensitive);
        if (!mayNameTable) continue;
        const QStringList w = wordsOf(statement);
        auto names = [&](qsizetype at) {
            return w.size() > at && sameTable(unquoted(w.at(at)), tableName);
        };
        if (w.size() < 2) continue;
        if (is(w.at(0), "DROP") && is(w.at(1), "TABLE")) {
            if (names(2)) steps.drops = true;
        } else if (is(w.at(0), "CREATE")) {
            qsizetype at = 1;
            while (at < w.size() && !is(w.at(at), "TABLE")) ++at;
            if (names(at + 1)) steps.creates = true;
        } else if (is(w.at(0), "DELETE") || is(w.at(0), "DEL")) {
            if (names(is(w.at(1), "FROM") ? 2 : 1)) steps.deletes = true;
        } else if (is(w.at(0), "BEGIN") && is(w.at(1), "LOADING")) {
            if (names(2)) steps.beginsLoading = true;
        }
    }
    return steps;
}

FastLoadTableEvents::FastLoadTableEvents(QString name) : tableName(name.toUtf8()) {}

void FastLoadTableEvents::take(const QByteArray& chunk) {
    lines.take(chunk, [this](const QByteArray& line) { lookAt(line); });
}

// "**** hh:mm:ss " then the event. The table names in quotes are compared as
// sameTable compares them.
void FastLoadTableEvents::lookAt(const QByteArray& raw) {
    QByteArray line = raw;
    if (line.endsWith('\r')) line.chop(1);
    if (!line.startsWith("**** ") || line.size() < 14) return;
    const QByteArray event = line.mid(14);
    auto quotedTable = [&](qsizetype at) {
        if (at >= event.size() || event.at(at) != '\'') return false;
        const qsizetype end = event.indexOf('\'', at + 1);
        if (end < 0) return false;
        return sameTable(QString::fromUtf8(event.mid(at + 1, end - at - 1)),
                         QString::fromUtf8(tableName));
    };
    auto endsWithText = [&](const char* tail) { return event.endsWith(tail); };
    if (event.startsWith("FastLoad Paused") || event.endsWith(" FastLoad Paused")) {
        closingLine = true;
        paused = true;
    } else if (event.startsWith("FastLoad Terminated") || event.endsWith(" FastLoad Terminated")) {
        closingLine = true;
    } else if (event.startsWith("END LOADING COMPLETE")) {
        if (last == TableStep::loadingBegun) last = TableStep::loadingEnded;
    } else if (event.startsWith("BEGIN LOADING ")) {
        if (quotedTable(14)) last = TableStep::loadingBegun;
    } else if (event.startsWith("Table ")) {
        if (!quotedTable(6)) return;
        if (endsWithText("' has been dropped")) {
            last = TableStep::dropped;
            droppedByThisJob = true;
        } else if (endsWithText("' has been created")) {
            last = TableStep::created;
        }
    } else if (const qsizetype at = event.indexOf(" rows deleted from '"); at > 0) {
        if (quotedTable(at + 19)) last = TableStep::emptied;
    }
}

TableJudgement judgeTable(const TableEvidence& e) {
    if (!e.fastLoadStarted) return {TableState::untouched, 0};
    if (e.loadEndReported || e.seen.last == TableStep::loadingEnded) return {TableState::loaded, 0};
    if (e.seen.paused) return {TableState::paused, 0};
    // FastLoad reads records only once BEGIN LOADING has run: what it took
    // went to a table being loaded, and stays paused unless FastLoad went on
    // to end the loading unseen.
    if (e.seen.last == TableStep::loadingBegun || e.recordsTaken || e.acquisitionEnded) {
        if (e.loadMayHaveEnded && !e.seen.closingLine)
            return {TableState::notKnown, bit(TableState::paused) | bit(TableState::loaded)};
        return {TableState::paused, 0};
    }
    const TableState seen = stateAfter(e.seen.last);
    // FastLoad ended by itself and said all it had done.
    if (e.seen.closingLine) return {seen, 0};
    // Ended without its last lines: every step of the script after the last
    // one it told of may have run too.
    unsigned possible = bit(seen);
    const TableStep last = e.seen.last;
    const bool beforeDrop = last == TableStep::none;
    const bool beforeCreate = beforeDrop || last == TableStep::dropped;
    if (e.script.drops && beforeDrop) possible |= bit(TableState::dropped);
    if ((e.script.creates || e.script.deletes) && beforeCreate)
        possible |= bit(TableState::emptied);
    if (e.script.beginsLoading) possible |= bit(TableState::paused);
    if (possible == bit(seen)) return {seen, 0};
    return {TableState::notKnown, possible};
}

QString tableStateText(const TableJudgement& j, const QString& tableName,
                       const ScriptSteps& script) {
    const auto entry = [&tableName](contract::TableLeft left, const QString& rest) {
        return QString::fromStdString(
            contract::encodeTableLeft(tableName.toStdString(), left, rest.toStdString()));
    };
    switch (j.state) {
        case TableState::untouched:
            return entry(contract::TableLeft::untouched, QString());
        case TableState::dropped:
            return entry(contract::TableLeft::gone, QString());
        case TableState::emptied:
            return entry(script.drops ? contract::TableLeft::empty : contract::TableLeft::emptied,
                         QString());
        case TableState::paused:
            return entry(contract::TableLeft::paused,
                         script.drops ? QStringLiteral("it cannot be read until this action runs "
                                                       "again, which drops it and loads anew, or a "
                                                       "FastLoad restart finishes the load")
                                      : QStringLiteral("it cannot be read until a FastLoad restart "
                                                       "finishes the load or it is dropped"));
        case TableState::notKnown: {
            QStringList states;
            if (j.possible & bit(TableState::untouched)) states << QStringLiteral("as it was");
            if (j.possible & bit(TableState::dropped)) states << QStringLiteral("gone");
            if (j.possible & bit(TableState::emptied)) states << QStringLiteral("empty");
            if (j.possible & bit(TableState::paused))
                states << QStringLiteral("paused (being loaded)");
            const QString last = states.isEmpty() ? QString() : states.takeLast();
            return entry(contract::TableLeft::notKnown,
                         (states.isEmpty()
                              ? last
                              : states.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last) +
                             QStringLiteral(", as FastLoad was ended before it said how far it "
                                            "had run the script"));
        }
        case TableState::loaded:
            break;
    }
    return QString();
}
