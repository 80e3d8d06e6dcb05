/*
 * Hands out a fixed number of slots, each tying an open file to the table that owns it and to the
 * handle variable inside that table. A zero useStamp marks a free slot; otherwise the stamp, drawn
 * from a rising clock, orders slots by last use. Acquire evicts through Release, which also resets
 * the owner's slot number and handle so the owner can tell the file is closed. Init must run
 * before Acquire can find a slot.
 */
#include "file_slot_pool.h"

#include "dbf_table.h"
#include "driver_state.h"
#include "platform/win_files.h"
#include "qengine_index.h"

namespace lqdbf {
namespace {

int CloseTableFile(DbfTable* t) {
    if (Driver().current == t) Driver().current = nullptr;
    // The index and memo files go first, since their slots point at handle variables inside this
    // table.
    if (t->indexSlot >= 0) Pool().Release(t->indexSlot);
    if (t->memoSlot >= 0) Pool().Release(t->memoSlot);
    t->recordCount = -1;
    // On failure Release returns before freeing the slot, so the table file still occupies it,
    // though its index and memo slots are already released.
    if (t->file != INVALID_HANDLE_VALUE && !CloseHandle(t->file)) return kStatusCloseFailed;
    return 0;
}

}  // namespace

FileSlotPool& Pool() {
    static FileSlotPool pool;
    return pool;
}

int FileSlotPool::Init(uint32_t count) {
    if (initialised_) {
        const int r = CloseAll();
        // If a file can't be closed, the old slots stay in place.
        if (r != 0) return r;
    }
    slots_.assign(count, FileSlot{});
    clock_ = 0;
    initialised_ = true;
    return 0;
}

int FileSlotPool::CloseAll() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        // Releasing a table file can also free later slots, which are then skipped here.
        if (slots_[i].useStamp == 0) continue;
        const int r = Release(static_cast<int>(i));
        if (r != 0) return r;
    }
    Driver().current = nullptr;
    clock_ = 0;
    return 0;
}

void FileSlotPool::Free() {
    // This closes nothing; handles still held by slots stay open unless CloseAll ran before.
    slots_.clear();
    initialised_ = false;
    clock_ = 0;
}

int FileSlotPool::Acquire(DbfTable* owner, uint32_t kind, HANDLE* handle) {
    int chosen = -1;
    for (size_t i = 0; i < slots_.size() && chosen < 0; ++i)
        if (slots_[i].useStamp == 0) chosen = static_cast<int>(i);
    if (chosen < 0) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].pinned) continue;
            // With unpinned stamps 7, 4 and 5, the slot stamped 4 is closed and reused.
            if (chosen < 0 || slots_[i].useStamp < slots_[static_cast<size_t>(chosen)].useStamp)
                chosen = static_cast<int>(i);
        }
        if (chosen < 0) return kStatusNoSlot;
        const int r = Release(chosen);
        if (r != 0) return r;
    }
    FileSlot& s = slots_[static_cast<size_t>(chosen)];
    // Incremented before use, so the first stamp is 1 and not the 0 of a free slot.
    s.useStamp = ++clock_;
    s.kind = kind;
    s.pinned = kind == kSlotTableFile ? 1 : 0;
    s.owner = owner;
    s.handle = handle;
    return chosen;
}

int FileSlotPool::Release(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return 0;
    FileSlot& s = slots_[static_cast<size_t>(slot)];
    if (s.useStamp == 0) return 0;
    DbfTable* t = s.owner;
    if (s.kind == kSlotTableFile) {
        const int r = CloseTableFile(t);
        if (r != 0) return r;
        t->fileSlot = -1;
    } else {
        if (s.handle && *s.handle != INVALID_HANDLE_VALUE) {
            if (s.kind == kSlotIndexFile) IndexCacheForget(*s.handle);  // a later open may get the same handle
            CloseHandle(*s.handle);
        }
        if (s.kind == kSlotIndexFile) t->indexSlot = -1;
        else t->memoSlot = -1;
    }
    if (s.handle) *s.handle = INVALID_HANDLE_VALUE;
    s = FileSlot{};
    return 0;
}

void FileSlotPool::Touch(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < slots_.size() && slots_[static_cast<size_t>(slot)].useStamp)
        slots_[static_cast<size_t>(slot)].useStamp = ++clock_;
}

}  // namespace lqdbf
