// Which scripts the stand-in accepts and how it refuses the others: the line
// named and the reason, never a password.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "fastload-sim/script/statement_parser.h"
#include "fastload-sim/tests/case_name.h"
#include "fastload-sim/tests/sim_test_support.h"

using namespace fastloadsim;

namespace {

struct Accepted {
    const char* name;
    const char* script;
    size_t statements;
};

const Accepted acceptedScripts[] = {
    {"writer template",
     "sessions * 1;\nlogon TDP1/LOADER,pw;\nNOTIFY HIGH EXIT /x/BrevantoTeradata.dll TEXT "
     "\"1048824 BrevantoTeradata_1_0\";\n"
     "DROP TABLE SALES_Brevanto_error_1;\nDROP TABLE SALES_Brevanto_error_2;\nDROP TABLE "
     "SALES;\n;\n\n"
     "set record formatted trim trailing;\ndefine C1(BIGINT),C2(FLOAT),C3(CHAR(1000)) "
     "inmod=/x/BrevantoTeradata.dll;\n\n"
     "begin loading SALES errorfiles SALES_Brevanto_error_1, SALES_Brevanto_error_2 NODROP "
     "INDICATORS;\n"
     "insert into SALES (\"ID\",\"PRICE\",\"NAME\") values (:C1,:C2,:C3);\n\nend "
     "loading;\nlogoff;\n",
     13},
    {"leading periods need no semicolon", ".SESSIONS 4\n.LOGON tdp/u,p\n.LOGOFF\n", 3},
    {"leading period with semicolon, next on the same line", ".SESSIONS 4; .LOGOFF;\n", 2},
    {"key words in any case", "SeSsIoNs * 1;\nEnD LoAdInG;\n", 2},
    {"comments anywhere, with ; inside", "/* a; b; */ sessions /* c; */ 2 /* d */;\n/* end */", 1},
    {"a comment spanning lines", "sessions\n/* one\ntwo;\n*/ 3;", 1},
    {"lone semicolons", ";;\n ; \n", 3},
    {"quoted names with doubled quotes", "CREATE TABLE \"we\"\"ird\" (\"a\"\"b\" INTEGER);", 1},
    {"a semicolon inside quotes", "CREATE TABLE \"a;b\" (x INTEGER);", 1},
    {"a LOGON password with quotes, slashes and comment marks",
     "logon tdp/u,\"p\"\"w/*x\";\nlogoff;", 2},
    {"table options and NO PRIMARY INDEX",
     "CREATE MULTISET TABLE t, NO FALLBACK, NO BEFORE JOURNAL, CHECKSUM = DEFAULT (a INT) NO "
     "PRIMARY INDEX;",
     1},
    {"every column type and attribute",
     "CREATE SET TABLE db1.t (a BYTEINT, b SMALLINT NOT NULL, c INTEGER, d INT, e BIGINT, f FLOAT, "
     "g REAL,\n"
     "h DOUBLE PRECISION, i DECIMAL(38,10), j DECIMAL, k DEC(5), l NUMERIC(3,3), m CHAR(3) "
     "CHARACTER SET LATIN,\n"
     "n CHARACTER(2) CASESPECIFIC, o CHAR, p VARCHAR(10) NOT CASESPECIFIC NOT NULL, q CHARACTER "
     "VARYING(5) CS,\n"
     "r VARCHAR(64000) CHARACTER SET UNICODE NOT CS NULL) UNIQUE PRIMARY INDEX idx (b, a);",
     1},
    {"every DEFINE type",
     "define a (BYTEINT), b (SMALLINT), c (INTEGER), d (BIGINT), e (FLOAT), f (CHAR(5)), g "
     "(VARCHAR(9)),\n"
     "h (DECIMAL(18,2)) inmod=/lib/x.so;",
     1},
    {"a DEFINE without fields", "define  inmod=/x/y.dll;", 1},
    {"a quoted INMOD path with blanks", "define a (INTEGER) INMOD=\"/dir with blanks/x.dll\";", 1},
    {"BEGIN LOADING options in any order",
     "begin loading t errorfiles e1, e2 NODROP INDICATORS CHECKPOINT 100;", 1},
    {"INSERT without column list", "insert t values (:a, :b);", 1},
    {"DELETE forms", "DELETE FROM t;\nDELETE t ALL;\n", 2},
    {"NOTIFY OFF", "notify off;", 1},
    {"DATABASE", "database sales;", 1},
    {"date and time columns",
     "CREATE TABLE t (a DATE NOT NULL, b TIME, c TIME(0), d TIMESTAMP, e TIMESTAMP(3));", 1},
    {"INSERT values with a FORMAT",
     "insert into t (a, b, c) values (:a (FORMAT 'DD.MM.YYYY'), :b, :c (TIMESTAMP(0), FORMAT "
     "'YYYY/MM/DDBHH:MI:SS'));",
     1},
};

class AcceptedScript : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedScript, Parses) {
    const ParseResult r = parseScript(GetParam().script);
    ASSERT_TRUE(r.ok) << "line " << r.errorLine << ": " << r.error;
    EXPECT_EQ(r.statements.size(), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AcceptedScript, ::testing::ValuesIn(acceptedScripts),
                         simtest::CaseName());

struct Refused {
    const char* name;
    const char* script;
    int line;
    const char* reason;
};

const Refused refusedScripts[] = {
    {"unknown command", "sessions 1;\nFROBNICATE x;", 2, "unknown command 'FROBNICATE'"},
    {"missing semicolon at the end", "sessions 1;\nsessions\n4", 2, "does not end with ';'"},
    {"unclosed comment", "sessions 1;\n\n/* open\n", 3, "not closed with */"},
    {"unclosed quote", "CREATE TABLE \"t (a INT);\n", 1, "not closed"},
    {"unclosed quote on a period line", ".define a (CHAR(1)) inmod=\"x\n;", 1,
     "not closed on its line"},
    {"not a number", "sessions x;", 1, "expected the most sessions"},
    {"fewest above most", "sessions 2 5;", 1, "exceed the most"},
    {"unsupported column type", "CREATE TABLE t (\n a INTEGER,\n d INTERVAL DAY);", 3, "INTERVAL"},
    {"DELETE with WHERE", "DELETE FROM t WHERE a = 1;", 1, "WHERE is not supported"},
    {"record format other than FORMATTED", "SET RECORD VARTEXT;", 1, "only SET RECORD FORMATTED"},
    {"CHAR without length in DEFINE", "define a (CHAR) inmod=x;", 1, "expected '('"},
    {"CHAR(0) in DEFINE", "define a (CHAR(0)) inmod=x;", 1, "from 1 to 64000"},
    {"field defined twice", "define a (INTEGER),\n A (INTEGER) inmod=x;", 2, "defined twice"},
    {"FILE input", "define a (INTEGER) FILE=data.txt;", 1, "input module only"},
    {"TEXT longer than 80 bytes",
     "NOTIFY HIGH EXIT x TEXT "
     "\"123456789012345678901234567890123456789012345678901234567890123456789012345678901\";",
     1, "at most 80"},
    {"INSERT with fewer values than columns", "insert into t (a, b) values (:a);", 1,
     "2 columns but 1 values"},
    {"INSERT with a literal", "insert into t values (1);", 1, "only field references"},
    {"INSERT naming a column twice", "insert into t (a, \"A\") values (:x, :y);", 1, "named twice"},
    {"second error table missing", "begin loading t errorfiles e1;", 1, "expected ','"},
    {"CHECKPOINT twice", "begin loading t errorfiles e1, e2 checkpoint 5 checkpoint 6;", 1,
     "twice"},
    {"secondary index", "CREATE TABLE t (a INT) INDEX (a);", 1, "secondary indexes"},
    {"column defined twice", "CREATE TABLE t (a INT, A CHAR(2));", 1, "defined twice"},
    {"index column unknown", "CREATE TABLE t (a INT) PRIMARY INDEX (b);", 1, "not a column"},
    {"CHARACTER SET on a number", "CREATE TABLE t (a INT CHARACTER SET LATIN);", 1,
     "character columns only"},
    {"unknown character set", "CREATE TABLE t (a CHAR(2) CHARACTER SET KANJI1);", 1,
     "not supported"},
    {"unknown column attribute", "CREATE TABLE t (a INT DEFAULT 0);", 1, "unexpected 'DEFAULT'"},
    {"DECIMAL precision above 38", "CREATE TABLE t (a DECIMAL(39,0));", 1, "from 1 to 38"},
    {"DECIMAL scale above precision", "CREATE TABLE t (a DECIMAL(4,5));", 1, "from 0 to 4"},
    {"VARCHAR without length", "CREATE TABLE t (a VARCHAR);", 1, "expected '('"},
    {"VARCHAR too long", "CREATE TABLE t (a VARCHAR(64001));", 1, "from 1 to 64000"},
    {"statement starting with a symbol", "( sessions 1 );", 1, "cannot start with"},
    {"control character", "sessions\x01 1;", 1, "control character"},
    {"invalid UTF-8", "sessions 1;\nDROP TABLE \xC3\x28;", 2, "not valid UTF-8"},
    {"LOGON without password", "logon tdp/user;", 1, "password is missing"},
    {"NOTIFY with an unknown level", "NOTIFY LOUD EXIT x;", 1, "OFF, LOW, MEDIUM or HIGH"},
    {"trailing words after END LOADING", "end loading now;", 1, "unexpected 'now'"},
    {"DATE in DEFINE", "define a (DATE) inmod=x;", 1, "define it as CHAR(n) or VARCHAR(n)"},
    {"TIMESTAMP with seven fraction digits", "CREATE TABLE t (a TIMESTAMP(7));", 1, "from 0 to 6"},
    {"TIME WITH TIME ZONE", "CREATE TABLE t (a TIME WITH TIME ZONE);", 1, "not supported"},
    {"FORMAT in a column definition", "CREATE TABLE t (a DATE FORMAT 'YYYY-MM-DD');", 1,
     "give it with the INSERT's value"},
    {"FORMAT without a string", "insert into t values (:a (FORMAT YYYY));", 1,
     "expects a quoted string"},
    {"empty FORMAT", "insert into t values (:a (FORMAT ''));", 1, "is empty"},
    {"FORMAT given with a number type", "insert into t values (:a (INTEGER, FORMAT '9'));", 1,
     "only DATE, TIME and TIMESTAMP"},
};

class RefusedScript : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedScript, NamesLineAndReason) {
    const ParseResult r = parseScript(GetParam().script);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.errorLine, GetParam().line) << r.error;
    EXPECT_NE(r.error.find(GetParam().reason), std::string::npos) << r.error;
    // Only the statements before the failing one are kept, to run first.
    for (const Statement& statement : r.statements) EXPECT_LT(statement.line, r.errorLine);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RefusedScript, ::testing::ValuesIn(refusedScripts),
                         simtest::CaseName());

