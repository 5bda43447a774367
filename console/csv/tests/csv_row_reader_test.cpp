/*
 * Reads CSV bytes into typed rows and checks the values, the fault messages and the line numbers
 * they name. The order is the same throughout: open reads the header, setUpRow shapes a row after
 * its columns, and readRow fills that row until it answers end or failed. Many tests go through
 * readAll, which runs this sequence and turns the rows into text. The others drive the reader
 * themselves, to look at its state between rows, to skip a bad record or to feed it from a device
 * that hands out its bytes in small pieces.
 */
#include "console/csv/csv_row_reader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "host/one_row.h"
#include "host/tests/support/bytes_device.h"

namespace {

// Reads every record; each row becomes its cells as text, "<missing>" for a
// missing value. Stops at the first fault, whose message lands in *error.
QStringList readAll(const QByteArray& csv, QString* error,
                    std::vector<CsvRowReader::Column>* columns = nullptr,
                    const CsvDialect& dialect = CsvDialect()) {
    CsvRowReader reader(dialect);
    QStringList rows;
    // A failed open gives one row that no test expects, so it cannot pass for an input without
    // records; the reason is in *error.
    if (!reader.open(bytesDevice(csv), "in.csv", error)) return {"<open failed>"};
    // The columns are known only after open, which reads the header.
    if (columns) *columns = reader.columns();
    OneRow row;
    reader.setUpRow(row);
    QString buffer;
    for (;;) {
        const CsvRowReader::Status status = reader.readRow(row);
        if (status == CsvRowReader::Status::end) break;
        if (status == CsvRowReader::Status::failed) {
            *error = reader.errorText();
            // Reading again must not slip past the fault to the next record; only skipBadRecord
            // does that, and only for some faults.
            EXPECT_EQ(reader.readRow(row), CsvRowReader::Status::failed) << "a fault stays";
            break;
        }
        QStringList cells;
        // Missing is asked before the text is fetched, so a missing value and empty text stay
        // apart: the record 1,2,"" becomes "1|2|".
        for (int i = 0; i < row.nCol; ++i)
            cells << (row.isMissing(i) ? QStringLiteral("<missing>") : row.col(i, buffer));
        rows << cells.join('|');
    }
    return rows;
}

// Only the last suffix is a type and is cut off: "a:int:text" is a text column named "a:int". A
// suffix with nothing before it leaves an empty name, and a column without a suffix is text.
TEST(CsvRowReader, HeaderSuffixesGiveTypesAndAreDropped) {
    QString error;
    std::vector<CsvRowReader::Column> columns;
    readAll("ID:int,PRICE:float,NAME:text,PLAIN,a:int:text,:int\n", &error, &columns);
    // The loop uses the column's index on the expected table too, so a different count has to stop
    // the test first.
    ASSERT_EQ(columns.size(), 6u);
    const struct {
        const char* name;
        int type;
    } expected[] = {{"ID", MetaInfo::Integer}, {"PRICE", MetaInfo::Float}, {"NAME", MetaInfo::Text},
                    {"PLAIN", MetaInfo::Text}, {"a:int", MetaInfo::Text},  {"", MetaInfo::Integer}};
    for (size_t j = 0; j < columns.size(); ++j) {
        EXPECT_EQ(columns[j].name, QLatin1String(expected[j].name)) << j;
        EXPECT_EQ(columns[j].meta.type, expected[j].type) << j;
    }
    // The header text keeps its suffix, unlike the name; fault messages quote a column in this
    // form.
    EXPECT_EQ(columns[0].headerText, QStringLiteral("ID:int"));
    OneRow row;
    CsvRowReader reader;
    ASSERT_TRUE(reader.open(bytesDevice("A:int,B\n"), "in.csv", &error));
    reader.setUpRow(row);
    EXPECT_EQ(row.nCol, 2);
    EXPECT_EQ(row.getColName(1), QStringLiteral("B"));
    EXPECT_EQ(row.getMetaType(0).type, MetaInfo::Integer);
}

// Blank lines depend on the number of columns. With two or more they are skipped, but in a
// one-column file a blank line is the only way to write a missing value without quotes, so it
// counts as a record. The largest integer accepted is 4294967294.
TEST(CsvRowReader, ValuesMissingEmptyAndQuoted) {
    struct Case {
        const char* name;
        const char* csv;
        QStringList rows;
    };
    const Case cases[] = {
        {"types",
         "I:int,F:float,T\n0,1.5,abc\n4294967294,-2e-3,x\n",
         {"0|1.5|abc", "4294967294|-0.002|x"}},
        {"missing and empty",
         "I:int,F:float,T\n,,\n1,2,\"\"\n",
         {"<missing>|<missing>|<missing>", "1|2|"}},
        {"quoting",
         "A,B\n\"a,b\",\"say \"\"hi\"\"\"\n\"multi\nline\",z\n",
         {"a,b|say \"hi\"", "multi\nline|z"}},
        {"blanks are kept", "A,B\n a , b \n", {" a | b "}},
        {"crlf line ends", "A,B\r\n1,2\r\n3,4\r\n", {"1|2", "3|4"}},
        {"no final line end", "A\nx", {"x"}},
        {"blank lines between records are skipped", "A,B\n1,2\n\n\n3,4\n", {"1|2", "3|4"}},
        {"one column: a blank line is a missing value", "A\nx\n\ny\n", {"x", "<missing>", "y"}},
        {"one column over crlf", "A\r\nx\r\n\r\ny\r\n", {"x", "<missing>", "y"}},
        {"utf-8 text",
         "T\n\"Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\"\n",
         {QString::fromUtf8("Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80")}},
        {"byte order mark before the header", "\xEF\xBB\xBF\"A\"\nv\n", {"v"}},
        {"header only", "A,B\n", {}},
        {"leading zeros", "I:int\n007\n", {"7"}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a message from one case cannot show up in the next.
        QString error;
        EXPECT_EQ(readAll(c.csv, &error), c.rows) << c.name;
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
    }
}

TEST(CsvRowReader, BadValuesNameLineAndColumn) {
    struct Case {
        const char* name;
        const char* csv;
        // The number of good rows delivered before the fault, which shows that reading neither
        // stopped early nor went on past it.
        int rowsBefore;
        const char* message;
    };
    const Case cases[] = {
        {"int too large", "A,N:int\nx,1\ny,4294967295\n", 1,
         "in.csv: line 3, column 2 (\"N:int\"): \"4294967295\" is not an integer from 0 to "
         "4294967294"},
        {"negative int", "N:int\n-1\n", 0,
         "line 2, column 1 (\"N:int\"): \"-1\" is not an integer"},
        {"int with blanks", "N:int\n 1\n", 0, "line 2, column 1"},
        {"int with a sign", "N:int\n+1\n", 0, "\"+1\" is not an integer"},
        {"int with a fraction", "N:int\n1.0\n", 0, "\"1.0\" is not an integer"},
        {"huge int", "N:int\n99999999999999999999999\n", 0, "is not an integer"},
        {"quoted empty int", "N:int\n\"\"\n", 0,
         "line 2, column 1 (\"N:int\"): \"\" is not an integer"},
        {"float word", "F:float\nabc\n", 0,
         "line 2, column 1 (\"F:float\"): \"abc\" is not a decimal number"},
        {"float inf", "F:float\ninf\n", 0, "\"inf\" is not a decimal number"},
        {"float nan", "F:float\nnan\n", 0, "\"nan\" is not a decimal number"},
        {"float hex", "F:float\n0x10\n", 0, "is not a decimal number"},
        {"float comma", "F:float\n\"1,5\"\n", 0, "\"1,5\" is not a decimal number"},
        {"float overflow", "F:float\n1e999\n", 0, "\"1e999\" is out of the range"},
        {"float underflow", "F:float\n1e-400\n", 0, "\"1e-400\" is out of the range"},
        {"line after a multi-line field", "A,N:int\n\"a\nb\nc\",x\n", 0, "line 4, column 2"},
        {"bad utf-8", "T\nok\n\xC3\x28\n", 1,
         "line 3, column 1 (\"T\"): the text is not valid UTF-8"},
        {"surrogate in utf-8", "T\n\xED\xA0\x80\n", 0, "not valid UTF-8"},
        {"too few fields", "A,B\n1,2\n3\n", 1,
         "line 3: the record has 1 field, the header names 2 columns"},
        {"too many fields", "A\n1,2\n", 0,
         "line 2: the record has 2 fields, the header names 1 column"},
        {"quote inside an unquoted field", "A,B\n1,2\n3,x\"y\n", 1, "line 3: broken quoting"},
        {"text after a closing quote", "A\n\"ab\"c\n", 0, "line 2: broken quoting"},
        {"text after a quoted field of two lines", "A\n\"a\nb\"\n\"c\nd\"e\n", 1,
         "line 5: broken quoting"},
        {"quote never closed", "A,B\n1,2\n3,\"open\nmore\n", 1,
         "line 3: a quoted field is not closed before the end of the file"},
    };
    for (const Case& c : cases) {
        QString error;
        const QStringList rows = readAll(c.csv, &error);
        EXPECT_EQ(rows.size(), c.rowsBefore) << c.name;
        // The table may give just a part of the message, so this looks for it anywhere; the check
        // after it makes sure that each message starts with the file and a line.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.startsWith(QLatin1String("in.csv: line ")))
            << c.name << ": " << error.toStdString();
    }
}

// Header faults come out of open, so no row can be read before the header is known to be good. The
// messages are compared from their beginning, which lets a row of the table leave out the rest.
TEST(CsvRowReader, HeaderFaults) {
    struct Case {
        const char* name;
        const char* csv;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", "", "in.csv: the file has no header line"},
        {"blank lines only", "\n\n", "in.csv: the file has no header line"},
        {"broken quoting in the header", "A,\"B\"x\n", "in.csv: line 1: broken quoting"},
        {"header not utf-8", "A,\xFF\n", "in.csv: line 1, column 2: the header is not valid UTF-8"},
        // Only the three suffixes are types; anything else after a colon is
        // a misspelling, not a part of the name.
        {"suffix in capitals", "ID:int,odd:INT\n",
         "in.csv: line 1, column 2 (\"odd:INT\"): the type suffix \":INT\" is none of \":int\", "
         "\":float\", \":text\", \":date(FORMAT)\""},
        {"SQL type as suffix", "ID:integer\n1\n",
         "in.csv: line 1, column 1 (\"ID:integer\"): the type suffix \":integer\" is none of"},
        {"colon inside a name", "A:B\n", "in.csv: line 1, column 1 (\"A:B\"): the type suffix"},
    };
    for (const Case& c : cases) {
        CsvRowReader reader;
        QString error;
        EXPECT_FALSE(reader.open(bytesDevice(c.csv), "in.csv", &error)) << c.name;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.message)))
            << c.name << ": " << error.toStdString();
    }
    CsvRowReader reader;
    QString error;
    // The folder exists and only the file in it does not, so the failure comes from the missing
    // file itself.
    QTemporaryDir dir;
    EXPECT_FALSE(reader.open(dir.filePath("absent.csv"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("absent.csv: cannot open"))) << error.toStdString();
}

