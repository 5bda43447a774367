// The column plan: column source, name checks, type mapping, widths and the
// texts handed to the script.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "encoding/field_encoders.h"
#include "host/main_ui.h"
#include "host/one_row.h"
#include "host/xml_node.h"
#include "writer/column_name_characters.h"
#include "writer/reserved_words.h"
#include "writer/teradata_writer.h"
#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testing_support::LogCapture;

constexpr int textType = 83;  // any value other than 70 and 75 is text
constexpr int floatType = 70;
constexpr int intType = 75;

struct InputColumn {
    QString name;
    int metaType;
};

std::unique_ptr<OneRow> makeRow(const std::vector<InputColumn>& columns) {
    auto row = std::make_unique<OneRow>();
    row->setNumberOfColumns(static_cast<int>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        row->setColName(static_cast<int>(i), columns[i].name);
        row->setMetaType(static_cast<int>(i), MetaInfo(columns[i].metaType, -1));
    }
    return row;
}

std::unique_ptr<TeradataWriter> makeWriter() {
    QString error;
    return std::make_unique<TeradataWriter>(
        XMLNode::parseString(QByteArray("<TeradataWriter/>"), &error), nullptr);
}

std::string encoderName(FieldEncoder encoder) {
    const std::pair<FieldEncoder, const char*> names[] = {
        {encodeFloatFromDouble, "encodeFloatFromDouble"},
        {encodeFloatFromInt, "encodeFloatFromInt"},
        {encodeBigIntFromInt, "encodeBigIntFromInt"},
        {encodeIntegerFromInt, "encodeIntegerFromInt"},
        {encodeSmallIntFromInt, "encodeSmallIntFromInt"},
        {encodeByteIntFromInt, "encodeByteIntFromInt"},
        {encodeCharFromText, "encodeCharFromText"},
        {encodeNumberCharFromText, "encodeNumberCharFromText"},
        {encodeFloatFromText, "encodeFloatFromText"},
    };
    for (const auto& n : names)
        if (n.first == encoder) return n.second;
    return encoder ? "unknown" : "none";
}

ColumnPlan& planOf(TeradataWriter& w) { return TeradataWriterTestPeer(w).columnPlan(); }
std::vector<int32_t>& charWidthsOf(TeradataWriter& w) {
    return TeradataWriterTestPeer(w).recordSink().charWidths;
}

std::vector<std::string> encoderNames(TeradataWriter& w) {
    std::vector<std::string> out;
    for (FieldEncoder e : planOf(w).fieldEncoders) out.push_back(encoderName(e));
    return out;
}

// The expected messages, written out independently of the code's format strings.
QString specialMessage(const QString& character, const QString& name) {
    return "TeradataWriter Error: Cannot insert column '" + name +
           "' because it contains a special character ('" + character +
           "') that might not be supported by Teradata.";
}
QString numberMessage(const QString& name) {
    return "TeradataWriter Error: Cannot insert column '" + name +
           "' because it starts with a number: This is not supported by Teradata.";
}
QString reservedMessage(const QString& name) {
    return "TeradataWriter Error: Cannot insert column '" + name +
           "' because it is a Reserved Teradata Keyword.";
}
QString notFoundMessage(const QString& name) {
    return "FastLoad: Error: cannot find column '" + name + "' to insert\n";
}
QString widthMessage(const QString& name, int width) {
    return "TeradataWriter Error: Cannot insert column '" + name + "' because its CHAR width (" +
           QString::number(width) + ") is not positive.";
}
const QString noNameMessage = QStringLiteral("TeradataWriter Error: One column has no name?");

std::vector<QString> errors(LogCapture& log) { return log.at(MainUI::levelError); }

// ---- Character sets ----

