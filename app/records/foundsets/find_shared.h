// Small operations the find, row and view code share: whether a field shown
// for a row must be redrawn, marks on tables and fields, references on the
// related-record cache, the found set's test of a row, one-table checks of
// expressions and the exchange of two table records.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace app {
struct RecPosBufferData;
}

namespace foundsets {

using Row = app::RecPosBufferData;

// The changed mark of a field's option word.
inline constexpr uint16_t kFieldChanged = 0x8000;

// 1 when a field shown for the row must be redrawn after a record change
// (table: null or -1 for the view's main table).
int FldNeedsRefresh(uint32_t fieldId, const Row* row, int table);
// Changes the reference count of the cache node of the row's record of the
// table by delta (0 counts as +1 on a node without references); the
// locate result.
int RowCacheHold(const Row* row, uint16_t table, int delta);
// Clears table flags 0x0030 of every table (the calculated-field and the
// variable table too) and the changed mark of every field.
void TblClearMarks(DocumentRecord* doc);
// 1 when the row's record satisfies the engine find of the view's found set
// (or there is none).
int FindRecordMatchesCurrent(const Row* row);

// Expression callback: the first field reference names the table; a
// reference to a variable field or to another table becomes 0xAAAAAAAA.
struct SingleTableContext {
    DocumentRecord* doc = nullptr;
    uint16_t table = 0;
};
int ExprSingleTableCheck(uint8_t* operands, void* context);

// Exchanges two table records whole; when b has flag 0x10 the engine table
// handle and the record count go back to their first owners.
void TblSwapRecords(TableRecord* a, TableRecord* b);

// Whether the current view shows its whole table: no found set, or one
// without saved set, find and (withSort) sort, and an empty record tree.
bool ViewShowsWholeTable(bool withSort);

}  // namespace foundsets
