// Filling sort files: sorted by the external sort (Sort) or in arrival
// order (NoSort).
#include <cstdlib>
#include <cstring>

#include "sort/gathered_sort.h"
#include "sort/sort_files.h"
#include "sort/temp_files.h"

namespace qengine {
namespace {

// Fills a newly allocated sort file with entries pulled from a fetch callback, which returns 0 for
// an entry, a positive value at the end and a negative one as an error. NoSort packs them in
// arrival order into a buffer that spills to a temporary file; Sort passes them to the external
// sort, by position when the data part is large. Both set the caller's number only on success and
// otherwise free the record with all it has taken over.
constexpr int32_t kSortExpectedCount = 50000;
// Data parts larger than this (a found set's record images) stay out of the
// external sort, which then carries each record's position instead.
constexpr uint32_t kLargestCarriedData = 8;
// Tried from the largest down, so that a shortage of memory leads to a smaller buffer before it
// leads to an error.
constexpr uint32_t kBuilderSizes[] = {32764, 16380, 8188, 4092, 2044, 1020, 508};

// Collects entries of stride e + t in a buffer that spills to a temporary file.
struct ArrivalBuilder {
    uint32_t blocksWritten = 0;
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    uint32_t entries = 0;
    uint32_t capacity = 0;
    uint32_t stride = 0, trailing = 0, entryLength = 0;
    TempFile file;
    uint64_t written = 0;  // entries in the file

    // Releases whatever Deliver has not handed over, on success and on each error return alike.
    ~ArrivalBuilder() {
        std::free(buffer);
        DropTempFile(file.handle, file.number);
    }

    // The stride must be set before this call. A buffer of 32764 bytes holds 327 entries of stride
    // 100; an entry longer than the buffer obtained is refused.
    int Start() {
        for (uint32_t size : kBuilderSizes)
            if ((buffer = static_cast<uint8_t*>(std::malloc(size))) != nullptr) {
                bufferSize = size;
                break;
            }
        if (!buffer) return -1000;
        capacity = bufferSize / stride;
        return capacity ? 0 : kSortEntryTooLong;
    }

    int Flush() {
        // The file is made only at the first spill, so an invalid handle tells Deliver that all
        // entries are still in the buffer.
        if (file.handle == INVALID_HANDLE_VALUE) {
            const int rc = MakeTempFile(file);
            if (rc != 0) return rc;
        }
        if (!WriteAt(file.handle, written * stride, buffer, entries * stride)) return kSortWriteFailed;
        written += entries;
        entries = 0;
        ++blocksWritten;
        return 0;
    }

    int Add(const void* key, const void* data) {
        // Flushing waits until another entry really comes. With room for 327, exactly 327 entries
        // stay in memory and the 328th creates the file.
        if (entries == capacity) {
            const int rc = Flush();
            if (rc != 0) return rc;
        }
        uint8_t* at = buffer + static_cast<uint64_t>(entries) * stride;
        // The data comes first and the key trails it, which matches the entrySize and
        // trailingLength that Deliver records.
        std::memcpy(at, data, entryLength);
        if (trailing > 0) std::memcpy(at + entryLength, key, trailing);  // key may be null when nothing trails
        ++entries;
        return 0;
    }
};

int Fill(SortFetchFn fetch, void* context, ArrivalBuilder& b) {
    for (;;) {
        const void* key = nullptr;
        const void* data = nullptr;
        const int f = fetch(context, &key, &data);
        if (f < 0) return f;
        if (f > 0) return 0;
        const int rc = b.Add(key, data);
        if (rc != 0) return rc;
    }
}

// Hands the builder's entries to the sort file record.
int Deliver(uint32_t number, SortFileRecord& r, ArrivalBuilder& b) {
    r.entrySize = b.entryLength;
    r.trailingLength = b.trailing;
    r.stride = b.stride;
    r.windowFirst = 1;
    r.windowLast = kWholeWindow;
    if (b.file.handle == INVALID_HANDLE_VALUE) {
        r.count = b.entries;
        r.memory = b.buffer;
        r.windowCapacity = b.capacity;
        r.state = kSortFileInMemory;
        // The record owns the buffer from here on; without this the builder's destructor would
        // free it too.
        b.buffer = nullptr;
        return 0;
    }
    // The last, partly filled buffer must reach the file before written can serve as the count.
    if (b.entries) {
        const int rc = b.Flush();
        if (rc != 0) return rc;
    }
    r.count = static_cast<uint32_t>(b.written);
    r.file = b.file.handle;
    r.tempNumber = b.file.number;
    r.fileMade = 1;
    r.state = kSortFileInFile;
    // The builder gives up the file before the slot is requested. If that request fails, the
    // record is already marked as file-backed, and the dsortFree in NoSort drops the file.
    b.file = {};
    return TakeFileSlot(number, r);
}

int SortInto(SortFetchFn fetch, void* context, uint32_t keyLength, uint32_t dataLength, uint32_t number,
             SortFileRecord* record, const ExpressionList* keyList) {
    // Eight bytes of data still travel with the key; nine or more take the other way.
    if (dataLength > kLargestCarriedData)
        return SortByPositions(fetch, context, keyLength, dataLength, number, record, keyList);
    ExternalSort* sort = nullptr;
    int rc = usortInit(record, keyLength, keyLength + dataLength, kSortExpectedCount, keyList, -1, -1, &sort, nullptr);
    if (rc != 0) return rc;
    for (;;) {
        const void* key = nullptr;
        const void* data = nullptr;
        const int f = fetch(context, &key, &data);
        // A positive result ends the input normally and leaves rc at 0, so the sort goes on; a
        // negative one becomes the return code and skips the sorting.
        if (f != 0) {
            rc = f < 0 ? f : 0;
            break;
        }
        if ((rc = usortAdd(sort, key, data)) != 0) break;
    }
    if (rc == 0) rc = usort_it(sort);
    if (rc == 0) rc = usortDone(sort, record);  // frees the sort on success
    if (rc != 0) {
        usortFree(sort);
        return rc;
    }
    // A result small enough to stay in memory has no handle for the manager to look after.
    return record->state == kSortFileInFile ? TakeFileSlot(number, *record) : 0;
}

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int Sort(SortFetchFn fetch, void* context, uint32_t, uint32_t keyLength, uint32_t dataLength,
                     uint32_t* sortNumber, const ExpressionList* keyList) {
    uint32_t number = 0;
    SortFileRecord* record = nullptr;
    int rc = dsortAlloc(&number, &record);
    if (rc != 0) return rc;
    if ((rc = SortInto(fetch, context, keyLength, dataLength, number, record, keyList)) != 0) {
        // Also releases a memory block or temporary file that the record already took over.
        dsortFree(number);
        return rc;
    }
    *sortNumber = number;
    return 0;
}

VLMR_EXPORT int NoSort(SortFetchFn fetch, void* context, uint32_t, uint32_t trailingLength, uint32_t entryLength,
                       uint32_t* sortNumber) {
    uint32_t number = 0;
    SortFileRecord* record = nullptr;
    int rc = dsortAlloc(&number, &record);
    if (rc != 0) return rc;
    ArrivalBuilder b;
    b.stride = entryLength + trailingLength;
    b.trailing = trailingLength;
    b.entryLength = entryLength;
    // The steps are chained so that the first failure skips the rest and its code reaches the
    // cleanup below.
    if ((rc = b.Start()) == 0 && (rc = Fill(fetch, context, b)) == 0) rc = Deliver(number, *record, b);
    if (rc != 0) {
        dsortFree(number);
        return rc;
    }
    *sortNumber = number;
    return 0;
}