TEST(ColumnPlan, ColumnNameCharactersAreTheSixtyFourOfNames) {
    int count = 0;
    for (int c = 0; c < 128; ++c) {
        const bool expected = c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                              (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(columnNameCharacters[c], expected) << c;
        count += columnNameCharacters[c];
    }
    EXPECT_EQ(count, 64);
}

// ---- Name checks ----

struct NameCase {
    const char* what;
    QString name;
    bool checkColumnNames;
    QString message;  // empty: the name passes every check
};

TEST(ColumnPlan, NameChecks) {
    const QChar eAcute(0x00E9);
    const QString grinning = QString::fromUtf16(u"\U0001F600");
    const NameCase cases[] = {
        {"plain name", "Sales_2010.x", true, {}},
        {"space reported, not the hyphen", "a-b c", true, specialMessage(" ", "a-b c")},
        {"hyphen", "x-y", true, specialMessage("-", "x-y")},
        {"hyphen passes unchecked", "x-y", false, {}},
        {"inner blank passes unchecked", "a b", false, {}},
        {"leading digit, checked", "2010_sales", true, numberMessage("2010_sales")},
        {"leading digit, unchecked", "2010_sales", false, numberMessage("2010_sales")},
        {"leading period, checked", ".x", true, numberMessage(".x")},
        {"leading period, unchecked", ".x", false, numberMessage(".x")},
        {"leading blank, unchecked", " x", false, numberMessage(" x")},
        {"leading comma, unchecked", ",x", false, numberMessage(",x")},
        {"leading comma, checked: the comma is special", ",x", true, specialMessage(",", ",x")},
        {"leading 0x0C is a number character", QString(QChar(0x0C)) + "x", false,
         numberMessage(QString(QChar(0x0C)) + "x")},
        {"leading 0x0D is not", QString(QChar(0x0D)) + "x", false, {}},
        {"checks run in order: space before digit", "1 x", true, specialMessage(" ", "1 x")},
        {"1 x unchecked starts with a number", "1 x", false, numberMessage("1 x")},
        {"first character above 127 passes unchecked", QString(eAcute) + "t", false, {}},
        {"first character above 127 is special when checked", QString(eAcute) + "t", true,
         specialMessage(QString(eAcute), QString(eAcute) + "t")},
        {"inner character above 127", QString("t") + eAcute + "t", true,
         specialMessage(QString(eAcute), QString("t") + eAcute + "t")},
        {"a character outside the BMP is reported whole", "a" + grinning, true,
         specialMessage(grinning, "a" + grinning)},
        {"DATE reserved", "DATE", true, reservedMessage("DATE")},
        {"Date reserved", "Date", true, reservedMessage("Date")},
        {"date reserved unchecked", "date", false, reservedMessage("date")},
        {"DATE_X passes", "DATE_X", true, {}},
        {"date with trailing blank passes unchecked", "date ", false, {}},
        {"date with trailing blank, checked", "date ", true, specialMessage(" ", "date ")},
        {"empty name, checked", "", true, noNameMessage},
        {"empty name, unchecked", "", false, noNameMessage},
        {"percent placeholders stay literal (special)", "a%1%2", true,
         specialMessage("%", "a%1%2")},
        {"percent placeholders stay literal (number)", "1%1", false, numberMessage("1%1")},
        {"double quote passes unchecked", "a\"b", false, {}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto row = makeRow({{c.name, textType}});
        auto w = makeWriter();
        w->checkColumnNames = c.checkColumnNames;
        const bool ok = w->prepareColumnPlan(row.get()) == PlanAnswer::built;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(errors(log).empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(errors(log), std::vector<QString>{c.message});
            EXPECT_TRUE(log.at(MainUI::levelWarning).empty()) << "no RowSize line after a failure";
        }
    }
}

TEST(ColumnPlan, OnlyTheFirstBadColumnIsReported) {
    LogCapture log;
    auto row = makeRow({{"ok", intType}, {"2bad", intType}, {"select", intType}, {"", intType}});
    auto w = makeWriter();
    EXPECT_FALSE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(errors(log), std::vector<QString>{numberMessage("2bad")});
    EXPECT_EQ(log.all().size(), 1u);
}

TEST(ColumnPlan, ListedColumnMissingFromTheRowFailsAfterItsChecksPassed) {
    LogCapture log;
    auto row = makeRow({{"A", intType}});
    auto w = makeWriter();
    w->writeAllColumns = false;
    w->Columns = QStringList{"A", "Missing", "2bad"};
    EXPECT_FALSE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(errors(log), std::vector<QString>{notFoundMessage("Missing")});
}

// ---- Type mapping ----

struct MappingCase {
    const char* what;
    int metaType;
    std::optional<ColumnDefinition> definition;  // named like the column when set
    int32_t castNumber;
    int32_t maxStringLength;
    QString define;  // DEFINE entry for field 1
    std::string encoder;
    int32_t bytes;
    int32_t charWidth;
};

ColumnDefinition def(int32_t t, int32_t len) {
    ColumnDefinition d;
    d.name = "V";
    d.t = t;
    d.len = len;
    return d;
}

TEST(ColumnPlan, TypeMapping) {
    const std::nullopt_t none = std::nullopt;
    const MappingCase cases[] = {
        {"float", floatType, none, 0, 1000, "C1(FLOAT)", "encodeFloatFromDouble", 8, 0},
        {"float ignores a CHAR definition", floatType, def(0, 5), 0, 1000, "C1(FLOAT)",
         "encodeFloatFromDouble", 8, 0},
        {"float ignores an integer code", floatType, def(5, 2), 0, 1000, "C1(FLOAT)",
         "encodeFloatFromDouble", 8, 0},
        {"integer, no definition", intType, none, 0, 1000, "C1(BIGINT)", "encodeBigIntFromInt", 8,
         0},
        {"integer, no definition, castNumber", intType, none, 1, 1000, "C1(INTEGER)",
         "encodeIntegerFromInt", 4, 0},
        {"integer, no definition, negative castNumber", intType, none, -1, 1000, "C1(INTEGER)",
         "encodeIntegerFromInt", 4, 0},
        {"integer t=1", intType, def(1, 2), 0, 1000, "C1(FLOAT)", "encodeFloatFromInt", 8, 0},
        {"integer t=3", intType, def(3, 9), 0, 1000, "C1(BYTEINT)", "encodeByteIntFromInt", 1, 0},
        {"integer t=4", intType, def(4, 9), 0, 1000, "C1(SMALLINT)", "encodeSmallIntFromInt", 2, 0},
        {"integer t=5", intType, def(5, 1), 0, 1000, "C1(INTEGER)", "encodeIntegerFromInt", 4, 0},
        {"integer t=6 wins over len", intType, def(6, 2), 1, 1000, "C1(BIGINT)",
         "encodeBigIntFromInt", 8, 0},
        {"integer len 1", intType, def(0, 1), 0, 1000, "C1(BYTEINT)", "encodeByteIntFromInt", 1, 0},
        {"integer len 2", intType, def(0, 2), 0, 1000, "C1(BYTEINT)", "encodeByteIntFromInt", 1, 0},
        {"integer len 3", intType, def(0, 3), 0, 1000, "C1(SMALLINT)", "encodeSmallIntFromInt", 2,
         0},
        {"integer len 4", intType, def(0, 4), 0, 1000, "C1(SMALLINT)", "encodeSmallIntFromInt", 2,
         0},
        {"integer len 5", intType, def(0, 5), 0, 1000, "C1(INTEGER)", "encodeIntegerFromInt", 4, 0},
        {"integer len 8", intType, def(0, 8), 0, 1000, "C1(INTEGER)", "encodeIntegerFromInt", 4, 0},
        {"integer len 9", intType, def(0, 9), 0, 1000, "C1(BIGINT)", "encodeBigIntFromInt", 8, 0},
        {"integer len 9, castNumber", intType, def(0, 9), 3, 1000, "C1(INTEGER)",
         "encodeIntegerFromInt", 4, 0},
        {"integer len 0", intType, def(0, 0), 0, 1000, "C1(BIGINT)", "encodeBigIntFromInt", 8, 0},
        {"integer negative len, castNumber", intType, def(0, -3), 1, 1000, "C1(INTEGER)",
         "encodeIntegerFromInt", 4, 0},
        {"integer other code 2 uses len", intType, def(2, 2), 0, 1000, "C1(BYTEINT)",
         "encodeByteIntFromInt", 1, 0},
        {"integer code 99 uses len", intType, def(99, 4), 0, 1000, "C1(SMALLINT)",
         "encodeSmallIntFromInt", 2, 0},
        {"text, no definition", textType, none, 0, 1000, "C1(CHAR(1000))", "encodeCharFromText",
         1000, 1000},
        {"text, no definition, own default width", textType, none, 0, 40, "C1(CHAR(40))",
         "encodeCharFromText", 40, 40},
        {"text t=0", textType, def(0, 12), 0, 40, "C1(CHAR(12))", "encodeCharFromText", 12, 12},
        {"text t=0 width 1", textType, def(0, 1), 0, 40, "C1(CHAR(1))", "encodeCharFromText", 1, 1},
        {"text t=1", textType, def(1, 12), 0, 40, "C1(FLOAT)", "encodeFloatFromText", 8, 0},
        {"text t=99 ignores len", textType, def(99, 5), 0, 40, "C1(CHAR(40))", "encodeCharFromText",
         40, 40},
        {"text t=3 is numeric", textType, def(3, 5), 0, 40, "C1(CHAR(5))",
         "encodeNumberCharFromText", 5, 5},
        {"text t=2 is numeric", textType, def(2, 7), 0, 40, "C1(CHAR(7))",
         "encodeNumberCharFromText", 7, 7},
        {"text t=6 is numeric", textType, def(6, 3), 0, 40, "C1(CHAR(3))",
         "encodeNumberCharFromText", 3, 3},
        {"text other code is numeric", textType, def(42, 2), 0, 40, "C1(CHAR(2))",
         "encodeNumberCharFromText", 2, 2},
        {"another meta type is text", 68, def(0, 6), 0, 40, "C1(CHAR(6))", "encodeCharFromText", 6,
         6},
        {"meta type 0 is text", 0, none, 0, 40, "C1(CHAR(40))", "encodeCharFromText", 40, 40},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto row = makeRow({{"V", c.metaType}});
        auto w = makeWriter();
        w->castNumber = c.castNumber;
        w->maxStringLength = c.maxStringLength;
        if (c.definition) w->Definitions = {*c.definition};
        ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built)
            << log.joined().toStdString();
        EXPECT_EQ(planOf(*w).defineFields, c.define);
        EXPECT_EQ(encoderNames(*w), std::vector<std::string>{c.encoder});
        EXPECT_EQ(charWidthsOf(*w), std::vector<int32_t>{c.charWidth});
        EXPECT_EQ(planOf(*w).indicatorByteCount, 1);
        EXPECT_EQ(planOf(*w).rowSize, 1 + c.bytes);
        EXPECT_EQ(
            log.at(MainUI::levelWarning),
            std::vector<QString>{"FastLoad: RowSize=" + QString::number(1 + c.bytes) + " Bytes"});
    }
}

struct WidthCase {
    const char* what;
    std::optional<ColumnDefinition> definition;
    int32_t maxStringLength;
    int width;
};

// A CHAR field of no bytes has no place in a fixed-width record: such a plan
// is refused with one error, before anything else of the load exists.
TEST(ColumnPlan, CharWidthOfZeroOrLessIsRefused) {
    const WidthCase cases[] = {
        {"definition len 0", def(0, 0), 1000, 0},
        {"definition len negative", def(0, -5), 1000, -5},
        {"numeric definition len 0", def(3, 0), 1000, 0},
        {"default width 0", std::nullopt, 0, 0},
        {"default width negative", std::nullopt, -1, -1},
        {"t=99 takes the bad default width", def(99, 5), 0, 0},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto row = makeRow({{"A", intType}, {"V", textType}, {"Z", textType}});
        auto w = makeWriter();
        w->maxStringLength = c.maxStringLength;
        if (c.definition) w->Definitions = {*c.definition};
        w->Definitions.push_back(def(0, 0));  // Z is never reached
        w->Definitions.back().name = "Z";
        EXPECT_FALSE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
        EXPECT_EQ(log.all().size(), 1u);
        EXPECT_EQ(errors(log), std::vector<QString>{widthMessage("V", c.width)});
    }
}

TEST(ColumnPlan, ZeroWidthOfAnIntegerDefinitionIsNoCharWidth) {
    LogCapture log;
    auto row = makeRow({{"V", intType}});
    auto w = makeWriter();
    w->maxStringLength = 0;
    w->Definitions = {def(0, 0)};
    EXPECT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(planOf(*w).defineFields, "C1(BIGINT)");
}

TEST(ColumnPlan, RecordLargerThanInt32IsRefused) {
    const int32_t most = std::numeric_limits<int32_t>::max();
    {
        LogCapture log;
        auto row = makeRow({{"V", textType}});
        auto w = makeWriter();
        w->maxStringLength = most - 1;  // with the indicator byte: exactly the largest
        EXPECT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
        EXPECT_EQ(planOf(*w).rowSize, most);
    }
    {
        LogCapture log;
        auto row = makeRow({{"A", textType}, {"B", textType}});
        auto w = makeWriter();
        w->maxStringLength = 1 << 30;
        EXPECT_FALSE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
        EXPECT_EQ(errors(log),
                  std::vector<QString>{"TeradataWriter Error: Cannot insert column 'B' because the "
                                       "record would exceed 2147483647 bytes."});
    }
}

// ---- Definitions ----

struct DefinitionCase {
    const char* what;
    std::vector<std::pair<QString, int32_t>> definitions;  // name, CHAR len (t = 0)
    QString define;
};

TEST(ColumnPlan, DefinitionsMatchIgnoringCaseAndTheLastOneCounts) {
    LogCapture quiet;
    const DefinitionCase cases[] = {
        {"other case", {{"PRICE", 7}}, "C1(CHAR(7))"},
        {"the later of two", {{"Price", 3}, {"Price", 9}}, "C1(CHAR(9))"},
        {"the later of two in other cases",
         {{"price", 3}, {"PRICE", 4}, {"Other", 5}},
         "C1(CHAR(4))"},
        {"no match by prefix", {{"Pric", 3}, {"Price ", 4}}, "C1(CHAR(1000))"},
        {"none", {}, "C1(CHAR(1000))"},
    };
    for (const DefinitionCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto row = makeRow({{"Price", textType}});
        auto w = makeWriter();
        for (const auto& d : c.definitions) {
            ColumnDefinition cd;
            cd.name = d.first;
            cd.len = d.second;
            w->Definitions.push_back(cd);
        }
        ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
        EXPECT_EQ(planOf(*w).defineFields, c.define);
    }
}

// ---- Whole plans ----

TEST(ColumnPlan, ThreeColumnExample) {
    LogCapture log;
    auto row = makeRow({{"ID", intType}, {"PRICE", floatType}, {"NAME", textType}});
    auto w = makeWriter();
    ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(planOf(*w).loadColumns, (QStringList{"ID", "PRICE", "NAME"}));
    EXPECT_EQ(planOf(*w).inputColumnIndexes, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(encoderNames(*w),
              (std::vector<std::string>{"encodeBigIntFromInt", "encodeFloatFromDouble",
                                        "encodeCharFromText"}));
    EXPECT_EQ(charWidthsOf(*w), (std::vector<int32_t>{0, 0, 1000}));
    EXPECT_EQ(planOf(*w).indicatorByteCount, 1);
    EXPECT_EQ(planOf(*w).rowSize, 1017);
    EXPECT_EQ(planOf(*w).defineFields, "C1(BIGINT),C2(FLOAT),C3(CHAR(1000))");
    EXPECT_EQ(planOf(*w).insertNames, "\"ID\",\"PRICE\",\"NAME\"");
    EXPECT_EQ(planOf(*w).insertValues, ":C1,:C2,:C3");
    EXPECT_TRUE(errors(log).empty());
    EXPECT_EQ(log.at(MainUI::levelWarning), std::vector<QString>{"FastLoad: RowSize=1017 Bytes"});
}

TEST(ColumnPlan, ListedColumnsKeepTheirOrderAndDuplicates) {
    LogCapture quiet;
    auto row = makeRow({{"ID", intType}, {"PRICE", floatType}, {"NAME", textType}});
    auto w = makeWriter();
    w->writeAllColumns = false;
    w->Columns = QStringList{"NAME", "ID", "NAME"};
    ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(planOf(*w).loadColumns, (QStringList{"NAME", "ID", "NAME"}));
    EXPECT_EQ(planOf(*w).inputColumnIndexes, (std::vector<int32_t>{2, 0, 2}));
    EXPECT_EQ(planOf(*w).defineFields, "C1(CHAR(1000)),C2(BIGINT),C3(CHAR(1000))");
    EXPECT_EQ(planOf(*w).insertNames, "\"NAME\",\"ID\",\"NAME\"");
    EXPECT_EQ(planOf(*w).insertValues, ":C1,:C2,:C3");
    EXPECT_EQ(planOf(*w).rowSize, 1 + 1000 + 8 + 1000);
}

TEST(ColumnPlan, NoColumnsGiveAnEmptyPlan) {
    LogCapture log;
    auto row = makeRow({{"ID", intType}});
    auto w = makeWriter();
    w->writeAllColumns = false;
    ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(planOf(*w).indicatorByteCount, 0);
    EXPECT_EQ(planOf(*w).rowSize, 0);
    EXPECT_TRUE(planOf(*w).loadColumns.isEmpty());
    EXPECT_TRUE(planOf(*w).fieldEncoders.empty());
    EXPECT_TRUE(charWidthsOf(*w).empty());
    EXPECT_TRUE(planOf(*w).defineFields.isEmpty());
    EXPECT_TRUE(planOf(*w).insertNames.isEmpty());
    EXPECT_TRUE(planOf(*w).insertValues.isEmpty());
    EXPECT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.at(MainUI::levelWarning), std::vector<QString>{"FastLoad: RowSize=0 Bytes"});
}

TEST(ColumnPlan, IndicatorBytes) {
    LogCapture quiet;
    const std::pair<int, int> cases[] = {{1, 1}, {7, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<InputColumn> columns;
        for (int i = 0; i < c.first; ++i) columns.push_back({"F" + QString::number(i), floatType});
        auto row = makeRow(columns);
        auto w = makeWriter();
        ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
        EXPECT_EQ(planOf(*w).indicatorByteCount, c.second);
        EXPECT_EQ(planOf(*w).rowSize, c.second + 8 * c.first);
        EXPECT_EQ(planOf(*w).insertValues.split(',').size(), c.first);
        EXPECT_EQ(planOf(*w).insertValues.split(',').last(), ":C" + QString::number(c.first));
    }
}

TEST(ColumnPlan, InsertNamesDoubleInnerQuotesAndKeepPercentSignsLiteral) {
    LogCapture quiet;
    auto row = makeRow({{"a\"b", textType}, {"x%1", textType}, {"\"", textType}});
    auto w = makeWriter();
    w->checkColumnNames = false;
    ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(planOf(*w).insertNames, "\"a\"\"b\",\"x%1\",\"\"\"\"");
    EXPECT_EQ(planOf(*w).loadColumns, (QStringList{"a\"b", "x%1", "\""}));
}

TEST(ColumnPlan, APlanIsBuiltAfreshAndClearedCompletely) {
    LogCapture quiet;
    auto row = makeRow({{"ID", intType}, {"NAME", textType}});
    auto w = makeWriter();
    ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    ASSERT_TRUE(w->prepareColumnPlan(row.get()) == PlanAnswer::built);
    EXPECT_EQ(planOf(*w).loadColumns.size(), 2);
    EXPECT_EQ(planOf(*w).fieldEncoders.size(), 2u);
    EXPECT_EQ(planOf(*w).defineFields, "C1(BIGINT),C2(CHAR(1000))");
    EXPECT_EQ(planOf(*w).insertValues, ":C1,:C2");
    EXPECT_EQ(planOf(*w).rowSize, 1 + 8 + 1000);

    w->releaseLoad();
    EXPECT_TRUE(planOf(*w).loadColumns.isEmpty());
    EXPECT_TRUE(planOf(*w).fieldEncoders.empty());
    EXPECT_TRUE(planOf(*w).inputColumnIndexes.empty());
    EXPECT_TRUE(charWidthsOf(*w).empty());
    EXPECT_TRUE(planOf(*w).defineFields.isEmpty());
    EXPECT_TRUE(planOf(*w).insertNames.isEmpty());
    EXPECT_TRUE(planOf(*w).insertValues.isEmpty());
    EXPECT_EQ(planOf(*w).rowSize, 0);
    EXPECT_EQ(planOf(*w).indicatorByteCount, 0);
    w->releaseLoad();  // a second release finds nothing
    EXPECT_TRUE(planOf(*w).loadColumns.isEmpty());
}

// ---- The plan alone, without a writer ----

ColumnPlanSettings defaultSettings() { return makeWriter()->columnPlanSettings(); }

TEST(ColumnPlanAlone, BuildsFromARowAndTheSettingsWithoutLogging) {
    LogCapture log;
    auto row = makeRow({{"ID", intType}, {"PRICE", floatType}, {"NAME", textType}});
    ColumnPlan plan;
    QString refusal;
    ASSERT_EQ(buildColumnPlan(*row, defaultSettings(), &plan, &refusal), PlanAnswer::built);
    EXPECT_EQ(plan.defineFields, "C1(BIGINT),C2(FLOAT),C3(CHAR(1000))");
    EXPECT_EQ(plan.charWidths, (std::vector<int32_t>{0, 0, 1000}));
    EXPECT_EQ(plan.rowSize, 1017);
    EXPECT_EQ(plan.highestInputIndex, 2);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_TRUE(log.all().empty()) << "the writer logs, not the plan";
}

TEST(ColumnPlanAlone, ARefusalIsHandedBackNotLogged) {
    LogCapture log;
    auto row = makeRow({{"ok", intType}, {"select", intType}});
    ColumnPlan plan;
    QString refusal;
    EXPECT_EQ(buildColumnPlan(*row, defaultSettings(), &plan, &refusal), PlanAnswer::refused);
    EXPECT_EQ(refusal, reservedMessage("select"));
    EXPECT_TRUE(log.all().empty());
}

TEST(ColumnPlanAlone, ListedColumnsReadThroughTheirInputIndexes) {
    auto row = makeRow({{"A", intType}, {"B", textType}, {"C", floatType}});
    ColumnPlanSettings settings = defaultSettings();
    settings.writeAllColumns = false;
    settings.Columns = QStringList{"C", "A"};
    ColumnPlan plan;
    QString refusal;
    ASSERT_EQ(buildColumnPlan(*row, settings, &plan, &refusal), PlanAnswer::built);
    EXPECT_EQ(plan.inputColumnIndexes, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(plan.highestInputIndex, 2);
    EXPECT_EQ(plan.insertNames, "\"C\",\"A\"");
}

}  // namespace
