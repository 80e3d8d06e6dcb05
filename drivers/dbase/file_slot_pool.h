// The pool of open files all tables of the driver share: table files are
// pinned, index and memo files are closed least recently used first to make
// room and reopened on their next use.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace lqdbf {

struct DbfTable;

enum FileSlotKind : uint32_t { kSlotTableFile = 0, kSlotIndexFile = 2, kSlotMemoFile = 3 };

struct FileSlot {
    uint32_t useStamp = 0;        // 0: free
    uint32_t kind = kSlotTableFile;
    uint32_t pinned = 0;
    DbfTable* owner = nullptr;
    HANDLE* handle = nullptr;     // the handle variable inside the owner
};

class FileSlotPool {
public:
    static constexpr uint32_t kDefaultSlots = 30;

    // Replaces the slot array (closing every file of the old one first).
    int Init(uint32_t count);
    // Closes every file; stops at the first close that fails.
    int CloseAll();
    void Free();
    bool initialised() const { return initialised_; }
    uint32_t size() const { return static_cast<uint32_t>(slots_.size()); }

    // The first free slot, else the least recently used unpinned one (its
    // file closed). -5002 when every slot is pinned.
    int Acquire(DbfTable* owner, uint32_t kind, HANDLE* handle);
    // Closes the slot's file by kind and frees the slot.
    int Release(int slot);
    void Touch(int slot);
    const FileSlot& at(int slot) const { return slots_[static_cast<size_t>(slot)]; }

private:
    std::vector<FileSlot> slots_;
    uint32_t clock_ = 0;
    bool initialised_ = false;
};

FileSlotPool& Pool();

}  // namespace lqdbf
