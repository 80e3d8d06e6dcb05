// Sorts records whose data parts are large (the images of a found set) by
// sorting only their keys with each record's arrival position, then moving
// every data part once into its place: the parts never travel through the
// external sort's run buffers, run files and merges.
#include "sort/gathered_sort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sort/sort_files.h"
#include "sort/temp_files.h"

namespace qengine {

uint64_t SortMemoryBudget();  // external_sort.cpp

namespace {

constexpr int32_t kKeysExpected = 50000;  // as a sort into a sort file expects
constexpr uint64_t kFirstPartsBlock = uint64_t{1} << 16;
constexpr uint64_t kLargestWrite = 0x7FFF0000ull;  // one WriteAt takes at most this much

// The data parts in arrival order: in one growing malloc block while it fits
// the sort's memory budget, then in a temporary file (the block, kept at its
// size, collects the parts between writes).
class ArrivalParts {
public:
    explicit ArrivalParts(uint32_t length) : length_(length) {}
    ~ArrivalParts() {
        std::free(block_);
        DropTempFile(file_.handle, file_.number);
    }
    ArrivalParts(const ArrivalParts&) = delete;
    ArrivalParts& operator=(const ArrivalParts&) = delete;

    int Add(const void* data) {
        if ((held_ + 1) * length_ > capacity_)
            if (const int r = MakeRoom(); r != 0) return r;
        std::memcpy(block_ + held_ * length_, data, length_);
        ++held_;
        return 0;
    }
    uint64_t Count() const { return written_ + held_; }
    bool InFile() const { return file_.handle != INVALID_HANDLE_VALUE; }
    // Every part so far goes to the file (a sort that outgrew memory).
    int FlushAll() { return held_ == 0 ? 0 : Write(); }

    uint8_t* block() { return block_; }
    uint64_t capacity() const { return capacity_; }
    HANDLE file() const { return file_.handle; }
    // The block goes to the caller, who frees it with free().
    uint8_t* ReleaseBlock() {
        uint8_t* b = block_;
        block_ = nullptr;
        capacity_ = held_ = 0;
        return b;
    }

private:
    int MakeRoom() {
        if (!InFile()) {
            // Doubled while the budget allows: a large block grows by
            // remapping its pages, without copying them.
            const uint64_t budget = std::min(SortMemoryBudget(), kLargestWrite);
            const uint64_t wanted = std::max({kFirstPartsBlock, 2 * capacity_, uint64_t{length_}});
            if (wanted <= budget || capacity_ < length_) {
                if (auto* grown = static_cast<uint8_t*>(std::realloc(block_, wanted))) {
                    block_ = grown;
                    capacity_ = wanted;
                    return 0;
                }
                if (capacity_ < length_) return -1000;
            }
            if (const int r = MakeTempFile(file_); r != 0) return r;
        }
        return Write();
    }
    int Write() {
        if (!WriteAt(file_.handle, written_ * length_, block_, static_cast<uint32_t>(held_ * length_)))
            return kSortWriteFailed;
        written_ += held_;
        held_ = 0;
        return 0;
    }

