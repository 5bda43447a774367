// The reserved word table and its lookup.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "writer/reserved_words.h"

namespace {

std::vector<std::string> tableWords() {
    std::vector<std::string> words;
    for (const char* const* w = reservedWords; *w; ++w) words.emplace_back(*w);
    return words;
}

// The list itself lives once, in the table; what a copy of it could only
// restate is not tested here. What holds for every word is.
TEST(ReservedWords, TableHolds422WordsAndEndsWithAMarker) {
    EXPECT_EQ(tableWords().size(), 422u);
    EXPECT_EQ(reservedWordCount, 422);
    EXPECT_EQ(reservedWords[reservedWordCount], nullptr);
    EXPECT_EQ(tableWords().front(), "ABORT");
    EXPECT_EQ(tableWords().back(), "ZONE");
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

QString capitalised(const QString& word) { return word.left(1) + word.mid(1).toLower(); }

QString alternating(const QString& word, int first) {
    QString out = word;
    for (int i = 0; i < out.size(); ++i)
        out[i] = (i % 2 == first) ? out.at(i).toLower() : out.at(i).toUpper();
    return out;
}

TEST(ReservedWords, EveryWordIsFoundInEveryCaseForm) {
    for (const std::string& w : tableWords()) {
        const QString word = QString::fromLatin1(w.c_str());
        const QString forms[] = {word, word.toLower(), capitalised(word), alternating(word, 0),
                                 alternating(word, 1)};
        for (const QString& form : forms) EXPECT_TRUE(isReservedWord(form)) << form.toStdString();
    }
}

TEST(ReservedWords, OnlyWholeWordsMatch) {
    const std::vector<std::string> words = tableWords();
    const std::set<std::string> all(words.begin(), words.end());
    for (const std::string& w : words) {
        for (const std::string& longer : {w + "_", "_" + w, w + " ", w + "X"}) {
            if (all.count(longer)) continue;
            EXPECT_FALSE(isReservedWord(QString::fromLatin1(longer.c_str()))) << longer;
        }
        const std::string shorter = w.substr(0, w.size() - 1);
        if (!all.count(shorter)) {
            EXPECT_FALSE(isReservedWord(QString::fromLatin1(shorter.c_str()))) << shorter;
        }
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
