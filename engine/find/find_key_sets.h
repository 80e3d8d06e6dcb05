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

// One set: each key once, read back in the key list's order. Keys are
// gathered in memory up to `memoryBytes` (a B-tree insert writes blocks: a
// few thousand keys cost far less sorted in memory); past that they move to
// the set's file, and the set's memory stays bounded however many keys come.
class KeySet {
public:
    static constexpr size_t kDefaultMemoryBytes = size_t{16} << 20;
    explicit KeySet(size_t memoryBytes = kDefaultMemoryBytes) : memoryBytes_(memoryBytes) {}
    KeySet(const KeySet&) = delete;
    KeySet& operator=(const KeySet&) = delete;
    // Empties the file for the next set of its depth.
    ~KeySet();

    // A set of keys of `keySize` bytes compared by `keyList`, in `file`.
    // 0, kKeyTooLargeForSets, or -1 when the file holds another set.
    int Make(KeySetFiles::File* file, const ExpressionList* keyList, uint32_t keySize);
    // Adds the key unless the set holds it. 0 or the index's failure.
    int Add(const uint8_t* key);
    // Appends the keys, in order, to *keys. 0 or the index's failure.
    int AppendKeys(std::vector<uint8_t>* keys);
    // Whether the keys have moved to the file.
    bool inFile() const { return inFile_; }

private:
    int AddToFile(const uint8_t* key);
    int MoveToFile();
    // The keys in memory sorted by the key list, each once.
    void SortMemory();

    size_t memoryBytes_;
    std::vector<uint8_t> memory_;     // keys not yet in the file, one after another
    const ExpressionList* keyList_ = nullptr;
    bool inFile_ = false;
    KeySetFiles::File* file_ = nullptr;
    IndexState state_{};
    std::vector<uint8_t> leaf_, node_;
    uint32_t* path_ = nullptr;
    uint32_t pathCapacity_ = 0;
    uint32_t keySize_ = 0;
};

}  // namespace qengine::find