template <typename T>
T only(const ParseResult& r) {
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.statements.size(), 1u);
    if (!r.ok || r.statements.empty() || !std::holds_alternative<T>(r.statements[0].command))
        return T();
    return std::get<T>(r.statements[0].command);
}

// LOGON: a password with characters other than letters, digits and _ $ #
// is written in double quotes, a quote inside doubled; the account after a
// further comma has no meaning here.
TEST(ScriptParser, LogonPasswordsQuotedOrPlain) {
    struct Case {
        const char* name;
        const char* script;
        const char* password;
        bool unquotedSpecial;
    };
    const Case cases[] = {
        {"quoted, with a comma, a doubled quote and comment marks",
         "LOGON tdp1/\"Load Er\",\"p\"\"w/*x,y\" ;", "p\"w/*x,y", false},
        {"plain letters, digits, _ $ #", "logon t/u,Ab_9$#;", "Ab_9$#", false},
        {"plain, then an account", "logon t/u,Secret_7,'acct';", "Secret_7", false},
        {"quoted, then an account", "logon t/u,\"a b\" , 'acct';", "a b", false},
        {"unquoted special characters", "logon t/u,Secret-7;", "Secret-7", true},
        {"an unquoted comma ends the password", "logon t/u,p,w;", "p", false},
    };
    for (const Case& c : cases) {
        const ParseResult r = parseScript(c.script);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        const auto logon = only<LogonStatement>(r);
        EXPECT_EQ(logon.password, c.password) << c.name;
        EXPECT_EQ(logon.unquotedSpecial, c.unquotedSpecial) << c.name;
    }
    const ParseResult r = parseScript(cases[0].script);
    const auto logon = only<LogonStatement>(r);
    EXPECT_EQ(logon.tdpid, "tdp1");
    EXPECT_EQ(logon.user, "Load Er");
    EXPECT_EQ(r.statements[0].echo, "LOGON tdp1/\"Load Er\",");
    const ParseResult open = parseScript("logon t/u,\"never closed;");
    EXPECT_FALSE(open.ok);
    EXPECT_EQ(open.error.find("never"), std::string::npos) << open.error;
}

