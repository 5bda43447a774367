// Stored password records of any bytes: unscramblePassword reads no byte
// beyond the count or the record's own size, answers one of its four codes,
// and leaves the output alone unless it answers 0. Any password, scrambled
// and read back, is itself again (up to a zero character, where the stored
// text ends).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "writer/password_scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // An exact copy: a read past the record is a read past the buffer.
    const std::vector<unsigned char> record(data, data + size);
    const QString untouched = QStringLiteral("untouched");
    QString out = untouched;
    const uint8_t result =
        unscramblePassword(size == 0 ? nullptr : record.data(), static_cast<int>(size), &out);
    FUZZ_CHECK(result == passwordDone || result == passwordMalformed ||
               result == passwordNoMemory || result == passwordNotDecompressed);
    if (result != passwordDone) FUZZ_CHECK(out == untouched);

    if (size <= 256) {
        const QString password =
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        const QByteArray scrambled = scramblePassword(password);
        FUZZ_CHECK(scrambled.isEmpty() == password.isEmpty());
        QString back;
        const uint8_t again =
            unscramblePassword(reinterpret_cast<const unsigned char*>(scrambled.constData()),
                               static_cast<int>(scrambled.size()), &back);
        FUZZ_CHECK(again == passwordDone);
        const qsizetype zero = password.indexOf(QChar(u'\0'));
        FUZZ_CHECK(back == (zero < 0 ? password : password.left(zero)));
    }
    return 0;
}
