// CreateTable read for its text columns' widths, the warning for a field
// wider than its column, and the refusal of a reserved word as table name.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "writer/column_plan.h"
#include "writer/text_width_check.h"

namespace {

struct WidthCase {
    const char* what;
    QString createTable;
    QString expected;  // "NAME=TYPE" per text column, joined by blanks
};

QString widthsOf(const QString& createTable) {
    QStringList found;
    for (const TextColumnWidth& w : textColumnWidths(createTable))
        found << w.name + QLatin1Char('=') + w.type;
    return found.join(QLatin1Char(' '));
}

TEST(TextWidthCheck, ReadsTheTextColumnsOfCreateTable) {
    const WidthCase cases[] = {
        {"the README's table",
         "CREATE TABLE PEOPLE (ID INTEGER NOT NULL, NAME VARCHAR(40), SCORE FLOAT)\n"
         "UNIQUE PRIMARY INDEX (ID)",
         "NAME=VARCHAR(40)"},
        {"CHAR, CHARACTER, CHARACTER VARYING and attributes",
         "create multiset table db.t, no fallback (a char(3) character set latin not null,"
         " b character(5), c character varying (7) casespecific, d decimal(10,2))",
         "a=CHAR(3) b=CHAR(5) c=VARCHAR(7)"},
        {"a quoted name, comments, a default with a comma",
         "CREATE TABLE T (\"my col\" VARCHAR(9) DEFAULT 'a,b', -- note\n"
         " /* x */ E VARCHAR(2))",
         "my col=VARCHAR(9) E=VARCHAR(2)"},
        {"constraints in the list are passed over",
         "CREATE TABLE T (A INT, CONSTRAINT c CHECK (A > 0), B CHAR(4), PRIMARY KEY (A))",
         "B=CHAR(4)"},
        {"CHAR without a width and LONG VARCHAR give none",
         "CREATE TABLE T (A CHAR, B LONG VARCHAR)", ""},
        {"no CREATE TABLE", "DELETE FROM T", ""},
        {"empty", "", ""},
        {"cut short", "CREATE TABLE T (A VARCHAR(", ""},
        {"only the first statement", "CREATE TABLE T (A CHAR(1)); CREATE TABLE U (B CHAR(2))",
         "A=CHAR(1)"},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(widthsOf(c.createTable).toStdString(), c.expected.toStdString());
    }
}

ColumnPlan planOf(const QStringList& names, const std::vector<int32_t>& widths) {
    ColumnPlan plan;
    plan.loadColumns = names;
    plan.charWidths = widths;
    return plan;
}

TEST(TextWidthCheck, WarnsOnceForEveryFieldWiderThanItsColumn) {
    const QString create =
        "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40), CODE CHAR(2), NOTE VARCHAR(2000))";
    const QString warning =
        textWidthWarning(planOf({"ID", "name", "CODE", "NOTE"}, {0, 1000, 2, 1000}), create);
    EXPECT_TRUE(
        warning.contains("name is VARCHAR(40) in CreateTable but its field is CHAR(1000): "
                         "<Def name='name' len='40'/> fits it"))
        << warning.toStdString();
    EXPECT_FALSE(warning.contains("CODE")) << "as wide as its column";
    EXPECT_FALSE(warning.contains("NOTE")) << "narrower than its column";
    EXPECT_TRUE(warning.contains("cut by Teradata without a word"));

    EXPECT_TRUE(textWidthWarning(planOf({"NAME"}, {40}), create).isEmpty());
    EXPECT_TRUE(textWidthWarning(planOf({"OTHER"}, {1000}), create).isEmpty())
        << "a column CreateTable does not name";
    EXPECT_TRUE(textWidthWarning(planOf({"NAME"}, {1000}), "").isEmpty());
    EXPECT_TRUE(
        textWidthWarning(planOf({"NAME"}, {1000}), "CREATE TABLE T AS U WITH DATA").isEmpty())
        << "what cannot be read gives no warning";
}

TEST(TableName, AReservedWordIsRefusedAsColumnNamesAre) {
    struct Case {
        const char* what;
        QString name;
        bool refused;
    };
    const Case cases[] = {
        {"a plain name", "SALES", false},
        {"a reserved word", "select", true},
        {"a reserved word as the table of a database", "DB.TABLE", true},
        {"a reserved word as the database", "USER.T", true},
        {"a name that holds a word", "SELECTED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString refusal = tableNameRefusal(c.name);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(
                refusal.startsWith("TeradataWriter Error: Cannot load the table '" + c.name + "'"));
            EXPECT_TRUE(refusal.contains("Reserved Teradata Keyword"));
        }
    }
}

}  // namespace
