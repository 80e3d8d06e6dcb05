// Index slots of a table served by views of the database: an existing view
// that sorts the same way, a new hidden index view, or one in the
// connection's temporary database. Also the key images of an index and
// their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine_errors.h"
#include "platform/vorlo_client.h"
#include "view_design_bytes.h"
#include "vorlo_records.h"

namespace lqvorlo {

inline constexpr int kErrBadIndex = -1026;
inline constexpr int kErrTooManyIndexes = kEngineTooManyIndexes;

// Key flags of a slot's key parts.
// A summary part carries kKeySummary and one summary kind.
enum : int32_t {
    kKeyDescending = 0x1,
    kKeyGrouping = 0x2,
    kSummaryMaximum = 0x200,
    kSummaryMinimum = 0x400,
    kSummaryCount = 0x800,
    kSummarySum = 0x1000,
    kSummaryOwnValue = 0x2000,
    kKeySummary = 0x4000,
};
// The bytes of one part of a grouped select's key image: a grouping part
// as its field, a summary a flag byte and a double (a date or time minimum
// or maximum a flag byte and a u32).
uint32_t GroupedPartWidth(const VorloTable& t, int32_t field, int32_t flags);

// The engine's question for a pushed-down list: the field number (from 0)
// of an engine field id; 0 when it answers.
using EngineFieldFn = int (*)(uint32_t fieldId, TableHandle** table, uint32_t* field, void* context);

// A parsed key list: field numbers and key flags, each ended by -1 and 0.
struct KeyList {
    int32_t fields[kMaxKeyParts];
    int32_t flags[kMaxKeyParts];
    uint16_t direction = 0;  // the slot's direction flags
};
// 1 to 32 plain field references of the table (mapped through `map` when
// given); -3001 otherwise.
int ParseKeyList(const VorloTable& t, const uint8_t* list, KeyList& out, EngineFieldFn map = nullptr,
                 void* context = nullptr);
// Puts the key parts into the slot with its key length and flags (the
// direction flags and 0x1 when the driver must compare keys itself).
void FillSlotKeys(VorloTable& t, VorloIndexSlot& slot, const int32_t* fields, const int32_t* flags,
                  uint16_t direction);
// A document set sorted by the slot's key parts (made by ExtCreate with a
// sort list); it is read through an index view once prepared.
inline bool SortedDocumentSet(const VorloIndexSlot& slot) {
    return slot.state == kIndexSortedSet && slot.keyFields[0] >= 0;
}
// A free slot, or a new one at the end; -1040 past 50, -1000 without memory.
int TakeSlot(VorloTable& t, uint32_t& number);

// 0 for a usable index number (from 1), else -1026.
int IndexSlotCheck(const VorloTable& t, uint32_t index);
inline VorloIndexSlot& SlotAt(VorloTable& t, uint32_t index) { return t.indexSlots[index - 1]; }
// Frees every slot (table close).
void FreeIndexSlots(VorloTable& t);

// Prepares a view slot before a search or count: the last search kind -2
// becomes 5 (ascending or mixed) or 6 (descending); the view is found or
// made when its collection is not open. 0 or a failure.
int MakeIndexReady(VorloTable& t, VorloIndexSlot& slot);
// Prepares a grouped select: its grouping view is found or made in the
// temporary database and its collection opened. -1 when the slot is no
// grouped select or its document set was already read.
int MakeSelectReady(VorloTable& t, VorloIndexSlot& slot);
// Reads the rows of a grouped select from its first (or after the last one
// read): per lowest category with documents, the record id of its first
// document and the key image of its grouping values.
int ReadGroupedRows(VorloTable& t, VorloIndexSlot& slot, bool fromStart, int32_t* count, uint32_t space,
                    uint8_t* out);
void FreeGroupedRows(VorloIndexSlot& slot);

// Moves the position of the table's view (index 0) or of the slot's view by
// `count` documents (negative backwards); `count` becomes the part done.
int RelativeMove(VorloTable& t, uint32_t index, int32_t& count);
// The move itself on a collection and its position (no slot checks).
int MovePosition(uint16_t collection, VorloPositionState& positions, int32_t& count);

// Reads records in the order of an index's view: from the first (or, backwards,
// the last) entry, or on from the record `after`.
// With `distance`, the read starts on the document `distance` places from
// `after` (negative backwards) and `distance` becomes the part of the move made.
int ReadThroughIndex(VorloTable& t, uint32_t index, bool backwards, bool fromStart, uint32_t after, int32_t* count,
                     uint32_t space, uint8_t* buffer, int32_t* distance = nullptr);

// The documents a slot's last search finds (index 0: every document of the
// table's own view); -1 when it cannot be counted.
int CountMatches(VorloTable& t, uint32_t index);

// The number of key fields of a slot (up to the ending -1).
size_t KeyFieldCount(const VorloIndexSlot& slot);
// The bytes of a key image of the first `parts` key fields.
uint32_t KeyImageLength(const VorloTable& t, const int32_t* keyFields, size_t parts);
// The order of two key images of the first `parts` key fields: nulls first,
// numbers as doubles, texts without regard to case, dates and times as
// unsigned numbers, yes/no 0 before nonzero. -1, 0 or 1.
int CompareKeyImages(const VorloTable& t, const int32_t* keyFields, size_t parts, const uint8_t* a, const uint8_t* b);
// True when the text fields of `entry` begin with those of `key` (the last
// key part compared as a prefix, the others equal).
bool KeyImageHasPrefix(const VorloTable& t, const int32_t* keyFields, size_t parts, const uint8_t* entry,
                       const uint8_t* key);

// The key image of a view entry from its summary values.
void KeyImageFromSummary(const VorloTable& t, const int32_t* keyFields, size_t parts, const uint8_t* summary,
                         const uint8_t* unid, uint8_t* out);

// The selection formula text of a table: a view's "$Formula", or the
// selection of a form's documents.
bool SelectionText(const VorloTable& t, std::string& text);

// Compiles a formula text into its item form (a client status).
vorlo::Status CompileFormula(const std::string& text, std::string& compiled);
// An unsaved view design document in `database` with the columns.
vorlo::Status BuildColumnView(vorlo::Handle database, const char* title, const std::string& selection,
                              const std::vector<ViewColumnSpec>& columns, bool fromReader, vorlo::Handle& document);
// Whether two view design documents select with the same formula.
bool SameSelection(vorlo::Handle candidate, vorlo::Handle existing);

// The collection position an index slot stands on.
inline vorlo::CollectionPosition SlotPosition(const VorloIndexSlot& slot) {
    vorlo::CollectionPosition p;
    std::memcpy(&p, slot.position.positions[0].bytes, sizeof p);
    return p;
}
inline void SetSlotPosition(VorloIndexSlot& slot, const vorlo::CollectionPosition& p) {
    std::memcpy(slot.position.positions[0].bytes, &p, sizeof p);
}

}  // namespace lqvorlo
