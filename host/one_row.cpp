#include "host/one_row.h"

#include <QSysInfo>
#include <charconv>
#include <cstring>

#include "bytes/little_endian.h"
#include "bytes/text_cell_prefix.h"

namespace {

constexpr uint32_t intMissing = 0xFFFFFFFFu;
constexpr uint64_t floatMissing = ~uint64_t(0);

// Cells are little-endian and unaligned.
uint32_t readUint32(const char* cell) {
    return le::loadU32(reinterpret_cast<const unsigned char*>(cell));
}

uint64_t readUint64(const char* cell) {
    return le::loadU64(reinterpret_cast<const unsigned char*>(cell));
}

void writeUint32(char* out, uint32_t value) {
    le::storeU32(reinterpret_cast<unsigned char*>(out), value);
}

void writeUint64(char* out, uint64_t value) {
    le::storeU64(reinterpret_cast<unsigned char*>(out), value);
}

// Replaces the buffer's contents with ASCII text, reusing its storage.
const QString& setAscii(QString& buffer, const char* text, size_t length) {
    buffer.resize(static_cast<qsizetype>(length));
    QChar* out = buffer.data();
    for (size_t i = 0; i < length; ++i) out[i] = QLatin1Char(text[i]);
    return buffer;
}

const QString emptyName;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Four bytes, the first lowest, as four 16-bit units, the first lowest.
uint64_t widenedAscii(uint32_t four) {
    uint64_t x = four;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    return (x | x << 8) & 0x00FF00FF00FF00FFu;
}

// UTF-8 into little-endian UTF-16 units at `out`: their number, or -1 for
// bytes that are not well-formed UTF-8 (overlong forms, surrogates, beyond
// U+10FFFF, cut sequences) and for a leading BOM.
int64_t decodePlainUtf8(const unsigned char* in, size_t length, unsigned char* out) {
    if (length >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) return -1;
    size_t k = 0;
    int64_t n = 0;
    const auto put = [&](uint32_t unit) {
        out[2 * n] = static_cast<unsigned char>(unit & 0xFF);
        out[2 * n + 1] = static_cast<unsigned char>(unit >> 8);
        ++n;
    };
    while (k < length) {
        if (k + 8 <= length) {
            const uint64_t eight = le::loadU64(in + k);
            if ((eight & 0x8080808080808080u) == 0) {
                // Eight ASCII bytes, each in the low half of its unit.
                le::storeU64(out + 2 * n, widenedAscii(static_cast<uint32_t>(eight)));
                le::storeU64(out + 2 * n + 8, widenedAscii(static_cast<uint32_t>(eight >> 32)));
                n += 8;
                k += 8;
                continue;
            }
        }
        if (k + 4 <= length) {
            const uint32_t four = le::loadU32(in + k);
            if ((four & 0x80808080u) == 0) {
                le::storeU64(out + 2 * n, widenedAscii(four));
                n += 4;
                k += 4;
                continue;
            }
        }
        const unsigned b = in[k];
        if (b < 0x80) {
            put(b);
            k += 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (k + 1 >= length || !isContinuation(in[k + 1])) return -1;
            put((b & 0x1Fu) << 6 | (in[k + 1] & 0x3Fu));
            k += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (k + 2 >= length || !isContinuation(in[k + 1]) || !isContinuation(in[k + 2]))
                return -1;
            const unsigned second = in[k + 1];
            if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F)) return -1;
            put((b & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (in[k + 2] & 0x3Fu));
            k += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (k + 3 >= length || !isContinuation(in[k + 1]) || !isContinuation(in[k + 2]) ||
                !isContinuation(in[k + 3]))
                return -1;
            const unsigned second = in[k + 1];
            if ((b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F)) return -1;
            const uint32_t cp = ((b & 0x07u) << 18 | (second & 0x3Fu) << 12 |
                                 (in[k + 2] & 0x3Fu) << 6 | (in[k + 3] & 0x3Fu)) -
                                0x10000u;
            put(0xD800u + (cp >> 10));
            put(0xDC00u + (cp & 0x3FFu));
            k += 4;
        } else {
            return -1;
        }
    }
    return n;
}

}  // namespace

OneRow::OneRow() : nCol(0), cols(nullptr) {}

OneRow::~OneRow() = default;

void OneRow::syncPointers() {
    nCol = static_cast<int>(cellPointers.size());
    cols = cellPointers.empty() ? nullptr : cellPointers.data();
}

