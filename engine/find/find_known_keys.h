// Keys of one size met by a run, looked up by their bytes: a flat index
// (open addressing over the keys, which lie one after another in one block)
// and, on it, the related records a join step has fetched for each key.
// Every growth is one allocation; clearing keeps the memory for the next
// keys, so a scan that looks up a key per record allocates nothing once
// its tables have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qengine::find {

class FlatKeyIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Forgets every key; keys from now on have `keySize` bytes.
    void Reset(uint32_t keySize);
    // Forgets every key, keeping the memory.
    void Clear();
    // The hash of a key, for the calls below. A look-up waits for memory
    // twice, for the key's slot and for the key it names: Prefetch asks
    // for the slot ahead, PrefetchKey (once the slot is there) for the key.
    uint64_t Hash(const uint8_t* key) const;
    void Prefetch(uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    }
    void PrefetchKey(uint64_t hash) const {
        if (!slots_.empty() && slots_[hash & mask_] != 0)
            __builtin_prefetch(Key(static_cast<uint32_t>(slots_[hash & mask_]) - 1));
    }
    // The place of the key (its number in insertion order), or kNone.
    uint32_t Find(const uint8_t* key) const { return Find(key, Hash(key)); }
    uint32_t Find(const uint8_t* key, uint64_t hash) const;
    // The key's place; *added tells whether it was new.
    uint32_t Insert(const uint8_t* key, bool* added) { return Insert(key, Hash(key), added); }
    uint32_t Insert(const uint8_t* key, uint64_t hash, bool* added);
    const uint8_t* Key(uint32_t place) const { return keys_.data() + static_cast<size_t>(place) * keySize_; }
    uint32_t size() const { return count_; }
    uint32_t keySize() const { return keySize_; }
    size_t bytes() const { return keys_.capacity() + slots_.capacity() * sizeof(uint64_t); }

private:
    void Grow();

    uint32_t keySize_ = 0;
    uint32_t count_ = 0;
    size_t mask_ = 0;  // slots minus one
    std::vector<uint8_t> keys_;
    // Per slot: the hash's upper half, then the place plus one (0: empty).
    std::vector<uint64_t> slots_;
};

// The related records of the keys a join step has looked up. A key known
// without records has no related record.
class KnownKeys {
public:
    static constexpr uint32_t kNone = FlatKeyIndex::kNone;

    void Reset(uint32_t keySize) {
        index_.Reset(keySize);
        Clear();
    }
    void Clear();
    uint32_t Find(const uint8_t* key) const { return index_.Find(key); }
    uint32_t keySize() const { return index_.keySize(); }
    const FlatKeyIndex& index() const { return index_; }

    // Adds `count` keys (one after another) with the record images of their
    // matches: the images lie in `images` (`size` bytes, copied as one
    // block), match i belongs to key owners[i] and begins at at[i] of the
    // block. Matches of one key keep their order. Keys already known keep
    // what they had.
    void Add(const uint8_t* keys, size_t count, const uint8_t* images, size_t size, const uint32_t* owners,
             const uint32_t* at, size_t matches);

    uint32_t MatchCount(uint32_t key) const { return entries_[key].count; }
    // The image of the key's match n; it stays put until the next Add or Clear.
    uint8_t* Match(uint32_t key, uint32_t n) { return images_.data() + offsets_[entries_[key].first + n]; }
    // Memory held for the keys and their records.
    size_t bytes() const {
        return index_.bytes() + images_.size() + offsets_.size() * sizeof(uint32_t) + entries_.size() * sizeof(Entry);
    }

private:
    struct Entry {
        uint32_t first;  // its matches' image offsets begin here in offsets_
        uint32_t count;
    };
    FlatKeyIndex index_;
    std::vector<Entry> entries_;     // by place in the index
    std::vector<uint32_t> offsets_;  // image offsets in images_, key by key
    std::vector<uint8_t> images_;
    std::vector<uint32_t> work_;     // per added key: its place, or kNone when it was known
};

}  // namespace qengine::find
