#pragma once
// The Teradata error codes the stand-in reports: in the first error table
// for records that cannot be loaded, and on the console for statements.
namespace fastloadsim {

enum ErrorCode : int {
    noError = 0,
    // First error table.
    errorNumericOverflow = 2616,   // a number too large for its column
    errorInvalidDate = 2666,       // text that is no date of its column's form
    errorRecordLayout = 2673,      // the record does not match the DEFINE layout
    errorBadCharacter = 2679,      // text that is not a number; NaN; a fraction into an integer
    errorNullNotAllowed = 2689,    // NULL into a NOT NULL column
    errorRightTruncation = 3996,   // text longer than its column
    errorUntranslatable = 6706,    // invalid UTF-8, or a character LATIN cannot hold
    errorInvalidTime = 7433,       // text that is no time of day of its column's form
    errorInvalidTimestamp = 7451,  // text that is no timestamp of its column's form
    // Statements.
    errorNameTooLong = 3737,  // a table, column or error table name over 128 characters
    errorDatabaseNotFound = 3802,
    errorTableExists = 3803,
    errorObjectNotFound = 3807,
    errorSyntax = 3707,       // a reserved word where a name goes
    errorBeingLoaded = 2652,  // a table of a paused load
    errorColumnNotFound = 3810,
    errorNotNullColumnOmitted = 3811,
    errorLogonFailed = 8017,
};

}  // namespace fastloadsim
