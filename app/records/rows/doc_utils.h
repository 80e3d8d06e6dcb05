// Operations the record code shares with the document, view and file code:
// checking a document's tables and joins after opening, a table's index
// information in its field records, the index of a view in the document's
// view list, the scaled rectangle and draw offset of repeated rows, the
// command question to the selected design objects.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;
struct FieldRecord;

namespace rows {

// Field option bits.
inline constexpr uint16_t kFieldIndexed = 0x0010;
inline constexpr uint16_t kFieldChangeMarks = 0xC000;
// Fields that get an expression index at open, and those that must have it.
inline constexpr uint16_t kFieldNeedsIndex = 0x00D1;
inline constexpr uint16_t kFieldNeedsUniqueIndex = 0x00C1;

// Loads every table's index information, then the calculated-field table's;
// a join whose key fields are missing shows message 32845 (redraw of the
// current view held off meanwhile). 1 when every table was loaded.
int DocCheckTablesAndJoins(DocumentRecord* doc);
// Asks the engine which fields are indexed: bit 0x10 set on those, cleared
// on the others; cached index handles and change marks cleared. Then the
// index of every field that is indexed, carries option bits 0xd1, has a
// unique rule or is named by a lookup rule is built and kept as the field's
// index handle. 1 when all went well (an indexed field whose index cannot
// be built only loses bit 0x10).
int TblLoadFieldIndexInfo(DocumentRecord* doc, uint16_t table);
// 1-based position of a view handle in its document's view list, 0 when
// absent (the list's cursor is run to its end).
int DocViewIndex(DocumentRecord* doc, HGLOBAL view);
// A layout rectangle in view coordinates (scale and origin of the current
// view); the answer lives until the next call.
const RECT* ViewScaleRect(const RECT* layout);
// The offset added to object rectangles while a row of a repeating panel is
// drawn (null: none), and the offset in force.
void ObjSetDrawOffset(const POINT* offset);
POINT ObjDrawOffset();
// In design mode with objects selected, whether one of them takes the
// command (object message 39); otherwise the field in edit is asked.
int SelCommandApplies(UINT command, LPARAM argument);
// Copies a field record. Deep: the copy owns copies of the blocks the
// field owns (in the current document's segment), a serial auto-enter
// copied into a table (table not 0) advances its next value, and the
// cached key and index handle are cleared; otherwise the copy shares the
// source's blocks and owns none of them. 1, or 0 when a block could not be
// copied.
int FldCopyRecord(const FieldRecord* source, FieldRecord* destination, int deep, uint16_t table);
// The first word of a record.
uint32_t RecFirstWord(const void* record);

}  // namespace rows
