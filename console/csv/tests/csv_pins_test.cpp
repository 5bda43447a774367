/*
 * Checks rows on their way in, from CSV bytes through a reader to a source that can read one row
 * ahead, and on their way out, through a sink that writes CSV text. The source tests open a reader
 * on bytes in memory and then mix nextRow with prefetch to see which call meets the end or a
 * fault. The sink tests share a fixture with a five-column row: a test fills the cells, marks the
 * row with rowReady, has it written by writePending and compares the bytes after close.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "console/csv/csv_row_reader.h"
#include "console/csv/csv_row_sink.h"
#include "console/csv/csv_row_source.h"
#include "host/tests/support/bytes_device.h"

namespace {

// The row handed out and the one read ahead need storage of their own. After "a" is handed out,
// the first prefetch reads "b"; the second must not go on to "c", or "b" would be lost. The
// pointer to "a" is read again after that to show that its cells were not overwritten.
TEST(CsvRowSource, HandedOutRowsStayValidWhileTheNextIsReadAhead) {
    CsvRowReader reader;
    QString error;
    ASSERT_TRUE(reader.open(bytesDevice("T\na\nb\nc\n"), "in.csv", &error));
    CsvRowSource source(reader);
    QString buffer;
    OneRow* first = source.nextRow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(source.prefetch());
    EXPECT_TRUE(source.prefetch()) << "prefetching twice keeps the one row";
    EXPECT_EQ(first->col(0, buffer), QStringLiteral("a"));
    OneRow* second = source.nextRow();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->col(0, buffer), QStringLiteral("b"));
    EXPECT_EQ(source.nextRow()->col(0, buffer), QStringLiteral("c"));
    EXPECT_EQ(source.nextRow(), nullptr);
    // At the end prefetch answers false just as it does for a fault, so failed() is what tells the
    // two apart.
    EXPECT_FALSE(source.prefetch());
    EXPECT_FALSE(source.failed());
    EXPECT_EQ(source.rowsHandedOut(), 3);
}

TEST(CsvRowSource, AFaultIsReportedOnceAndEndsTheRows) {
    CsvRowReader reader;
    QString error;
    ASSERT_TRUE(reader.open(bytesDevice("N:int\n1\nx\n2\n"), "in.csv", &error));
    CsvRowSource source(reader);
    int failures = 0;
    source.setFailureHandler([&] { ++failures; });
    ASSERT_NE(source.nextRow(), nullptr);
    EXPECT_FALSE(source.prefetch());
    EXPECT_TRUE(source.failed());
    EXPECT_TRUE(source.errorText().contains(QLatin1String("line 3")))
        << source.errorText().toStdString();
    EXPECT_EQ(failures, 0) << "a fault found by prefetch is the loop's to handle";
    EXPECT_EQ(source.nextRow(), nullptr);
    EXPECT_EQ(source.nextRow(), nullptr);
    EXPECT_EQ(failures, 1);
}

class CsvRowSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto device = std::make_unique<QBuffer>(&bytes);
        device->open(QIODevice::WriteOnly);
        sink.open(std::move(device), "out.csv");
        row.setNumberOfColumns(5);
        const char* names[] = {"I", "F", "T", "odd:int", "S"};
        const int types[] = {MetaInfo::Integer, MetaInfo::Float, MetaInfo::Text, MetaInfo::Text,
                             MetaInfo::Integer};
        for (int i = 0; i < 5; ++i) {
            row.setColName(i, names[i]);
            row.setMetaType(i, MetaInfo(types[i], -1));
        }
        // The cell of the last column points straight at the member status, so a test changes the
        // value in the row by assigning to status, even after rowReady.
        row.getAllColForWrite()[4] = reinterpret_cast<char*>(&status);
    }
    // Declared before the sink, and so destroyed after it, because the device the sink owns writes
    // into these bytes.
    QByteArray bytes;
    CsvRowSink sink;
    OneRow row;
    uint32_t status = 0;
};

// The text column named "odd:int" gets ":text" added, since its own ending would otherwise be read
// as a type. Empty text is written as a pair of quotes and a missing value as nothing, which keeps
// the two apart when the output is read again.
TEST_F(CsvRowSinkTest, WritesHeaderWithSuffixesAndValuesAsText) {
    row.setIntCell(0, 7);
    row.setFloatCell(1, 2.5);
    row.setTextCell(2, QString::fromUtf8("a,\"b\"\n\xC3\xA9"));
    row.setTextCell(3, "");
    sink.rowReady(row);
    sink.writePending();
    // The same row object is used again, so the pending row has to be written before its cells
    // change.
    row.setMissingCell(0);
    row.setMissingCell(1);
    row.setMissingCell(2);
    row.setTextCell(3, "plain");
    sink.rowReady(row);
    sink.writePending();
    QString error;
    EXPECT_TRUE(sink.close(&error)) << error.toStdString();
    EXPECT_EQ(bytes.toStdString(),
              "I:int,F:float,T,odd:int:text,S:int\n"
              "7,2.5,\"a,\"\"b\"\"\n\xC3\xA9\",\"\",0\n"
              ",,,plain,0\n");
}

TEST_F(CsvRowSinkTest, StatusIsReadWhenPendingRowsAreWrittenNotWhenTheyAreMarked) {
    row.setIntCell(0, 1);
    row.setFloatCell(1, 1);
    row.setTextCell(2, "t");
    row.setTextCell(3, "u");
    // If the status were taken at rowReady, the line would end in 99 and the check below would
    // fail.
    status = 99;
    sink.rowReady(row);
    status = 4;  // the action decides the status after emitting the row
    sink.writePending();
    sink.close(nullptr);
    EXPECT_TRUE(bytes.endsWith(",4\n")) << bytes.toStdString();
}

TEST(CsvRowSink, NothingIsWrittenWithoutRowsAndOpenFailuresAreReported) {
    QByteArray bytes;
    CsvRowSink sink;
    auto device = std::make_unique<QBuffer>(&bytes);
    device->open(QIODevice::WriteOnly);
    sink.open(std::move(device), "out.csv");
    // The header is written along with the first row, so closing without rows succeeds and leaves
    // the output empty.
    EXPECT_TRUE(sink.close(nullptr));
    EXPECT_TRUE(bytes.isEmpty());

    CsvRowSink broken;
    QString error;
    EXPECT_FALSE(broken.open("/nonexistent-folder/out.csv", &error));
    EXPECT_TRUE(error.contains(QLatin1String("cannot open for writing"))) << error.toStdString();
}

}  // namespace

TEST_F(CsvRowSinkTest, TextIsWrittenAsUtf8AndALoneSurrogateAsAReplacement) {
    row.setIntCell(0, 1);
    row.setFloatCell(1, 1);
    // The units D83D DE00 form one pair and become the four bytes F0 9F 98 80. D800 is followed by
    // a "c" instead of a low half, so it alone becomes EF BF BD, and the "c" is kept.
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, u'b', 0xD800, u'c', 0x00E9, 0x6771};
    row.setTextCellUtf16(2, units, 8);
    row.setTextCell(3, "u");
    sink.rowReady(row);
    sink.writePending();
    sink.close(nullptr);
    // The literal is split before "b" and "c" because both are hex digits and would otherwise be
    // taken into the \x escape in front of them.
    EXPECT_TRUE(
        bytes.endsWith(",a\xF0\x9F\x98\x80"
                       "b\xEF\xBF\xBD"
                       "c\xC3\xA9\xE6\x9D\xB1,u,0\n"))
        << bytes.toStdString();
}
