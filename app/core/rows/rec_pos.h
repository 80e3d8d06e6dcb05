// The record position buffer: one row of a view, a record slot and a record
// image per table of the document, laid out as row_layout.h says (a block of
// the program's memory pool). Image offsets and the total image size are the
// document's, laid out by DocLayoutRecPos.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"
#include "neighbour_records.h"
#include "row_layout.h"

namespace app {

using RecPosBuffer = RecPosBufferData;

inline constexpr uint16_t kVariableTableId = 0x7FFE;

// Status byte of a table's image.
inline constexpr uint8_t kRowLoaded = 1;
inline constexpr uint8_t kRowEmpty = 2;       // no record of this table for the row
inline constexpr uint8_t kRowNew = 3;         // new, not yet stored
inline constexpr uint8_t kRowDuplicated = 4;  // new, copied from another record
inline constexpr uint8_t kRowUnknown = 255;   // to be read again before use

// Sizes.
uint32_t RecPosExtraSize(int kind);
// 1 + 4 x table count + the document's total image size + the extra area.
uint32_t RecPosSize(const DocumentRecord* doc, int kind);
// Offset of the image area (after the kind byte and the record ids).
inline uint32_t RecPosImagesOffset(const DocumentRecord* doc) { return rows::RowImagesOffset(doc); }

// Accessors (doc is the document the buffer was made for).
uint8_t RecPosKind(const RecPosBuffer* buffer);
uint32_t RecPosRecordId(const RecPosBuffer* buffer, uint16_t table);
void RecPosSetRecordId(RecPosBuffer* buffer, uint16_t table, uint32_t id);
// The image of a table (1..table count, or 0x7FFE); null for any other id.
uint8_t* RecPosImage(const DocumentRecord* doc, RecPosBuffer* buffer, uint16_t table);
const uint8_t* RecPosImage(const DocumentRecord* doc, const RecPosBuffer* buffer, uint16_t table);
// The status byte of a table's image (0 for a table the document lacks).
uint8_t RecPosStatus(const DocumentRecord* doc, const RecPosBuffer* buffer, uint16_t table);
void RecPosSetStatus(const DocumentRecord* doc, RecPosBuffer* buffer, uint16_t table, uint8_t status);
// The extra area (null for kind 0).
uint8_t* RecPosExtra(const DocumentRecord* doc, RecPosBuffer* buffer);

// A new buffer for the current document (or `doc`): zero-filled, kind byte
// set, the variable table's status 1, then the records subsystem's
// RecPosInit. Null when the pool is exhausted or the size does not fit.
RecPosBuffer* RecPosAlloc(int kind);
RecPosBuffer* RecPosAllocFor(DocumentRecord* doc, int kind);
void RecPosFree(RecPosBuffer* buffer);
// Copies the record ids, images and extra area of the shorter buffer; the
// destination keeps its kind byte. The number of bytes copied.
uint32_t RecPosCopy(RecPosBuffer* destination, const RecPosBuffer* source);
uint32_t RecPosCopyFor(const DocumentRecord* doc, RecPosBuffer* destination, const RecPosBuffer* source);
// A new buffer of the same kind holding a copy; null when out of memory.
RecPosBuffer* RecPosDuplicate(const RecPosBuffer* source);
RecPosBuffer* RecPosDuplicateFor(DocumentRecord* doc, const RecPosBuffer* source);

// Lays out the image offsets of the current document (or `doc`), stores the
// total in it and replaces its own buffer (DocumentRecord::scratchRow) by a
// new kind-0 one, which it returns (null when out of memory or when the
// offsets would pass 0xFFFF: the old layout is kept then).
RecPosBuffer* DocLayoutRecPos();
RecPosBuffer* DocLayoutRecPosFor(DocumentRecord* doc);
// Frees the document's own buffer.
void DocFreeRecPos(DocumentRecord* doc);

// Status of the current view's main table: 2 / 3.
bool RecIsMainEmpty(const RecPosBuffer* buffer);
bool RecIsMainNew(const RecPosBuffer* buffer);
// The image of a table (0x7FFE accepted); a table above the document's
// table count is an internal error (null).
void* RowTableDataChecked(RecPosBuffer* buffer, DocumentRecord* doc, uint16_t table);
// Orders two rows of the current view by its main table.
int RowCompareMain(const RecPosBuffer* a, const RecPosBuffer* b);
// 1 when both rows show the same record of the table and of its path to
// the main table (0x7FFE: the main table).
int RecPosEqual(const RecPosBuffer* a, const RecPosBuffer* b, uint16_t table);

// The current view's context as the rows read it.
uint16_t CurrentMainTable();
uint16_t CurrentDetailTable();
uint32_t CurrentViewMode();
uint32_t CurrentDataState();
bool CurrentInFindMode();

}  // namespace app
