// The exported operations of the external sort.
#include <cstdlib>
#include <cstring>
#include <new>

#include "sort/sort_state.h"

namespace qengine {
uint64_t SetMemoryCap(uint64_t bytes);
int AddRecord(ExternalSort& s, const uint8_t* key, const uint8_t* data);
int RunMerge(ExternalSort& s);
void SizeSortBuffers(ExternalSort& s);
}  // namespace qengine

using namespace qengine;

namespace {

// Tells whether a node cannot hold two keys or a leaf cannot hold one record, overheads included.
// With kind 1 and 20-byte keys a node needs 10 + 2 * (20 + 10) = 70 bytes. The size tests before
// each subtraction keep the unsigned values from wrapping.
bool NodeTooSmall(const IndexFileDescription* f, int32_t kind, uint32_t keyLength, uint32_t recordLength) {
    const uint32_t extra = kind == 1 ? 10 : 4;
    if (f->nodeSize < 10 || f->nodeSize - 10 < 2 * (keyLength + extra)) return true;
    return f->leafSize < 12 || f->leafSize - 12 < recordLength + 4;
}

}  // namespace

VLMR_EXPORT uint64_t usortSetMemoryCap(uint64_t bytes) { return SetMemoryCap(bytes); }

VLMR_EXPORT int usortInit(SortFileRecord* sortFile, uint32_t keyLength, uint32_t recordLength, int32_t expectedCount,
                          const ExpressionList* keyList, int32_t keySource, int32_t keyType, ExternalSort** sort,
                          IndexFileDescription* indexFile) {
    if (sort) *sort = nullptr;
    int32_t kind = keyType;
    // A key source of -1 allows just two kinds: type -2 and the raw type become raw, and any other
    // type becomes a list key, which then needs keyList. With other sources keyType is taken as it
    // is.
    if (keySource == -1) kind = (keyType == -2 || keyType == kSortKeyRaw) ? kSortKeyRaw : kSortKeyList;
    if (kind == kSortKeyList && !keyList) return kSortNoList;
    if (!sortFile && (!indexFile || NodeTooSmall(indexFile, kind, keyLength, recordLength))) return kSortNodeTooSmall;
    // Keeps the unsigned dataLength computed below from wrapping.
    if (recordLength < keyLength) return kSortNoList;
    ExternalSort* s = new (std::nothrow) ExternalSort{};
    if (!s) return -1000;
    // Mode 0 delivers a sort file through usortDone; mode 1 builds an index that uvartoindex hands
    // over. The index file is kept by pointer, so it must outlive the sort.
    s->mode = sortFile ? 0 : 1;
    s->key = {kind, keyLength, keyList};
    s->keySource = keySource;
    s->recordLength = recordLength;
    s->dataLength = recordLength - keyLength;
    s->expected = expectedCount;
    s->indexFile = indexFile;
    try {
        SizeSortBuffers(*s);
    } catch (const std::bad_alloc&) {
        delete s;
        return -1000;
    }
    *sort = s;
    return 0;
}

VLMR_EXPORT int usortAdd(ExternalSort* sort, const void* key, const void* data) {
    if (!sort) return -1021;
    // An allocation failure becomes the code -1000 here, so that bad_alloc does not leave the
    // exported function.
    try {
        return AddRecord(*sort, static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(data));
    } catch (const std::bad_alloc&) {
        return -1000;
    }
}

VLMR_EXPORT int usort_it(ExternalSort* sort) {
    if (!sort) return -1021;
    try {
        // The builder must exist before the merge runs, and uvartoindex later takes the root block
        // from it.
        if (sort->mode == 1) sort->builder = MakeIndexBuilder(sort->indexFile, sort->key, sort->dataLength);
        return RunMerge(*sort);
    } catch (const std::bad_alloc&) {
        return -1000;
    }
}

// Moves the result of a mode 0 sort into sortFile and frees the sort. When an error is returned
// the sort is not freed and still belongs to the caller.
VLMR_EXPORT int usortDone(ExternalSort* sort, SortFileRecord* sortFile) {
    if (!sort || !sortFile || sort->mode != 0) return -1021;
    sortFile->count = sort->added;
    sortFile->entrySize = sort->dataLength;
    sortFile->stride = sort->dataLength;
    sortFile->trailingLength = 0;
    sortFile->windowFirst = 1;
    sortFile->windowLast = 0xFFFFFFFFu;
    if (sort->resultInFile) {
        sortFile->state = kSortFileInFile;
        sortFile->file = sort->resultFile.handle;
        sortFile->tempNumber = sort->resultFile.number;
        sortFile->fileMade = 1;
        sortFile->noWindow = 0;  // the window comes with the first read
        // The sort file owns the handle and the temporary file now. Resetting the member to its
        // "none" values keeps usortFree from closing and deleting them.
        sort->resultFile = {};
    } else {
        // The result block (count + 10 entries, or none for an empty sort) becomes the sort file's memory.
        if (!sort->result.data() && !sort->result.Allocate(10ull * sort->dataLength)) return -1000;
        // Release gives up the block, so deleting the sort below leaves the sort file's memory
        // alone.
        sortFile->memory = sort->result.Release();
        sortFile->windowCapacity = sort->added + 10;
        sortFile->state = kSortFileInMemory;
    }
    return usortFree(sort);
}

// Fills the index state from a mode 1 sort and frees the sort, even when rootChanged reports an
// error. Only the -1021 return leaves the sort with the caller.
VLMR_EXPORT int uvartoindex(ExternalSort* sort, IndexState* state, uint32_t* blockCount, uint32_t* freeNodeHead,
                            uint32_t* freeLeafHead) {
    if (!sort || !state || sort->mode != 1) return -1021;
    // Without a builder, as when usort_it was not called, the root is -1.
    state->rootBlock = sort->builder ? BuiltRoot(sort->builder.get()) : -1;
    state->keySource = sort->keySource;
    state->keyType = sort->key.kind == kSortKeyList ? kIndexKeyList : sort->key.kind;
    state->keyList = sort->key.list;
    state->keyLength = sort->key.keyLength;
    state->dataLength = sort->dataLength;
    // Called after the fields above are set, since the callback receives this state.
    const int r = state->rootChanged ? state->rootChanged(state) : 0;
    if (blockCount) *blockCount = sort->indexFile->blockCount;
    if (freeNodeHead) *freeNodeHead = sort->indexFile->freeNodeHead;
    if (freeLeafHead) *freeLeafHead = sort->indexFile->freeLeafHead;
    usortFree(sort);
    return r;
}

// Deletes the remaining run files and any result file not handed over, then the sort itself. Null
// is accepted and returns 0.
VLMR_EXPORT int usortFree(ExternalSort* sort) {
    if (!sort) return 0;
    for (TempFile& f : sort->runFiles) DropTempFile(f.handle, f.number);
    DropTempFile(sort->resultFile.handle, sort->resultFile.number);
    delete sort;
    return 0;
}