void OneRow::copyFrom(const OneRow& row) {
    if (&row == this) return;
    names = row.names;
    metas = row.metas;
    // Cells are not copied: the pointers start out null until the caller sets them.
    cellPointers.assign(row.names.size(), nullptr);
    cellStorage.resize(row.names.size());
    syncPointers();
}

void OneRow::setNumberOfColumns(int n) {
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    names.resize(count);
    metas.resize(count);
    cellPointers.resize(count, nullptr);
    // Moving the inner vectors keeps their heap blocks, so the pointers of the
    // columns that stay remain valid.
    cellStorage.resize(count);
    syncPointers();
}

void OneRow::setColName(int i, const QString& name) {
    if (i >= 0 && i < nCol) names[static_cast<size_t>(i)] = name;
}

void OneRow::setMetaType(int i, const MetaInfo& meta) {
    if (i >= 0 && i < nCol) metas[static_cast<size_t>(i)] = meta;
}

MetaInfo OneRow::getMetaType(int i) const {
    return i >= 0 && i < nCol ? metas[static_cast<size_t>(i)] : MetaInfo();
}

const QString& OneRow::getColName(int i) const {
    return i >= 0 && i < nCol ? names[static_cast<size_t>(i)] : emptyName;
}

QStringList OneRow::getColNamesDeep() const {
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const QString& name : names) list << name;
    return list;
}

int OneRow::getIndexOfColumn(const QString& name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

bool OneRow::isMissing(int i) const {
    if (i < 0 || i >= nCol || cellPointers[static_cast<size_t>(i)] == nullptr) return true;
    const char* cell = cellPointers[static_cast<size_t>(i)];
    switch (metas[static_cast<size_t>(i)].type) {
        case MetaInfo::Integer:
            return readUint32(cell) == intMissing;
        case MetaInfo::Float:
            return readUint64(cell) == floatMissing;
        default: {
            uint32_t lengthValue = 0;
            decodeTextCellPrefix(reinterpret_cast<const unsigned char*>(cell), &lengthValue);
            return lengthValue == 0;
        }
    }
}

const QString& OneRow::col(int i, QString& buffer) const {
    if (isMissing(i)) {
        buffer.resize(0);
        return buffer;
    }
    const char* cell = cellPointers[static_cast<size_t>(i)];
    char digits[64];
    switch (metas[static_cast<size_t>(i)].type) {
        case MetaInfo::Integer: {
            const std::to_chars_result r =
                std::to_chars(digits, digits + sizeof digits, readUint32(cell));
            return setAscii(buffer, digits, static_cast<size_t>(r.ptr - digits));
        }
        case MetaInfo::Float: {
            double value;
            const uint64_t bits = readUint64(cell);
            std::memcpy(&value, &bits, sizeof value);
            // Shortest text that reads back as the same number.
            const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
            return setAscii(buffer, digits, static_cast<size_t>(r.ptr - digits));
        }
        default: {
            uint32_t lengthValue = 0;
            const auto* bytes = reinterpret_cast<const unsigned char*>(cell);
            const int prefix = decodeTextCellPrefix(bytes, &lengthValue);
            const uint32_t units = lengthValue - 1;
            buffer.resize(static_cast<qsizetype>(units));
            QChar* out = buffer.data();
            const unsigned char* in = bytes + prefix;
            for (uint32_t k = 0; k < units; ++k) out[k] = QChar(char16_t(le::loadU16(in + 2 * k)));
            return buffer;
        }
    }
}

void OneRow::setTextCell(int i, const QString& text) {
    setTextCellUtf16(i, reinterpret_cast<const char16_t*>(text.utf16()),
                     static_cast<int>(text.size()));
}

void OneRow::setTextCellUtf16(int i, const char16_t* units, int count) {
    if (i < 0 || i >= nCol) return;
    if (count < 0 || static_cast<uint32_t>(count) > maxTextCellUnits) {
        // A caller's fault (the reader checks lengths first); a missing cell is
        // safer than a prefix that does not match the bytes.
        setMissingCell(i);
        return;
    }
    unsigned char prefix[4];
    const int prefixLength = encodeTextCellPrefix(static_cast<uint32_t>(count) + 1, prefix);
    std::vector<char>& storage = cellStorage[static_cast<size_t>(i)];
    storage.resize(static_cast<size_t>(prefixLength) + 2 * static_cast<size_t>(count));
    std::memcpy(storage.data(), prefix, static_cast<size_t>(prefixLength));
    auto* out = reinterpret_cast<unsigned char*>(storage.data() + prefixLength);
    for (int k = 0; k < count; ++k) le::storeU16(out + 2 * k, static_cast<uint16_t>(units[k]));
    cellPointers[static_cast<size_t>(i)] = storage.data();
}

int64_t OneRow::setTextCellUtf8(int i, const char* bytes, size_t length, QStringDecoder& decoder) {
    if (i < 0 || i >= nCol) return -1;
    // Plain valid UTF-8, the common case, decoded here: for a short field
    // the decoder's own set-up costs more than the bytes. What this pass does
    // not take (bad bytes, a leading BOM, whose fate is the decoder's flags'),
    // the decoder decides.
    if (length <= maxTextCellUnits) {
        constexpr size_t room = 4;
        std::vector<char>& storage = cellStorage[static_cast<size_t>(i)];
        storage.resize(room + 2 * length);  // never more units than bytes
        auto* out = reinterpret_cast<unsigned char*>(storage.data() + room);
        const int64_t count =
            decodePlainUtf8(reinterpret_cast<const unsigned char*>(bytes), length, out);
        if (count >= 0 && count < 0x7F) {
            // A one-byte prefix: the length value with the high bit that
            // marks the last byte.
            char* const cell = storage.data() + room - 1;
            cell[0] = static_cast<char>(0x80 | (count + 1));
            cellPointers[static_cast<size_t>(i)] = cell;
            return count;
        }
        if (count >= 0) {
            unsigned char prefix[4];
            const int prefixLength = encodeTextCellPrefix(static_cast<uint32_t>(count) + 1, prefix);
            char* const cell = storage.data() + room - prefixLength;
            std::memcpy(cell, prefix, static_cast<size_t>(prefixLength));
            cellPointers[static_cast<size_t>(i)] = cell;
            return count;
        }
    }
    // Decoded in place behind room for the longest prefix; the cell then
    // starts where its own prefix does. The storage is aligned, so the units
    // are too.
    unsigned char prefix[4];
    const size_t mostUnits =
        static_cast<size_t>(decoder.requiredSpace(static_cast<qsizetype>(length)));
    constexpr size_t room = 4;
    std::vector<char>& storage = cellStorage[static_cast<size_t>(i)];
    storage.resize(room + 2 * mostUnits);
    auto* units = reinterpret_cast<QChar*>(storage.data() + room);
    decoder.resetState();
    const QChar* end =
        decoder.appendToBuffer(units, QByteArrayView(bytes, static_cast<qsizetype>(length)));
    const int64_t count = end - units;
    if (decoder.hasError() || count > static_cast<int64_t>(maxTextCellUnits)) {
        setMissingCell(i);
        return decoder.hasError() ? -1 : count;
    }
    const int prefixLength = encodeTextCellPrefix(static_cast<uint32_t>(count) + 1, prefix);
    char* const cell = storage.data() + room - prefixLength;
    std::memcpy(cell, prefix, static_cast<size_t>(prefixLength));
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        // Cells hold little-endian units.
        auto* out = reinterpret_cast<unsigned char*>(storage.data() + room);
        for (int64_t k = 0; k < count; ++k) le::storeU16(out + 2 * k, units[k].unicode());
    }
    cellPointers[static_cast<size_t>(i)] = cell;
    return count;
}

