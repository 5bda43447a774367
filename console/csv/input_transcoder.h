#pragma once
// Turns the bytes of a Latin-1, Windows-1252 or UTF-16 input into UTF-8, a
// chunk at a time, so that the CSV reader meets UTF-8 only. UTF-16 must open
// with its byte order mark, which decides the byte order and is dropped; a
// code unit or surrogate pair cut between two chunks is carried over.
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/csv/csv_dialect.h"

class InputTranscoder {
public:
    explicit InputTranscoder(InputEncoding encoding);

    // `out` receives the UTF-8 form of `bytes` (it is cleared first). False
    // with the reason when the bytes are not of the encoding.
    bool convert(const char* bytes, size_t length, std::string& out, QString* why);
    // The end of input: false with the reason when it cuts a character.
    bool finish(QString* why);
    // Latin-1's control characters 0x80 to 0x9F met so far.
    int64_t latin1ControlBytes() const { return c1Controls; }

private:
    InputEncoding encoding;
    bool started = false;
    uint64_t utf16Bytes = 0;
    QStringDecoder utf16;
    QString units;
    char16_t pendingHighSurrogate = 0;
    int64_t c1Controls = 0;
};

// The encoding named by an option value (any case; "utf-8", "latin-1",
// "windows-1252", "utf-16" and their usual spellings); false when none is.
bool inputEncodingByName(const QString& name, InputEncoding* encoding);
