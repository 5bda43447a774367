#include "fastload-sim/values/record_layout.h"

namespace fastloadsim {

int RecordLayout::indicatorBytes() const {
    return indicators ? static_cast<int>((fields.size() + 7) / 8) : 0;
}

int64_t RecordLayout::fixedLength() const {
    int64_t total = indicatorBytes();
    for (const FieldDef& f : fields) {
        const int32_t w = fieldWidth(f.type);
        if (w < 0) return -1;
        total += w;
    }
    return total;
}

int64_t RecordLayout::minimumLength() const {
    int64_t total = indicatorBytes();
    for (const FieldDef& f : fields) {
        const int32_t w = fieldWidth(f.type);
        total += w < 0 ? 2 : w;
    }
    return total;
}

bool splitRecord(const RecordLayout& layout, const uint8_t* record, size_t length,
                 std::vector<FieldSlice>* fields) {
    fields->clear();
    const size_t n = layout.fields.size();
    const size_t indicatorBytes = static_cast<size_t>(layout.indicatorBytes());
    if (length < indicatorBytes) return false;
    if (layout.indicators && n % 8 != 0) {
        const uint8_t unused = static_cast<uint8_t>(0xFF >> (n % 8));
        if ((record[indicatorBytes - 1] & unused) != 0) return false;
    }
    size_t at = indicatorBytes;
    for (size_t i = 0; i < n; ++i) {
        const TeradataType& type = layout.fields[i].type;
        FieldSlice slice;
        slice.null = layout.indicators && (record[i / 8] & (0x80 >> (i % 8))) != 0;
        size_t width;
        if (type.kind == TypeKind::varCharacter) {
            if (length - at < 2) return false;
            width = static_cast<size_t>(record[at]) | static_cast<size_t>(record[at + 1]) << 8;
            at += 2;
            if (width > static_cast<size_t>(type.length)) return false;
        } else {
            width = static_cast<size_t>(fieldWidth(type));
        }
        if (length - at < width) return false;
        slice.data = record + at;
        slice.size = width;
        at += width;
        fields->push_back(slice);
    }
    return at == length;
}

RecordSplitter::RecordSplitter(const RecordLayout& layout)
    : indicatorBytes(static_cast<size_t>(layout.indicatorBytes())),
      fixedLength(layout.fixedLength()) {
    const size_t n = layout.fields.size();
    if (layout.indicators && n % 8 != 0) unusedBits = static_cast<uint8_t>(0xFF >> (n % 8));
    for (size_t i = 0; i < n; ++i) {
        const TeradataType& type = layout.fields[i].type;
        Field f;
        f.width = type.kind == TypeKind::varCharacter ? -1 : fieldWidth(type);
        f.maxLength = type.length;
        f.indicatorByte = i / 8;
        f.indicatorBit = layout.indicators ? static_cast<uint8_t>(0x80 >> (i % 8)) : 0;
        fields.push_back(f);
    }
}

bool RecordSplitter::split(const uint8_t* record, size_t length,
                           std::vector<FieldSlice>* out) const {
    if (length < indicatorBytes) return false;
    if (unusedBits != 0 && (record[indicatorBytes - 1] & unusedBits) != 0) return false;
    out->resize(fields.size());
    FieldSlice* slice = out->data();
    size_t at = indicatorBytes;
    if (fixedLength >= 0) {
        if (length != static_cast<size_t>(fixedLength)) return false;
        for (const Field& f : fields) {
            slice->data = record + at;
            slice->size = static_cast<size_t>(f.width);
            slice->null = f.indicatorBit != 0 && (record[f.indicatorByte] & f.indicatorBit) != 0;
            at += static_cast<size_t>(f.width);
            ++slice;
        }
        return true;
    }
    for (const Field& f : fields) {
        size_t width;
        if (f.width < 0) {
            if (length - at < 2) return false;
            width = static_cast<size_t>(record[at]) | static_cast<size_t>(record[at + 1]) << 8;
            at += 2;
            if (width > static_cast<size_t>(f.maxLength)) return false;
        } else {
            width = static_cast<size_t>(f.width);
        }
        if (length - at < width) return false;
        slice->data = record + at;
        slice->size = width;
        slice->null = f.indicatorBit != 0 && (record[f.indicatorByte] & f.indicatorBit) != 0;
        at += width;
        ++slice;
    }
    return at == length;
}

}  // namespace fastloadsim
