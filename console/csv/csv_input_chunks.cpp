#include "console/csv/csv_input_chunks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/csv/csv_read_errors.h"

namespace {

constexpr size_t chunkSize = 64 * 1024;

// True while the n bytes are the start of a byte order mark but not yet a
// whole one.
bool startsAByteOrderMark(const char* bytes, qint64 n) {
    const auto begins = [&](const char* mark, qint64 size) {
        return n < size && std::equal(bytes, bytes + n, mark);
    };
    return begins("\xEF\xBB\xBF", 3) || begins("\xFF\xFE", 2) || begins("\xFE\xFF", 2);
}

}  // namespace

CsvInputChunks::CsvInputChunks(const CsvDialect& dialect, std::unique_ptr<QIODevice> device,
                               const QString& source)
    : dialect(dialect),
      device(std::move(device)),
      source(source),
      chunk(chunkSize),
      skipLinesLeft(dialect.skipLines) {
    if (dialect.encoding != InputEncoding::utf8)
        transcoder = std::make_unique<InputTranscoder>(dialect.encoding);
}

CsvInputChunks::Next CsvInputChunks::next(const char** bytes, size_t* length) {
    const qint64 n = readChunk();
    if (n < 0) return fail(csverrors::cannotRead(source, device->errorString()));
    if (n == 0) return Next::end;
    *bytes = chunk.data();
    *length = static_cast<size_t>(n);
    if (!decode(bytes, length) || !dropByteOrderMark(bytes, length)) return Next::failed;
    skipLeadingLines(bytes, length);
    return Next::bytes;
}

// A pipe may give the first bytes one by one: a byte order mark cut by a
// read is made whole before it is looked for.
qint64 CsvInputChunks::readChunk() {
    // The read may wait for bytes that have not come (a pipe's): the host's
    // point where no further row is at hand.
    if (beforeRead != nullptr && *beforeRead) (*beforeRead)();
    qint64 n = device->read(chunk.data(), static_cast<qint64>(chunk.size()));
    while (firstChunk && n > 0 && startsAByteOrderMark(chunk.data(), n)) {
        const qint64 more = device->read(chunk.data() + n, 1);
        if (more <= 0) {
            if (more < 0) n = more;
            break;
        }
        n += more;
    }
    return n;
}

bool CsvInputChunks::decode(const char** bytes, size_t* length) {
    if (!transcoder) return true;
    QString why;
    bool converts = false;
    try {
        converts = transcoder->convert(*bytes, *length, converted, &why);
    } catch (const std::bad_alloc&) {
        failure = Fault{QString(), QString(), true};
        return false;
    }
    if (!converts) {
        fail(csverrors::notOfTheEncoding(source, why), csverrors::encodingHint());
        return false;
    }
    *bytes = converted.data();
    *length = converted.size();
    return true;
}

// The UTF-8 one goes; a UTF-16 one with the input read as UTF-8 is refused
// (a transcoder has dropped its own).
bool CsvInputChunks::dropByteOrderMark(const char** bytes, size_t* length) {
    if (!firstChunk) return true;
    firstChunk = false;
    if (*length >= 3 && std::equal(*bytes, *bytes + 3, "\xEF\xBB\xBF")) {
        *bytes += 3;
        *length -= 3;
    } else if (!transcoder && *length >= 2 &&
               (std::equal(*bytes, *bytes + 2, "\xFF\xFE") ||
                std::equal(*bytes, *bytes + 2, "\xFE\xFF"))) {
        fail(csverrors::utf16ByteOrderMark(source), csverrors::encodingHint());
        return false;
    }
    return true;
}

// The lines before the header, and what the first line says of its
// separator.
void CsvInputChunks::skipLeadingLines(const char** bytes, size_t* length) {
    while (skipLinesLeft > 0 && *length > 0) {
        const void* lineFeed = std::memchr(*bytes, '\n', *length);
        if (lineFeed == nullptr) {
            *length = 0;
            return;
        }
        const size_t skipped = static_cast<size_t>(static_cast<const char*>(lineFeed) - *bytes) + 1;
        *bytes += skipped;
        *length -= skipped;
        --skipLinesLeft;
    }
    if (skipLinesLeft > 0 || firstLineSeen || *length == 0) return;
    firstLineSeen = true;
    // Without a header the first line is a record, whose text may hold anything.
    if (dialect.separatorGiven || !dialect.header) return;
    const char* lineEnd = *bytes;
    while (lineEnd < *bytes + *length && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    headerSeparatorHint = csverrors::headerSeparatorHint(*bytes, lineEnd);
}

bool CsvInputChunks::finish() {
    QString why;
    if (!transcoder || transcoder->finish(&why)) return true;
    fail(csverrors::notOfTheEncoding(source, why));
    return false;
}

CsvInputChunks::Next CsvInputChunks::fail(const QString& message, const QString& hint) {
    failure = Fault{message, hint, false};
    return Next::failed;
}

int64_t CsvInputChunks::totalBytes() const {
    if (device->isSequential()) return -1;
    return static_cast<int64_t>(device->size());
}

int64_t CsvInputChunks::latin1ControlBytes() const {
    return transcoder ? transcoder->latin1ControlBytes() : 0;
}
