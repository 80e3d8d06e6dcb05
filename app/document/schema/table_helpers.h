// Tables of a document as the record operations use them: adding a table,
// its fields from the open engine table, counts, the record buffers and
// the data-source type table.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace schema {

// A new zero-filled table record with the next id and one empty field
// slot, appended to the document's table array; the join matrix, when there
// is one, grows with it (the new table joined to none). Null when out of
// memory, the document unchanged.
TableRecord* DocAppendTable(DocumentRecord* doc);
// The table's field records from its open engine table: type, width,
// decimals, name, engine field number and storage size. 1 or 0.
int TblFieldsFromEngine(TableRecord* table);

uint16_t DocGetTableCount(const DocumentRecord* doc);
uint16_t TblGetFieldCount(DocumentRecord* doc, uint16_t tableId);  // 0 for no table
uint32_t FldGetType(DocumentRecord* doc, uint32_t fieldId);       // 0xFFFF when none

// Sizes and allocates the table's record buffer (and, for an engine table,
// its default-value image). 1, or 0 after message 32769 when memory is short.
int TblAllocRecordBuffer(TableRecord* table);
// Message shown when a record buffer cannot be had.
inline constexpr int kMsgNoMemory = 32769;

// Clears the link words a copy, import or export leaves behind: each
// table's counter and each field's remap id (tables 1..n, the calculated
// and the variable table) and every join's counter.
void DocResetTableCounters(DocumentRecord* doc);

// Whether a data-source type with the type code is in the engine's type
// table (its index stored).
int DsTypeFindIndex(uint32_t* index, uint32_t typeCode);

}  // namespace schema
