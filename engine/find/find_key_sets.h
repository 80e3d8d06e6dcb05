// Sets of join-key values of the run over several tables, kept in the run's
// two temporary B-tree files ("VID....tmp"): sets of even depths in the join
// tree go to file 0, of odd depths to file 1. A set is made when its keys
// are known and emptied before the next set of its depth is made, so each
// file holds at most one set at a time and the keys never have to fit in
// memory.
#pragma once

#include <cstdint>
#include <vector>

#include "qengine_index.h"
#include "sort/temp_files.h"

struct ExpressionList;

namespace qengine::find {

// Keys too large for two of them in a node (or one in a leaf): the caller
// runs the find as a scan with join steps instead.
inline constexpr int kKeyTooLargeForSets = -27;
inline constexpr char kSetFilePrefix[] = "VIDX";
inline constexpr uint32_t kSetBlockSize = 1024;
// Leaves of two blocks: the B-tree splits a leaf only where two of its
// groups (a key and its data part) fit, which for the largest keys two
// nodes hold takes more than one block.
inline constexpr uint32_t kSetLeafSize = 2 * kSetBlockSize;

class KeySetFiles {
public:
    KeySetFiles() = default;
    KeySetFiles(const KeySetFiles&) = delete;
    KeySetFiles& operator=(const KeySetFiles&) = delete;
    // Closes and deletes both files and frees their open-file slots.
    ~KeySetFiles();

    // Makes both files, each taking an open-file slot. 0, -5002 (no slot
    // free) or -1 (a file cannot be made).
    int Open();

    struct File {
        TempFile temp;
        int slot = -1;
        IndexFileDescription description{};
        bool inUse = false;
    };
    File* ForDepth(int depth) { return &files_[depth % 2]; }

private:
    File files_[2];
};

// One set: each key once, read back in the key list's order.
class KeySet {
public:
    KeySet() = default;
    KeySet(const KeySet&) = delete;
    KeySet& operator=(const KeySet&) = delete;
    // Empties the file for the next set of its depth.
    ~KeySet();

    // A set of keys of `keySize` bytes compared by `keyList`, in `file`.
    // 0, kKeyTooLargeForSets, or -1 when the file holds another set.
    int Make(KeySetFiles::File* file, const ExpressionList* keyList, uint32_t keySize);
    // Adds the key unless the set holds it. 0 or the index's failure.
    int Add(const uint8_t* key);
    size_t count() const { return count_; }
    // Appends the keys, in order, to *keys. 0 or the index's failure.
    int AppendKeys(std::vector<uint8_t>* keys);

private:
    KeySetFiles::File* file_ = nullptr;
    IndexState state_{};
    std::vector<uint8_t> leaf_, node_;
    uint32_t* path_ = nullptr;
    uint32_t pathCapacity_ = 0;
    uint32_t keySize_ = 0;
    size_t count_ = 0;
};

}  // namespace qengine::find
