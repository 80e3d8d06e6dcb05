// Stored records from the engine's RecordBuffers: the values a caller hands
// to InsertRecord and ModifyRecord, encoded column by column.
#pragma once

#include <cstdint>

#include "px_table.h"

namespace lqpdx {

// Memo and picture columns, whose contents live in the memo file.
bool PxIsMemoColumn(const FieldDescriptor& d);
// The packed value of a column in a RecordBuffer, or null for none.
const uint8_t* PxBufferValue(const FieldDescriptor& d, const uint8_t* buffer);
void PxClearBufferValue(const FieldDescriptor& d, uint8_t* buffer);
// Where a RecordBuffer of the table holds its record id.
uint32_t PxBufferIdOffset(const PxTableHandle& t);

// Writes every column of `buffer` into `record` (the table's record size):
// a column without a value becomes blank; memo and picture columns and the
// auto-increment counter keep what the record holds. -2008 for a value the
// column cannot hold (a whole number out of its range, the blank form of a
// short, long or date, a time past the end of a day), the record then
// unchanged.
// Writes one column's packed value (a search-key part's value; null: blank)
// into `record`: -2008 for a value the column cannot hold.
int PxEncodeColumn(const PxTableHandle& t, size_t column, const uint8_t* value, uint8_t* record);

int PxBufferToRecord(const PxTableHandle& t, const uint8_t* buffer, uint8_t* record);

}  // namespace lqpdx
