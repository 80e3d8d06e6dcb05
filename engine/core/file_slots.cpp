// Temporary-file slots: a fixed number of open temporary files; when all are
// taken, the least used unpinned one is closed through its owner's callback.
#include <vector>

#include "qengine.h"

namespace qengine {
namespace {

// Hands out numbered slots from one process-wide table, which is made on the first request if no
// size was set before. A request takes a free slot, or else closes the least used unpinned file
// through the callback stored with it and reuses its slot. Callbacks return 0 on success; any
// other result stops the operation and is passed to the caller.
constexpr uint32_t kDefaultSlotCount = 30;

struct FileSlot {
    uint32_t useNumber = 0;  // 0 = free
    uint32_t pinned = 0;
    void* ownerData = nullptr;
    FileSlotCloseFn close = nullptr;
};

struct SlotTable {
    bool exists = false;
    std::vector<FileSlot> slots;
    uint32_t counter = 0;
};

SlotTable& FileSlotTable() {
    static SlotTable table;
    return table;
}

FileSlot* SlotAt(int index) {
    SlotTable& t = FileSlotTable();
    // Covers negative error codes passed on as slot numbers as well as a table not yet made, so
    // the calls that use this lookup then do nothing.
    if (!t.exists || index < 0 || static_cast<size_t>(index) >= t.slots.size()) return nullptr;
    return &t.slots[index];
}

int MakeTable(uint32_t count) {
    SlotTable& t = FileSlotTable();
    try {
        t.slots.assign(count, FileSlot{});
    } catch (...) {
        return kEngineOutOfMemory;
    }
    t.exists = true;
    t.counter = 0;
    return 0;
}

// The unpinned slot with the smallest use number; the later one on ties.
int LeastUsedUnpinned(const std::vector<FileSlot>& slots) {
    int chosen = -1;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].pinned) continue;
        // With unpinned use numbers 3, 2, 2 the choice moves from index 0 to 1 and then to 2.
        if (chosen < 0 || slots[i].useNumber <= slots[chosen].useNumber) chosen = static_cast<int>(i);
    }
    return chosen;
}

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int FMInit(uint32_t slotCount) {
    // The old table must close completely first; if a callback fails, it stays in place and no new
    // one is made.
    const int r = FMExit();
    if (r != 0) return r;
    return MakeTable(slotCount);
}

VLMR_EXPORT int FMExit(void) {
    SlotTable& t = FileSlotTable();
    if (!t.exists) return 0;
    const int r = FMDeselectAll();
    if (r != 0) return r;
    t.slots.clear();
    t.exists = false;
    return 0;
}

VLMR_EXPORT int FMGetFree(FileSlotCloseFn close, void* ownerData, int pinned) {
    SlotTable& t = FileSlotTable();
    if (!t.exists) {
        const int r = MakeTable(kDefaultSlotCount);
        if (r != 0) return r;
    }
    int index = -1;
    for (size_t i = 0; i < t.slots.size() && index < 0; ++i)
        if (t.slots[i].useNumber == 0) index = static_cast<int>(i);
    if (index < 0) {
        // Reached only when no slot is free, so every use number here is above 0.
        index = LeastUsedUnpinned(t.slots);
        if (index < 0) return kEngineNoFreeTempSlot;
        FileSlot& victim = t.slots[index];
        if (victim.close) {
            const int r = victim.close(victim.ownerData);
            // The slot is still unchanged here, so a file that could not be closed keeps its owner
            // and callback.
            if (r != 0) return r;
        }
    }
    FileSlot& s = t.slots[index];
    // Counting up before the assignment makes the first number 1, since 0 marks a free slot.
    s.useNumber = ++t.counter;
    s.pinned = pinned ? 1 : 0;
    s.ownerData = ownerData;
    s.close = close;
    return index;
}

VLMR_EXPORT void FMSetValue(int slot, FileSlotCloseFn close, void* ownerData) {
    if (FileSlot* s = SlotAt(slot)) {
        s->close = close;
        s->ownerData = ownerData;
    }
}

VLMR_EXPORT void FMInc(int slot) {
    // Raises the slot's own number, not the shared counter: files opened as 1 and 2 become 3 and 2
    // after two calls for the first, so the second is evicted first.
    if (FileSlot* s = SlotAt(slot)) ++s->useNumber;
}

VLMR_EXPORT void FMFree(int slot) {
    if (FileSlot* s = SlotAt(slot)) *s = FileSlot{};
}

VLMR_EXPORT int FMDeselectAll(void) {
    // Pinned slots are closed too; pinning only protects against eviction.
    for (FileSlot& s : FileSlotTable().slots) {
        if (s.useNumber == 0) continue;
        if (s.close) {
            const int r = s.close(s.ownerData);
            // Slots before this one are already free, so a repeated call skips them and resumes
            // with the one that failed.
            if (r != 0) return r;
        }
        s = FileSlot{};
    }
    return 0;
}
