// The stages behind --escape, --quote none, --thousands and the date and
// time types, each on its own: a table of values and what they become.
#include "console/csv/csv_field_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/csv/csv_column_spec.h"
#include "console/csv/csv_temporal_format.h"
#include "console/csv/csv_tokenizer.h"

namespace {

// Each row parses a format and applies it to one value, so the table fixes the accepted spellings
// as well as the refusals. One-digit days, months and hours are accepted and come out padded:
// "1.2.2026" under DD.MM.YYYY gives 2026-02-01, and "7:05" under HH:MI gives 07:05:00 with the
// seconds filled in. A fraction gets as many places as the format names, so .5 under S(2) becomes
// .50.
TEST(TemporalFormat, ValuesBecomeAnsiText) {
    using Kind = TemporalFormat::Kind;
    const struct {
        Kind kind;
        const char* format;
        const char* value;
        const char* ansi;  // nullptr: refused
    } cases[] = {
        {Kind::date, "DD.MM.YYYY", "24.12.2026", "2026-12-24"},
        {Kind::date, "DD.MM.YYYY", "1.2.2026", "2026-02-01"},
        {Kind::date, "dd/mm/yyyy", "31/01/2026", "2026-01-31"},
        {Kind::date, "YYYYMMDD", "20240229", "2024-02-29"},
        {Kind::date, "YYYYMMDD", "20260229", nullptr},  // no leap year
        {Kind::date, "YYYY-MM-DD", "2026-13-01", nullptr},
        {Kind::date, "DD.MM.YYYY", "24.12.26", nullptr},  // the year has four digits
        {Kind::date, "DD.MM.YYYY", "24.12.2026 ", nullptr},
        {Kind::date, "DD.MM.YYYY", "", nullptr},
        {Kind::time, "HH:MI", "7:05", "07:05:00"},
        {Kind::time, "HH:MI:SS", "23:59:60", nullptr},
        {Kind::time, "HH:MI:SS.S(2)", "13:45:00.5", "13:45:00.50"},
        {Kind::timestamp, "DD.MM.YYYY HH:MI:SS", "24.12.2026 13:45:00", "2026-12-24 13:45:00"},
        {Kind::timestamp, "YYYY-MM-DDTHH:MI:SS.S(6)", "2026-12-24T13:45:00.123456",
         "2026-12-24 13:45:00.123456"},
        {Kind::timestamp, "YYYY-MM-DD HH:MI", "2026-12-24 24:00", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.value);
        TemporalFormat format;
        QString problem;
        // Every format in this table has to parse, so a refusal further down comes from the value
        // alone. ASSERT stops the test otherwise, because convert needs a parsed format.
        ASSERT_TRUE(TemporalFormat::parse(c.kind, QString::fromUtf8(c.format), &format, &problem))
            << problem.toStdString();
        std::string out;
        // The length goes along with the bytes, so the blank at the end of "24.12.2026 " is part
        // of the value and makes it refused.
        const bool ok = format.convert(c.value, std::char_traits<char>::length(c.value), &out);
        EXPECT_EQ(ok, c.ansi != nullptr) << out;
        // A std::string must not be compared with a null pointer, so the text is looked at only
        // when the row names one.
        if (ok && c.ansi != nullptr) {
            EXPECT_EQ(out, c.ansi);
        }
    }
}

// Here parse itself must refuse, and its message must contain the row's fragment. The fragments
// name the part that is wrong, so a format refused for another reason still fails the test.
TEST(TemporalFormat, FormatsThatCannotBeRead) {
    using Kind = TemporalFormat::Kind;
    const struct {
        Kind kind;
        const char* format;
        const char* problem;
    } cases[] = {
        {Kind::date, "DD.MM.YY", "holds \"Y\""},
        {Kind::date, "MM.YYYY", "the date format \"MM.YYYY\" has no DD"},
        {Kind::date, "DD.MM.YYYY HH", "a date format has no HH"},
        {Kind::time, "MI:SS", "the time format \"MI:SS\" has no HH"},
        {Kind::time, "HH:MI:HH", "holds HH twice"},
        {Kind::time, "HH:MI.S(3)", "S(n) without SS"},
        {Kind::timestamp, "YYYY-MM-DD", "has no HH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TemporalFormat format;
        QString problem;
        EXPECT_FALSE(TemporalFormat::parse(c.kind, QString::fromUtf8(c.format), &format, &problem));
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
    }
}

TEST(ColumnSpec, ListsSplitOutsideTheFormatsParentheses) {
    // The list is only cut at commas; the type suffixes and the format in parentheses stay in
    // their entries for parseColumnSpec to read.
    EXPECT_EQ(splitColumnList(QStringLiteral("ID:int,NAME,T:time(HH:MI),X")),
              (QStringList{"ID:int", "NAME", "T:time(HH:MI)", "X"}));
    CsvColumnSpec column;
    QString problem;
    // The name ends at the first colon, so the one inside HH:MI belongs to the format and the name
    // is just "T".
    ASSERT_TRUE(parseColumnSpec(QStringLiteral("T:time(HH:MI)"), &column, &problem));
    EXPECT_EQ(column.name, QStringLiteral("T"));
    // The next line dereferences temporal, so an unset one has to end the test here.
    ASSERT_TRUE(column.temporal);
    EXPECT_EQ(column.temporal->kind(), TemporalFormat::Kind::time);
    EXPECT_FALSE(parseColumnSpec(QStringLiteral("D:datum(DD)"), &column, &problem));
}

// The answer tells three cases apart: no grouping character at all, all of them in place and
// removed, or at least one misplaced. In "1.234,56" the point stands before exactly three digits
// and goes, while the decimal comma stays: "1234,56". "1234.567" is misplaced because four digits
// stand before the first point, "1.2345" because four follow it, and "1.234,5.6" because a point
// comes after the decimal comma.
TEST(Grouping, OnlyBetweenGroupsOfThreeBeforeTheDecimalSeparator) {
    const struct {
        const char* value;
        char grouping;
        char decimal;
        Grouping answer;
        const char* number;
    } cases[] = {
        {"1.234,56", '.', ',', Grouping::removed, "1234,56"},
        {"-12.345.678", '.', ',', Grouping::removed, "-12345678"},
        {"1,234.5", ',', '.', Grouping::removed, "1234.5"},
        {"1 234 567", ' ', '.', Grouping::removed, "1234567"},
        {"1'000", '\'', '.', Grouping::removed, "1000"},
        {"1234,5", '.', ',', Grouping::none, ""},
        {"12.34", '.', ',', Grouping::misplaced, ""},
        {"1.2345", '.', ',', Grouping::misplaced, ""},
        {"1234.567", '.', ',', Grouping::misplaced, ""},
        {".123", '.', ',', Grouping::misplaced, ""},
        {"1.234,5.6", '.', ',', Grouping::misplaced, ""},
        {"1.234.", '.', ',', Grouping::misplaced, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string out;
        EXPECT_EQ(removeGrouping(c.value, std::char_traits<char>::length(c.value), c.grouping,
                                 c.decimal, &out),
                  c.answer);
        // The empty number in the other rows is only a filler; what out holds after those answers
        // is left open.
        if (c.answer == Grouping::removed) {
            EXPECT_EQ(out, c.number);
        }
    }
}

TEST(Escapes, DecodeAsMySqlAndPostgreSqlWriteThem) {
    const struct {
        // A std::string carries its length, which the row that decodes to a single null byte
        // needs: a C string would end there.
        std::string raw;
        std::string text;
    } cases[] = {
        {"a\\tb", "a\tb"},  {"a\\nb", "a\nb"},
        {"a\\rb", "a\rb"},  {"\\0", std::string(1, '\0')},
        {"a\\\\b", "a\\b"}, {"a\\\tb", "a\tb"},
        {"a\\\nb", "a\nb"}, {"\\\"q\\\"", "\"q\""},
        {"end\\", "end\\"}, {"\\N in text", "N in text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string out;
        // An escape before a character without a special meaning is dropped and the character
        // kept, as in "\N in text", which becomes "N in text". An escape that is the last byte has
        // nothing to act on and stays.
        decodeEscapes(c.raw.data(), c.raw.size(), '\\', &out);
        EXPECT_EQ(out, c.text);
        // And back as the export writes it: the same text again.
        std::string again;
        // The escaped text is compared only after decoding it again, not with raw, because one
        // text has several spellings: both \t and an escape before a real tab decode to a tab.
        appendEscaped(out.data(), out.size(), '\\', '\t', &again);
        std::string decoded;
        decodeEscapes(again.data(), again.size(), '\\', &decoded);
        EXPECT_EQ(decoded, c.text);
    }
    // The null mark is the whole field and its case counts, since a small n after the escape means
    // a line feed.
    EXPECT_TRUE(isEscapedNull("\\N", 2, '\\'));
    EXPECT_FALSE(isEscapedNull("\\n", 2, '\\'));
}

// Collects what the tokenizer reports in one string, with each field in brackets and "|" after
// each record, so a single comparison covers the bytes, the field borders and the record ends.
// Both callbacks get the collector back through the void pointer given to the tokenizer.
struct Fields {
    std::string text;
    static void field(const char* bytes, size_t length, void* self) {
        // A null pointer stands for a missing value, which must not look like an empty field,
        // written as "[]".
        static_cast<Fields*>(self)->text +=
            bytes == nullptr ? std::string("<null>") : "[" + std::string(bytes, length) + "]";
    }
    static void record(int, void* self) { static_cast<Fields*>(self)->text += "|"; }
};

// Escapes and an unquoted '"' give the same fields wherever the chunks are cut.
TEST(Escapes, TheTokenizerKeepsEscapedBytesInTheirFieldAcrossChunks) {
    // The expected fields still hold their escape characters: the tokenizer only uses them to find
    // where a field ends, and decoding is a separate step.
    const struct {
        const char* name;
        std::string input;
        bool quoting;
        std::string fields;
    } cases[] = {
        {"escaped separator, line end and escape", "a\\\tb\tc\\\nd\te\\\\\n", false,
         "[a\\\tb][c\\\nd][e\\\\]|"},
        {"a quote is text without quoting", "say \"hi\"\t\\N\n", false, "[say \"hi\"][\\N]|"},
        {"an escaped quote inside quotes", "\"a\\\"b\"\tc\n", true, "[a\\\"b][c]|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends of the range count: a cut at 0 or at the full size makes one of the two parse
        // calls empty, and that call must consume nothing and change nothing.
        for (size_t cut = 0; cut <= c.input.size(); ++cut) {
            Fields out;
            CsvTokenizer tokenizer(Fields::field, Fields::record, &out, '\t', '"', c.quoting, '\\');
            ASSERT_EQ(tokenizer.parse(c.input.data(), cut), cut);
            ASSERT_EQ(tokenizer.parse(c.input.data() + cut, c.input.size() - cut),
                      c.input.size() - cut);
            EXPECT_TRUE(tokenizer.finish());
            EXPECT_EQ(out.text, c.fields) << "cut at " << cut;
        }
    }
}

}  // namespace
