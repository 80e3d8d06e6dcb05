// Documents the engine makes for itself: one open table (table id 1) with
// empty calculated and variable tables, so that finds and formulas can run
// over a table that no document of the main program holds.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace qengine::find {

// Flags of MakeOneTableDocument.
inline constexpr uint32_t kOneTableReadOnly = 0x1;
inline constexpr uint32_t kOneTableQueryResult = 0x2;
inline constexpr uint32_t kOneTableQueryResult2 = 0x4;
inline constexpr uint32_t kOneTableNoCount = 0x10000;  // record count left at -1

// A new document over `table` in a new segment of its own; null on failure,
// when the table is closed. `name` is the document's name and the table's
// path (its file name gives the display name).
DocumentRecord* MakeOneTableDocument(const char* name, TableHandle* table, int typeIndex,
                                     EngineConnectionRecord* connection, uint32_t flags);
// Closes the document's tables (deleting them first when the document owns
// scratch tables), frees what the document holds and, when asked, its segment.
void FreeOneTableDocument(DocumentRecord* doc, bool disposeSegment);

}  // namespace qengine::find
