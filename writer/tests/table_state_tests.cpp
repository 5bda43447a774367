// What a run left of its table: the script's steps, FastLoad's lines about
// the table, and the judgement drawn from them with the ring's evidence.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "writer/table_state.h"

namespace {

TEST(TableState, TheScriptsStepsBeforeBeginLoading) {
    struct Case {
        const char* what;
        QString script;
        bool drops, creates, deletes, begins;
    };
    const Case cases[] = {
        {"the built-in template",
         "sessions * 1;\nlogon D/L,\"p;w\";\nDROP TABLE T_Brevanto_error_1;\nDROP TABLE "
         "T_Brevanto_error_2;\nDROP TABLE T;\nCREATE MULTISET TABLE T (A INT);\nbegin loading T "
         "errorfiles T_Brevanto_error_1, T_Brevanto_error_2 NODROP INDICATORS;\nend loading;",
         true, true, false, true},
        {"a database's table, any case",
         "drop table db.t; create table DB.T(a int); BEGIN "
         "LOADING db.T errorfiles e1, e2;",
         true, true, false, true},
        {"a DELETE instead", "DELETE FROM T ALL; begin loading T errorfiles e1, e2;", false, false,
         true, true},
        {"only the error tables dropped", "DROP TABLE T_e1; begin loading T errorfiles T_e1, T_e2;",
         false, false, false, true},
        {"what comes after BEGIN LOADING does not count",
         "begin loading T errorfiles e1, e2; end loading; DROP TABLE T;", false, false, false,
         true},
        {"another table", "DROP TABLE U; CREATE TABLE U (A INT);", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptSteps s = scriptStepsFor(c.script, "T");
        EXPECT_EQ(s.drops, c.drops);
        EXPECT_EQ(s.creates, c.creates);
        EXPECT_EQ(s.deletes, c.deletes);
        EXPECT_EQ(s.beginsLoading, c.begins);
    }
}

TEST(TableState, FastLoadsLinesAboutTheTable) {
    struct Case {
        const char* what;
        QByteArray output;
        TableStep last;
        bool closing, paused;
    };
    const Case cases[] = {
        {"nothing", "", TableStep::none, false, false},
        {"dropped", "**** 10:00:00 Table 'T' has been dropped\n", TableStep::dropped, false, false},
        {"dropped and created, CRLF",
         "**** 10:00:00 Table 'T' has been dropped\r\n**** 10:00:01 Table 'T' has been created\r\n",
         TableStep::created, false, false},
        {"another table's lines", "**** 10:00:00 Table 'T_Brevanto_error_1' has been dropped\n",
         TableStep::none, false, false},
        {"rows deleted", "**** 10:00:00 3 rows deleted from 'DB.T'\n", TableStep::emptied, false,
         false},
        {"loading begun, then paused",
         "**** 10:00:00 Table 'T' has been created\n**** 10:00:01 BEGIN LOADING 'T': error tables "
         "'E1' and 'E2' created\n**** 10:00:02 Highest return code encountered = '12'.\n**** "
         "10:00:02 FastLoad Paused\n",
         TableStep::loadingBegun, true, true},
        {"loaded and terminated",
         "**** 10:00:01 BEGIN LOADING 'T': error tables 'E1' and 'E2' created\n**** 10:00:02 END "
         "LOADING COMPLETE\n**** 10:00:03 FDL4818 FastLoad Terminated\n",
         TableStep::loadingEnded, true, false},
        {"a line cut off by a kill does not count", "**** 10:00:00 Table 'T' has been dro",
         TableStep::none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In pieces of three bytes: lines come in any pieces.
        FastLoadTableEvents events(QStringLiteral("T"));
        for (qsizetype at = 0; at < c.output.size(); at += 3) events.take(c.output.mid(at, 3));
        EXPECT_EQ(events.last, c.last);
        EXPECT_EQ(events.closingLine, c.closing);
        EXPECT_EQ(events.paused, c.paused);
    }
}

unsigned bits(std::initializer_list<TableState> states) {
    unsigned b = 0;
    for (TableState s : states) b |= 1u << static_cast<unsigned>(s);
    return b;
}

TEST(TableState, WhatTheRunLeftAtEachMoment) {
    ScriptSteps template_;
    template_.drops = template_.creates = template_.beginsLoading = true;
    auto seen = [](const char* output) {
        FastLoadTableEvents e(QStringLiteral("T"));
        e.take(QByteArray(output));
        return e;
    };
    const char* dropped = "**** 10:00:00 Table 'T' has been dropped\n";
    const char* created =
        "**** 10:00:00 Table 'T' has been dropped\n**** 10:00:00 Table 'T' has been created\n";
    const char* terminated = "**** 10:00:00 FastLoad Terminated\n";
    struct Case {
        const char* what;
        TableEvidence evidence;
        TableState state;
        unsigned possible;
    };
    auto evidence = [&](bool started, const QByteArray& output, bool taken = false,
                        bool loadEnd = false) {
        TableEvidence e;
        e.fastLoadStarted = started;
        e.script = template_;
        e.seen = seen(output.constData());
        e.recordsTaken = taken;
        e.loadEndReported = loadEnd;
        return e;
    };
    const Case cases[] = {
        {"FastLoad never started", evidence(false, ""), TableState::untouched, 0},
        {"it ended by itself before the DROP", evidence(true, terminated), TableState::untouched,
         0},
        {"it failed after the DROP", evidence(true, QByteArray(dropped) + terminated),
         TableState::dropped, 0},
        {"it failed after the CREATE", evidence(true, QByteArray(created) + terminated),
         TableState::emptied, 0},
        {"records taken: loading had begun", evidence(true, "", true), TableState::paused, 0},
        {"the end of loading reported", evidence(true, "", true, true), TableState::loaded, 0},
        {"FastLoad said it ended the loading",
         evidence(true, "**** 10:00:00 BEGIN LOADING 'T': e\n**** 10:00:01 END LOADING COMPLETE\n"),
         TableState::loaded, 0},
        {"killed with nothing said", evidence(true, ""), TableState::notKnown,
         bits({TableState::untouched, TableState::dropped, TableState::emptied,
               TableState::paused})},
        {"killed after the DROP was said", evidence(true, dropped), TableState::notKnown,
         bits({TableState::dropped, TableState::emptied, TableState::paused})},
        {"killed after the CREATE was said", evidence(true, created), TableState::notKnown,
         bits({TableState::emptied, TableState::paused})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TableJudgement j = judgeTable(c.evidence);
        EXPECT_EQ(j.state, c.state);
        EXPECT_EQ(j.possible, c.possible);
    }
    // A script that does nothing to the table before loading it: a FastLoad
    // killed before it said anything left it as it was or paused.
    TableEvidence plain = evidence(true, "");
    plain.script = ScriptSteps();
    plain.script.beginsLoading = true;
    EXPECT_EQ(judgeTable(plain).possible, bits({TableState::untouched, TableState::paused}));
    plain.script.beginsLoading = false;
    EXPECT_EQ(judgeTable(plain).state, TableState::untouched);

    // Every record read and the end of loading not reported: the rows may
    // have been applied unseen, unless FastLoad said it paused.
    TableEvidence readAll = evidence(true, "", true);
    readAll.acquisitionEnded = readAll.loadMayHaveEnded = true;
    EXPECT_EQ(judgeTable(readAll).state, TableState::notKnown);
    EXPECT_EQ(judgeTable(readAll).possible, bits({TableState::paused, TableState::loaded}));
    readAll.seen = seen("**** 10:00:00 FastLoad Paused\n");
    EXPECT_EQ(judgeTable(readAll).state, TableState::paused);
}

TEST(TableState, TheSentences) {
    ScriptSteps drops;
    drops.drops = true;
    const QString t = QStringLiteral("T");
    EXPECT_EQ(tableStateText({TableState::dropped, 0}, t, drops).toStdString(),
              "FastLoad: the table \"T\" was dropped by this run's script and is gone");
    EXPECT_EQ(tableStateText({TableState::emptied, 0}, t, drops).toStdString(),
              "FastLoad: the table \"T\" was dropped by this run's script and is empty");
    EXPECT_EQ(tableStateText({TableState::paused, 0}, t, drops).toStdString(),
              "FastLoad: the table \"T\" is paused: it cannot be read until this action runs "
              "again, which drops it and loads anew, or a FastLoad restart finishes the load");
    EXPECT_EQ(tableStateText({TableState::untouched, 0}, t, drops).toStdString(),
              "FastLoad: the table \"T\" was left as it was");
    EXPECT_EQ(tableStateText({TableState::notKnown,
                              bits({TableState::dropped, TableState::emptied, TableState::paused})},
                             t, drops)
                  .toStdString(),
              "FastLoad: the table \"T\" is in a state that is not known: it is gone, empty or "
              "paused (being loaded), as FastLoad was ended before it said how far it had run "
              "the script");
    EXPECT_TRUE(tableStateText({TableState::loaded, 0}, t, drops).isEmpty());
}

}  // namespace
