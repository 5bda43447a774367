/*
 * Turns the text of load messages back into values, using the wording constants in the loadreport
 * namespace as the shared format. Each parser first checks how the text starts and returns false
 * on a mismatch, and the caller's outputs are written only on success. The duplicate count is not
 * read from the text but worked out from the parsed counters.
 */
#include "console/load_report.h"

#include <QStringList>

#include "report_format/load_report_format.h"

namespace {

struct Line {
    const char* name;
    int64_t LoadReport::*field;
};

// Ties the name printed in the report to the member that receives its number. A counter without an
// entry here is ignored by parseLoadReport.
const Line lines[] = {
    {loadreport::rowsIn, &LoadReport::rowsIn},
    {loadreport::rowsSkipped, &LoadReport::rowsSkipped},
    {loadreport::rowsWithErrors, &LoadReport::rowsWithErrors},
    {loadreport::rowsSent, &LoadReport::rowsSent},
    {loadreport::recordsRead, &LoadReport::recordsRead},
    {loadreport::recordsLoaded, &LoadReport::recordsLoaded},
    {loadreport::errorTable1Rows, &LoadReport::errorTable1Rows},
    {loadreport::errorTable2Rows, &LoadReport::errorTable2Rows},
    {loadreport::exitCode, &LoadReport::exitCode},
};

}  // namespace

// Duplicates are the records read that were neither loaded nor put in an error table. With 100
// read, 90 loaded, 4 in the first error table and a negative second count, the result is 6.
int64_t LoadReport::duplicateRows() const {
    if (!loadEnded() || recordsRead < 0) return 0;
    // A negative error table count adds nothing, so it cannot inflate the result.
    const int64_t setAside = recordsLoaded + (errorTable1Rows > 0 ? errorTable1Rows : 0) +
                             (errorTable2Rows > 0 ? errorTable2Rows : 0);
    return recordsRead > setAside ? recordsRead - setAside : 0;
}

bool parseLoadReport(const QString& text, LoadReport* report) {
    if (!text.startsWith(QLatin1String(loadreport::reportStart))) return false;
    LoadReport found;
    bool any = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The two leading blanks also guarantee equals >= 2, so the length passed to mid below is
        // never negative. For "  abc=5", equals is 5 and the name is "abc".
        if (!line.startsWith(QLatin1String("  ")) || equals < 0) continue;
        const QString name = line.mid(2, equals - 2);
        bool ok = false;
        const int64_t value = line.mid(equals + 1).toLongLong(&ok);
        if (!ok) continue;
        for (const Line& l : lines) {
            if (name != QLatin1String(l.name)) continue;
            // If a name occurs twice, the later value wins.
            found.*(l.field) = value;
            any = true;
        }
        if (name == QLatin1String(loadreport::exitCode)) found.longForm = true;
    }
    // A matching heading without one known, readable counter is not accepted as a report.
    if (!any) return false;
    *report = found;
    return true;
}

bool parseTableLeft(const QString& text, const QString& tableName, TableLeft* left,
                    QString* sentence) {
    const QLatin1String start(loadreport::tableStateStart);
    if (!text.startsWith(start) || !text.mid(start.size()).startsWith(tableName)) return false;
    // Nothing is skipped between the table name and the state, so any separator must be part of
    // the word constants.
    const QString rest = text.mid(start.size() + tableName.size());
    struct Word {
        const char* text;
        TableLeft left;
    };
    static const Word words[] = {{loadreport::tableUntouched, TableLeft::untouched},
                                 {loadreport::tableGone, TableLeft::gone},
                                 {loadreport::tableEmpty, TableLeft::empty},
                                 {loadreport::tableEmptied, TableLeft::empty},
                                 {loadreport::tablePaused, TableLeft::paused},
                                 {loadreport::tableMayBe, TableLeft::notKnown}};
    // The first matching prefix decides.
    for (const Word& w : words) {
        if (!rest.startsWith(QLatin1String(w.text))) continue;
        *left = w.left;
        // "FastLoad: " is the writer's; the sentence starts at "the table".
        *sentence = text.mid(qsizetype(sizeof "FastLoad: ") - 1);
        return true;
    }
    return false;
}

bool parseUnknownLoadEnd(const QString& text) {
    return text.startsWith(QLatin1String(loadreport::unknownOutcome));
}

bool parseStoppedLoadEnd(const QString& text, int64_t* rowsLoaded) {
    static const QLatin1String prefix(loadreport::stoppedAfterLoadEnd);
    if (!text.startsWith(prefix)) return false;
    // The number must be followed by a blank: "120 rows" after the prefix gives 120, while text
    // ending in the digits is rejected.
    const qsizetype blank = text.indexOf(QLatin1Char(' '), prefix.size());
    if (blank < 0) return false;
    bool ok = false;
    const int64_t n = text.mid(prefix.size(), blank - prefix.size()).toLongLong(&ok);
    if (!ok || n < 0) return false;
    *rowsLoaded = n;
    return true;
}
