// Field-id maps: pairs of field ids that relate the fields of one schema
// (the source, "B": an import source, an old schema) to those of another
// (the target, "A": an import target, a new schema), and the matching of
// two schemas by field names that makes them.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"

namespace schemaops {

struct FieldIdMapEntry {
    uint32_t flags;     // kEntryUsed, kEntryKey
    uint32_t sourceId;  // a field of B, or 0xAAAAAAAA
    uint32_t targetId;  // a field of A, or 0xAAAAAAAA
};
inline constexpr uint32_t kEntryUsed = 0x1;
inline constexpr uint32_t kEntryKey = 0x2;

struct FieldIdMap {
    uint32_t options = 0;  // bit 0: add the source records; bit 2: add unmatched records
    uint16_t keyCount = 0;
    uint16_t count = 0;
    FieldIdMapEntry* entries = nullptr;  // owned
};

// What the field-mapping dialog edits: the map (owned by the caller) and,
// for an import, the mode chosen and the number of match pairs.
struct FieldMappingRequest {
    uint32_t mode = 0;
    uint16_t matchCount = 0;
    uint16_t entryCount = 0;
    FieldIdMap* map = nullptr;
};
// Purpose of the mapping dialog when a schema is refreshed: every field the
// document uses must stay mapped.
inline constexpr int kMappingSchemaRefresh = 0x8B;

// Matching options (the build flags of the mapping dialog's purposes).
inline constexpr uint32_t kMapImportPair = 0x20;
inline constexpr uint32_t kMapCalcAndVariables = 0x40;
inline constexpr uint32_t kMapShortNames = 0x80;
// Results.
inline constexpr int kMapComplete = 0;
inline constexpr int kMapUnmatched = -1;
inline constexpr int kMapNoMemory = -1000;

// n entries, unused and without ids; null for 0 or when memory runs out.
FieldIdMapEntry* FieldMapAlloc(uint32_t n);
// Frees entries (null allowed); 0.
int FieldMapFree(FieldIdMapEntry* entries);
// Bytes of the stored form of a map of n entries.
inline uint32_t FieldMapStoredSize(uint32_t n) { return 12 * n + 8; }
// The stored form through the document file's record writer and reader
// (little-endian): u32 options, u16 key-field count, u16 entry count, then
// per entry u32 flags, u32 source id, u32 target id. Writing: 0 or the
// writer's status. Reading allocates the entries: 0, the reader's status
// (the entries read so far stay in the map), or 1 when memory runs out.
int FieldMapWrite(const FieldIdMap& map);
int FieldMapRead(FieldIdMap* map);
// Copies the header and the entries; false when memory runs out.
bool FieldMapCopy(FieldIdMap* destination, const FieldIdMap& source);
// 1 when the target ids belong to more than one table.
int FieldMapSpansTables(const FieldIdMap& map);

// The short upper-case form of a field name of the dBASE family: at most
// 10 characters, a leading digit and every character other than A-Z and
// 0-9 turned into "_".
std::string DbaseShortName(const char* name);
// Whether the table's data source is of the dBASE family (type codes 1, 7, 9).
bool TblIsDbaseFamily(const TableRecord* t);

// Matches the fields of B (table b, or all tables) with those of A (table
// a, or all) by name and data type. 0 when every named field of B found a
// partner, -1 when one did not (the map is complete all the same), -1000
// when memory ran out (no map).
int DocMapFieldIds(DocumentRecord* a, uint16_t tableA, DocumentRecord* b, uint16_t tableB, FieldIdMapEntry** entries,
                   uint16_t* count, uint32_t options);
// The twin for sources whose fields are known by position only: tables
// paired as DocMapFieldIds pairs them, fields by position; a row is used
// when both tables have a field at its place. With kMapCalcAndVariables
// (whole documents) the variable and then the calculated fields add their
// rows. 0, or -1000 when memory ran out (no map).
int DocMapFieldIdsByPosition(DocumentRecord* a, uint16_t tableA, DocumentRecord* b, uint16_t tableB,
                             FieldIdMapEntry** entries, uint16_t* count, uint32_t buildFlag);
// Passes one side's ids through the links of `source` (FldRemapId); an
// entry whose id becomes none is no longer used. False when a source id
// vanished.
inline constexpr int kMapSourceSide = 1;
inline constexpr int kMapTargetSide = 2;
bool FieldMapRemapIds(const DocumentRecord* source, FieldIdMap* map, int side);
// One entry per field of y in table order, the source id its remap link
// (used) when it has one; 0.
int FieldMapFromLinks(DocumentRecord* x, DocumentRecord* y, FieldIdMapEntry** entries, uint16_t* count);
// Clears the links of both documents, then links the two fields of every
// used entry to each other (the source field to the target id and back).
void DocLinkMappedFields(DocumentRecord* x, DocumentRecord* y, const FieldIdMap& map);
// After DocLinkMappedFields: each table of x links (its counter) to the
// table of y its fields link into most often, the lower table winning a
// tie, or to 1 when none of its fields links anywhere. The calculated and
// variable tables link to themselves.
void DocDeriveTableLinks(DocumentRecord* x, DocumentRecord* y);

}  // namespace schemaops
