// The tokenizer against libcsv, which the console used before, with the
// options it used (strict quoting, strict end, empty unquoted fields as
// null, every line end reported, no blank trimmed): on many random inputs
// cut into random chunks both must give the same fields, record ends and
// faults.
#include "console/csv/csv_tokenizer.h"

#include <csv.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// What a tokenizer reported, as one text.
struct Trace {
    std::string text;
    static void field(const char* bytes, size_t length, void* self) {
        std::string& t = static_cast<Trace*>(self)->text;
        if (bytes == nullptr)
            t += "<null>";
        else
            t += "[" + std::string(bytes, length) + "]";
    }
    static void record(int terminator, void* self) {
        static_cast<Trace*>(self)->text += "<end " + std::to_string(terminator) + ">\n";
    }
};

int noSpace(unsigned char) { return 0; }

std::string withLibcsv(const std::string& input, const std::vector<size_t>& cuts,
                       char separator = ',', char quote = '"') {
    Trace trace;
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL | CSV_REPALL_NL);
    csv_set_space_func(&parser, noSpace);
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    csv_set_quote(&parser, static_cast<unsigned char>(quote));
    size_t at = 0;
    auto field = [](void* bytes, size_t length, void* self) {
        Trace::field(static_cast<const char*>(bytes), length, self);
    };
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t to = k < cuts.size() ? cuts[k] : input.size();
        const size_t n =
            csv_parse(&parser, input.data() + at, to - at, field, Trace::record, &trace);
        if (n != to - at) {
            trace.text += "<fault at " + std::to_string(at + n) + ">";
            csv_free(&parser);
            return trace.text;
        }
        at = to;
    }
    if (csv_fini(&parser, field, Trace::record, &trace) != 0) trace.text += "<open quote>";
    csv_free(&parser);
    return trace.text;
}

std::string withTokenizer(const std::string& input, const std::vector<size_t>& cuts,
                          char separator = ',', char quote = '"') {
    Trace trace;
    CsvTokenizer tokenizer(Trace::field, Trace::record, &trace, separator, quote);
    size_t at = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t to = k < cuts.size() ? cuts[k] : input.size();
        // A chunk of its own, so that nothing is read past it.
        const std::string chunk = input.substr(at, to - at);
        const size_t n = tokenizer.parse(chunk.data(), chunk.size());
        if (n != chunk.size()) {
            trace.text += "<fault at " + std::to_string(at + n) + ">";
            return trace.text;
        }
        at = to;
    }
    if (!tokenizer.finish()) trace.text += "<open quote>";
    return trace.text;
}

TEST(CsvTokenizer, NamedCasesAsLibcsvTookThem) {
    const struct {
        const char* name;
        const char* csv;
    } cases[] = {
        {"plain", "a,b\nc,d\n"},
        {"empty fields", ",,\n,\n"},
        {"quoted with comma, quote and line break", "\"a,\"\"b\"\"\nc\",d\n"},
        {"quoted empty", "\"\",x\n"},
        {"CRLF", "a\r\nb\r\n"},
        {"blank lines", "\n\n\r\n"},
        {"no final line end", "a,b"},
        {"trailing comma at the end", "a,"},
        {"quote inside unquoted", "ab\"c\n"},
        {"text after a closing quote", "\"ab\"c\n"},
        {"blank after a closing quote", "\"ab\" ,c\n"},
        {"quote never closed", "a,\"open\nmore"},
        {"closing quote at the very end", "a,\"b\""},
        {"blanks kept", " a , b \n"},
    };
    for (const auto& c : cases) {
        const std::string input = c.csv;
        EXPECT_EQ(withTokenizer(input, {}), withLibcsv(input, {})) << c.name;
    }
}

// Up to `longest` bytes drawn from `alphabet`, and where to cut them into
// chunks of 1 to 6 bytes.
std::string randomInput(std::mt19937& random, const std::string& alphabet, int longest,
                        std::vector<size_t>* cuts) {
    std::string input;
    const int length = std::uniform_int_distribution<int>(0, longest)(random);
    for (int k = 0; k < length; ++k)
        input += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    cuts->clear();
    for (size_t at = 0; at < input.size();) {
        at += std::uniform_int_distribution<size_t>(1, 6)(random);
        if (at < input.size()) cuts->push_back(at);
    }
    return input;
}

TEST(CsvTokenizer, RandomInputsInRandomChunksAsLibcsvTookThem) {
    std::mt19937 random(4180);
    const std::string alphabet = "ab,,\"\"\n\r \xC3\xA9";
    for (int round = 0; round < 20000; ++round) {
        std::vector<size_t> cuts;
        const std::string input = randomInput(random, alphabet, 40, &cuts);
        ASSERT_EQ(withTokenizer(input, cuts), withLibcsv(input, cuts))
            << "input \"" << input << "\", " << cuts.size() << " cuts";
    }
}

// Another separator and quote, as libcsv takes them: a tab or ';' between
// fields, "'" around them; ',' and '"' are then plain bytes.
TEST(CsvTokenizer, AnotherSeparatorAndQuoteAsLibcsvTookThem) {
    std::mt19937 random(1252);
    for (const auto& [separator, quote] : {std::pair{';', '"'}, std::pair{'\t', '\''}}) {
        const std::string alphabet = {'a',   ',',   '"',  separator, separator,
                                      quote, quote, '\n', '\r',      ' '};
        for (int round = 0; round < 5000; ++round) {
            std::vector<size_t> cuts;
            const std::string input = randomInput(random, alphabet, 30, &cuts);
            ASSERT_EQ(withTokenizer(input, cuts, separator, quote),
                      withLibcsv(input, cuts, separator, quote))
                << "input \"" << input << "\"";
        }
    }
}

}  // namespace
