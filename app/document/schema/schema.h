// The in-memory document schema: creating, copying and destroying a
// document record, table and field lookups by id, the placed
// calculated-field instances and the field name check.
//
// Ownership of the blocks a document holds:
// - in the document's engine segment (SubAlloc, freed with MemFreePtr or
//   with the segment): the record, its table records, the calculated-instance
//   list head, join records and the join matrix, and every string and small
//   field sub-record (formula, summary and further definitions, auto-enter,
//   validation, text, typed text, option records, value list), the query and
//   stored texts and the expression holder;
// - moveable global blocks (dallocGFixed): field arrays, calculated-instance
//   entries, record images, id arrays, calculation orders and
//   temporary-table blocks.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace schema {

// Size hint of a new document segment.
inline constexpr uint16_t kDocSegmentSize = 10240;
// SubAlloc flag: zero-filled.
inline constexpr uint32_t kZeroFill = 0x40;

// Option bits of a document that the schema itself reads.
inline constexpr uint16_t kDocOptionEditTemporary = 0x1000;
inline constexpr uint16_t kDocOptionNotRead = 0x2000;
// Table flags: read-only; temporary table owned by the document (both bits).
inline constexpr uint16_t kTableReadOnly = 0x01;
inline constexpr uint16_t kTableTemporary = 0x02 | 0x08;

// Preference numbers read when a document is created.
inline constexpr int kPrefTemporaryMode = 353;
inline constexpr int kPrefOption8000 = 354;
inline constexpr int kPrefOption0100 = 582;
inline constexpr int kPrefFlagsBit1 = 583;
inline constexpr int kPrefOption0040 = 589;
inline constexpr int kPrefOption0080 = 590;
inline constexpr int kPrefOption0400 = 839;

// Reads a numbered preference (the program's settings by default); tests
// install their own. Returns the previous reader.
using PreferenceReader = uint32_t (*)(int number, uint32_t defaultValue);
PreferenceReader SetPreferenceReader(PreferenceReader reader);

// Option bits and flags word of a new document from the preferences.
uint16_t DocOptionBitsFromPreferences();
uint32_t DocFlagsFromPreferences();

// segment: an existing segment id in the low 16 bits, or 0 for a new one.
// The new document has an empty view list, the name map of the installed
// maker and table 1 without fields.
DocumentRecord* DocCreate(const char* name, uint32_t segment);
// Frees the record and all it owns; freeSegment non-zero disposes its
// segment too. Safe on a partly built record. Returns 1.
int DocDestroy(DocumentRecord* doc, int freeSegment);
// Makes a new document's name map (its custom menus; 0 when out of
// memory); installed by the menus (null: a document gets no map).
void DocSetNameMapNew(int (*newMap)(DocumentRecord*));
// Frees a document's name map (its custom menus) when the document goes;
// installed by the menus (null: the map is left alone).
void DocSetNameMapFree(void (*freeMap)(DocumentRecord*));
// Frees the layouts of a document's view list as the document goes (the
// views install it; without it the layouts stay their owner's).
void DocSetLayoutsFree(void (*freeLayouts)(DocumentRecord*));
// Frees a document's finds when the document goes; installed by the finds
// (null: the find records are left to the segment).
void DocSetFindListFree(void (*freeList)(DocumentRecord*));
// Frees the document's macros, send-keys definitions and older macro
// table (their owner installs it); called by DocDestroy when it has any.
void DocSetMacrosFree(void (*freeLists)(DocumentRecord*));
// Frees the document's named styles (doc->styleArrays) when it is destroyed.
void DocSetStylesFree(void (*freeStyles)(DocumentRecord*));
// Frees the document's information record (its properties and routing)
// when it is destroyed; installed by the files subsystem.
void DocSetDocInfoFree(void (*freeInfo)(DocumentRecord*));
// Called by DocDestroy for every document: what the document code keeps of
// its file beside the record (the script storage as read) goes with it.
void DocSetKeptStorageFree(void (*freeKept)(DocumentRecord*));
// Called with a document's engine table before it is closed or deleted:
// what still reads from it (find results the views have not read to the
// end) is settled first. Installed by the found sets (null: nothing to do).
void DocSetTableClosingHook(void (*closing)(TableHandle*));
void TblBeforeClose(TableHandle* table);
// A copy of the tables, special tables, fields and calculated instances of
// doc, in a new segment (newSegment non-zero) or in doc's. Null on failure.
DocumentRecord* DocCopySchema(const DocumentRecord* doc, int remap, int newSegment);

