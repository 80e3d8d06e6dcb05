// The flat index of keys and the known matches of a join step.
#include "find/find_known_keys.h"

#include <algorithm>
#include <cstring>

namespace qengine::find {
namespace {

// Keeps keys of one size in a single block, finds them through an array of slots, and ties to each
// key the run of record images fetched for it. Find and Insert start at the slot named by the
// hash's low bits and step forward to a match or an empty slot; Grow rebuilds the slots from the
// stored keys. KnownKeys::Add puts a batch of keys into the index first, then lays out their match
// offsets by place. Reset has to set the key size before the first key goes in, because hashing,
// comparing and addressing keys depend on it.
constexpr size_t kFirstSlots = 64;

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// The low half of a slot holds place plus one, so the key at place 0 never yields the empty mark
// 0, even with a zero tag.
constexpr uint64_t kTagBits = 0xFFFFFFFF00000000ull;

}  // namespace

void FlatKeyIndex::Reset(uint32_t keySize) {
    keySize_ = keySize;
    keys_.clear();
    slots_.clear();
    mask_ = 0;
    count_ = 0;
}

void FlatKeyIndex::Clear() {
    count_ = 0;
    keys_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
}

uint64_t FlatKeyIndex::Hash(const uint8_t* key) const {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ keySize_;
    uint32_t at = 0;
    for (; at + 8 <= keySize_; at += 8) {
        uint64_t word;
        std::memcpy(&word, key + at, 8);
        h = (h ^ word) * 0x9fb21c651e98df25ull;
        h ^= h >> 29;
    }
    // The last 1 to 7 bytes are zero-padded to a word: a 12-byte key mixes one full word, then one
    // holding 4 bytes.
    if (at < keySize_) {
        uint64_t word = 0;
        std::memcpy(&word, key + at, keySize_ - at);
        h = (h ^ word) * 0x9fb21c651e98df25ull;
    }
    return Mix(h);
}

// The loop needs an empty slot to end on a missing key; Insert keeps at least half of them empty.
// The count test also covers an index that has no slots yet.
uint32_t FlatKeyIndex::Find(const uint8_t* key, uint64_t hash) const {
    if (count_ == 0) return kNone;
    const uint64_t tag = hash & kTagBits;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const uint64_t slot = slots_[i];
        if (slot == 0) return kNone;
        const uint32_t place = static_cast<uint32_t>(slot) - 1;
        if ((slot & kTagBits) == tag && std::memcmp(Key(place), key, keySize_) == 0) return place;
    }
}

uint32_t FlatKeyIndex::Insert(const uint8_t* key, uint64_t hash, bool* added) {
    // At most half the slots are used: probes stay short.
    if (2 * (static_cast<size_t>(count_) + 1) > slots_.size()) Grow();
    const uint64_t tag = hash & kTagBits;
    size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
        const uint64_t slot = slots_[i];
        if (slot == 0) break;
        const uint32_t place = static_cast<uint32_t>(slot) - 1;
        if ((slot & kTagBits) == tag && std::memcmp(Key(place), key, keySize_) == 0) {
            *added = false;
            return place;
        }
    }
    const uint32_t place = count_++;
    keys_.insert(keys_.end(), key, key + keySize_);
    slots_[i] = tag | (static_cast<uint64_t>(place) + 1);
    *added = true;
    return place;
}

void FlatKeyIndex::Grow() {
    // Sizes run 64, 128, 256 and so on; a power of two is what lets size - 1 serve as the mask.
    const size_t size = std::max(kFirstSlots, 2 * slots_.size());
    std::vector<uint64_t> slots(size, 0);
    const size_t mask = size - 1;
    // Stored keys are distinct, so each one just takes the next empty slot without a compare.
    for (uint32_t place = 0; place < count_; ++place) {
        const uint64_t h = Hash(Key(place));
        size_t i = h & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = (h & kTagBits) | (static_cast<uint64_t>(place) + 1);
    }
    slots_.swap(slots);
    mask_ = mask;
}

void KnownKeys::Clear() {
    index_.Clear();
    entries_.clear();
    offsets_.clear();
    images_.clear();
}

void KnownKeys::Add(const uint8_t* keys, size_t count, const uint8_t* images, size_t size, const uint32_t* owners,
                    const uint32_t* at, size_t matches) {
    // Each new key's matches get a run of offsets of their own: counted first.
    work_.assign(count, kNone);
    const size_t base = offsets_.size();
    for (size_t k = 0; k < count; ++k) {
        bool added = false;
        // A key repeated within the batch is new only once; its second number stays kNone in
        // work_, and matches owned by that number are skipped.
        const uint32_t place = index_.Insert(keys + k * index_.keySize(), &added);
        if (!added) continue;
        work_[k] = place;
        entries_.resize(std::max<size_t>(entries_.size(), place + 1));
        entries_[place] = {0, 0};
    }
    for (size_t i = 0; i < matches; ++i)
        if (work_[owners[i]] != kNone) ++entries_[work_[owners[i]]].count;
    // With base 10 and counts 2, 0 and 3, the runs begin at 10, 12 and 12, and next ends at 15.
    uint32_t next = static_cast<uint32_t>(base);
    for (size_t k = 0; k < count; ++k) {
        if (work_[k] == kNone) continue;
        Entry& e = entries_[work_[k]];
        e.first = next;
        next += e.count;
        e.count = 0;  // counted again as the offsets go in
    }
    offsets_.resize(next);
    // Offsets in `at` count from the batch's own block, so they are shifted by what images_ held
    // before the copy.
    const uint32_t imageBase = static_cast<uint32_t>(images_.size());
    images_.insert(images_.end(), images, images + size);
    for (size_t i = 0; i < matches; ++i) {
        const uint32_t place = work_[owners[i]];
        if (place == kNone) continue;
        Entry& e = entries_[place];
        offsets_[e.first + e.count++] = imageBase + at[i];
    }
}

}  // namespace qengine::find
