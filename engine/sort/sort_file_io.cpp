// Reading, overwriting and appending the entries of a sort file through its
// memory window (file-backed) or its memory block (held wholly in memory).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qengine.h"
#include "sort/sort_files.h"
#include "sort/temp_files.h"

namespace qengine {
namespace {

// Serves a sort file's entries, numbered from 1 and laid out at a fixed stride, through one block
// of memory that holds a consecutive range of them. Reads slide that range over the file,
// overwrites go to both memory and file, and appends gather at the end of the block until it is
// full. When windowLast is kWholeWindow the range ends at count, so raising count is what makes an
// appended entry visible. The exported calls select the record first, because that reopens a
// closed file before its handle is used.
uint64_t FileOffset(const SortFileRecord& r, uint32_t n) { return static_cast<uint64_t>(n - 1) * r.stride; }

// The last entry the window holds; below windowFirst when it holds none.
uint32_t WindowEnd(const SortFileRecord& r) { return r.windowLast == kWholeWindow ? r.count : r.windowLast; }

bool WindowHolds(const SortFileRecord& r, uint32_t n) {
    return r.memory && n >= r.windowFirst && n <= WindowEnd(r);
}

uint8_t* WindowEntry(const SortFileRecord& r, uint32_t n) {
    return r.memory + static_cast<uint64_t>(n - r.windowFirst) * r.stride;
}

// A file-backed sort file gets its window on first use.
void EnsureWindow(SortFileRecord& r) {
    // A missing window is no error: noWindow stays set, and later calls go straight to the file
    // instead of trying malloc again.
    if (r.state != kSortFileInFile || r.memory || r.noWindow) return;
    const uint32_t capacity = r.stride ? kWindowBytes / r.stride : 0;
    r.memory = capacity ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity) * r.stride)) : nullptr;
    if (!r.memory) {
        r.noWindow = 1;
        return;
    }
    r.windowCapacity = capacity;
    r.windowFirst = 1;
    r.windowLast = 0;  // empty
}

int WriteBack(SortFileRecord& r) {
    if (!r.windowDirty) return 0;
    const uint32_t end = WindowEnd(r);
    // An appending window that was just emptied has windowFirst at count + 1, so there is nothing
    // to write. If the write fails the window stays dirty and its entries are kept for another
    // try.
    if (end >= r.windowFirst) {
        const uint64_t bytes = static_cast<uint64_t>(end - r.windowFirst + 1) * r.stride;
        if (!WriteAt(r.file, FileOffset(r, r.windowFirst), r.memory, static_cast<uint32_t>(bytes)))
            return kSortWriteFailed;
    }
    r.windowDirty = 0;
    return 0;
}

// Moves the window so that it holds n: forward moves start at n, backward
// moves end at n.
int MoveWindow(SortFileRecord& r, uint32_t n) {
    int rc = WriteBack(r);
    if (rc != 0) return rc;
    // With room for 40 entries and a count of 100, reading 41 after 1..40 loads 41..80, and 81
    // loads 81..100. Going back from there to 40 loads 1..40, so a backward scan also gets a full
    // window.
    if (n > WindowEnd(r) || WindowEnd(r) < r.windowFirst) {
        r.windowFirst = n;
        r.windowLast = std::min(r.count, n + r.windowCapacity - 1);
    } else {
        r.windowLast = n;
        // The test keeps the unsigned subtraction from wrapping: for n = 30 and 40 places the
        // window is 1..30.
        r.windowFirst = n >= r.windowCapacity ? n - r.windowCapacity + 1 : 1;
    }
    const uint64_t bytes = static_cast<uint64_t>(r.windowLast - r.windowFirst + 1) * r.stride;
    if (!ReadAt(r.file, FileOffset(r, r.windowFirst), r.memory, static_cast<uint32_t>(bytes))) {
        // The block's contents are undefined after a failed read, so the window is marked empty
        // and no later call takes an entry from it.
        r.windowLast = 0;
        r.windowFirst = 1;
        return kSortReadFailed;
    }
    return 0;
}