TEST(ScriptParser, LogonEchoAndErrorsNeverShowThePassword) {
    const ParseResult noComma = parseScript(".logon tdp/user secret-word");
    ASSERT_FALSE(noComma.ok);
    EXPECT_EQ(noComma.error.find("secret"), std::string::npos);
    const ParseResult noUser = parseScript("logon tdp/,secret-word;");
    ASSERT_FALSE(noUser.ok);
    EXPECT_EQ(noUser.error.find("secret"), std::string::npos);
}

// The script splitter and the parser agree on which statement is a LOGON:
// only then does a password with quotes or comment marks stay one statement
// that is neither tokenised nor echoed.
TEST(ScriptParser, OneTestOfTheLogonKeyWord) {
    struct Case {
        const char* word;
        bool logon;
    };
    const Case cases[] = {{"logon", true},
                          {"LOGON", true},
                          {"LoGoN", true},
                          {".logon", true},
                          {"logon#x", false},
                          {"logon$x", false},
                          {"logon_x", false},
                          {"logon1", false},
                          {"logon\xC3\xA9", false},
                          // Every blank the tokenizer skips before the word.
                          {".\vlogon", true},
                          {". \f\r\tlogon", true},
                          {"\f\vlogon", true}};
    for (const Case& c : cases) {
        const std::string script = std::string(c.word) + " tdp/u,p'w/*;\nlogoff;\n";
        const ParseResult r = parseScript(script);
        if (c.logon) {
            ASSERT_TRUE(r.ok) << c.word << ": " << r.error;
            ASSERT_EQ(r.statements.size(), 2u) << c.word;
            const auto* logon = std::get_if<LogonStatement>(&r.statements[0].command);
            ASSERT_NE(logon, nullptr) << c.word;
            EXPECT_EQ(logon->password, "p'w/*") << c.word;
            EXPECT_EQ(r.statements[0].echo.find("p'w"), std::string::npos) << c.word;
        } else {
            // Not a LOGON: the quote and the comment mark mean what they
            // always mean, and the refusal quotes nothing after the word.
            EXPECT_FALSE(r.ok) << c.word;
            EXPECT_EQ(r.error.find("p'w"), std::string::npos) << c.word << ": " << r.error;
        }
    }
}

