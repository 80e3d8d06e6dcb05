#include "find/find_key_sets.h"

#include <cstdlib>
#include <cstring>

#include "engine_errors.h"
#include "qengine.h"

namespace qengine::find {
namespace {

// Every key of a set carries one data part, which nothing reads.
constexpr uint32_t kNoData = 0;

int SameData(const void*, const void*) { return 0; }

void Empty(IndexFileDescription* d) {
    d->blockCount = 0;
    d->freeNodeHead = kIndexNoBlock;
    d->freeLeafHead = kIndexNoBlock;
}

}  // namespace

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
    if (2 * keySize + 8 > kSetBlockSize - 10 || keySize + 4 > kSetBlockSize - 12) return kKeyTooLargeForSets;
    if (file_ || file->inUse) return -1;
    file_ = file;
    file->inUse = true;
    keySize_ = keySize;
    leaf_.assign(kSetLeafSize, 0);
    node_.assign(kSetBlockSize, 0);
    IndexState& s = state_;
    s.ownerEntry = -1;
    s.keySource = -1;
    s.keyType = kIndexKeyList;
    s.keyLength = keySize;
    s.dataLength = sizeof kNoData;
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

int KeySet::Add(const uint8_t* key) {
    int32_t leaf = -1;
    const int r = dfindLast(&state_, key, &kNoData, &leaf);
    if (r == 0) return 0;  // the key is there
    int added = 0;
    if (r == kIndexNoPosition && state_.rootBlock == -1) added = dadd_first(&state_, key, &kNoData);
    else if (r < 0) return r;
    else added = dadd_index(&state_, key, &kNoData, r, leaf);
    if (added == 0) ++count_;
    return added;
}

int KeySet::AppendKeys(std::vector<uint8_t>* keys) {
    if (count_ == 0) return 0;
    keys->reserve(keys->size() + count_ * keySize_);
    void* data = nullptr;
    for (int r = dtop_index(&state_, &data); r != kIndexNoPosition; r = dnext_index(&state_, &data)) {
        if (r != 0) return r;
        const auto* key = static_cast<const uint8_t*>(dgetCurKeyPtr(&state_));
        if (!key) return kIndexNoPosition;
        keys->insert(keys->end(), key, key + keySize_);
    }
    return 0;
}

}  // namespace qengine::find