TEST(CsvRowReader, StreamsLargeInputsAcrossChunksWithExactLineNumbers) {
    // Records cross the reader's 64 KiB chunks; a fault near the end is still
    // placed on its line.
    QByteArray csv = "N:int,T\n";
    const int records = 30000;
    for (int k = 0; k < records; ++k)
        csv +=
            QByteArray::number(k) + ",\"text\nwith a line feed " + QByteArray::number(k) + "\"\n";
    csv += "oops,x\n";
    QString error;
    const QStringList rows = readAll(csv, &error);
    // Stops the test if rows are lost, because the next line indexes into the middle of the list.
    ASSERT_EQ(rows.size(), records);
    EXPECT_EQ(rows[12345], QStringLiteral("12345|text\nwith a line feed 12345"));
    EXPECT_TRUE(error.contains(QStringLiteral("line %1, column 1").arg(2 + 2 * records)))
        << error.toStdString();
}

TEST(CsvRowReader, FieldsLongerThanAChunkArriveWhole) {
    // The text has 140000 bytes, more than two chunks of 65536, so a single field runs over
    // several reads.
    QByteArray big;
    for (int k = 0; k < 70000; ++k) big += "\xC3\xA9";  // each character split at some chunk end
    QString error;
    // The long text is read once quoted and once unquoted. In the first record it begins at byte
    // 7, an odd offset, so its two-byte characters are cut in half by the chunk end at byte 65536.
    const QStringList rows = readAll("A,B\nx,\"" + big + "\"\n" + big + ",y\n", &error);
    ASSERT_EQ(rows.size(), 2) << error.toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("x|") + QString::fromUtf8(big));
    EXPECT_EQ(rows[1], QString::fromUtf8(big) + QStringLiteral("|y"));
}