TEST(ScriptParser, QuotedNamesKeepTheirQuotesInside) {
    const ParseResult r =
        parseScript("insert into \"my\"\"db\".\"T 1\" (\"a\"\"b\", c) values (:\"f 1\", :g);");
    const auto insert = only<InsertStatement>(r);
    EXPECT_EQ(insert.table.database, "my\"db");
    EXPECT_EQ(insert.table.table, "T 1");
    EXPECT_EQ(insert.columns, (std::vector<std::string>{"a\"b", "c"}));
    EXPECT_EQ(insert.fields, (std::vector<std::string>{"f 1", "g"}));
}

TEST(ScriptParser, CreateTableKeepsTypesAttributesAndIndex) {
    const ParseResult r = parseScript(
        "CREATE MULTISET TABLE t, NO FALLBACK (id INTEGER NOT NULL, name VARCHAR(20) CHARACTER SET "
        "LATIN CASESPECIFIC,"
        " amount DECIMAL(10,2), code CHAR(4)) UNIQUE PRIMARY INDEX (id);");
    const auto create = only<CreateTableStatement>(r);
    EXPECT_EQ(create.kind, TableKind::multiset);
    EXPECT_EQ(create.indexKind, IndexKind::uniquePrimary);
    EXPECT_EQ(create.indexColumns, std::vector<int>{0});
    ASSERT_EQ(create.columns.size(), 4u);
    EXPECT_TRUE(create.columns[0].notNull);
    EXPECT_EQ(create.columns[1].type.kind, TypeKind::varCharacter);
    EXPECT_EQ(create.columns[1].type.length, 20);
    EXPECT_EQ(create.columns[1].charSet, CharacterSet::latin);
    EXPECT_TRUE(create.columns[1].caseSpecific);
    EXPECT_EQ(typeText(create.columns[2].type), "DECIMAL(10,2)");
    EXPECT_EQ(typeText(create.columns[3].type), "CHAR(4)");
    EXPECT_FALSE(create.columns[3].caseSpecific);
}