// The whole memory block goes to a new temporary file; a 4096-byte window
// stays. The sort file becomes file-backed.
int MoveToFile(uint32_t number, SortFileRecord& r) {
    TempFile file;
    int rc = MakeTempFile(file);
    if (rc != 0) return rc;
    const uint64_t bytes = static_cast<uint64_t>(r.count) * r.stride;
    if (bytes && !WriteAt(file.handle, 0, r.memory, static_cast<uint32_t>(bytes))) {
        DropTempFile(file.handle, file.number);
        return kSortWriteFailed;
    }
    r.file = file.handle;
    r.tempNumber = file.number;
    r.state = kSortFileInFile;
    r.fileMade = 1;
    // If no slot is to be had, the record goes back to its in-memory state. The block has not been
    // touched yet, so every entry is still there.
    if ((rc = TakeFileSlot(number, r)) != 0) {
        DropTempFile(file.handle, file.number);
        r.file = INVALID_HANDLE_VALUE;
        r.tempNumber = 0xFFFFFFFFu;
        r.state = kSortFileInMemory;
        return rc;
    }
    const uint32_t capacity = kWindowBytes / r.stride;
    // What is left in the resized block no longer matters, since PrepareAppend then starts an
    // empty window behind the last entry. A failed realloc leaves the old block allocated, hence
    // the free below.
    auto* window = capacity ? static_cast<uint8_t*>(std::realloc(r.memory, capacity * r.stride)) : nullptr;
    if (!window) {
        std::free(r.memory);
        r.noWindow = 1;
    }
    r.memory = window;
    r.windowCapacity = window ? capacity : 0;
    r.windowDirty = 0;
    return 0;
}

// Makes the window an appending one with room for one more entry.
int PrepareAppend(uint32_t number, SortFileRecord& r) {
    // A reading window may lie anywhere in the file, so it is given up for an empty one that
    // starts just behind the last entry.
    if (r.windowLast != kWholeWindow) {
        const int rc = WriteBack(r);
        if (rc != 0) return rc;
        r.windowFirst = r.count + 1;
        r.windowLast = kWholeWindow;
    }
    // The left side is the number of entries held. For an empty window, windowFirst = count + 1,
    // the unsigned arithmetic wraps round to 0; with windowFirst 41, count 80 and 40 places it
    // gives 40, and the window is full.
    if (r.count - r.windowFirst + 1 < r.windowCapacity) return 0;
    if (r.state == kSortFileInMemory) {
        const int rc = MoveToFile(number, r);
        if (rc != 0) return rc;
    } else {
        const int rc = WriteBack(r);
        if (rc != 0) return rc;
    }
    r.windowFirst = r.count + 1;
    r.windowLast = kWholeWindow;
    return 0;
}

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int ReadSort(uint32_t sortNumber, uint32_t n, void* buffer) {
    int rc = 0;
    SortFileRecord* r = SelectSortFile(sortNumber, &rc);
    if (!r) return rc;
    if (n == 0 || n > r->count) return kSortEntryOutOfRange;
    EnsureWindow(*r);
    if (r->state == kSortFileInFile && r->noWindow)
        return ReadAt(r->file, FileOffset(*r, n), buffer, r->entrySize) ? 0 : kSortReadFailed;
    if (!WindowHolds(*r, n) && (rc = MoveWindow(*r, n)) != 0) return rc;
    std::memcpy(buffer, WindowEntry(*r, n), r->entrySize);
    return 0;
}

VLMR_EXPORT int WriteSort(uint32_t sortNumber, uint32_t n, const void* buffer) {
    int rc = 0;
    SortFileRecord* r = SelectSortFile(sortNumber, &rc);
    if (!r) return rc;
    if (n == 0 || n > r->count) return kSortEntryOutOfRange;
    // The copy in memory must change along with the file, or a later read from the window would
    // return the old entry. Only entrySize bytes are replaced, so the trailing part keeps its
    // value.
    if (WindowHolds(*r, n)) std::memcpy(WindowEntry(*r, n), buffer, r->entrySize);
    if (r->state == kSortFileInFile && !WriteAt(r->file, FileOffset(*r, n), buffer, r->entrySize))
        return kSortWriteFailed;
    return 0;
}

VLMR_EXPORT int AppendSort(uint32_t sortNumber, const void* buffer, uint32_t* newCount) {
    int rc = 0;
    SortFileRecord* r = SelectSortFile(sortNumber, &rc);
    if (!r) return rc;
    if (r->state != kSortFileInFile && r->state != kSortFileInMemory) return kSortNoSuchFile;
    EnsureWindow(*r);
    if (!r->noWindow && (rc = PrepareAppend(sortNumber, *r)) != 0) return rc;
    // Tested again because PrepareAppend may just have moved a memory block to a file without
    // being able to keep a window.
    if (r->noWindow) {
        // Straight to the file; the trailing part is written as zeros.
        std::vector<uint8_t> entry(r->stride, 0);
        std::memcpy(entry.data(), buffer, r->entrySize);
        if (!WriteAt(r->file, static_cast<uint64_t>(r->count) * r->stride, entry.data(), r->stride))
            return kSortWriteFailed;
    } else {
        // This place lies one past the entries held; PrepareAppend has made sure that it exists.
        // Count rises only after the copy, so a failed append leaves the sort file as it was.
        uint8_t* at = WindowEntry(*r, r->count + 1);
        std::memcpy(at, buffer, r->entrySize);
        std::memset(at + r->entrySize, 0, r->stride - r->entrySize);
        r->windowDirty = r->state == kSortFileInFile ? 1 : 0;
    }
    ++r->count;
    if (newCount) *newCount = r->count;
    return 0;
}
