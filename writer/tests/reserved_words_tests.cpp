// The reserved word table and its lookup.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "writer/reserved_words.h"

namespace {

struct WordGroup {
    char letter;
    int size;
    const char* words;  // blank-separated, in table order
};

// The words as Teradata documents them, grouped by first letter: the table
// must hold exactly these, in this order.
const WordGroup expectedGroups[] = {
    {'A', 32,
     "ABORT ABORTSESSION ABS ACCESS_LOCK ACCOUNT ACOS ACOSH ADD ADD_MONTHS ADMIN "
     "AFTER AGGREGATE ALIAS ALL ALTER AMP AND ANSIDATE ANY AS ASC ASIN ASINH AT "
     "ATAN ATAN2 ATANH ATOMIC AUTHORIZATION AVE AVERAGE AVG"},
    {'B', 11, "BEFORE BEGIN BETWEEN BLOB BOTH BT BUT BY BYTE BYTEINT BYTES"},
    {'C', 47,
     "CALL CASE CASESPECIFIC CASE_N CAST CD CHAR CHAR2HEXINT CHARACTER CHARACTERS "
     "CHARACTER_LENGTH CHARS CHAR_LENGTH CHECK CHECKPOINT CLASS CLOSE CLUSTER CM "
     "COALESCE COLLATION COLLECT COLUMN COMMENT COMMIT COMPRESS CONSTRAINT CONTINUE "
     "CONVERT_TABLE_HEADER CORR COS COSH COUNT COVAR_POP COVAR_SAMP CREATE CROSS CS "
     "CSUM CT CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURSOR CV CYCLE"},
    {'D', 23,
     "DATABASE DATABLOCKSIZE DATE DATEFORM DAY DEC DECIMAL DECLARE DEFAULT DEGREES "
     "DEL DELETE DESC DESCRIPTOR DETERMINISTIC DIAGNOSTIC DISABLED DISTINCT DO "
     "DOUBLE DROP DUAL DUMP"},
    {'E', 21,
     "EACH ECHO ELSE ELSEIF ENABLED END EQ ERROR ERRORFILES ERRORTABLES ESCAPE ET "
     "EXCEPT EXEC EXECUTE EXISTS EXIT EXP EXPLAIN EXTERNAL EXTRACT"},
    {'F', 13,
     "FALLBACK FASTEXPORT FETCH FIRST FLOAT FOR FOREIGN FORMAT FOUND FREESPACE FROM "
     "FULL FUNCTION"},
    {'G', 9, "GE GENERATED GIVE GO GOTO GRANT GRAPHIC GROUP GT"},
    {'H', 9, "HANDLER HASH HASHAMP HASHBAKAMP HASHBUCKET HASHROW HAVING HELP HOUR"},
    {'I', 22,
     "IDENTITY IF IMMEDIATE IN INCONSISTENT INDEX INDICATOR INITIATE INNER INOUT "
     "INPUT INS INSERT INSTEAD INT INTEGER INTEGERDATE INTERSECT INTERVAL INTO IS "
     "ITERATE"},
    {'J', 2, "JOIN JOURNAL"},
    {'K', 2, "KEY KURTOSIS"},
    {'L', 20,
     "LANGUAGE LE LEADING LEAVE LEFT LIKE LIMIT LN LOADING LOCAL LOCATOR LOCK "
     "LOCKING LOG LOGGING LOGON LONG LOOP LOWER LT"},
    {'M', 24,
     "MACRO MAVG MAX MAXIMUM MCHARACTERS MDIFF MERGE MIN MINDEX MINIMUM MINUS "
     "MINUTE MLINREG MLOAD MOD MODE MODIFY MONITOR MONRESOURCE MONSESSION MONTH "
     "MSUBSTR MSUM MULTISET"},
    {'N', 14,
     "NAMED NATURAL NE NEW NEW_TABLE NEXT NO NONE NOT NOWAIT NULL NULLIF NULLIFZERO "
     "NUMERIC"},
    {'O', 17,
     "OBJECTS OCTET_LENGTH OF OFF OLD OLD_TABLE ON ONLY OPEN OPTION OR ORDER OUT "
     "OUTER OVER OVERLAPS OVERRIDE"},
    {'P', 18,
     "PARAMETER PASSWORD PERCENT PERCENT_RANK PERM PERMANENT POSITION PRECISION "
     "PREPARE PRESERVE PRIMARY PRIVATE PRIVILEGES PROCEDURE PROFILE PROPORTIONAL "
     "PROTECTION PUBLIC"},
    {'Q', 3, "QUALIFIED QUALIFY QUANTILE"},
    {'R', 40,
     "RADIANS RANDOM RANGE_N RANK REAL REFERENCES REFERENCING REGR_AVGX REGR_AVGY "
     "REGR_COUNT REGR_INTERCEPT REGR_R2 REGR_SLOPE REGR_SXX REGR_SXY REGR_SYY "
     "RELEASE RENAME REPEAT REPLACE REPLICATION REPOVERRIDE REQUEST RESTART RESTORE "
     "RESUME RET RETRIEVE RETURNS REVALIDATE REVOKE RIGHT RIGHTS ROLE ROLLBACK "
     "ROLLFORWARD ROW ROWID ROWS ROW_NUMBER"},
    {'S', 40,
     "SAMPLE SAMPLEID SCROLL SECOND SEL SELECT SESSION SET SETRESRATE SETSESSRATE "
     "SHOW SIMPLE SIN SINH SKEW SMALLINT SOME SOUNDEX SPECIFIC SPOOL SQL "
     "SQLEXCEPTION SQLTEXT SQLWARNING SQRT SS START STARTUP STATEMENT STATISTICS "
     "STDDEV_POP STDDEV_SAMP STEPINFO STRING_CS SUBSCRIBER SUBSTR SUBSTRING SUM "
     "SUMMARY SUSPEND"},
    {'T', 22,
     "TABLE TAN TANH TBL_CS TEMPORARY TERMINATE THEN THRESHOLD TIME TIMESTAMP "
     "TIMEZONE_HOUR TIMEZONE_MINUTE TITLE TO TRACE TRAILING TRANSACTION TRANSLATE "
     "TRANSLATE_CHK TRIGGER TRIM TYPE"},
    {'U', 12, "UC UNDEFINED UNDO UNION UNIQUE UNTIL UPD UPDATE UPPER UPPERCASE USER USING"},
    {'V', 10,
     "VALUE VALUES VARBYTE VARCHAR VARGRAPHIC VARYING VAR_POP VAR_SAMP VIEW "
     "VOLATILE"},
    {'W', 8, "WAIT WHEN WHERE WHILE WIDTH_BUCKET WITH WITHOUT WORK"},
    {'Y', 1, "YEAR"},
    {'Z', 2, "ZEROIFNULL ZONE"},
};

std::vector<std::string> tableWords() {
    std::vector<std::string> words;
    for (const char* const* w = reservedWords; *w; ++w) words.emplace_back(*w);
    return words;
}

TEST(ReservedWords, TableHoldsExactlyTheDocumentedWordsInOrder) {
    std::vector<std::string> expected;
    int groupTotal = 0;
    for (const WordGroup& group : expectedGroups) {
        const QStringList words = QString::fromLatin1(group.words).split(QLatin1Char(' '));
        EXPECT_EQ(words.size(), group.size) << "group " << group.letter;
        groupTotal += group.size;
        for (const QString& w : words) {
            EXPECT_EQ(w.at(0), QLatin1Char(group.letter)) << w.toStdString();
            expected.push_back(w.toStdString());
        }
    }
    EXPECT_EQ(groupTotal, 422);
    EXPECT_EQ(tableWords(), expected);
    EXPECT_EQ(reservedWordCount, 422);
    EXPECT_EQ(reservedWords[reservedWordCount], nullptr);
}

TEST(ReservedWords, GroupSizesByFirstLetter) {
    std::map<char, int> sizes;
    for (const std::string& w : tableWords()) ++sizes[w[0]];
    const std::map<char, int> expected = {{'A', 32}, {'B', 11}, {'C', 47}, {'D', 23}, {'E', 21},
                                          {'F', 13}, {'G', 9},  {'H', 9},  {'I', 22}, {'J', 2},
                                          {'K', 2},  {'L', 20}, {'M', 24}, {'N', 14}, {'O', 17},
                                          {'P', 18}, {'Q', 3},  {'R', 40}, {'S', 40}, {'T', 22},
                                          {'U', 12}, {'V', 10}, {'W', 8},  {'Y', 1},  {'Z', 2}};
    EXPECT_EQ(sizes, expected);
}

TEST(ReservedWords, WordsAreDistinctSortedAndOfTheAllowedCharacters) {
    const std::vector<std::string> words = tableWords();
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    std::set<std::string> withDigit;
    for (const std::string& w : words) {
        ASSERT_FALSE(w.empty());
        for (char c : w) {
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '_' || c == '2') << w;
            if (c == '2') withDigit.insert(w);
        }
    }
    EXPECT_EQ(withDigit, (std::set<std::string>{"ATAN2", "CHAR2HEXINT", "REGR_R2"}));
}

