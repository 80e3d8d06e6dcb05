// Applying the field definitions edited on a working copy of a document's
// schema: each changed table is restructured in its file through the
// engine, the edited field lists replace the document's (fields deleted on
// the copy go, the others are numbered densely in the copy's order), and
// every id the document stores follows its field.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"

namespace schemaops {

// Statuses.
inline constexpr int kRestructureRefused = -6;
inline constexpr int kNoMemory = -1000;
// Message of a table that could not be restructured (its data-source type named).
inline constexpr int kMsgCannotRestructure = -9890;
inline constexpr uint32_t kReportSubCodeTable = 13;
// Document flags: design locked unless the override is set.
inline constexpr uint32_t kDocDesignLocked = 0x200;
inline constexpr uint32_t kDocDesignOverride = 0x1000;
inline constexpr uint32_t kDocUnchanged = 0x20;
// Document flag bits the copy carries (the field order choice).
inline constexpr uint32_t kDocOrderBits = 0x0C;
// Value type of a descriptor that deletes its field; position of one that adds.
inline constexpr uint32_t kAlterDelete = 0xFFFFFFFFu;
inline constexpr uint32_t kAlterAdd = 0xFFFFFFFFu;

// The engine's change list that turns table t of doc into table t of copy.
std::vector<FieldDescriptor> TblBuildAlterList(DocumentRecord* doc, DocumentRecord* copy, uint16_t tableId);
// Restructures table t's file (through its alias group's base); 0, -6 when
// the document's design is locked or the table is read-only, or the
// engine's status.
int TblRestructure(DocumentRecord* doc, DocumentRecord* copy, uint16_t tableId);
// Makes doc's tables match the copy and destroys the copy. A table that
// cannot be restructured is reported and keeps its old fields. Returns doc.
DocumentRecord* DocApplyFieldDefinitions(DocumentRecord* doc, DocumentRecord* copy);

}  // namespace schemaops
