/*
 * Feeds writerFailureOf() with texts made of the contract's opening words and a made-up rest, and
 * checks the code each one is read as. Because the words come from the contract, rewording one
 * does not by itself fail a case; a changed order of the checks can.
 */
#include <gtest/gtest.h>

#include <string>

#include "contract/writer_errors.h"

namespace {

using contract::WriterFailure;
namespace w = contract::errorword;

// Each error as the writer words it (its opening from the contract, its own
// words after), and the code the console reads from it.
TEST(WriterErrorsContract, EachErrorReadsAsItsCode) {
    // Several texts fit more than one opening, and the narrower one must win: a refused column
    // also begins with writerError, and a missing companion with cannotRunFastLoad. A refused
    // table has no code of its own and falls to the general refusedBeforeFastLoad.
    const struct {
        std::string text;
        WriterFailure code;
    } cases[] = {
        {std::string(w::columnRefused) + " \"A\": its " + w::charWidthNotPositive + " is 0",
         WriterFailure::charWidthNotPositive},
        {std::string(w::columnRefused) + " \"A\": " + w::recordTooLong + " 64000 bytes",
         WriterFailure::recordTooLong},
        {std::string(w::columnWithoutName) + "?", WriterFailure::columnWithoutName},
        {std::string(w::columnRefused) + " \"A;B\": it holds the " + w::specialCharacter + " ';'",
         WriterFailure::columnNameCharacter},
        {std::string(w::columnRefused) + " \"SELECT\": a reserved word",
         WriterFailure::columnNameRefused},
        {std::string(w::companionMissing) + " \"/x/libBrevantoTeradata.so\" is missing",
         WriterFailure::companionMissing},
        {std::string(w::cannotRunFastLoad) + " \"/no/fastload\": not found",
         WriterFailure::cannotRunFastLoad},
        {std::string(w::tableRefused) + " \"SELECT\": a reserved word",
         WriterFailure::refusedBeforeFastLoad},
        {std::string(w::writerError) + " no columns", WriterFailure::refusedBeforeFastLoad},
        {std::string(w::testColumnMissing) + ": the test column",
         WriterFailure::refusedBeforeFastLoad},
        {"FastLoad: the load of \"T\" failed", WriterFailure::none},
        {"", WriterFailure::none},
        {"Cannot insert column", WriterFailure::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(contract::writerFailureOf(c.text), c.code);
    }
}

}  // namespace
