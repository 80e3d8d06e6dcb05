// The table of numbered sort files: allocation, release, selection with the
// reopening of files that the file-handle manager closed, and shutdown.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/vlmrsup.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "sort/sort_files.h"
#include "sort/temp_files.h"

namespace qengine {
namespace {

// Keeps the sort file records in one array that grows by realloc, where number n is element n - 1
// and freed elements are used again. A file-backed record moves between open and closed: the
// file-handle manager closes it through the callback, and the next SelectSortFile opens it again
// by its temporary number. Because the array can move, a record pointer holds only until a later
// allocation or release resizes it.
struct SortFileTable {
    SortFileRecord* records = nullptr;
    uint32_t size = 0;
    uint32_t selected = 0;  // 0: none
};

SortFileTable& Table() {
    static SortFileTable table;
    return table;
}

// The manager holds the number, not the record: the table moves as it grows.
void* OwnerData(uint32_t number) { return reinterpret_cast<void*>(static_cast<uintptr_t>(number)); }

void ResetRecord(SortFileRecord& r, uint32_t state) {
    r = SortFileRecord{};
    r.file = INVALID_HANDLE_VALUE;
    r.tempNumber = 0xFFFFFFFFu;
    r.fileSlot = -1;
    r.state = state;
}

// A closed file has neither handle nor manager slot any more, but its temporary file still exists
// and is dropped by number alone. The reset at the end clears the pointer to the freed block.
void ReleaseRecord(SortFileRecord& r) {
    if (r.state == kSortFileInFile) {
        FMFree(r.fileSlot);
        DropTempFile(r.file, r.tempNumber);
    } else if (r.state == kSortFileClosed) {
        DropTempFile(INVALID_HANDLE_VALUE, r.tempNumber);
    }
    std::free(r.memory);
    ResetRecord(r, kSortFileFree);
}

// OPEN_EXISTING is essential, since the file already holds the entries. If no manager slot is
// free, the handle is closed and the record returns to the closed state, so that a later selection
// can try again.
int Reopen(uint32_t number, SortFileRecord& r) {
    const HANDLE h = CreateFileA(TempFilePath(r.tempNumber).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? -5015 : kSortCannotMakeFile;
    r.file = h;
    r.state = kSortFileInFile;
    const int slot = TakeFileSlot(number, r);
    if (slot != 0) {
        CloseHandle(h);
        r.file = INVALID_HANDLE_VALUE;
        r.state = kSortFileClosed;
        return slot;
    }
    r.fileMade = 1;
    return 0;
}

}  // namespace

int TakeFileSlot(uint32_t number, SortFileRecord& record) {
    const int slot = FMGetFree(CloseSortFileCallback, OwnerData(number), 0);
    if (slot < 0) return slot;
    record.fileSlot = slot;
    return 0;
}

// Only the handle and the slot are given up. The window, its dirty mark and the count stay in the
// record, so appended entries not yet written survive the closing and reach the file after it is
// reopened. If CloseHandle fails, the record still counts as open.
int CloseSortFileCallback(void* ownerData) {
    SortFileTable& t = Table();
    const auto number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ownerData));
    if (number == 0 || number > t.size) return 0;
    SortFileRecord& r = t.records[number - 1];
    if (t.selected == number) t.selected = 0;
    if (r.file != INVALID_HANDLE_VALUE && !CloseHandle(r.file)) return kSortCloseFailed;
    r.file = INVALID_HANDLE_VALUE;
    r.fileSlot = -1;
    r.state = kSortFileClosed;
    return 0;
}

SortFileRecord* SelectSortFile(uint32_t number, int* status) {
    SortFileTable& t = Table();
    *status = 0;
    if (number == 0 || number > t.size) {
        *status = kSortNoSuchFile;
        return nullptr;
    }
    SortFileRecord& r = t.records[number - 1];
    // Reopening comes first because it sets the slot that FMInc marks on the next line. Sort files
    // held in memory have no slot and skip both steps.
    if (r.state == kSortFileClosed && (*status = Reopen(number, r)) != 0) return nullptr;
    if (r.state == kSortFileInFile) FMInc(r.fileSlot);
    t.selected = number;
    return &r;
}

}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int dsortAlloc(uint32_t* sortNumber, SortFileRecord** record) {
    SortFileTable& t = Table();
    uint32_t i = 0;
    while (i < t.size && t.records[i].state != kSortFileFree) ++i;
    if (i == t.size) {
        // Room is added for one record at a time, and only when no free one was found. If realloc
        // fails, the old table stays valid and unchanged.
        auto* grown = static_cast<SortFileRecord*>(std::realloc(t.records, (t.size + 1) * sizeof(SortFileRecord)));
        if (!grown) return -1000;
        t.records = grown;
        ++t.size;
    }
    ResetRecord(t.records[i], kSortFileAllocated);
    if (sortNumber) *sortNumber = i + 1;
    if (record) *record = &t.records[i];
    return 0;
}

VLMR_EXPORT int dsortFree(uint32_t sortNumber) {
    SortFileTable& t = Table();
    if (sortNumber == 0 || sortNumber > t.size) return kSortNoSuchFile;
    ReleaseRecord(t.records[sortNumber - 1]);
    if (t.selected == sortNumber) t.selected = 0;
    // Only the last record can be cut off, as the numbers of the others must not change. With five
    // records, freeing 5 leaves a table of four, while freeing 2 leaves a gap that the next
    // dsortAlloc fills. A failed shrink does no harm: the record is already free.
    if (sortNumber == t.size && t.size > 3) {
        auto* shrunk = static_cast<SortFileRecord*>(std::realloc(t.records, (t.size - 1) * sizeof(SortFileRecord)));
        if (shrunk) {
            t.records = shrunk;
            --t.size;
        }
    }
    return 0;
}

// Reports success even for a number that does not exist.
VLMR_EXPORT int CloseSort(uint32_t sortNumber, uint32_t) {
    dsortFree(sortNumber);
    return 0;
}

VLMR_EXPORT int dsortCloseFH(HANDLE file, uint32_t tempNumber) {
    DropTempFile(file, tempNumber);
    return 0;
}

// The array itself, so number n is at index n - 1; null while no record has been allocated.
VLMR_EXPORT SortFileRecord* GetsortStruct(void) { return Table().records; }

VLMR_EXPORT int ShutdownSort(void) {
    SortFileTable& t = Table();
    for (uint32_t i = 0; i < t.size; ++i) {
        SortFileRecord& r = t.records[i];
        // Any other state means a sort file that was not released before shutdown; it passes
        // through VlmrSupInternalError and then gives up its memory and temporary file.
        if (r.state == kSortFileFree || r.state == kSortFileAllocated) continue;
        VlmrSupInternalError();
        ReleaseRecord(r);
    }
    std::free(t.records);
    // The empty table lets sorting start afresh, with number 1 again.
    t = SortFileTable{};
    return 0;
}
