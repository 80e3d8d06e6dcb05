// Re-pointing a document's tables at other files, as when a document is
// saved under another name together with copies of its tables.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace docopen {

// File kinds of a replacement (low 14 bits of the kind word) and the table
// flags each adds.
inline constexpr uint16_t kReplaceKeepName = 16;
uint16_t ReplaceKindFlags(uint32_t kind);

// Table tableId of target gives up its engine table: closed (deleted when
// it is a temporary table of the document's own), its connection released,
// its record freed and its definition copied again from the table of the
// same id in source. 0, or 1 when memory ran out for the copy.
int TblDropSource(const DocumentRecord* source, DocumentRecord* target, uint16_t tableId);

// Points table tableId of target at fileName (data-source type row
// typeIndex, connection): a table still open first loses its engine table
// (TblDropSource). Kind 16 keeps the source table's name and type; the
// others take the new file name, type, caps word and connection. The
// marks of the old file's access go and the kind's flags are added. 0.
int TblReplaceSource(const DocumentRecord* source, DocumentRecord* target, uint16_t tableId, const char* fileName,
                     uint32_t typeIndex, EngineConnectionRecord* connection, uint32_t kind);

}  // namespace docopen