TEST(CsvRowReader, ReadsFromAFileAndTellsTheRecordLine) {
    QTemporaryDir dir;
    QFile file(dir.filePath("in.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A\n\"x\ny\"\nz\n");
    // Closing writes out what is still buffered, so the reader, which opens the file by name,
    // finds all of it.
    file.close();
    CsvRowReader reader;
    QString error;
    ASSERT_TRUE(reader.open(file.fileName(), &error)) << error.toStdString();
    OneRow row;
    reader.setUpRow(row);
    ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::row);
    EXPECT_EQ(reader.lastLine(), 2);
    ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::row);
    EXPECT_EQ(reader.lastLine(), 4);
    EXPECT_EQ(reader.readRow(row), CsvRowReader::Status::end);
    // The end is lasting too: another call answers the same.
    EXPECT_EQ(reader.readRow(row), CsvRowReader::Status::end);
}

}  // namespace

TEST(CsvRowReader, ARecordWithFarMoreFieldsThanTheHeaderIsKeptWhole) {
    // Such a record is refused whatever it holds, but its text for the
    // rejects file is the whole record, ready to be fixed.
    QByteArray csv = "A,B\n1,2\n";
    std::string wide;
    // The loop writes 300000 fields and the quoted one after it is the last, which makes the
    // 300001 named in the message. The comma inside the quotes must not add another.
    for (int k = 0; k < 300000; ++k) wide += "x,";
    wide += "\"y,z\"";
    csv += QByteArray::fromStdString(wide) + "\n3,4\n";
    CsvRowReader reader;
    QString error;
    ASSERT_TRUE(reader.open(bytesDevice(csv), "in.csv", &error)) << error.toStdString();
    OneRow row;
    reader.setUpRow(row);
    ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::row);
    ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::failed);
    EXPECT_TRUE(reader.errorText().contains(
        QLatin1String("line 3: the record has 300001 fields, the header names 2 columns")))
        << reader.errorText().toStdString();
    // The text is the record as it stood in the input, with its quotes but without the line end.
    EXPECT_EQ(reader.lastRecordText(), wide);
    // Until the record is skipped, readRow would keep answering failed. After it, reading goes on
    // at the next record, whose first cell is 3.
    ASSERT_TRUE(reader.skipBadRecord());
    ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::row);
    QString buffer;
    EXPECT_EQ(row.col(0, buffer), QStringLiteral("3"));
    EXPECT_EQ(reader.readRow(row), CsvRowReader::Status::end);
}