    uint32_t length_;
    uint8_t* block_ = nullptr;
    uint64_t capacity_ = 0;  // bytes
    uint64_t held_ = 0;      // parts in the block
    uint64_t written_ = 0;   // parts in the file
    TempFile file_;
};

// The arrival positions in key order, read from the key sort's result.
int SortedPositions(SortFileRecord& keys, std::vector<uint32_t>* order) {
    order->resize(keys.count);
    if (keys.state == kSortFileInMemory) {
        if (keys.count) std::memcpy(order->data(), keys.memory, uint64_t{keys.count} * 4);
        return 0;
    }
    constexpr uint32_t kChunk = 1u << 18;  // positions a read
    for (uint32_t at = 0; at < keys.count; at += kChunk) {
        const uint32_t n = std::min(kChunk, keys.count - at);
        if (!ReadAt(keys.file, uint64_t{at} * 4, order->data() + at, n * 4)) return kSortReadFailed;
    }
    return 0;
}

void DropKeys(SortFileRecord& keys) {
    std::free(keys.memory);
    keys.memory = nullptr;
    if (keys.state == kSortFileInFile) DropTempFile(keys.file, keys.tempNumber);
}

// Moves every part to its sorted place within the block, one cycle of the
// permutation at a time (a position whose part is in place is marked by
// pointing at itself).
void PermuteInPlace(uint8_t* parts, uint32_t length, std::vector<uint32_t>& order) {
    std::vector<uint8_t> held(length);
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        std::memcpy(held.data(), parts + uint64_t{start} * length, length);
        uint32_t to = start;
        for (;;) {
            const uint32_t from = order[to];
            order[to] = to;
            if (from == start) {
                std::memcpy(parts + uint64_t{to} * length, held.data(), length);
                break;
            }
            // The part after this one is fetched while this one moves.
            __builtin_prefetch(parts + uint64_t{order[from]} * length);
            __builtin_prefetch(parts + uint64_t{order[from]} * length + length - 1);
            std::memcpy(parts + uint64_t{to} * length, parts + uint64_t{from} * length, length);
            to = from;
        }
    }
}

void DescribeEntries(SortFileRecord& r, uint32_t count, uint32_t length) {
    r.count = count;
    r.entrySize = length;
    r.stride = length;
    r.trailingLength = 0;
    r.windowFirst = 1;
    r.windowLast = kWholeWindow;
}

// Parts that outgrew memory: read from the arrival file in key order and
// written in batches (through the block) to the result file.
int GatherIntoFile(ArrivalParts& parts, uint32_t length, const std::vector<uint32_t>& order, uint32_t number,
                   SortFileRecord& record) {
    TempFile result;
    if (const int r = MakeTempFile(result); r != 0) return r;
    const uint64_t batch = parts.block() ? std::max<uint64_t>(1, parts.capacity() / length) : 0;
    uint64_t filled = 0, written = 0;
    int rc = 0;
    const auto flush = [&]() -> int {
        if (!WriteAt(result.handle, written * length, parts.block(), static_cast<uint32_t>(filled * length)))
            return kSortWriteFailed;
        written += filled;
        filled = 0;
        return 0;
    };
    for (size_t i = 0; rc == 0 && i < order.size(); ++i) {
        if (!ReadAt(parts.file(), uint64_t{order[i]} * length, parts.block() + filled * length, length))
            rc = kSortReadFailed;
        else if (++filled == batch)
            rc = flush();
    }
    if (rc == 0 && filled) rc = flush();
    if (rc != 0) {
        DropTempFile(result.handle, result.number);
        return rc;
    }
    DescribeEntries(record, static_cast<uint32_t>(order.size()), length);
    record.file = result.handle;
    record.tempNumber = result.number;
    record.fileMade = 1;
    record.noWindow = 0;
    record.state = kSortFileInFile;
    return TakeFileSlot(number, record);  // on failure the file goes with the sort file's record
}

}  // namespace

int SortByPositions(SortFetchFn fetch, void* context, uint32_t keyLength, uint32_t dataLength, uint32_t number,
                    SortFileRecord* record, const ExpressionList* keyList) {
    ExternalSort* sort = nullptr;
    int rc = usortInit(record, keyLength, keyLength + 4, kKeysExpected, keyList, -1, -1, &sort, nullptr);
    if (rc != 0) return rc;
    ArrivalParts parts(dataLength);
    for (;;) {
        const void* key = nullptr;
        const void* data = nullptr;
        const int f = fetch(context, &key, &data);
        if (f != 0) {
            rc = f < 0 ? f : 0;
            break;
        }
        if (parts.Count() >= UINT32_MAX - 10) {
            rc = -1000;
            break;
        }
        const auto position = static_cast<uint32_t>(parts.Count());
        if ((rc = parts.Add(data)) != 0 || (rc = usortAdd(sort, key, &position)) != 0) break;
    }
    SortFileRecord keys{};
    keys.file = INVALID_HANDLE_VALUE;
    if (rc == 0) rc = usort_it(sort);
    if (rc == 0) rc = usortDone(sort, &keys);  // frees the sort on success
    if (rc != 0) {
        usortFree(sort);
        return rc;
    }
    std::vector<uint32_t> order;
    rc = SortedPositions(keys, &order);
    DropKeys(keys);
    if (rc != 0) return rc;
    // An empty sort, like one that outgrew memory, leaves a file.
    if (parts.InFile() || order.empty()) {
        if ((rc = parts.FlushAll()) != 0) return rc;
        return GatherIntoFile(parts, dataLength, order, number, *record);
    }
    PermuteInPlace(parts.block(), dataLength, order);
    DescribeEntries(*record, static_cast<uint32_t>(order.size()), dataLength);
    record->windowCapacity = static_cast<uint32_t>(parts.capacity() / dataLength);
    record->memory = parts.ReleaseBlock();
    record->state = kSortFileInMemory;
    return 0;
}

}  // namespace qengine
