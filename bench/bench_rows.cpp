#include "bench/bench_rows.h"

#include "host/meta_info.h"

namespace bench {

int32_t RowShape::recordSize() const {
    int32_t size = static_cast<int32_t>((columns.size() + 7) / 8);
    for (const BenchColumn& c : columns) size += c.fieldBytes;
    return size;
}

const std::vector<RowShape>& rowShapes() {
    static const std::vector<RowShape> shapes = [] {
        std::vector<RowShape> s;
        // INTEGER, BIGINT (an integer column without definition), FLOAT,
        // SMALLINT and an integer column loaded as FLOAT.
        s.push_back({"narrow",
                     "narrow numeric row: INTEGER, BIGINT, FLOAT, SMALLINT, FLOAT",
                     {{"ID", CellKind::integer, FieldType::integer, 4},
                      {"BIG", CellKind::integer, FieldType::bigInt, 8},
                      {"AMOUNT", CellKind::floating, FieldType::floating, 8},
                      {"QTY", CellKind::integer, FieldType::smallInt, 2},
                      {"RATE", CellKind::integer, FieldType::floating, 8}},
                     "BENCH_NARROW",
                     "CREATE MULTISET TABLE BENCH_NARROW (ID INTEGER, BIG BIGINT, AMOUNT FLOAT, "
                     "QTY SMALLINT, RATE FLOAT) NO PRIMARY INDEX",
                     "<Definitions><Def name='ID' len='4' t='5'/><Def name='QTY' len='2' t='4'/>"
                     "<Def name='RATE' len='8' t='1'/></Definitions>"});
        // The worked example of the column plan: an integer column and a text
        // column without definition, and a floating-point column.
        s.push_back({"mixed",
                     "mixed row: BIGINT, FLOAT, CHAR(1000)",
                     {{"ID", CellKind::integer, FieldType::bigInt, 8},
                      {"PRICE", CellKind::floating, FieldType::floating, 8},
                      {"NAME", CellKind::text, FieldType::character, 1000}},
                     "BENCH_MIXED",
                     "CREATE MULTISET TABLE BENCH_MIXED (ID BIGINT, PRICE FLOAT, "
                     "NAME VARCHAR(1000) CHARACTER SET UNICODE) NO PRIMARY INDEX",
                     ""});
        // Addresses: non-ASCII text, a numeric text field and a number held
        // as text.
        s.push_back(
            {"text",
             "text-heavy row: 6 CHAR texts, a numeric CHAR(16), a FLOAT from text",
             {{"COMPANY", CellKind::text, FieldType::character, 40},
              {"STREET", CellKind::text, FieldType::character, 60},
              {"ZIP", CellKind::text, FieldType::character, 10},
              {"CITY", CellKind::text, FieldType::character, 30},
              {"PHONE", CellKind::text, FieldType::numberCharacter, 16},
              {"EMAIL", CellKind::text, FieldType::character, 80},
              {"BALANCE", CellKind::text, FieldType::floating, 8},
              {"NOTE", CellKind::text, FieldType::character, 100}},
             "BENCH_TEXT",
             "CREATE MULTISET TABLE BENCH_TEXT (COMPANY VARCHAR(40) CHARACTER SET UNICODE, "
             "STREET VARCHAR(60) CHARACTER SET UNICODE, ZIP VARCHAR(10), "
             "CITY VARCHAR(30) CHARACTER SET UNICODE, PHONE CHAR(16), "
             "EMAIL VARCHAR(80), BALANCE FLOAT, NOTE VARCHAR(100) CHARACTER SET UNICODE) "
             "NO PRIMARY INDEX",
             "<Definitions><Def name='COMPANY' len='40' t='0'/><Def name='STREET' len='60' t='0'/>"
             "<Def name='ZIP' len='10' t='0'/><Def name='CITY' len='30' t='0'/>"
             "<Def name='PHONE' len='16' t='3'/><Def name='EMAIL' len='80' t='0'/>"
             "<Def name='BALANCE' len='8' t='1'/><Def name='NOTE' len='100' t='0'/>"
             "</Definitions>"});
        // About 200 bytes, nearly all of it text: an address row with a
        // numeric text, a number held as text and one integer.
        s.push_back(
            {"text200",
             "mostly text, 200 bytes: 6 CHAR texts, a numeric CHAR(16), an INTEGER, a FLOAT from "
             "text",
             {{"CUSTOMER", CellKind::text, FieldType::character, 40},
              {"STREET", CellKind::text, FieldType::character, 60},
              {"ZIP", CellKind::text, FieldType::character, 10},
              {"CITY", CellKind::text, FieldType::character, 30},
              {"PHONE", CellKind::text, FieldType::numberCharacter, 16},
              {"EMAIL", CellKind::text, FieldType::character, 31},
              {"ID", CellKind::integer, FieldType::integer, 4},
              {"BALANCE", CellKind::text, FieldType::floating, 8}},
             "BENCH_TEXT200",
             "CREATE MULTISET TABLE BENCH_TEXT200 (CUSTOMER VARCHAR(40) CHARACTER SET UNICODE, "
             "STREET VARCHAR(60) CHARACTER SET UNICODE, ZIP VARCHAR(10), "
             "CITY VARCHAR(30) CHARACTER SET UNICODE, PHONE CHAR(16), EMAIL VARCHAR(31), "
             "ID INTEGER, BALANCE FLOAT) NO PRIMARY INDEX",
             "<Definitions><Def name='CUSTOMER' len='40' t='0'/><Def name='STREET' len='60' t='0'/>"
             "<Def name='ZIP' len='10' t='0'/><Def name='CITY' len='30' t='0'/>"
             "<Def name='PHONE' len='16' t='3'/><Def name='EMAIL' len='31' t='0'/>"
             "<Def name='ID' len='4' t='5'/><Def name='BALANCE' len='8' t='1'/>"
             "</Definitions>"});
        // The twelve columns of the end-to-end table: five integers, three
        // floating-point numbers and four texts, a 124-byte record.
        s.push_back({"wide12",
                     "12 mixed columns, 124 bytes: 5 integers, 3 FLOATs, 4 texts (one numeric)",
                     {{"I1", CellKind::integer, FieldType::integer, 4},
                      {"I2", CellKind::integer, FieldType::integer, 4},
                      {"I3", CellKind::integer, FieldType::bigInt, 8},
                      {"I4", CellKind::integer, FieldType::smallInt, 2},
                      {"I5", CellKind::integer, FieldType::integer, 4},
                      {"F1", CellKind::floating, FieldType::floating, 8},
                      {"F2", CellKind::floating, FieldType::floating, 8},
                      {"F3", CellKind::floating, FieldType::floating, 8},
                      {"T1", CellKind::text, FieldType::character, 40},
                      {"T2", CellKind::text, FieldType::character, 8},
                      {"T3", CellKind::text, FieldType::numberCharacter, 8},
                      {"T4", CellKind::text, FieldType::character, 20}},
                     "BENCH_WIDE12",
                     "CREATE MULTISET TABLE BENCH_WIDE12 (I1 INTEGER, I2 INTEGER, I3 BIGINT, "
                     "I4 SMALLINT, I5 INTEGER, F1 FLOAT, F2 FLOAT, F3 FLOAT, "
                     "T1 VARCHAR(40) CHARACTER SET UNICODE, T2 VARCHAR(8), T3 CHAR(8), "
                     "T4 VARCHAR(20)) NO PRIMARY INDEX",
                     "<Definitions><Def name='I1' len='4' t='5'/><Def name='I2' len='4' t='5'/>"
                     "<Def name='I3' len='8' t='6'/><Def name='I4' len='2' t='4'/>"
                     "<Def name='I5' len='4' t='5'/><Def name='T1' len='40'/>"
                     "<Def name='T2' len='8'/><Def name='T3' len='8' t='3'/>"
                     "<Def name='T4' len='20'/></Definitions>"});
        return s;
    }();
    return shapes;
}

const RowShape* findRowShape(const std::string& name) {
    for (const RowShape& shape : rowShapes())
        if (shape.name == name) return &shape;
    return nullptr;
}

namespace {

QString wide12Text(size_t column, int k) {
    static const char* const products[] = {"Tee \xE6\x9D\xB1\xE4\xBA\xAC",
                                           "Z\xC3\xBCrich Geschnetzeltes", "Kaffee Hochland",
                                           "Espresso Bohnen 1kg"};
    static const char* const regions[] = {"EU", "US", "LATAM", "APAC"};
    switch (column) {
        case 8:
            return QString::fromUtf8(products[k % 4]) + QStringLiteral(" %1").arg(k % 1000);
        case 9:
            return QString::fromLatin1(regions[k % 4]);
        case 10:
            return QStringLiteral("%1").arg((k * 7919) % 100000000, 8, 10, QLatin1Char('0'));
        default:
            return QStringLiteral("Note %1").arg(k % 10000);
    }
}

// The text-heavy row's values, column by column.
QString textRowValue(size_t column, int k) {
    switch (column) {
        case 0:
            return QStringLiteral("Mueller-L\u00FCdenscheidt GmbH & Co. KG ") +
                   QString::number(k % 1000);
        case 1:
            return QStringLiteral("Hauptstra\u00DFe %1, Hinterhaus links").arg(k % 300 + 1);
        case 2:
            return QStringLiteral("%1").arg(10000 + k % 89999);
        case 3:
            return QStringLiteral("L\u00FCdenscheid");
        case 4:
            return QStringLiteral("02351 %1").arg(100000 + k % 899999);
        case 5:
            return QStringLiteral("info%1@example.com; sales@example.com").arg(k % 100);
        case 6:
            return QStringLiteral("%1.%2").arg(k % 100000).arg(k % 100, 2, 10, QLatin1Char('0'));
        default:
            return QStringLiteral("Delivery only on weekdays between 8 and 16 o'clock ") +
                   QString::number(k) + QString::fromUtf8(" \xF0\x9F\x9A\x9A");
    }
}

// The 200-byte row: the text row's first five values, a shorter e-mail, and
// its balance in the eighth column (the seventh is an integer).
QString text200Text(size_t column, int k) {
    if (column == 5) return QStringLiteral("info%1@example.com").arg(k % 100);
    return textRowValue(column == 7 ? 6 : column, k);
}

QString textValue(const RowShape& shape, size_t column, int k) {
    if (shape.name == "mixed")
        return QStringLiteral("Customer name %1").arg(k, 6, 10, QLatin1Char('0'));
    if (shape.name == "wide12") return wide12Text(column, k);
    if (shape.name == "text200") return text200Text(column, k);
    return textRowValue(column, k);
}

}  // namespace

std::vector<std::unique_ptr<OneRow>> makeRows(const RowShape& shape, int count) {
    std::vector<std::unique_ptr<OneRow>> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        auto row = std::make_unique<OneRow>();
        row->setNumberOfColumns(static_cast<int>(shape.columns.size()));
        for (size_t i = 0; i < shape.columns.size(); ++i) {
            const int c = static_cast<int>(i);
            const BenchColumn& column = shape.columns[i];
            row->setColName(c, QString::fromLatin1(column.name));
            switch (column.kind) {
                case CellKind::integer:
                    row->setMetaType(c, MetaInfo(MetaInfo::Integer, -1));
                    // Within every integer type of the plan (SMALLINT included);
                    // a BIGINT gets values beyond the INTEGER range.
                    row->setIntCell(c, column.field == FieldType::bigInt
                                           ? 4000000000u - static_cast<uint32_t>(k)
                                           : static_cast<uint32_t>(k % 30000));
                    break;
                case CellKind::floating:
                    row->setMetaType(c, MetaInfo(MetaInfo::Float, -1));
                    row->setFloatCell(c, k * 0.25 - 1000.125);
                    break;
                case CellKind::text:
                    row->setMetaType(c, MetaInfo(MetaInfo::Text, -1));
                    row->setTextCell(c, textValue(shape, i, k));
                    break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace bench
