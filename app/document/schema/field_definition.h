// A field definition as the document file holds it inside a table record,
// read into a field record with its sub-records in the document's segment.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace schema {

// Option flag bits that announce sub-records; only the low 12 bits of the
// option flags are kept from the file.
inline constexpr uint16_t kFieldHasFormula = 0x0002;
inline constexpr uint16_t kFieldHasSummary = 0x0100;
inline constexpr uint16_t kFieldHasText = 0x0200;
inline constexpr uint16_t kFieldHasTypedText = 0x0800;
inline constexpr uint16_t kStoredOptionFlags = 0x0FFF;
// Field flags: option records A and B present.
inline constexpr uint32_t kFieldOptionA = 0x80000000u;
inline constexpr uint32_t kFieldOptionB = 0x40000000u;

// File versions that change the form.
inline constexpr uint32_t kVersionOldFieldBlock = 0x80000001u;   // up to: the 45-byte block
inline constexpr uint32_t kVersionFieldFlags = 0x8000001Au;      // after: u32 flags
inline constexpr uint32_t kVersionPackedOptions = 0x80000129u;   // from: packed option records
inline constexpr uint32_t kVersionPositionWord = 0x80000134u;    // after: a position word

// Sizes of the small records.
inline constexpr uint32_t kOptionRecordASize = 4;  // u16 choices, u16
inline constexpr uint32_t kOptionRecordBSize = 6;  // u16 three-way choice, u32 view reference
inline constexpr uint32_t kSummaryDefinitionSize = 8;

// Reads one field definition of the current table record (file version
// `version`) into field, its sub-records into the document's segment.
// 0, or the read status that ends the table's reading (a value the record
// cannot hold, such as a name over 32 characters or an unknown auto-enter
// kind, gives -1); the field keeps what was read and is freed with it.
int DocReadTableSubRecord(DocumentRecord* doc, FieldRecord* field, uint32_t version);

}  // namespace schema
