#pragma once
// The stored-password record: the password's UTF-8 text, compressed with
// qCompress and enciphered with Noekeon under a key made of two words kept in
// the record and two fixed words built into the plug-in.
//
// Record (little-endian): recordSize int32, keyWord0 int32, keyWord2 int32,
// then recordSize - 12 bytes of ciphertext in whole 16-byte blocks.
//
// Not thread-safe: lastSaveMillis is shared by the whole process without a
// lock, so scramblings must not run at the same time (the host saves on one
// thread).
#include <QByteArray>
#include <QString>
#include <cstdint>

// Millisecond part of the time at which the last non-empty password was
// scrambled; 0 until then. It becomes the next record's keyWord2.
extern int32_t lastSaveMillis;

enum PasswordResult : uint8_t {
    passwordDone = 0,
    passwordMalformed = 2,
    passwordNoMemory = 3,
    passwordNotDecompressed = 4,
};

// The record for `password`; empty for an empty password.
QByteArray scramblePassword(const QString& password);

// Reads a record of `count` bytes (bytes may be null). On passwordDone *out
// holds the password; any other result leaves *out as it was. Never reads
// beyond `count` or the record's own size.
uint8_t unscramblePassword(const unsigned char* bytes, int count, QString* out);
