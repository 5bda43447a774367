// One record stream full of what makes loading hard (whole-row duplicates
// near and far, index values taken again, text that differs only in case,
// -0.0 against 0.0, NULLs, records that fail conversion or their layout),
// loaded into tables of every index kind. The loaded table, both error tables
// and the END LOADING counts must stay exactly as the golden files under
// golden/ hold them: they pin what FastLoad's loading phase makes of the
// stream, whatever the stand-in does to be quick.
//
// On a difference the test writes what it got beside the test program
// ("<case>.actual"), for a reader to compare; it never rewrites a golden file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <limits>

#include "fastload-sim/tests/sim_test_support.h"

using simtest::Record;
using simtest::Scratch;

namespace {

// K INTEGER, F FLOAT, V CHAR(6), N INTEGER: the four-column shape the writer
// sends, text as CHAR with trailing blanks.
std::string goodRecord(int k, double f, const std::string& v, int n) {
    Record r(4);
    r.integer(k, 4).real(f).text(v, 6).integer(n, 4);
    return r;
}

std::vector<std::string> recordStream() {
    const double floats[] = {0.0, -0.0, 1.5, -1.5, 2.0, 1e300};
    const char* const texts[] = {"ab", "AB", "Ab", "cd", "", "x y"};
    std::vector<std::string> records;
    for (int i = 0; i < 300; ++i) {
        const size_t n = records.size();
        if (i % 7 == 6 && n >= 3) {
            records.push_back(records[n - 3]);  // the same row a moment ago
        } else if (i % 29 == 28 && n >= 40) {
            records.push_back(records[n - 40]);  // the same row far back
        } else if (i % 11 == 10) {
            // A case variant of a row: the same but for the text's case.
            records.push_back(goodRecord(i % 37, floats[i % 6], i % 2 ? "AB" : "aB", i % 5));
            records.push_back(goodRecord(i % 37, floats[i % 6], i % 2 ? "ab" : "Ab", i % 5));
        } else if (i % 13 == 12) {
            // 0.0 and then -0.0, otherwise equal.
            records.push_back(goodRecord(i % 37, 0.0, "zz", i % 5));
            records.push_back(goodRecord(i % 37, -0.0, "zz", i % 5));
        } else if (i % 17 == 16) {
            Record nulls(4);
            nulls.integer(i % 37, 4).null(8).null(6).integer(i % 5, 4);
            records.push_back(nulls);
        } else if (i % 19 == 18) {
            records.push_back(goodRecord(i % 37, std::numeric_limits<double>::quiet_NaN(), "nan",
                                         i % 5));  // 2679
        } else if (i % 23 == 22) {
            records.push_back(goodRecord(i % 37, 1, "short", i % 5).substr(1));  // 2673
        } else if (i % 31 == 30) {
            Record nullKey(4);
            nullKey.null(4).real(1).text("nk", 6).integer(1, 4);
            records.push_back(nullKey);  // NULL into a NOT NULL column for some tables
        } else {
            records.push_back(goodRecord(i % 37, floats[i % 6], texts[i % 6], i % 5));
        }
    }
    return records;
}

struct GoldenCase {
    const char* name;
    const char* table;  // CREATE TABLE G ... without the ';'
};

const GoldenCase goldenCases[] = {
    {"default_primary_index",
     "CREATE MULTISET TABLE G (K INTEGER, F FLOAT, V VARCHAR(6), N INTEGER)"},
    {"no_primary_index",
     "CREATE MULTISET TABLE G (K INTEGER, F FLOAT, V VARCHAR(6), N INTEGER) NO PRIMARY INDEX"},
    {"unique_integer_key",
     "CREATE TABLE G (K INTEGER NOT NULL, F FLOAT, V VARCHAR(6), N INTEGER) UNIQUE PRIMARY INDEX "
     "(K)"},
    {"unique_text_without_case",
     "CREATE TABLE G (K INTEGER, F FLOAT, V VARCHAR(6), N INTEGER) UNIQUE PRIMARY INDEX (V)"},
    {"unique_text_with_case",
     "CREATE TABLE G (K INTEGER, F FLOAT, V VARCHAR(6) CASESPECIFIC, N INTEGER) UNIQUE PRIMARY "
     "INDEX (V)"},
    {"unique_float_key",
     "CREATE TABLE G (K INTEGER, F FLOAT, V VARCHAR(6), N INTEGER) UNIQUE PRIMARY INDEX (F)"},
    {"unique_composite_key",
     "CREATE SET TABLE G (K INTEGER, F FLOAT, V CHAR(6), N INTEGER) UNIQUE PRIMARY INDEX (N, V)"},
    {"nonunique_text_and_float",
     "CREATE MULTISET TABLE G (K INTEGER, F FLOAT, V VARCHAR(6) CASESPECIFIC, N INTEGER) PRIMARY "
     "INDEX (V, F)"},
};

// Each row as quote() of every column, with its storage class: "1.5" and
// '1.5' differ, and so do 0 and 0.0.
std::string dump(const Scratch& s, const std::string& table, const std::string& columns) {
    std::string select;
    size_t start = 0;
    for (;;) {
        const size_t comma = columns.find(',', start);
        const std::string c = columns.substr(start, comma - start);
        select += (select.empty() ? "" : " || '|' || ") +
                  ("typeof(" + c + ") || ':' || quote(" + c + ")");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string text = "== " + table + "\n";
    for (const auto& row : s.query("SELECT " + select + " FROM " + table + " ORDER BY rowid"))
        text += row.at(0) + "\n";
    return text;
}

std::string totals(const std::string& output) {
    std::string text = "== totals\n";
    for (const char* label :
         {"Total Records Read", "Total Error Table 1", "Total Error Table 2",
          "Total Inserts Applied", "Total Duplicate Rows", "Highest return code encountered"}) {
        const size_t at = output.find(label);
        text += at == std::string::npos ? std::string(label) + " missing"
                                        : output.substr(at, output.find('\n', at) - at);
        text += "\n";
    }
    return text;
}

std::string readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<no file>");
}

class GoldenLoad : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenLoad, TablesAndCountsAreTheGoldenOnes) {
    Scratch s;
    s.writeRecords(recordStream());
    const std::string script =
        simtest::head() + "DROP TABLE G;\n" + GetParam().table +
        ";\nset record formatted trim trailing;\n"
        "define K(INTEGER), F(FLOAT), V(CHAR(6)), N(INTEGER) inmod=" +
        simtest::fakeInmod() +
        ";\nbegin loading G errorfiles G_e1, G_e2 NODROP INDICATORS;\n"
        "insert into G (K, F, V, N) values (:K, :F, :V, :N);\nend loading;\nlogoff;\n";
    const simtest::JobResult r = s.run(script);
    ASSERT_LE(r.returnCode, 4) << r.output;
    const std::string actual = dump(s, "G", "K,F,V,N") +
                               dump(s, "G_e1", "ErrorCode,ErrorFieldName,DataParcel") +
                               dump(s, "G_e2", "K,F,V,N") + totals(r.output);
    const QString golden =
        QStringLiteral(GOLDEN_DIR "/") + QString::fromUtf8(GetParam().name) + ".txt";
    const std::string expected = readText(golden);
    if (actual != expected) {
        const QString written = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QString::fromUtf8(GetParam().name) + ".actual");
        QFile out(written);
        if (out.open(QIODevice::WriteOnly)) out.write(QByteArray::fromStdString(actual));
        ADD_FAILURE() << "differs from " << golden.toStdString() << "; got "
                      << written.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GoldenLoad, ::testing::ValuesIn(goldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
