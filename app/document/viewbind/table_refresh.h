// Refreshing the document's tables: query tables that went stale are
// opened again, the main table's record count is asked again and the
// view's find runs again.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace viewbind {

// Third engine word of a table the engine made from a query.
inline constexpr uint32_t kEngineQueryTable = 16;
// Engine table properties: whether the table is still current; the size of
// its select text and the text.
inline constexpr SlotWord kPropertyCurrent = 14;
inline constexpr SlotWord kPropertySelectSize = 18;
inline constexpr SlotWord kPropertySelectText = 19;
inline constexpr int kMsgBrokenJoin = 32845;
// Find number of all records of the current source.
inline constexpr int kFindAllRecords = 0xFFFF;

// With reopen, stale query tables are opened again first. Returns 1.
int DocOpenAllTables(int reopen);
// Opens one query table again (1 when it was reopened; the old handle stays
// on failure).
int TblReopenQueryTable(DocumentRecord* doc, uint16_t tableId, uint16_t mainTable);

}  // namespace viewbind