// A wrong value, a wrong number of fields or invalid UTF-8 leaves the end of the record known, so
// reading can go on after it. With broken quoting it is unclear where the record ends, so
// skipBadRecord refuses and the fault stays.
TEST(CsvRowReader, OnlyOneRecordsFaultsCanBeSkipped) {
    const struct {
        const char* name;
        const char* csv;
        bool skippable;
    } cases[] = {
        {"value an int column cannot hold", "N:int\n-1\n2\n", true},
        {"wrong number of fields", "A,B\n1\n2,3\n", true},
        {"text that is not UTF-8", "T\n\xC3\x28\nok\n", true},
        {"broken quoting", "A\n\"a\"b\nok\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvRowReader reader;
        QString error;
        ASSERT_TRUE(reader.open(bytesDevice(c.csv), "in.csv", &error)) << error.toStdString();
        OneRow row;
        reader.setUpRow(row);
        ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::failed);
        EXPECT_EQ(reader.lastFaultIsBadRecord(), c.skippable);
        EXPECT_EQ(reader.skipBadRecord(), c.skippable);
        // Each skippable case has one good record after the bad one, so a successful skip must
        // lead to a row and not to the end.
        EXPECT_EQ(reader.readRow(row),
                  c.skippable ? CsvRowReader::Status::row : CsvRowReader::Status::failed);
    }
}