// Copies the definition of a table (names, flags, stored engine words and
// fields with their sub-records) into target; the copied fields get the id
// target table << 16 | index in their remap id and copy mark. 0 or 1 (out
// of memory).
int TblCopyDefinition(const TableRecord* source, TableRecord* target, uint16_t segment, int remap);
// A member of an alias group shows its fields in its group head's custom
// order: the member's custom array becomes the head's with the head's ids
// made the member's (none when the head has none); its display order is
// dropped, to be built again. 0 or 1 (out of memory: the member has none).
int TblTakeGroupOrder(const TableRecord* head, TableRecord* member);
// How many ids of an order list (a block the table owns) a walk over a table
// of `count` fields may read: a list built before fields were added holds
// fewer than the table has.
uint16_t OrderListLength(const uint32_t* list, uint16_t count);
// An order list of `count` ids of table t (a block the table owns): the
// listed ids of the table in their order, then its other fields; null when
// memory runs out.
uint32_t* RebuiltOrderList(const uint32_t* listed, uint16_t listedCount, uint16_t t, uint16_t count);
// Fits the table's display and custom order lists, which held listedCount
// ids, to `count` fields of table tableId (RebuiltOrderList). Whatever
// changes a table's field count calls it: both lists are walked over it.
void TblRebuildOrderLists(TableRecord* t, uint16_t listedCount, uint16_t tableId, uint16_t count);
// Frees everything a table record owns and zeroes it, keeping its table id.
void TblFreeRecord(DocumentRecord* doc, TableRecord* table);
// Deep-copies the sub-records a field owns into the segment (formula, summary
// and further definitions, texts, option records, value list, auto-enter and
// validation); false when one could not be copied (the rest are then null).
bool FldCopyBlocks(FieldRecord& f, uint16_t segment);
// Frees what one field record owns (not the record itself).
void FldFreeContents(FieldRecord* field);

// Lookups by id (null when there is none).
TableRecord* DocGetTable(DocumentRecord* doc, uint16_t tableId);
FieldRecord* FldGetById(DocumentRecord* doc, uint32_t fieldId);
// Ordinary fields: their table; calculated and placed calculated fields: the
// table their formula is based on (0 without a formula); others 0.
uint16_t FldOwnerTable(DocumentRecord* doc, uint32_t fieldId);
// The low word of the field's engine field number (0xFFFF when none).
uint32_t FldEngineIndex(DocumentRecord* doc, uint32_t fieldId);
uint32_t FldGetWidth(DocumentRecord* doc, uint32_t fieldId);     // 0xFFFF when none
uint32_t FldGetDecimals(DocumentRecord* doc, uint32_t fieldId);  // 0xFFFF when none
// Stores newId as the field's remap id (the instance entry's for 0x7FFD).
void FldSetRemapId(DocumentRecord* doc, uint32_t fieldId, uint32_t newId);
// The new use count in the low word; 0xFFFE when the field does not exist.
uint32_t FldIncUseCount(DocumentRecord* doc, uint32_t fieldId);
uint32_t FldDecUseCount(DocumentRecord* doc, uint32_t fieldId);
// Whether an id is a field of an ordinary table (tables 1..255).
inline bool FieldIdIsOrdinary(uint32_t id) { return id > 0xFFFF && id < 0x1000000; }

// Strings and blocks in a segment. Null input gives null.
char* DocHeapStrDup(const char* text, uint16_t segment);
char* DocHeapStrCopy(const char* text);  // into the segment that owns text
void* DocHeapBlockCopy(const void* block, uint16_t segment);
void DocHeapFree(void* block);
// Typed text {u16 number, text} in the segment; a null text stores "".
uint8_t* DocNewNumberedString(uint16_t number, const char* text, uint16_t segment);

// Placed calculated-field instances.
uint32_t CalcInstanceFindOrAdd(DocumentRecord* doc, uint32_t calcField, uint32_t view, uint16_t partCode,
                               uint32_t partPosition);
uint32_t CalcInstanceFind(const DocumentRecord* doc, uint32_t calcField, uint32_t view, uint16_t partCode,
                          uint32_t partPosition);
void CalcInstanceFreeList(DocumentRecord* doc);
// Where a find keeps the conditions typed into a field: a calculated field
// whose formula summarises records and that has no summary placement of its
// own keeps them with its placed instance (the summary is of the part it is
// placed in; the last column of a find's conditions); any other field in
// its own column. Typing, showing and running a find ask this one question.
bool FindConditionGoesToPlacedInstance(DocumentRecord* doc, uint32_t fieldId);

// Field name check results.
inline constexpr int kNameEmpty = -5011;
inline constexpr int kNameTooLong = -5012;
inline constexpr int kNameQuoteOpen = -5013;
inline constexpr int kNameQuoteInside = -5014;
inline constexpr uint32_t kFieldNameMax = 32;
// Checks a typed field name; a quoted name loses its quotes in place. After
// an error the text is unchanged.
int FldCheckQuotedName(char* text);

}  // namespace schema
