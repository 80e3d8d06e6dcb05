// The state of one external sort and the pieces its merge uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/large_blocks.h"
#include "qengine_sort.h"
#include "sort/temp_files.h"

namespace qengine {

// A vector allocator whose growth leaves the new elements as they come: the
// sort's big buffers are written before they are read, and zero-filling them
// (or touching pages a small sort never uses) was a tenth of an index build.
// With kLargePages, big buffers come from the system in whole (large where it
// can) pages, so their first filling takes far fewer page faults. Buffers
// sized by the memory budget, which a small sort touches only at their start,
// go without: a large page is placed (and may first be compacted for) on its
// first touch, which costs a small sort far more than the few small pages it
// uses.
template <typename T, bool kLargePages = true>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U, kLargePages>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U, kLargePages>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    static constexpr size_t kLargeBytes = size_t{1} << 20;
    static bool UsesLargePages(size_t n) { return kLargePages && n * sizeof(T) >= kLargeBytes; }
    T* allocate(size_t n) {
        if (!UsesLargePages(n)) return std::allocator<T>::allocate(n);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = platform::AllocateLargeBlock(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (!UsesLargePages(n)) return std::allocator<T>::deallocate(p, n);
        platform::FreeLargeBlock(p, n * sizeof(T));
    }
};
template <typename T, typename U, bool kLarge>
bool operator==(const UninitializedAllocator<T, kLarge>&, const UninitializedAllocator<U, kLarge>&) { return true; }
using SortBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;
using RunBlockBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t, false>>;

// A block from malloc (freed with free), so that a sort file can take it over.
class MallocBytes {
public:
    MallocBytes() = default;
    ~MallocBytes() { std::free(data_); }
    MallocBytes(const MallocBytes&) = delete;
    MallocBytes& operator=(const MallocBytes&) = delete;
    // A new block of n bytes (contents undefined); false when out of memory.
    bool Allocate(size_t n) {
        std::free(data_);
        data_ = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        size_ = data_ ? n : 0;
        return data_ != nullptr;
    }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    // The block goes to the caller, who frees it with free().
    uint8_t* Release() {
        uint8_t* d = data_;
        data_ = nullptr;
        size_ = 0;
        return d;
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

constexpr uint32_t kRunBlockHead = 8;
constexpr uint32_t kRunDirEntry = 8;

// Receives the groups of the final pass in key order. `continuation` is set
// when the group carries on the key of the group before it.
class GroupSink {
public:
    virtual ~GroupSink() = default;
    virtual int Put(const uint8_t* key, uint32_t keyBytes, const uint8_t* data, uint32_t count, bool continuation) = 0;
    virtual int Finish() = 0;
};

struct SortKeyRules {
    int32_t kind;              // -1 list, 9 raw, else a value type
    uint32_t keyLength;
    const ExpressionList* list;
};

// Builds a whole index from the final pass (leaves, then node levels).
class IndexBuilder;
struct IndexBuilderDeleter {
    void operator()(IndexBuilder* builder) const;
};
using IndexBuilderPtr = std::unique_ptr<IndexBuilder, IndexBuilderDeleter>;
IndexBuilderPtr MakeIndexBuilder(IndexFileDescription* file, const SortKeyRules& rules,
                                               uint32_t dataLength);
GroupSink* AsSink(IndexBuilder* builder);
int32_t BuiltRoot(const IndexBuilder* builder);

}  // namespace qengine

struct ExternalSort {
    int mode;                         // 0 sort file, 1 index
    qengine::SortKeyRules key;
    int32_t keySource;
    uint32_t recordLength, dataLength;
    int32_t expected;
    uint32_t added = 0;
    uint32_t blockSize = 0;           // B
    bool runGrown = false;            // B grew past the expected count (a sort file's one run)
    // Run buffer: records packed from the front, directory beside.
    qengine::SortBytes records;       // up to B bytes, grown as records come; recordBytes in use
    uint64_t recordBytes = 0;
    std::vector<uint64_t, qengine::UninitializedAllocator<uint64_t>> directory;  // offset << 16 | key bytes
    uint64_t runBytes = 0;            // bytes the run would take in a block
    qengine::RunBlockBytes block;     // one compacted run block
    qengine::RunBlockBytes output;    // merge output block (non-final passes)
    qengine::TempFile runFiles[2];
    std::vector<uint32_t> runLengths; // blocks per run of the pass being read
    bool memoryRun = false;
    // Mode 0 result: a malloc block, handed to the sort file as it stands.
    qengine::MallocBytes result;
    std::vector<uint8_t> groupParts;  // a run's group of equal keys, gathered before it is put
    qengine::TempFile resultFile;
    uint64_t resultBytes = 0;
    bool resultInFile = false;
    // Index mode.
    IndexFileDescription* indexFile = nullptr;
    qengine::IndexBuilderPtr builder;
    bool sorted = false;
};
