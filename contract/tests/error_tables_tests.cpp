/*
 * Pins down how the names of a load's two error tables are found. With an empty script they are
 * built from the table name; otherwise they come from the script's ERRORFILES clause, with the
 * table placeholder filled in. The names come as a pair, so a clause that gives only one of them
 * yields two empty strings.
 */
#include <gtest/gtest.h>

#include "contract/error_tables.h"

namespace {

TEST(ErrorTablesContract, TheBuiltInScriptNamesThemAfterTheTable) {
    const contract::ErrorTables t = contract::errorTablesOf("", "db.Sales");
    EXPECT_EQ(t.first, "db.Sales_Brevanto_error_1");
    EXPECT_EQ(t.second, "db.Sales_Brevanto_error_2");
}

// The keyword counts in any letter case, but not inside a comment line and not when run together
// with a name: "errorfilese1, e2" is passed over and the later "errorfiles f1, f2" is taken.
TEST(ErrorTablesContract, AScriptOfTheUsersOwnNamesThemInItsErrorFiles) {
    const struct {
        const char* script;
        const char* first;
        const char* second;
    } cases[] = {
        {"BEGIN LOADING <TableName> ERRORFILES <TableName>_e1, <TableName>_e2;", "T_e1", "T_e2"},
        {"begin loading x errorfiles <tablename>_a,<TABLENAME>_b checkpoint 0;", "T_a", "T_b"},
        {"begin loading x ErrorFiles\n  e1 ,\n\te2\n;", "e1", "e2"},
        {"begin loading x errorfiles e1, e2", "e1", "e2"},
        {"-- errorfiles\nbegin loading x errorfiles e1, e2;", "e1", "e2"},
        {"begin loading x errorfilese1, e2; errorfiles f1, f2;", "f1", "f2"},
        // Names that cannot be told: none.
        {"begin loading x;", "", ""},
        {"begin loading x errorfiles e1;", "", ""},
        {"begin loading x errorfiles e1, ;", "", ""},
        {"begin loading x errorfiles , e2;", "", ""},
        {"begin loading x errorfiles", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const contract::ErrorTables t = contract::errorTablesOf(c.script, "T");
        EXPECT_EQ(t.first, c.first);
        EXPECT_EQ(t.second, c.second);
    }
}

TEST(ErrorTablesContract, ThePlaceholderIsFilledInAnyCase) {
    EXPECT_EQ(contract::withTableName("drop table <TableName>; x <TABLENAME><tablename>", "T"),
              "drop table T; x TT");
    // Without its closing bracket the text is no placeholder and stays as it is.
    EXPECT_EQ(contract::withTableName("<TableName", "T"), "<TableName");
    EXPECT_EQ(contract::withTableName("", "T"), "");
    EXPECT_EQ(contract::withTableName("<TableName>", "<TableName>"), "<TableName>")
        << "a name is put in once, never filled again";
}

}  // namespace