// Rows of a dialect across many chunks: fields that lie in a chunk, fields
// cut by a chunk's end and records longer than a chunk all arrive whole.
TEST(CsvRowReader, ADialectAcrossChunks) {
    CsvDialect dialect;
    dialect.separator = ';';
    dialect.quote = '\'';
    // An unquoted field with exactly this text is a missing value; the loop below writes it in
    // every third row.
    dialect.nullText = "\\N";
    dialect.decimalComma = true;
    // Drops the first line before the header is looked for. That line holds a separator, so it
    // would give two wrong columns if it were read as the header.
    dialect.skipLines = 1;
    QByteArray csv = "title line; not the header\nN:int;T;F:float\n";
    QStringList expected;
    for (int i = 0; i < 30000; ++i) {
        // One row in a thousand holds a field of 70000 bytes, longer than a chunk of 65536. The
        // others hold a doubled quote and a separator inside the quotes.
        const QByteArray text =
            i % 1000 == 7 ? QByteArray(70000, 'x') : "t'';" + QByteArray::number(i);
        // For i = 4 this writes 4;'t'';4';2,5 and the expected row is "4|t';4|2.5": the doubled
        // quote becomes one, the inner separator stays and the decimal comma is read as a point.
        csv += QByteArray::number(i) + ";'" + text + "';" + (i % 3 == 0 ? "\\N" : "2,5") + "\n";
        expected << QString::number(i) + "|" + QString::fromUtf8(text).replace("''", "'") + "|" +
                        (i % 3 == 0 ? "<missing>" : "2.5");
    }
    QString error;
    const QStringList rows = readAll(csv, &error, nullptr, dialect);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(rows.size(), expected.size());
    // ASSERT stops at the first row that differs; one lost row would otherwise report all the rows
    // after it.
    for (qsizetype k = 0; k < rows.size(); ++k) ASSERT_EQ(rows[k], expected[k]) << k;
}

