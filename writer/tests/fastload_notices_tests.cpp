// The lines of FastLoad's output that the writer tells as they come: the
// stand-in's row count before a DROP TABLE, in pieces of any size.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "host/main_ui.h"
#include "writer/fastload_notices.h"
#include "writer/tests/run_support.h"

namespace {

using testing_support::LogCapture;

struct NoticeCase {
    const char* name;
    QByteArray output;
    std::vector<QString> told;  // entries, in order
};

const NoticeCase noticeCases[] = {
    {"the target",
     "0004 DROP TABLE ORDERS;\n**** 10:11:12 Table 'ORDERS' holds 2963 rows, which DROP TABLE "
     "removes\n**** 10:11:12 Table 'ORDERS' has been dropped\n",
     {"the table \"ORDERS\" holds 2963 rows; this load replaces it"}},
    {"one row, in any case, with CRLF",
     "**** 10:11:12 Table 'orders' holds 1 row, which DROP TABLE removes\r\n",
     {"the table \"ORDERS\" holds 1 row; this load replaces it"}},
    {"the target in a database",
     "**** 10:11:12 Table 'sales.ORDERS' holds 5 rows, which DROP TABLE removes\n",
     {"the table \"ORDERS\" holds 5 rows; this load replaces it"}},
    {"another table",
     "**** 10:11:12 Table 'ORDERS_Brevanto_error_1' holds 2 rows, which DROP TABLE removes\n",
     {"the script drops the table \"ORDERS_Brevanto_error_1\", which holds 2 rows"}},
    {"a table whose name only ends like the target",
     "**** 10:11:12 Table 'MYORDERS' holds 2 rows, which DROP TABLE removes\n",
     {"the script drops the table \"MYORDERS\", which holds 2 rows"}},
    {"a line without its end is not told",
     "**** 10:11:12 Table 'ORDERS' holds 2 rows, which DROP TABLE removes",
     {}},
    {"an echo of the words is not a notice",
     "0005 /* Table 'ORDERS' holds 9 rows, which DROP TABLE removes */\n",
     {}},
    {"a name that holds a quote and the words",
     "**** 10:11:12 Table 'A' holds 1 row' holds 4 rows, which DROP TABLE removes\n",
     {"the script drops the table \"A' holds 1 row\", which holds 4 rows"}},
    {"a line without its clock is not a notice",
     "**** 10:1:12 Table 'ORDERS' holds 2 rows, which DROP TABLE removes\n",
     {}},
    {"a count that is not a number is not a notice",
     "**** 10:11:12 Table 'ORDERS' holds two rows, which DROP TABLE removes\n",
     {}},
    {"words after the notice's end make it another line",
     "**** 10:11:12 Table 'ORDERS' holds 2 rows, which DROP TABLE removes.\n",
     {}},
    {"real FastLoad's output", "**** 10:11:12 Command completed successfully.\n", {}},
};

class Notices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notices, AreToldOnceWhateverTheChunks) {
    const NoticeCase& c = GetParam();
    for (const int chunk : {1, 7, 100000}) {
        SCOPED_TRACE(chunk);
        LogCapture log;
        FastLoadNotices notices(QStringLiteral("ORDERS"));
        for (qsizetype at = 0; at < c.output.size(); at += chunk)
            notices.take(c.output.mid(at, chunk));
        std::vector<QString> told;
        for (const auto& entry : log.all()) {
            // The target's rows replaced: a warning, which --quiet keeps.
            EXPECT_EQ(entry.level, entry.text.endsWith(QLatin1String("this load replaces it"))
                                       ? MainUI::levelWarning
                                       : MainUI::levelInfo);
            told.push_back(entry.text);
        }
        EXPECT_EQ(told, c.told);
    }
}

INSTANTIATE_TEST_SUITE_P(Output, Notices, ::testing::ValuesIn(noticeCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(Notices, AnOverlongLineIsDroppedAndTheNextOneIsRead) {
    LogCapture log;
    FastLoadNotices notices(QStringLiteral("T"));
    notices.take(QByteArray(100000, 'x'));
    notices.take(QByteArray(100000, 'x') +
                 "\n**** 10:11:12 Table 'T' holds 3 rows, which DROP TABLE removes\n");
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].text,
              QStringLiteral("the table \"T\" holds 3 rows; this load replaces it"));
}

}  // namespace
