// The console's decoder of the writer's log entries on any text: never a
// crash, and whatever it reads as a report encodes and decodes again into the
// same figures and the same judgement. The error tables' finder and the
// errors' codes on the same text: never a crash, names never empty halves.
#include <cstdint>
#include <string>

#include "contract/error_tables.h"
#include "contract/load_report.h"
#include "contract/writer_errors.h"
#include "fuzz/fuzz_check.h"

namespace {

bool sameFigures(const contract::LoadFigures& a, const contract::LoadFigures& b) {
    return a.rowsIn == b.rowsIn && a.rowsSkipped == b.rowsSkipped &&
           a.rowsWithErrors == b.rowsWithErrors && a.rowsSent == b.rowsSent &&
           a.recordsRead == b.recordsRead && a.recordsSkipped == b.recordsSkipped &&
           a.recordsRejected == b.recordsRejected && a.recordsSent == b.recordsSent &&
           a.recordsLoaded == b.recordsLoaded && a.errorTable1Rows == b.errorTable1Rows &&
           a.errorTable2Rows == b.errorTable2Rows && a.highestReturnCode == b.highestReturnCode &&
           a.exitCode == b.exitCode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    contract::LoadReport report;
    const contract::OutcomeEntry entry = contract::takeOutcomeEntry(text, &report);
    if (entry == contract::OutcomeEntry::report && report.longForm) {
        contract::LoadReport again;
        FUZZ_CHECK(contract::takeOutcomeEntry(contract::encodeLongReport("T", report.figures),
                                              &again) == contract::OutcomeEntry::report);
        FUZZ_CHECK(sameFigures(again.figures, report.figures));
        FUZZ_CHECK(again.judgement == report.judgement);
        FUZZ_CHECK(report.duplicateRows() >= 0 || !report.loadEnded());
    }
    if (entry == contract::OutcomeEntry::none) FUZZ_CHECK(!report.seen && !report.judged);
    contract::TableLeft left = contract::TableLeft::notSaid;
    std::string sentence;
    if (contract::decodeTableLeft(text, "T", &left, &sentence))
        FUZZ_CHECK(left != contract::TableLeft::notSaid && "FastLoad: " + sentence == text);

    const contract::ErrorTables tables = contract::errorTablesOf(text, "T");
    FUZZ_CHECK(tables.first.empty() == tables.second.empty());
    (void)contract::writerFailureOf(text);
    return 0;
}
