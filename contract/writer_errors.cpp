/*
 * Turns the text of an error entry into a code by its opening words and, for a refused column, by
 * words found anywhere in the text. Some openings begin with others, so the narrower ones are
 * tried first and the first match decides.
 */
#include "contract/writer_errors.h"

namespace contract {

namespace {

bool startsWith(std::string_view text, std::string_view start) {
    // substr() stops at the end of a shorter text, which then compares unequal.
    return text.substr(0, start.size()) == start;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

WriterFailure writerFailureOf(std::string_view text) {
    using namespace errorword;
    if (startsWith(text, columnRefused)) {
        // Refusals of a column for its field, which no renaming mends.
        if (contains(text, charWidthNotPositive)) return WriterFailure::charWidthNotPositive;
        if (contains(text, recordTooLong)) return WriterFailure::recordTooLong;
        return contains(text, specialCharacter) ? WriterFailure::columnNameCharacter
                                                : WriterFailure::columnNameRefused;
    }
    if (startsWith(text, columnWithoutName)) return WriterFailure::columnWithoutName;
    // Has to come before cannotRunFastLoad, whose words open this text too.
    if (startsWith(text, companionMissing)) return WriterFailure::companionMissing;
    if (startsWith(text, cannotRunFastLoad)) return WriterFailure::cannotRunFastLoad;
    // writerError also opens the column errors, so it may be tried only after them.
    if (startsWith(text, writerError) || startsWith(text, testColumnMissing))
        return WriterFailure::refusedBeforeFastLoad;
    return WriterFailure::none;
}

}  // namespace contract
