// Copying records from a table of one document into a table of another:
// the copy plan that says, per target field, whether a value is copied,
// converted or left alone; the batched insert of every source record; and
// the questions asked when a record would be empty or its key is taken.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"
#include "field_id_map.h"

namespace app {
struct FoundSetData;
}  // namespace app

namespace transfer {

// What a plan entry does for its target field.
enum CopyKind : uint8_t {
    kCopyInit = 0,         // clear the target image (entry 0)
    kCopyValue = 1,        // the value as it stands
    kCopyConvert = 2,      // the value converted to the target's type and size
    kCopyAutoEnter = 3,    // an auto-enter value of a field the map does not feed
    kCopyMemoLater = 4,    // a memo or picture written after the insert
    kCopyMemoInRecord = 5  // a memo handed over with the record
};
inline constexpr uint8_t kCopyKeyField = 0x80;  // entry flag: a key of a matching update

// Memo list codes.
inline constexpr uint16_t kMemoCopy = 6;      // a memo or picture copied
inline constexpr uint16_t kMemoFromValue = 7; // a value of another type written as memo text
inline constexpr uint16_t kMemoInRecord = 8;  // a memo the target keeps in its record

inline constexpr int kNoCopyEntry = -1;
// The longest text taken from a memo converted into another type.
inline constexpr uint32_t kMemoTextKept = 255;

struct CopyPlanEntry {
    uint8_t kind = kCopyInit;
    uint8_t flags = 0;
    uint32_t sourceId = kNoFieldId;
    uint32_t targetId = kNoFieldId;
    FieldRecord* target = nullptr;
    FieldRecord* source = nullptr;
};

struct CopyMemoEntry {
    uint16_t code = 0;
    bool key = false;
    uint32_t sourceId = kNoFieldId;
    uint32_t targetId = kNoFieldId;
    FieldRecord* target = nullptr;
    FieldRecord* source = nullptr;
};

struct CopyPlan {
    std::vector<CopyPlanEntry> entries;     // entry 0 is kCopyInit
    std::vector<CopyMemoEntry> memos;
    std::vector<CopyPlanEntry> postInsert;  // formula auto-enters computed after the memos
};

// The entry kind for one pair (and its memo code, 0 for none), or
// kNoCopyEntry when the target is left empty (a picture fed by another
// type). memosInRecord: the target's data source keeps memos in the record.
int CopyKindFor(const FieldRecord& source, const FieldRecord& target, bool memosInRecord, uint16_t* memoCode);

// The plan for the used entries of the map whose ids both exist. The target
// fields fed are marked (remap link 1); fields with an auto-enter that the
// map does not feed get kind 3. The target document's links are cleared first.
void CopyPlanBuild(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                   const schemaops::FieldIdMap& map, bool memosInRecord, CopyPlan* plan);

// How TblCopyRecords treats records it cannot write.
struct CopyQuestions {
    bool interactive = false;  // three-button questions; else one OK/Cancel question on taken keys
    bool skipEmptySilently = false;
    bool skipTakenKeysSilently = false;
    bool askedTakenKeysOnce = false;
};

// Result of a copy.
struct CopyCounts {
    uint32_t read = 0;      // source records read
    uint32_t inserted = 0;  // target records written (a matching update: records changed)
    uint32_t skipped = 0;   // empty records and taken keys passed over
    uint32_t added = 0;     // matching update: unmatched source records added
};

// Appends every record of source table `sourceTable` of sourceDoc to table
// `targetTable` of targetDoc as one batched insert, values placed by the
// map. Both tables are open. 1 when the copy ran to its end or the user chose
// to go on; 0 when it was stopped (by the user, or by an error that was
// reported). The target holds whole records only.
int TblCopyRecords(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                   uint16_t sourceTable, bool interactive, const schemaops::FieldIdMap& map,
                   CopyCounts* counts = nullptr);

// Appends the records of a view's found set, in the set's order, to table
// `targetTable` of targetDoc (not interactive); the set's main table of
// sourceDoc is the source. Results as TblCopyRecords.
int TblCopyFoundSet(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                    app::FoundSetData* set, const schemaops::FieldIdMap& map, CopyCounts* counts = nullptr);

// The depth of a table in the tree of joins hanging from the main table
// (the main table 1, a table joined to it 2, ...); 0 when no join path
// leads from it to the main table.
uint16_t TblJoinDepth(const DocumentRecord* doc, uint16_t mainTable, uint16_t table);

// Appends one record per row of the current view (sourceDoc's view, its
// rows attached), walking from its main table down the joins to
// readingTable: a main record with three related records gives three
// target records, one without related records gives one whose related
// fields are empty. The map's source fields may belong to any table on
// that path. Results as TblCopyRecords (0 without the view's rows).
int TblCopyAlongJoin(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc, uint16_t mainTable,
                     uint16_t readingTable, const schemaops::FieldIdMap& map, CopyCounts* counts = nullptr);

// Writes source values into the target records that match them: with key
// entries in the map, records are matched on their key values (converted to
// the target's types); the last source record of a key updates every target
// record left with that key, earlier ones pair with the target records of the
// key in stored order. Without keys the n-th source record updates the n-th
// target record. Unmatched source records are added when the map's option
// bit 2 asks. Each target record is read with a lock and written only when
// something changed. 1 on success, 0 after an error (reported) or a stop.
int TblUpdateMatchingRecords(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                             uint16_t sourceTable, const schemaops::FieldIdMap& map, CopyCounts* counts = nullptr);

// Gives every mapped field of the open source table (an untyped source: a
// text file the target types) the data type, size and decimals of its
// target field of targetDoc, so that the engine converts the values while
// it reads them. The document's field list of the table is left to the
// caller to reload. 0 or the engine's status.
int TblAlterToMappedTypes(const schemaops::FieldIdMap& map, DocumentRecord* sourceDoc, uint16_t sourceTable,
                          DocumentRecord* targetDoc);

}  // namespace transfer