// Each case decodes to UTF-8 by its own table: byte 80 is U+0080 in Latin-1 but the euro sign,
// U+20AC, in Windows-1252. Byte 81 has no character in Windows-1252 and is kept as U+0081. The
// UTF-16 case holds a surrogate pair, which must become one character of four bytes.
TEST(CsvRowReader, EncodingsBecomeUtf8) {
    const struct {
        const char* name;
        InputEncoding encoding;
        QByteArray csv;
        const char* cell;
    } cases[] = {
        {"latin-1", InputEncoding::latin1, "A\n\xE9\x80\n", "\xC3\xA9\xC2\x80"},
        {"windows-1252", InputEncoding::windows1252, "A\n\x80\x9F\x81\n",
         "\xE2\x82\xAC\xC5\xB8\xC2\x81"},
        {"utf-16 big-endian", InputEncoding::utf16,
         QByteArray("\xFE\xFF\0A\0\n\xD8\x3D\xDE\x00\0\n", 12), "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvDialect dialect;
        dialect.encoding = c.encoding;
        QString error;
        EXPECT_EQ(readAll(c.csv, &error, nullptr, dialect), QStringList{QString::fromUtf8(c.cell)});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // UTF-16 needs its byte order mark, and UTF-8 names it when it meets one.
    CsvDialect utf16;
    utf16.encoding = InputEncoding::utf16;
    QString error;
    // The length is given because the text holds null bytes, at the first of which a plain C
    // string would end.
    readAll(QByteArray("\0A\0\n", 4), &error, nullptr, utf16);
    EXPECT_TRUE(error.contains("byte order mark")) << error.toStdString();
    // readAll writes to this string only on a fault, so the earlier message has to go before the
    // next check.
    error.clear();
    readAll(QByteArray("\xFF\xFE"
                       "A\0\n\0",
                       6),
            &error);
    EXPECT_TRUE(error.contains("--encoding utf-16")) << error.toStdString();
}

// A pipe that gives its first read's bytes alone, then the rest, as a slow
// writer on standard input does.
class ShortFirstReadDevice : public QIODevice {
public:
    ShortFirstReadDevice(const QByteArray& bytes, qint64 firstRead)
        : bytes(bytes), firstRead(firstRead) {
        // Unbuffered, so that QIODevice does not gather bytes ahead and join the short first read
        // with the next one.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // A sequential device has no position to go back to, so the reader must keep the bytes it has
    // already taken.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 n = std::min<qint64>(maxSize, bytes.size() - at);
        // Only the read that starts at byte 0 is shortened. firstRead has to be at least 1, or the
        // position would never move.
        if (at == 0) n = std::min(n, firstRead);
        std::memcpy(data, bytes.constData() + at, static_cast<size_t>(n));
        at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes;
    qint64 firstRead;
    qint64 at = 0;
};

// With only one or two bytes at hand the reader cannot yet tell a mark from text, so it has to
// wait for more and must not lose what it holds. The case without a mark checks the other side:
// the first byte is then the header's "A" and has to be kept.
TEST(CsvRowReader, AByteOrderMarkSplitAcrossReadsIsRecognised) {
    const struct {
        const char* name;
        InputEncoding encoding;
        QByteArray csv;
        qint64 firstRead;
    } cases[] = {
        {"UTF-8, 1 byte first", InputEncoding::utf8,
         "\xEF\xBB\xBF"
         "A\nv\n",
         1},
        {"UTF-8, 2 bytes first", InputEncoding::utf8,
         "\xEF\xBB\xBF"
         "A\nv\n",
         2},
        {"UTF-16 little-endian, 1 byte first", InputEncoding::utf16,
         QByteArray("\xFF\xFE"
                    "A\0\n\0v\0\n\0",
                    10),
         1},
        {"UTF-16 big-endian, 1 byte first", InputEncoding::utf16,
         QByteArray("\xFE\xFF\0A\0\n\0v\0\n", 10), 1},
        {"no mark, 1 byte first", InputEncoding::utf8, "A\nv\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvDialect dialect;
        dialect.encoding = c.encoding;
        CsvRowReader reader(dialect);
        QString error;
        ASSERT_TRUE(
            reader.open(std::make_unique<ShortFirstReadDevice>(c.csv, c.firstRead), "-", &error))
            << error.toStdString();
        ASSERT_EQ(reader.columns().size(), 1u);
        // A mark that was not recognised would stay in front of the name, so comparing the name is
        // enough to show that it was removed.
        EXPECT_EQ(reader.columns()[0].name, QStringLiteral("A"));
        OneRow row;
        reader.setUpRow(row);
        ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::row)
            << reader.errorText().toStdString();
        QString buffer;
        EXPECT_EQ(row.col(0, buffer), QStringLiteral("v"));
        // For UTF-16 this also shows that the bytes were paired correctly to the last one, with no
        // half unit left over.
        EXPECT_EQ(reader.readRow(row), CsvRowReader::Status::end);
    }
    // A UTF-16 mark met without --encoding utf-16 is named, one byte at a time too.
    CsvRowReader reader;
    QString error;
    EXPECT_FALSE(reader.open(std::make_unique<ShortFirstReadDevice>(QByteArray("\xFF\xFE"
                                                                               "A\0\n\0",
                                                                               6),
                                                                    1),
                             "-", &error));
    EXPECT_TRUE(error.contains("--encoding utf-16")) << error.toStdString();
}

// A character outside the Basic Multilingual Plane is two UTF-16 code units;
// the reader takes its input 64 KiB at a time, so a pair may be cut in two.
// Both halves must meet again, and a half without the other is refused, never
// loaded as a '?'.
TEST(CsvRowReader, Utf16SurrogatePairsStayWholeAndHalvesAreRefused) {
    // Writes each unit with its low byte first, whatever the byte order of the machine, so the
    // bytes are the same everywhere.
    const auto le = [](const std::u16string& text) {
        QByteArray bytes;
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    CsvDialect utf16;
    utf16.encoding = InputEncoding::utf16;
    // BOM and header (12 units), then a row whose pair straddles byte 65536.
    const std::u16string head = u"\uFEFFA\n";
    // A chunk holds 32768 units. The head takes 3 of them and the fill the next 32764, which
    // leaves exactly one unit, bytes 65534 and 65535, for the high half. The low half is then the
    // first unit of the next chunk.
    const size_t fill = (65536 / 2) - head.size() - 1;
    const std::u16string text = std::u16string(fill, u'x') + u"\U0001F600y";
    // Checks the test's own arithmetic: if the head changed, the pair could lie within one chunk
    // and the test would pass without testing the cut.
    ASSERT_EQ(le(head + text).mid(65534, 2), QByteArray("\x3D\xD8", 2))
        << "the pair is cut by the chunk's end";
    QString error;
    const QStringList rows = readAll(le(head + text + u"\n"), &error, nullptr, utf16);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows, QStringList{QString::fromStdU16String(text)});

    const char16_t high = 0xD83D, low = 0xDE00;
    const std::u16string start = u"\uFEFFA\n";
    // With two high halves before a low one, the second and the low half form a pair, so the first
    // is the one left alone. A high half at the very end gets another message, since up to there
    // its partner could still have followed.
    const struct {
        const char* name;
        std::u16string csv;
        const char* fault;
    } halves[] = {
        {"a high half alone", start + u'a' + high + u"b\n", "without its pair"},
        {"a low half alone", start + u'a' + low + u"b\n", "without its pair"},
        {"two high halves", start + high + high + low + u'\n', "without its pair"},
        {"a high half at the end", start + u"a\n" + high, "surrogate pair"},
    };
    for (const auto& c : halves) {
        SCOPED_TRACE(c.name);
        // The string is shared by all cases, and a message left from the case before could satisfy
        // the check.
        error.clear();
        readAll(le(c.csv), &error, nullptr, utf16);
        EXPECT_TRUE(error.contains(c.fault)) << error.toStdString();
    }
}

// Short decimals are read without from_chars; every string of digits, points
// and signs gives the same number as from_chars, to the bit, or the same
// refusal.
TEST(CsvRowReader, FloatsAsFromCharsReadsThem) {
    // The fixed seed gives the same strings on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(754);
    // The digit 9 is listed four times and so is drawn more often. Without an exponent letter, the
    // strings stay plain decimals.
    const char alphabet[] = "0123456789999.-";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(1, 18)(random);
        // sizeof counts the closing null byte and the range includes its upper end, so minus 2
        // gives the index of the last real character.
        for (int k = 0; k < length; ++k)
            text += alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(random)];
        double expected = 0;
        const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(),
                                                         expected, std::chars_format::general);
        // from_chars also succeeds when only the beginning is a number, so the end pointer has to
        // be checked too: for "1.2.3" it stops after "1.2", and the whole text counts as refused.
        const bool number = r.ec == std::errc() && r.ptr == text.data() + text.size();
        QString error;
        CsvRowReader reader;
        ASSERT_TRUE(reader.open(bytesDevice(QByteArray("F:float\n") + text.c_str() + "\n"),
                                "in.csv", &error));
        OneRow row;
        reader.setUpRow(row);
        // The reader has to agree in both directions, refusing what from_chars does not read whole
        // and accepting all the rest.
        ASSERT_EQ(reader.readRow(row) == CsvRowReader::Status::row, number) << text;
        if (!number) continue;
        uint64_t bits = 0;
        uint64_t expectedBits = 0;
        // The bits are compared because == takes 0.0 and -0.0 as equal, and a string such as "-0"
        // must keep its sign.
        std::memcpy(&bits, row.cols[0], sizeof bits);
        std::memcpy(&expectedBits, &expected, sizeof expectedBits);
        ASSERT_EQ(bits, expectedBits) << text;
    }
}

