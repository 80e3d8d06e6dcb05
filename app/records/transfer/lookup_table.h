// Lookup tables: chosen fields of a table moved into a dBASE IV table of
// their own, joined to their table on field 1 of each. The new table keeps
// its source table and source fields in its NORMTABLE block (u16 own id,
// u16 source table, then the source field of each of its fields 2 to n,
// kNoFieldId for none), so that its file can be filled again later.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "transfer_params.h"

namespace transfer {

// Table flag bits of a lookup table: read-only mark, lookup (NORMTABLE)
// table, file kept in the temporary folder.
inline constexpr uint16_t kLookupReadOnly = 0x01;
inline constexpr uint16_t kLookupTable = 0x02;
inline constexpr uint16_t kLookupInTemp = 0x08;

// Makes a lookup table of the used entries of the map (what the lookup
// table dialog hands back): the first used entry's source must be field 1
// of its table, and every used source field must belong to that table.
// The new table is named after the second used entry's field (made unique
// with "0000", "0001" ...), its file made in the temporary folder with
// inTemp, else in `folder` (null: the current folder). The new table's id, or 0 when nothing
// was made (reported, except for fields of two tables).
uint16_t MakeLookupTable(DocumentRecord* doc, ExportParams* params, bool inTemp, const char* folder = nullptr);

// Fills the file of lookup table `tableId` again from its source table.
// 1 when rebuilt, 0 on failure (message 33007 once the copy failed).
int TblRefreshLookupTable(DocumentRecord* doc, uint16_t tableId);

}  // namespace transfer
