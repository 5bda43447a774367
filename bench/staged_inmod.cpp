// The second half of the staged-file design: an input module that hands
// FastLoad the records of a file written beforehand (by writer_bench's drain
// with --stage), instead of taking them from the shared ring. The file is
// named by the environment variable BENCH_STAGED_RECORDS; each record is its
// 4-byte little-endian length, then its bytes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fastload_exits/fastload_exits.h"

namespace {

std::FILE* records = nullptr;
std::vector<char> buffer;

int32_t nextRecord(fastload::InmodRecord* record) {
    unsigned char length[4];
    const size_t got = std::fread(length, 1, 4, records);
    if (got == 0 && std::feof(records)) {
        record->length = 0;  // the end of the input
        return fastload::inmodOk;
    }
    if (got != 4) return fastload::inmodBadSlot;
    const uint32_t n =
        length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<uint32_t>(length[3]) << 24);
    if (n == 0) return fastload::inmodBadSlot;
    if (n > static_cast<uint32_t>(fastload::inmodBodySize)) return fastload::inmodRecordTooLarge;
    if (std::fread(record->body, 1, n, records) != n) return fastload::inmodBadSlot;
    record->length = static_cast<int32_t>(n);
    return fastload::inmodOk;
}

}  // namespace

extern "C" BREVANTO_EXIT_EXPORT int32_t BLKEXIT(fastload::InmodRecord* record) {
    int32_t status = fastload::inmodOk;
    switch (record->status) {
        case fastload::inmodFirstCall: {
            const char* path = std::getenv("BENCH_STAGED_RECORDS");
            records = path != nullptr ? std::fopen(path, "rb") : nullptr;
            if (records == nullptr) {
                status = fastload::inmodNoRing;
                break;
            }
            buffer.resize(size_t{1} << 20);
            std::setvbuf(records, buffer.data(), _IOFBF, buffer.size());
            status = nextRecord(record);
            break;
        }
        case fastload::inmodNextRecord:
            status = records != nullptr ? nextRecord(record) : fastload::inmodInputClosed;
            break;
        case fastload::inmodJobEnd:
            if (records != nullptr) std::fclose(records);
            records = nullptr;
            record->length = 0;
            break;
        default:
            status = fastload::inmodCannotReposition;
            break;
    }
    record->status = status;
    return status;
}
