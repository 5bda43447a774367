#pragma once
// One row of a pin: column names, types and an array of cell pointers.
//
// Cell layouts (little-endian):
//   integer (75): 4 bytes uint32, 0xFFFFFFFF is missing;
//   float (70):   8 bytes binary64, all bits set is missing;
//   text (other): a length prefix of 1 to 4 bytes holding V in 7-bit groups,
//                 lowest first, the high bit marking the LAST byte; V = 0 is
//                 missing, otherwise V - 1 UTF-16LE code units follow.
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "host/core_export.h"
#include "host/meta_info.h"

class BREVANTO_CORE_EXPORT OneRow {
public:
    OneRow();
    ~OneRow();
    OneRow(const OneRow&) = delete;
    OneRow& operator=(const OneRow&) = delete;

    // Read directly by actions on input rows.
    int nCol;
    char** cols;

    char** getAllColForWrite() { return cols; }
    // Copies names and types (not cells) and the column count.
    void copyFrom(const OneRow& row);
    void setNumberOfColumns(int n);
    void setColName(int i, const QString& name);
    void setMetaType(int i, const MetaInfo& meta);
    MetaInfo getMetaType(int i) const;
    const QString& getColName(int i) const;
    QStringList getColNamesDeep() const;
    int getIndexOfColumn(const QString& name) const;
    // The cell as text: decimal for numbers, the text itself, "" when missing.
    // Reuses `buffer`'s storage, so a caller that keeps one buffer across rows
    // does not allocate per call.
    const QString& col(int i, QString& buffer) const;
    bool isMissing(int i) const;

    // The host's own cell makers (not used by actions): each writes the cell
    // into storage owned by this row and points cols[i] at it. A text longer
    // than maxTextCellUnits (bytes/text_cell_prefix.h) has no cell form; the
    // cell is then made missing, so callers check the length first.
    void setTextCell(int i, const QString& text);
    void setTextCellUtf16(int i, const char16_t* units, int count);
    // The cell of UTF-8 text, decoded straight into the cell's storage by
    // `decoder` (a stateless UTF-8 decoder the caller keeps across cells).
    // Answers the number of UTF-16 code units, or -1 when the bytes are not
    // UTF-8; with -1, or more units than maxTextCellUnits, the cell is made
    // missing.
    int64_t setTextCellUtf8(int i, const char* bytes, size_t length, QStringDecoder& decoder);
    void setIntCell(int i, uint32_t value);
    void setFloatCell(int i, double value);
    void setMissingCell(int i);
    // Drops the storage of all cells (pointers become null); names and types stay.
    void clearCells();

private:
    std::vector<QString> names;
    std::vector<MetaInfo> metas;
    std::vector<char*> cellPointers;
    std::vector<std::vector<char>> cellStorage;
    void syncPointers();
};
