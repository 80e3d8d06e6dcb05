#include "text_slots.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "expr_state.h"
#include "value_stack.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Room reserved in the buffer per slot; a slot whose pointer the field
// callback redirected outside the buffer keeps its room until released.
struct SlotRoom {
    size_t offset = 0;
    size_t bytes = 0;
    bool inUse = false;
};
SlotRoom g_rooms[kTextSlotCount];
// One past the highest slot in use: slots are taken lowest first, so the
// walks below stop after the few slots an evaluation holds.
int g_high = 0;

size_t UsedEnd() {
    size_t end = 0;
    for (int i = 0; i < g_high; ++i)
        if (g_rooms[i].inUse) end = std::max(end, g_rooms[i].offset + g_rooms[i].bytes);
    return end;
}

// Moves a slot's room to `newOffset` inside a buffer that now starts at
// `newBase`, keeping its pointer (and the stack cells that share it) in step.
void Relocate(int slot, char* oldBase, char* newBase, size_t newOffset) {
    char** pointers = Areas().textSlots;
    SlotRoom& room = g_rooms[slot];
    char* oldRoom = oldBase + room.offset;
    char* p = pointers[slot];
    const bool inside = p >= oldRoom && p <= oldRoom + room.bytes;
    char* newPointer = inside ? newBase + newOffset + (p - oldRoom) : p;
    if (newPointer != p) MoveStackTexts(slot, p, newPointer);
    pointers[slot] = newPointer;
    room.offset = newOffset;
}

// Packs the live texts to the front, keeping their order in the buffer.
void Pack() {
    int order[kTextSlotCount];
    std::iota(order, order + kTextSlotCount, 0);
    std::sort(order, order + kTextSlotCount, [](int a, int b) { return g_rooms[a].offset < g_rooms[b].offset; });
    char* base = Areas().tokenText;
    size_t next = 0;
    for (int slot : order) {
        SlotRoom& room = g_rooms[slot];
        if (!room.inUse) continue;
        if (room.offset != next) {
            std::memmove(base + next, base + room.offset, room.bytes);
            Relocate(slot, base, base, next);
        }
        next += room.bytes;
    }
}

bool Grow(size_t newSize) {
    WorkingAreas& a = Areas();
    char* oldBase = a.tokenText;
    const size_t oldSize = a.tokenTextSize;
    void* block = oldBase;
    if (dreallocGFixed(&block, static_cast<uint32_t>(newSize)) != 0) return false;
    char* newBase = static_cast<char*>(block);
    a.tokenText = newBase;
    a.tokenTextSize = newSize;
    if (newBase == oldBase) return true;
    for (int slot = 0; slot < kTextSlotCount; ++slot) {
        if (!g_rooms[slot].inUse) continue;
        // Pointers into the old block are rebased before anything reads them.
        char* p = a.textSlots[slot];
        if (p >= oldBase && p < oldBase + oldSize) {
            char* moved = newBase + (p - oldBase);
            MoveStackTexts(slot, p, moved);
            a.textSlots[slot] = moved;
        }
    }
    return true;
}

bool MakeRoom(size_t bytes, size_t* offset) {
    WorkingAreas& a = Areas();
    if (!a.tokenText) return false;
    size_t end = UsedEnd();
    if (end + bytes > a.tokenTextSize) {
        Pack();
        end = UsedEnd();
    }
    if (end + bytes > a.tokenTextSize && !Grow(end + bytes)) return false;
    *offset = end;
    return true;
}

}  // namespace

int TakeTextSlot(size_t bytes) {
    if (!Areas().textSlots) return -1;
    int slot = 0;
    while (slot < kTextSlotCount && g_rooms[slot].inUse) ++slot;
    if (slot == kTextSlotCount) return -1;
    size_t offset = 0;
    if (bytes == 0) bytes = 1;
    if (!MakeRoom(bytes, &offset)) return -1;
    g_rooms[slot] = {offset, bytes, true};
    g_high = std::max(g_high, slot + 1);
    Areas().textSlots[slot] = Areas().tokenText + offset;
    return slot;
}

int TakeTextSlotCopy(const char* text, size_t length) {
    const WorkingAreas& a = Areas();
    if (length && text >= a.tokenText && text < a.tokenText + a.tokenTextSize) {
        // Taking a slot may move the buffer under a text that lives in it.
        const std::string copy(text, length);
        return TakeTextSlotCopy(copy.data(), copy.size());
    }
    int slot = TakeTextSlot(length + 1);
    if (slot < 0) return slot;
    char* p = TextSlot(slot);
    if (length) std::memmove(p, text, length);
    p[length] = '\0';
    return slot;
}

void ReleaseTextSlot(int slot) {
    if (slot < 0 || slot >= kTextSlotCount) return;
    g_rooms[slot].inUse = false;
    while (g_high > 0 && !g_rooms[g_high - 1].inUse) --g_high;
    if (Areas().textSlots) Areas().textSlots[slot] = nullptr;
}

void ResetTextSlots() {
    for (SlotRoom& r : g_rooms) r = SlotRoom{};
    g_high = 0;
}

bool TextSlotInUse(int slot) { return slot >= 0 && slot < kTextSlotCount && g_rooms[slot].inUse; }

TextSlotSnapshot SnapshotTextSlots() {
    TextSlotSnapshot s{};
    for (int i = 0; i < g_high; ++i) s.inUse[i] = g_rooms[i].inUse ? 1 : 0;
    return s;
}

void ReleaseTextSlotsSince(const TextSlotSnapshot& snapshot) {
    for (int i = g_high - 1; i >= 0; --i)
        if (g_rooms[i].inUse && !snapshot.inUse[i]) ReleaseTextSlot(i);
}

}  // namespace expr