TEST(ScriptParser, DefaultPrimaryIndexIsTheFirstColumnNotUnique) {
    const auto create = only<CreateTableStatement>(parseScript("CREATE TABLE t (b INT, a INT);"));
    EXPECT_EQ(create.kind, TableKind::set);
    EXPECT_EQ(create.indexKind, IndexKind::primary);
    EXPECT_EQ(create.indexColumns, std::vector<int>{0});
}

TEST(ScriptParser, NotifyAndDefineTakePathsAsWritten) {
    const auto notify = only<NotifyStatement>(
        parseScript("NOTIFY MEDIUM EXIT /a-b/c.d/Brevanto_Teradata.dll TEXT \"12 M_1\";"));
    EXPECT_EQ(notify.level, NotifyLevel::medium);
    EXPECT_EQ(notify.exitName, "/a-b/c.d/Brevanto_Teradata.dll");
    EXPECT_EQ(notify.text, "12 M_1");
    EXPECT_EQ(notify.exitKind, NotifyExitKind::exit);
    for (const auto& [keyWord, kind] : {std::make_pair("EXIT64", NotifyExitKind::exit64),
                                        std::make_pair("exiteon", NotifyExitKind::exitEon)}) {
        const auto wide = only<NotifyStatement>(
            parseScript(std::string("NOTIFY HIGH ") + keyWord + " /e.dll TEXT \"t\";"));
        EXPECT_EQ(wide.exitKind, kind) << keyWord;
        EXPECT_EQ(wide.exitName, "/e.dll") << keyWord;
    }
    // A blank ends an unquoted path; what follows it is an error.
    const ParseResult bad = parseScript("define C1(BIGINT) inmod=C:/x y/z.dll;");
    EXPECT_FALSE(bad.ok);
    const auto good =
        only<DefineStatement>(parseScript("define C1(BIGINT),C2(CHAR(3)) inmod=/p/q.dll;"));
    ASSERT_EQ(good.fields.size(), 2u);
    EXPECT_EQ(good.fields[1].type.length, 3);
    EXPECT_EQ(good.inmodPath, "/p/q.dll");
}

// FastLoad runs each statement as it reads it: those before a syntax error
// have run, and stay done, when the job ends with 8.
TEST(ScriptJob, SyntaxErrorEndsWith8AfterTheStatementsBeforeIt) {
    simtest::Scratch scratch;
    const simtest::JobResult r = scratch.run(
        std::string("sessions 1;\nlogon tdp/") + simtest::user + "," + simtest::password +
        ";\nCREATE TABLE t (a INT);\nBOGUS;\nCREATE TABLE u (a INT);\n");
    EXPECT_EQ(r.returnCode, 8);
    EXPECT_TRUE(r.contains("Syntax error in line 4: unknown command 'BOGUS'")) << r.output;
    EXPECT_TRUE(r.contains("Highest return code encountered = '8'."));
    EXPECT_EQ(scratch.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 't'"), "1");
    EXPECT_EQ(scratch.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'u'"), "0");
}

}  // namespace