namespace {

// A pipe that gives its bytes in the pieces it was made of, one per read, as
// a writer that sends a few lines now and then does; counts its reads.
class PiecesDevice : public QIODevice {
public:
    explicit PiecesDevice(std::vector<QByteArray> pieces) : pieces(std::move(pieces)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // Counts each call of readData, including the one that finds nothing left.
    int readsMade = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        ++readsMade;
        // An empty answer once the pieces are used up is what the reader takes as the end of the
        // input.
        if (next == pieces.size()) return 0;
        const QByteArray& piece = pieces[next++];
        // Each piece is expected to fit into one read, since next has already moved on to the
        // following piece.
        const qint64 n = std::min<qint64>(maxSize, piece.size());
        std::memcpy(data, piece.constData(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::vector<QByteArray> pieces;
    size_t next = 0;
};

}  // namespace

// The host's point where no further row is at hand: the call comes before
// each read of the input, which may wait, and never while a row read before
// is still to be handed out.
TEST(CsvRowReader, TheCallBeforeReadingComesOnlyWhenNoRowIsAtHand) {
    auto owned =
        std::make_unique<PiecesDevice>(std::vector<QByteArray>{"A:int\n1\n2\n", "3\n", "4\n5\n"});
    // The reader takes ownership of the device in open, so this plain pointer is kept to watch the
    // counter; it is valid as long as the reader holds the device.
    PiecesDevice* device = owned.get();
    CsvRowReader reader;
    QString error;
    // open already reads the first piece to get the header, before a callback is set, so the
    // counter stands at 1 when the first call can come.
    ASSERT_TRUE(reader.open(std::move(owned), "-", &error)) << error.toStdString();
    std::vector<int> readsAtEachCall;
    // Notes how many reads were made at the time of each call, which shows both how often the call
    // came and that its read had not happened yet.
    reader.setBeforeRead([&] { readsAtEachCall.push_back(device->readsMade); });
    OneRow row;
    reader.setUpRow(row);
    // Per row: the calls made before it was handed out.
    const std::vector<std::pair<uint32_t, size_t>> expected = {
        {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 2}};
    // Rows 1 and 2 came with the header, so no call precedes them. Row 3 needs one more read and
    // row 4 another. Row 5 arrived together with row 4, so the count stays at 2.
    for (const auto& [value, calls] : expected) {
        ASSERT_EQ(reader.readRow(row), CsvRowReader::Status::row) << value;
        uint32_t cell = 0;
        std::memcpy(&cell, row.cols[0], sizeof cell);
        EXPECT_EQ(cell, value);
        EXPECT_EQ(readsAtEachCall.size(), calls) << "before row " << value;
    }
    EXPECT_EQ(reader.readRow(row), CsvRowReader::Status::end);
    // Each call came right before a read: none of them after the read it announced.
    EXPECT_EQ(readsAtEachCall, (std::vector<int>{1, 2, 3}));
    // Three reads brought the pieces and the fourth found the end. The first belongs to open,
    // which leaves the three that were announced by a call.
    EXPECT_EQ(device->readsMade, 4);
}
