/*
 * Collects distinct keys in a memory buffer and, once that passes its limit, in a B-tree over a
 * temporary file. KeySetFiles::Open must succeed before KeySet::Make claims a file, and Make must
 * succeed before keys are added. Both forms drop duplicates by the key list's comparison, so
 * reading back gives the same result from either. A set resets its file's description when
 * destroyed, so it must go before the next set claims that file and before the KeySetFiles object
 * itself.
 */
#include "find/find_key_sets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine_errors.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Every key of a set carries one data part, which nothing reads.
constexpr uint32_t kNoData = 0;

// Treats any two data parts as equal, so entries differ by key alone.
int SameData(const void*, const void*) { return 0; }

void Empty(IndexFileDescription* d) {
    d->blockCount = 0;
    d->freeNodeHead = kIndexNoBlock;
    d->freeLeafHead = kIndexNoBlock;
}

}  // namespace

// The cache forgets the handle before the file is dropped, while the handle still names this file.
KeySetFiles::~KeySetFiles() {
    for (File& f : files_) {
        if (f.temp.handle != INVALID_HANDLE_VALUE) IndexCacheForget(f.temp.handle);
        DropTempFile(f.temp.handle, f.temp.number, kSetFilePrefix);
        if (f.slot >= 0) FMFree(f.slot);
    }
}

int KeySetFiles::Open() {
    for (File& f : files_) {
        // Pinned: the slot is never taken back while the run holds the file.
        const int slot = FMGetFree(nullptr, this, 1);
        if (slot < 0) return kEngineNoFreeTempSlot;
        // Stored before the file is made, so the destructor frees the slot even when MakeTempFile
        // fails.
        f.slot = slot;
        if (MakeTempFile(f.temp, kSetFilePrefix) != 0) return -1;
        f.description = {0, kIndexNoBlock, kIndexNoBlock, kSetBlockSize, kSetLeafSize, f.temp.handle};
    }
    return 0;
}

KeySet::~KeySet() {
    std::free(path_);
    if (!file_) return;
    // The blocks are written again by the next set: the cache must not keep this one's.
    IndexCacheForget(file_->temp.handle);
    Empty(&file_->description);
    file_->inUse = false;
}

int KeySet::Make(KeySetFiles::File* file, const ExpressionList* keyList, uint32_t keySize) {
    // With 1024-byte blocks the first test decides: 2 * 503 + 8 = 1014 passes, a key of 504 bytes
    // does not. A refused set has claimed no file.
    if (2 * keySize + 8 > kSetBlockSize - 10 || keySize + 4 > kSetBlockSize - 12) return kKeyTooLargeForSets;
    if (file_ || file->inUse) return -1;
    file_ = file;
    file->inUse = true;
    keySize_ = keySize;
    keyList_ = keyList;
    leaf_.assign(kSetLeafSize, 0);
    node_.assign(kSetBlockSize, 0);
    IndexState& s = state_;
    s.ownerEntry = -1;
    s.keySource = -1;
    s.keyType = kIndexKeyList;
    s.keyLength = keySize;
    s.dataLength = sizeof kNoData;
    // No tree yet; AddToFile and AppendKeys test for this value.
    s.rootBlock = -1;
    s.file = &file->description;
    s.keyList = keyList;
    s.searchPath = &path_;
    s.pathCapacity = &pathCapacity_;
    s.lastBlock = -1;
    s.leafBuffer = leaf_.data();
    s.nodeBuffer = node_.data();
    s.currentGroup = -1;
    s.compareData = SameData;
    s.allocBlock = IndexAllocBlock;
    s.freeBlocks = IndexFreeBlocks;
    s.rootChanged = IndexRootChanged;
    return 0;
}

// Duplicates count toward the limit until the move. At the default 16777216 bytes, the 167773rd
// key of 100 bytes triggers it.
int KeySet::Add(const uint8_t* key) {
    if (inFile_) return AddToFile(key);
    memory_.insert(memory_.end(), key, key + keySize_);
    if (memory_.size() <= memoryBytes_) return 0;
    return MoveToFile();
}

// The search result steers the insert: 0 means present, no position in a tree without a root makes
// the first entry, and a positive result goes with its leaf to dadd_index as the place.
int KeySet::AddToFile(const uint8_t* key) {
    int32_t leaf = -1;
    const int r = dfindLast(&state_, key, &kNoData, &leaf);
    if (r == 0) return 0;  // the key is there
    if (r == kIndexNoPosition && state_.rootBlock == -1) return dadd_first(&state_, key, &kNoData);
    if (r < 0) return r;
    return dadd_index(&state_, key, &kNoData, r, leaf);
}

int KeySet::MoveToFile() {
    SortMemory();
    inFile_ = true;
    for (size_t at = 0; at < memory_.size(); at += keySize_)
        if (const int r = AddToFile(memory_.data() + at); r != 0) return r;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(memory_);
    return 0;
}

void KeySet::SortMemory() {
    const size_t count = memory_.size() / keySize_;
    std::vector<const uint8_t*> order(count);
    for (size_t k = 0; k < count; ++k) order[k] = memory_.data() + k * keySize_;
    const auto less = [this](const uint8_t* a, const uint8_t* b) { return exprCmpValS(a, b, keyList_) < 0; };
    // Stable, so of keys that compare equal the one added first is kept.
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<uint8_t> sorted;
    sorted.reserve(memory_.size());
    for (size_t k = 0; k < count; ++k) {
        // Keys the list compares equal are one key, as in the file.
        if (k > 0 && exprCmpValS(order[k - 1], order[k], keyList_) == 0) continue;
        sorted.insert(sorted.end(), order[k], order[k] + keySize_);
    }
    // `order` points into memory_, so the result is built apart and swapped in last.
    memory_.swap(sorted);
}

int KeySet::AppendKeys(std::vector<uint8_t>* keys) {
    if (!inFile_) {
        SortMemory();
        keys->insert(keys->end(), memory_.begin(), memory_.end());
        return 0;
    }
    if (state_.rootBlock == -1) return 0;
    void* data = nullptr;
    // Running out of positions is the normal end; another nonzero result is a failure, and keys
    // appended before it stay in *keys.
    for (int r = dtop_index(&state_, &data); r != kIndexNoPosition; r = dnext_index(&state_, &data)) {
        if (r != 0) return r;
        const auto* key = static_cast<const uint8_t*>(dgetCurKeyPtr(&state_));
        if (!key) return kIndexNoPosition;
        keys->insert(keys->end(), key, key + keySize_);
    }
    return 0;
}

}  // namespace qengine::find
