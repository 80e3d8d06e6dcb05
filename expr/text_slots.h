// The token text buffer and its table of text slots, shared by the scanner
// (names and text literals), the evaluator (converted and fetched texts) and
// the built-in functions. A slot names one live text; when the buffer has to
// grow, live texts are packed to the front first and the buffer is only
// reallocated when packing is not enough. Slot pointers and the texts of
// value-stack cells follow every move.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expr_state.h"

namespace expr {

// Takes a free slot with room for `bytes` bytes; -1 when no slot is free or
// the buffer cannot grow.
int TakeTextSlot(size_t bytes);
// Takes a slot holding a copy of `length` bytes of `text` plus a NUL.
int TakeTextSlotCopy(const char* text, size_t length);
void ReleaseTextSlot(int slot);
inline char* TextSlot(int slot) { return Areas().textSlots[slot]; }
inline char** TextSlotPointer(int slot) { return &Areas().textSlots[slot]; }
bool TextSlotInUse(int slot);
// Forgets every slot (the library was started again with new areas).
void ResetTextSlots();

// Which slots are live, for the parser to restore after a parse.
struct TextSlotSnapshot {
    uint8_t inUse[180];
};
TextSlotSnapshot SnapshotTextSlots();
// Releases every slot taken since the snapshot.
void ReleaseTextSlotsSince(const TextSlotSnapshot& snapshot);

}  // namespace expr
