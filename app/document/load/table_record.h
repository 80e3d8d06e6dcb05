// TABLE and AUXTABLE records: a table with its field records, written in
// the current layout (position words) or the previous one, and the table
// sections of a sectioned document file.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "field_record.h"

namespace docio {

// Stored-password kinds asked of the engine: the first and the second.
inline constexpr uint32_t kPasswordFirst = 2;
inline constexpr uint32_t kPasswordSecond = 1;
// Access byte bit: the table has no first password to fetch.
inline constexpr uint16_t kAccessNoFirstPassword = 0x80;
// Engine type properties giving the primary-key property's size and bytes.
inline constexpr int kPkPropertySize = 18;
inline constexpr int kPkPropertyBytes = 19;
inline constexpr uint32_t kPkPropertyMax = 0x10000;
// Data-source type codes from this one on carry their type's name.
inline constexpr uint32_t kNamedTypeCodes = 100;

// Payload size of the table's record; 0 when a field cannot be written.
uint32_t TblRecordSize(DocumentRecord* doc, TableRecord* table, docrecords::FieldLayout layout);
// DocBeginRecord (size, 2) and the record. With the design right the
// stored passwords are refreshed from the open engine table first.
int TblWriteRecord(DocumentRecord* doc, TableRecord* table, bool designRight,
                   docrecords::FieldLayout layout = docrecords::FieldLayout::kCurrent);
// Reads a TABLE record (header read, payloadLength its payload) of a file
// of `version` into table, which is emptied first. -1 for a record that
// does not hold what it announces, 1 when out of memory.
int DocReadTableRecord(DocumentRecord* doc, TableRecord* table, uint32_t payloadLength, uint32_t version);

// The TABLE, CALCTABLE, AUXTABLE and GHOSTTABLE sections (full), or only
// the CALCTABLE section. The calculated fields' entries go to calcEntries
// (count of the calculated table) when given.
int DocWriteTableSection(DocumentRecord* doc, bool full, bool designRight, DocDirectoryEntry* calcEntries);

}  // namespace docio