void OneRow::setIntCell(int i, uint32_t value) {
    if (i < 0 || i >= nCol) return;
    std::vector<char>& storage = cellStorage[static_cast<size_t>(i)];
    storage.resize(4);
    writeUint32(storage.data(), value);
    cellPointers[static_cast<size_t>(i)] = storage.data();
}

void OneRow::setFloatCell(int i, double value) {
    if (i < 0 || i >= nCol) return;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<char>& storage = cellStorage[static_cast<size_t>(i)];
    storage.resize(8);
    writeUint64(storage.data(), bits);
    cellPointers[static_cast<size_t>(i)] = storage.data();
}

void OneRow::setMissingCell(int i) {
    if (i < 0 || i >= nCol) return;
    std::vector<char>& storage = cellStorage[static_cast<size_t>(i)];
    switch (metas[static_cast<size_t>(i)].type) {
        case MetaInfo::Integer:
            storage.resize(4);
            writeUint32(storage.data(), intMissing);
            break;
        case MetaInfo::Float:
            storage.resize(8);
            writeUint64(storage.data(), floatMissing);
            break;
        default:
            storage.resize(1);
            storage[0] = static_cast<char>(0x80);
            break;
    }
    cellPointers[static_cast<size_t>(i)] = storage.data();
}

void OneRow::clearCells() {
    for (size_t i = 0; i < cellStorage.size(); ++i) {
        std::vector<char>().swap(cellStorage[i]);
        cellPointers[i] = nullptr;
    }
}
