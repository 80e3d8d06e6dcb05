// The one layout of a row (RecPosBuffer) every part of the program reads:
//   kind byte | u32 slot per table, table t at byte 1 + 4 (t - 1) |
//   the images, table t's at its recPosOffset, then the variable-field
//   table 0x7FFE | extra area (kind 0: none; 1 and 2: six bytes behind the
//   variable-field image, u16 part id and u32 layout pointer; 3..255: that
//   many bytes).
// A table's image is its recordImageSize bytes: a state byte, then the
// table's packed record (an engine RecordBuffer). Header only, so that the
// document code below the rows can read rows without linking them.
#pragma once

#include <cstdint>
#include <cstring>

#include "document_records.h"

namespace rows {

inline constexpr uint16_t kVariableTable = 0x7FFE;

// Image states.
inline constexpr uint8_t kStateLoaded = 1;
inline constexpr uint8_t kStateNone = 2;       // no record for the row
inline constexpr uint8_t kStateNew = 3;        // a new record being entered
inline constexpr uint8_t kStateCopied = 4;     // new, copied from another record
inline constexpr uint8_t kStateUnread = 255;   // to be located again before use

// Bytes of the extra area of a row of that kind.
inline uint32_t RowExtraSize(int kind) {
    if (kind <= 0) return 0;
    if (kind <= 2) return 6;
    return static_cast<uint32_t>(kind & 0xFF);
}

// Offset of the image area: the kind byte and one slot per table.
inline uint32_t RowImagesOffset(const DocumentRecord* doc) { return 1u + 4u * doc->tableCount; }

// Total image size + 4n + extra + 1.
inline uint32_t RowSizeFor(const DocumentRecord* doc, int kind) {
    return doc ? RowImagesOffset(doc) + doc->totalRecordSize + RowExtraSize(kind) : 0;
}

inline uint8_t RowKind(const void* row) { return row ? *static_cast<const uint8_t*>(row) : 0; }

// The table record whose image the row holds (1..n or 0x7FFE), else null.
inline const TableRecord* RowImageTable(const DocumentRecord* doc, uint16_t table) {
    if (!doc) return nullptr;
    if (table == kVariableTable) return doc->variableTable;
    if (table == 0 || table > doc->tableCount || !doc->tables) return nullptr;
    return doc->tables[table - 1];
}

inline uint8_t* RowImageAt(const DocumentRecord* doc, void* row, uint16_t table) {
    const TableRecord* t = RowImageTable(doc, table);
    if (!row || !t || t->recordImageSize == 0) return nullptr;
    return static_cast<uint8_t*>(row) + RowImagesOffset(doc) + t->recPosOffset;
}
inline const uint8_t* RowImageAt(const DocumentRecord* doc, const void* row, uint16_t table) {
    return RowImageAt(doc, const_cast<void*>(row), table);
}

// The record behind an image's state byte.
inline RecordBuffer* ImageRecordOf(uint8_t* image) { return reinterpret_cast<RecordBuffer*>(image + 1); }

inline uint32_t RowSlot(const void* row, uint16_t table) {
    if (!row || table == 0) return 0;
    uint32_t slot = 0;
    std::memcpy(&slot, static_cast<const uint8_t*>(row) + 1 + 4u * (table - 1u), 4);
    return slot;
}
inline void RowSetSlot(void* row, uint16_t table, uint32_t slot) {
    if (row && table != 0) std::memcpy(static_cast<uint8_t*>(row) + 1 + 4u * (table - 1u), &slot, 4);
}

// The extra area (null for kind 0).
inline uint8_t* RowExtraAt(const DocumentRecord* doc, void* row) {
    if (!doc || !row || RowExtraSize(RowKind(row)) == 0) return nullptr;
    return static_cast<uint8_t*>(row) + RowImagesOffset(doc) + doc->totalRecordSize;
}

}  // namespace rows
