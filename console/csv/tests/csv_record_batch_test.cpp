/*
 * Feeds CSV text to a record batch in chunks and checks that fields, missing values and starting
 * lines do not depend on where the chunks end. The header arrives through a callback, the records
 * are taken from the batch after each parse, and both are copied into one Seen value that is
 * compared with the expected one. The chunks share a single buffer, so compact has to run before
 * each refill, and finish closes the input.
 */
#include "console/csv/csv_record_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the batch handed out: the header's fields, then each record's, as
// text ("<missing>" for a missing value), with the line it begins on.
struct Seen {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> records;
    std::vector<int64_t> lines;
    bool operator==(const Seen& other) const {
        return header == other.header && records == other.records && lines == other.lines;
    }
};

// GoogleTest finds this function by the type of its argument and uses it to print a Seen when a
// comparison fails.
void PrintTo(const Seen& seen, std::ostream* out) {
    const auto fields = [&](const std::vector<std::string>& list) {
        for (const std::string& f : list) *out << " [" << f << "]";
    };
    *out << "header";
    fields(seen.header);
    // The two lists may differ in length in a value that failed its comparison, so a record
    // without a line is printed with -1.
    for (size_t k = 0; k < seen.records.size(); ++k) {
        *out << "; line " << (k < seen.lines.size() ? seen.lines[k] : -1) << ":";
        fields(seen.records[k]);
    }
}

// The missing flag is asked first, because a missing and an empty field would both give an empty
// string.
std::string textOf(const CsvRecordBatch& batch, const CsvRecordBatch::Field& f) {
    return f.missing ? std::string("<missing>") : std::string(batch.bytesOf(f), f.length);
}

// The header's fields lie one after another from index first. Their text is copied, since the
// buffer behind the batch is overwritten later.
size_t takeHeader(const CsvRecordBatch& batch, size_t first, size_t count, void* user) {
    auto* seen = static_cast<Seen*>(user);
    for (size_t k = 0; k < count; ++k)
        seen->header.push_back(textOf(batch, batch.field(first + k)));
    return count;
}

// Takes records until none is left, so that only an unfinished one can still refer to the chunk
// when compact is called.
void takeRecords(CsvRecordBatch& batch, Seen* seen) {
    while (batch.hasRecord()) {
        const CsvRecordBatch::Record& record = batch.takeRecord();
        std::vector<std::string> fields;
        for (size_t k = 0; k < record.fieldCount; ++k)
            fields.push_back(textOf(batch, batch.field(record.firstField + k)));
        seen->records.push_back(fields);
        seen->lines.push_back(record.line);
    }
}

// Feeds `csv` in chunks of `chunkSize` bytes through one buffer, as the
// reader does: the records taken after each chunk, the buffer overwritten
// only after compact().
Seen readInChunks(const std::string& csv, size_t chunkSize) {
    Seen seen;
    const CsvDialect dialect;
    CsvRecordBatch batch(dialect, takeHeader, &seen);
    std::vector<char> chunk(chunkSize);
    for (size_t at = 0; at < csv.size(); at += chunkSize) {
        batch.compact();
        // No test input contains "#", so a field that still points into the old chunk shows up as
        // a wrong value instead of matching by chance.
        std::fill(chunk.begin(), chunk.end(), '#');
        // The last chunk may be shorter: the 15 bytes of the first case in chunks of 4 come as 4,
        // 4, 4 and 3.
        const size_t length = std::min(chunkSize, csv.size() - at);
        std::copy_n(csv.data() + at, length, chunk.data());
        EXPECT_EQ(batch.parse(chunk.data(), length), CsvRecordBatch::Parsed::whole);
        takeRecords(batch, &seen);
    }
    // The buffer is spoiled once more before finish, which must not depend on the last chunk's
    // bytes either.
    batch.compact();
    std::fill(chunk.begin(), chunk.end(), '#');
    EXPECT_EQ(batch.finish(), CsvRecordBatch::Finished::whole);
    takeRecords(batch, &seen);
    return seen;
}

struct BatchCase {
    const char* name;
    std::string csv;
    Seen expected;
};

TEST(CsvRecordBatch, RecordsAndTheirLinesAreTheSameWhereverTheChunksEnd) {
    const std::vector<BatchCase> cases = {
        {"plain fields", "A,B\n1,22\n333,4\n", {{"A", "B"}, {{"1", "22"}, {"333", "4"}}, {2, 3}}},
        {"a quoted line break moves the next record's line",
         "A,B\n1,\"x\ny\"\n2,\"a\"\"b\"\n",
         {{"A", "B"}, {{"1", "x\ny"}, {"2", "a\"b"}}, {2, 4}}},
        {"missing and empty values", "A,B\n,\"\"\n", {{"A", "B"}, {{"<missing>", ""}}, {2}}},
        {"a blank line of a one-column file is a missing value, CRLF once",
         "A\r\n1\r\n\r\n2\r\n",
         {{"A"}, {{"1"}, {"<missing>"}, {"2"}}, {2, 3, 4}}},
        {"a record past the header's count is kept whole",
         "A\nx,y,z\n",
         {{"A"}, {{"x", "y", "z"}}, {2}}},
    };
    for (const BatchCase& c : cases) {
        EXPECT_EQ(readInChunks(c.csv, c.csv.size()), c.expected) << c.name;
        // The full size was tried just above, so this covers the smaller sizes, down to single
        // bytes, where every border between two bytes is a chunk end.
        for (size_t size = 1; size < c.csv.size(); ++size)
            EXPECT_EQ(readInChunks(c.csv, size), c.expected) << c.name << ", chunks of " << size;
    }
}

TEST(CsvRecordBatch, BrokenQuotingAndAnOpenQuoteAreTold) {
    Seen seen;
    const CsvDialect dialect;
    CsvRecordBatch broken(dialect, takeHeader, &seen);
    const std::string strayQuote = "A\nx\"y\n";
    EXPECT_EQ(broken.parse(strayQuote.data(), strayQuote.size()),
              CsvRecordBatch::Parsed::brokenQuoting);
    EXPECT_EQ(broken.brokenQuotingLine(), 2);

    CsvRecordBatch open(dialect, takeHeader, &seen);
    const std::string openQuote = "A\n1\n\"never\nclosed";
    EXPECT_EQ(open.parse(openQuote.data(), openQuote.size()), CsvRecordBatch::Parsed::whole);
    EXPECT_EQ(open.finish(), CsvRecordBatch::Finished::quoteOpen);
    EXPECT_EQ(open.openRecordLine(), 3);
}

}  // namespace
