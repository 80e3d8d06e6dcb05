// Index slots of a table served by views of the database: an existing view
// that sorts the same way, a new hidden index view, or one in the
// connection's temporary database. Also the key images of an index and
// their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_errors.h"
#include "vorlo_records.h"

namespace lqvorlo {

inline constexpr int kErrBadIndex = -1026;
inline constexpr int kErrTooManyIndexes = kEngineTooManyIndexes;

// 0 for a usable index number (from 1), else -1026.
int IndexSlotCheck(const VorloTable& t, uint32_t index);
inline VorloIndexSlot& SlotAt(VorloTable& t, uint32_t index) { return t.indexSlots[index - 1]; }
// Frees every slot (table close).
void FreeIndexSlots(VorloTable& t);

// Prepares a view slot before a search or count: the last search kind -2
// becomes 5 (ascending or mixed) or 6 (descending); the view is found or
// made when its collection is not open. 0 or a failure.
int MakeIndexReady(VorloTable& t, VorloIndexSlot& slot);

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

}  // namespace lqvorlo