TEST(ReservedWords, EveryWordIsFoundInAnyCase) {
    for (const std::string& w : tableWords()) {
        const QString word = QString::fromLatin1(w.c_str());
        EXPECT_TRUE(isReservedWord(word)) << w;
        EXPECT_TRUE(isReservedWord(word.toLower())) << w;
    }
}

struct LookupCase {
    const char* what;
    QString name;
    bool reserved;
};

TEST(ReservedWords, Lookup) {
    const LookupCase cases[] = {
        {"upper case", QStringLiteral("SELECT"), true},
        {"capitalised", QStringLiteral("Select"), true},
        {"lower case", QStringLiteral("select"), true},
        {"mixed case", QStringLiteral("sElEcT"), true},
        {"longer word", QStringLiteral("SELECTED"), false},
        {"word inside a name", QStringLiteral("MY_SELECT"), false},
        {"trailing blank", QStringLiteral("SELECT "), false},
        {"leading blank", QStringLiteral(" SELECT"), false},
        {"prefix of a word", QStringLiteral("SELEC"), false},
        {"digit word", QStringLiteral("ATAN2"), true},
        {"digit word, lower case", QStringLiteral("regr_r2"), true},
        {"neighbour of a digit word", QStringLiteral("ATAN3"), false},
        {"first word", QStringLiteral("abort"), true},
        {"last word", QStringLiteral("zone"), true},
        {"empty name", QString(), false},
        {"date", QStringLiteral("Date"), true},
        {"date with suffix", QStringLiteral("DATE_X"), false},
        // Simple case folding: KELVIN SIGN folds to k.
        {"kelvin sign folds to k", QString(QChar(0x212A)) + QStringLiteral("EY"), true},
        {"non-Latin letters", QStringLiteral("\u0421ELECT"), false},
    };
    for (const LookupCase& c : cases) EXPECT_EQ(isReservedWord(c.name), c.reserved) << c.what;
}

}  // namespace
