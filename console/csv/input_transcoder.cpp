/*
 * Converts each chunk by one of three ways: single bytes through a table or by their own value,
 * UTF-16 through Qt's decoder, and UTF-8 by a plain copy. For UTF-16, the decoder, the byte count
 * and a waiting high surrogate carry over between calls, so one object serves one input and its
 * chunks must come in order. finish has to follow the last chunk, as only then is a half code unit
 * or half pair known to be an error.
 */
#include "console/csv/input_transcoder.h"

namespace {

// Windows-1252 differs from Latin-1 in 0x80 to 0x9F only; the five bytes it
// leaves unassigned keep their C1 code points, as browsers read them.
const char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One to three bytes by the size of the code point: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82
// AC. Surrogates must not come here, as each would be encoded on its own.
void appendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

InputTranscoder::InputTranscoder(InputEncoding encoding) : encoding(encoding) {}

bool InputTranscoder::convert(const char* bytes, size_t length, std::string& out, QString* why) {
    out.clear();
    if (encoding == InputEncoding::latin1 || encoding == InputEncoding::windows1252) {
        // Three bytes is the longest form appendUtf8 writes, so the string does not grow in the
        // loop.
        out.reserve(length * 3);
        for (size_t k = 0; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[k]);
            if (b >= 0x80 && b < 0xA0 && encoding == InputEncoding::windows1252) {
                // Byte 0x80 takes entry 0, the euro sign; byte 0x93 takes entry 19, 0x201C.
                appendUtf8(out, windows1252High[b - 0x80]);
            } else {
                // Control characters in Latin-1, which no text holds: most
                // likely Windows-1252's euro sign and quotes.
                c1Controls += b >= 0x80 && b < 0xA0 ? 1 : 0;
                appendUtf8(out, b);
            }
        }
        return true;
    }
    if (encoding != InputEncoding::utf16) {
        out.assign(bytes, length);
        return true;
    }
    if (!started) {
        started = true;
        // The mark is looked for in the first chunk only, so that chunk must hold both of its
        // bytes.
        const bool little = length >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                            static_cast<unsigned char>(bytes[1]) == 0xFE;
        const bool big = length >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                         static_cast<unsigned char>(bytes[1]) == 0xFF;
        if (!little && !big) {
            *why = QStringLiteral(
                "the input does not begin with a UTF-16 byte order mark (FF FE or FE FF), which "
                "--encoding utf-16 needs to know the byte order");
            return false;
        }
        utf16 = QStringDecoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Default);
        bytes += 2;
        length -= 2;
    }
    // Counted without the mark, whose two bytes would not change whether the total is odd.
    utf16Bytes += length;
    // decode returns a lazy result and the assignment runs it, so hasError means something only
    // afterwards. An odd last byte waits inside the decoder.
    units = utf16.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    if (utf16.hasError()) {
        *why = QStringLiteral("the input is not valid UTF-16");
        return false;
    }
    // The decoder passes surrogates through one by one, and toUtf8 would make
    // each unpaired one a '?': a pair cut by the chunk's end waits here for
    // its second half, and a surrogate without its pair is refused.
    if (pendingHighSurrogate != 0) {
        // Put back before the check below: if this chunk completed no code unit, the surrogate is
        // last again and goes on waiting.
        units.prepend(QChar(pendingHighSurrogate));
        pendingHighSurrogate = 0;
    }
    if (!units.isEmpty() && units.back().isHighSurrogate()) {
        pendingHighSurrogate = units.back().unicode();
        units.chop(1);
    }
    // D83D DE00 is passed over as one pair; a low surrogate without a high one before it, or a
    // high one followed by anything else, is refused.
    for (qsizetype k = 0; k < units.size(); ++k) {
        if (units[k].isHighSurrogate() && k + 1 < units.size() && units[k + 1].isLowSurrogate()) {
            ++k;
        } else if (units[k].isSurrogate()) {
            *why = QStringLiteral(
                "the input is not valid UTF-16: it holds a surrogate code unit without its pair");
            return false;
        }
    }
    const QByteArray utf8 = units.toUtf8();
    out.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    return true;
}

bool InputTranscoder::finish(QString* why) {
    // Reports the half code unit that the decoder still holds, which convert does not treat as an
    // error.
    if (encoding == InputEncoding::utf16 && utf16Bytes % 2 != 0) {
        *why = QStringLiteral("the input ends inside a UTF-16 code unit (an odd number of bytes)");
        return false;
    }
    if (pendingHighSurrogate != 0) {
        *why = QStringLiteral("the input ends inside a UTF-16 surrogate pair");
        return false;
    }
    return true;
}

bool inputEncodingByName(const QString& name, InputEncoding* encoding) {
    // With case, hyphens and underscores gone, "ISO-8859-1" and "iso_8859_1" both compare as
    // iso88591.
    const QString n = name.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n == QLatin1String("utf8")) {
        *encoding = InputEncoding::utf8;
    } else if (n == QLatin1String("latin1") || n == QLatin1String("iso88591")) {
        *encoding = InputEncoding::latin1;
    } else if (n == QLatin1String("windows1252") || n == QLatin1String("cp1252")) {
        *encoding = InputEncoding::windows1252;
    } else if (n == QLatin1String("utf16")) {
        *encoding = InputEncoding::utf16;
    } else {
        // *encoding keeps the value it had.
        return false;
    }
    return true;
}
