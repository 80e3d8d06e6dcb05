// Field records of the document file and the CALCTABLE section (one record
// per calculated field).
//
// Auto-enter, validation and option-record sub-records belong to their own
// owners; each is written and read through a codec the owner installs. A
// field holding such a sub-record without an installed codec is refused
// (never written without it).
#pragma once

#include <cstdint>

#include "document_records.h"

namespace docrecords {

// Option bits that say which sub-records follow a field record.
inline constexpr uint16_t kFldHasFormula = 0x0002;
inline constexpr uint16_t kFldHasAutoEnter = 0x0004;
inline constexpr uint16_t kFldHasValidation = 0x0008;
inline constexpr uint16_t kFldHasSummary = 0x0100;
inline constexpr uint16_t kFldHasText = 0x0200;
inline constexpr uint16_t kFldTextNotStored = 0x0400;
inline constexpr uint16_t kFldHasTypedText = 0x0800;
inline constexpr uint16_t kFldSubRecordMask = 0xF4F1;
inline constexpr uint32_t kFldHasOptionA = 0x80000000u;
inline constexpr uint32_t kFldHasOptionB = 0x40000000u;
inline constexpr uint32_t kSummarySize = 8;
// Field records carry the flags word after this version.
inline constexpr uint32_t kVersionFieldFlags = 0x8000001Au;
// Field records carry the position word after this version.
inline constexpr uint32_t kVersionFieldPosition = 0x80000134u;

enum class FieldLayout { kCurrent, kPrevious };  // 0x80000136 / 0x8000012E

// Codec of one kind of sub-record, installed by its owner.
struct SubRecordCodec {
    uint32_t (*size)(const void* record);
    int (*write)(const void* record);
    // Reads one sub-record into a new block of the segment; 0 or a status.
    int (*read)(void** record, uint16_t segment, uint32_t fileVersion);
};
enum class SubRecordKind { kAutoEnter, kValidation, kOptionRecords };
void FldSetSubRecordCodec(SubRecordKind kind, const SubRecordCodec* codec);

// The view word a summary definition is written with: in memory it only
// says whether a view is named; the save installs the mapper that gives the
// view's number in the file (null: written as it stands).
using SummaryViewMapper = uint16_t (*)(const void* definition, void* user);
void FldSetSummaryViewMapper(SummaryViewMapper mapper, void* user);

// Sets the sub-record bits from what the field holds and returns the
// record's size; 0 when a present sub-record has no codec.
uint32_t FldRecordSize(FieldRecord* field, FieldLayout layout);
// The field record (no record header); position: the field's place in its
// table, written in the current layout only.
int FldWriteRecord(FieldRecord* field, uint16_t position, FieldLayout layout);
// Reads the field record of a calculated field of a file of `version`;
// position receives the position word (0 when the file has none).
int FldReadRecord(FieldRecord* field, uint16_t* position, uint16_t segment, uint32_t version);

// Writes the CALCTABLE section anew: entry i + 1 named after the field with
// value i, field ids 0x7FFF0000 + i + 1, position words i. The entries of
// the records written go to `entries` (count of the calculated table) when
// given, for the directories kept after a save.
int DocWriteCalcTable(DocumentRecord* doc, DocDirectoryEntry* entries);
// Writes only what changed into the CALCTABLE section as it stands (a
// section copied from the file): the records of fields no longer in the
// table are deleted, changed fields (changedFlags bit 0) are rewritten in
// place (their change count grows), fields without a record are added, and
// unchanged fields are left as they are. Position words and field ids are
// renumbered first. The entries of all fields go to `entries` when given.
int DocWriteCalcTableChanges(DocumentRecord* doc, DocDirectoryEntry* entries);
// Reads every CALCTABLE record into the calculated table: the fields land
// at the index of their position word. A position beyond the count or
// taken twice is refused (-1).
int DocReadCalcTable(DocumentRecord* doc, uint32_t version);

}  // namespace docrecords
