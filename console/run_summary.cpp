#include "console/run_summary.h"

#include <QStringList>

#include "console/console_commands.h"

namespace {

QString rows(int64_t n) {
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
}

QString table(const ActionFacts& facts) { return QStringLiteral("\"%1\"").arg(facts.tableName); }

bool fileOutput(const QString& path) { return !path.isEmpty() && path != QLatin1String("-"); }

// The parts of a finished run's rows that are not in the table.
QStringList leftOutParts(const RunOutcome& o, const ActionFacts& facts, int64_t* total) {
    QStringList parts;
    *total = 0;
    auto add = [&](int64_t n, const QString& text) {
        if (n <= 0) return;
        *total += n;
        parts << text;
    };
    const contract::LoadReport& r = o.report;
    const int64_t rejected = r.seen ? r.figures.rowsWithErrors : 0;
    QString statusWhere = fileOutput(o.outputPath)
                              ? QStringLiteral("status 2 to 8 in the column %1 of %2")
                                    .arg(facts.statusName, o.outputPath)
                              : QStringLiteral(
                                    "--output FILE shows each row's status, 2 to 8, in "
                                    "the column %1")
                                    .arg(facts.statusName);
    add(rejected,
        QStringLiteral("%1 rejected by the writer's checks (%2)").arg(rows(rejected), statusWhere));
    add(o.badRowsSkipped,
        QStringLiteral("%1 of the CSV input skipped as bad (%2)")
            .arg(rows(o.badRowsSkipped), o.rejectsPath.isEmpty()
                                             ? QStringLiteral("--rejects FILE lists them")
                                             : QStringLiteral("listed in %1").arg(o.rejectsPath)));
    if (r.loadEnded()) {
        const auto errorTable = [](const QString& name, const char* which) {
            return name.isEmpty() ? QString::fromLatin1(which)
                                  : QStringLiteral("the error table %1").arg(name);
        };
        // The error table names a field as the DEFINE does (C4), which
        // nobody recognizes as a column of theirs.
        QString fields;
        for (qsizetype k = 0; k < o.loadFields.size(); ++k)
            fields += QStringLiteral("%1C%2 = %3")
                          .arg(k == 0 ? QString() : QStringLiteral(", "))
                          .arg(k + 1)
                          .arg(o.loadFields[k]);
        add(r.figures.errorTable1Rows,
            QStringLiteral("%1 set aside by FastLoad in %2%3")
                .arg(rows(r.figures.errorTable1Rows),
                     errorTable(facts.errorTable1, "its first error table"),
                     fields.isEmpty() ? QString()
                                      : QStringLiteral(", whose ErrorFieldName is the DEFINE's "
                                                       "field: %1")
                                            .arg(fields)));
        add(r.figures.errorTable2Rows,
            QStringLiteral("%1 set aside by FastLoad in %2")
                .arg(rows(r.figures.errorTable2Rows),
                     errorTable(facts.errorTable2, "its second error table")));
        const int64_t duplicates = r.duplicateRows();
        // A dry run keeps none of the rows it read: they are no duplicates.
        add(duplicates,
            facts.discard
                ? QStringLiteral("%1 read and discarded by FastLoad (--discard in flOptions)")
                      .arg(rows(duplicates))
                : QStringLiteral("%1 dropped by FastLoad as duplicates of rows in the table")
                      .arg(rows(duplicates)));
        if (r.figures.recordsRead >= 0 && r.figures.rowsSent > r.figures.recordsRead)
            add(r.figures.rowsSent - r.figures.recordsRead,
                QStringLiteral("%1 sent but not read by FastLoad")
                    .arg(rows(r.figures.rowsSent - r.figures.recordsRead)));
    }
    return parts;
}

int exitStatusOf(const RunOutcome& o, bool notLoaded) {
    if (o.report.outcomeUnknown())
        return exitRunError;  // neither a stop nor a success: only the table can tell
    if (o.stopSignalStatus != 0) return o.stopSignalStatus;
    if (o.inputFailed || o.outputFailed) return exitUsageOrInput;
    if (o.actionFailed || notLoaded) return exitRunError;
    return exitSuccess;
}

// What a run that did not succeed leaves in the table, and where to look.
void addFailureLines(const RunOutcome& o, const ActionFacts& facts, bool loaded,
                     std::vector<ClosingLine>* lines) {
    const contract::LoadReport& r = o.report;
    if (o.report.outcomeUnknown()) {
        lines->push_back(
            {ClosingLine::error,
             QStringLiteral("whether this run's rows are in the table %1 is not known: FastLoad "
                            "had read them all but did not report the end of loading; count "
                            "the table's rows to see")
                 .arg(table(facts))});
    } else if (loaded) {
        QString text =
            QStringLiteral("FastLoad had ended its loading: %1 of this run %2 in the table %3")
                .arg(rows(r.figures.recordsLoaded),
                     r.figures.recordsLoaded == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                     table(facts));
        const bool outputIncomplete = o.outputFailed && fileOutput(o.outputPath);
        if (outputIncomplete)
            text += QStringLiteral("; the output file %1 is incomplete").arg(o.outputPath);
        // Stopped by a signal after the load: nothing went wrong with it.
        const bool onlyStopped = o.stopSignalStatus != 0 && !outputIncomplete;
        lines->push_back({onlyStopped ? ClosingLine::warning : ClosingLine::error, text});
    } else if (!o.passThroughOnly) {
        // FastLoad keeps what each statement did: the writer says what its
        // script and lines show of the table; without its word FastLoad
        // never ran.
        QString text = o.tableLeft == contract::TableLeft::notSaid
                           ? QStringLiteral(
                                 "none of this run's rows is in the table %1, which was left as "
                                 "it was: FastLoad did not run its script")
                                 .arg(table(facts))
                           : o.tableSentence + QStringLiteral("; none of this run's rows is in it");
        if (!o.outputPath.isEmpty())
            text += QStringLiteral(" (status 0 in the output only means that a row was sent)");
        lines->push_back({ClosingLine::error, text});
    }
    if (o.stopSignalStatus == 0 || o.report.outcomeUnknown())
        lines->push_back(
            {ClosingLine::hint,
             facts.debug ? QStringLiteral("FastLoad's whole output is in the \"FastLoad output=\" "
                                          "entry above (the action has debug='1')")
                         : QStringLiteral("debug='1' in the action's element logs FastLoad's "
                                          "whole output")});
}

// What a run that succeeded loaded and left out; exitRowsLeftOut when it left
// rows out.
int addSuccessLines(const RunOutcome& o, const ActionFacts& facts, bool loaded,
                    std::vector<ClosingLine>* lines) {
    const contract::LoadReport& r = o.report;
    if (!o.passThroughOnly && !r.seen) return exitSuccess;

    int64_t leftOut = 0;
    const QStringList parts = leftOutParts(o, facts, &leftOut);
    if (o.passThroughOnly) {
        // Nothing is loaded, but bad CSV rows are not passed through either.
        if (leftOut == 0) return exitSuccess;
        lines->push_back(
            {ClosingLine::warning, QStringLiteral("%1 of the input not passed through: %2")
                                       .arg(rows(leftOut), parts.join(QStringLiteral("; ")))});
        return exitRowsLeftOut;
    }
    if (loaded)
        lines->push_back(
            {ClosingLine::info, QStringLiteral("%1 loaded into the table %2")
                                    .arg(rows(r.figures.recordsLoaded), table(facts))});
    if (leftOut == 0) return exitSuccess;
    lines->push_back({ClosingLine::warning,
                      QStringLiteral("%1 of the input left out of the table %2: %3")
                          .arg(rows(leftOut), table(facts), parts.join(QStringLiteral("; ")))});
    if (r.figures.errorTable1Rows > 0 && !facts.errorTable1.isEmpty())
        lines->push_back(
            {ClosingLine::hint,
             QStringLiteral("the error table's codes by field: SELECT ErrorCode, ErrorFieldName, "
                            "COUNT(*) FROM %1 GROUP BY 1, 2 (2679 a bad character for a "
                            "number, 2666 a bad date, 2689 a NULL into NOT NULL, 2616 a number "
                            "too large; the README lists more)")
                 .arg(facts.errorTable1)});
    return exitRowsLeftOut;
}

}  // namespace

int summarizeRun(const RunOutcome& o, const ActionFacts& facts, std::vector<ClosingLine>* lines) {
    const contract::LoadReport& r = o.report;
    // The writer's judgement, as its entries carry it.
    const bool loaded = r.seen && r.loadEnded();
    // A load report without the end of loading is a failed load, whatever
    // the writer's flags say: the rows were sent, and no more is known.
    const bool notLoaded =
        r.seen && r.longForm && r.judgement == contract::LoadJudgement::notReached;
    const int status = exitStatusOf(o, notLoaded);
    if (status != exitSuccess) {
        addFailureLines(o, facts, loaded, lines);
        return status;
    }
    // The writer starts FastLoad with the first row: without one nothing
    // replaces the table's rows.
    if (!o.passThroughOnly && o.rowsRead == 0)
        lines->push_back({ClosingLine::info,
                          QStringLiteral("%1: FastLoad did not start, and the table %2 was left "
                                         "as it was")
                              .arg(o.badRowsSkipped == 0 ? QStringLiteral("no row was read")
                                                         : QStringLiteral("no good row was read"),
                                   table(facts))});
    return addSuccessLines(o, facts, loaded, lines);
}
