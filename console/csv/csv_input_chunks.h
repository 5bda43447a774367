#pragma once
// The CSV reader's first stage: the input's bytes, a bounded chunk at a time,
// as UTF-8. A byte order mark that begins the input is dropped (a UTF-16 one
// without --encoding refused), another encoding is transcoded, and the lines
// before the header (--skip-lines) are skipped. On the way it notes whether
// the header line holds another common separator, for the messages.
//
// The bytes handed out stay valid until the next call of next().
#include <QIODevice>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/csv/csv_dialect.h"
#include "console/csv/input_transcoder.h"

class CsvInputChunks {
public:
    enum class Next { bytes, end, failed };
    struct Fault {
        QString message;
        QString hint;
        // No message: memory ran out, and where is the records' to say.
        bool outOfMemory = false;
    };

    CsvInputChunks(const CsvDialect& dialect, std::unique_ptr<QIODevice> device,
                   const QString& source);
    CsvInputChunks(const CsvInputChunks&) = delete;
    CsvInputChunks& operator=(const CsvInputChunks&) = delete;

    // The next chunk's UTF-8 in *bytes and *length (possibly none of it, after
    // a byte order mark or skipped lines); end at the end of the input, after
    // which finish() is due; failed with fault() set.
    Next next(const char** bytes, size_t* length);
    // The end of the input: false with fault() set when it cuts a character.
    bool finish();
    // Called before every read of the input (the reader's own, which outlives
    // this; null for none).
    void callBeforeEachRead(const std::function<void()>* call) { beforeRead = call; }
    const Fault& fault() const { return failure; }
    // "; the header line holds ...", or empty.
    const QString& separatorHint() const { return headerSeparatorHint; }

    void closeDevice() { device->close(); }
    int64_t bytesRead() const { return static_cast<int64_t>(device->pos()); }
    // -1 when unknown, as for a pipe.
    int64_t totalBytes() const;
    int64_t latin1ControlBytes() const;

private:
    qint64 readChunk();
    bool decode(const char** bytes, size_t* length);
    bool dropByteOrderMark(const char** bytes, size_t* length);
    void skipLeadingLines(const char** bytes, size_t* length);
    Next fail(const QString& message, const QString& hint = QString());

    const CsvDialect& dialect;
    std::unique_ptr<QIODevice> device;
    const QString& source;
    std::unique_ptr<InputTranscoder> transcoder;
    std::vector<char> chunk;
    std::string converted;  // the chunk as UTF-8, when the input is not
    bool firstChunk = true;
    int64_t skipLinesLeft;
    bool firstLineSeen = false;
    QString headerSeparatorHint;
    Fault failure;
    const std::function<void()>* beforeRead = nullptr;
};
