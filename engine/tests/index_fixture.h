// An index file in a fresh temporary folder, served by the default block
// callbacks, with 4-byte record ids as data parts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win_files.h"
#include "index_temp_folder.h"
#include "qengine_index.h"

// Copies the bytes out first because a data part may lie at an unaligned address inside a leaf.
// Comparing instead of subtracting keeps the order right over the whole unsigned range: 1 minus
// 0xFFFFFFFF would wrap to 2.
inline int CompareRecordIds(const void* a, const void* b) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

class IndexFile {
public:
    IndexFile(int32_t keyType, uint32_t keyLength, uint32_t nodeSize, uint32_t leafSize, DWORD share = 0) {
        // The process id separates test programs running at once, the counter separates fixtures
        // within one program.
        folder_ = std::filesystem::temp_directory_path() / ("qengine-index-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(counter_++));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "test.idx").string();
        handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        file_ = {1, kIndexNoBlock, kIndexNoBlock, nodeSize, leafSize, handle_};  // block 0: the owner's header
        // Both buffers get their final size before state_ takes their data() pointers; a later
        // resize could leave the state pointing at freed memory.
        leaf_.resize(leafSize);
        node_.resize(nodeSize);
        state_ = IndexState{};
        state_.ownerEntry = -1;
        state_.keySource = -1;
        state_.keyType = keyType;
        state_.keyLength = keyLength;
        state_.dataLength = 4;
        state_.rootBlock = -1;
        state_.file = &file_;
        // The state gets the addresses of the path pointer and its capacity, so the index code can
        // allocate and grow the array; the destructor releases it with free.
        state_.searchPath = &path_array_;
        state_.pathCapacity = &pathCapacity_;
        state_.lastBlock = -1;
        state_.leafBuffer = leaf_.data();
        state_.nodeBuffer = node_.data();
        state_.currentGroup = -1;
        state_.compareData = CompareRecordIds;
        state_.allocBlock = IndexAllocBlock;
        state_.freeBlocks = IndexFreeBlocks;
        state_.rootChanged = IndexRootChanged;
    }
    ~IndexFile() {
        CloseHandle(handle_);
        std::free(path_array_);
        std::filesystem::remove_all(folder_);
    }
    // state_ points at members of this very object, and a copy would also close the handle and
    // free the path array a second time.
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    IndexState* state() { return &state_; }
    IndexFileDescription* file() { return &file_; }
    HANDLE handle() const { return handle_; }

    // The owner's insert: find where it belongs, then add.
    int Insert(const void* key, uint32_t id) {
        // dfindLast supplies both the position and the leaf that dadd_index needs. No position in
        // a tree without a root means the first entry; other negative results go back to the
        // caller unchanged.
        int32_t leaf = -1;
        const int r = dfindLast(&state_, key, &id, &leaf);
        if (r == kIndexNoPosition && state_.rootBlock == -1) return dadd_first(&state_, key, &id);
        if (r < 0) return r;
        return dadd_index(&state_, key, &id, r, leaf);
    }
    int Delete(const void* key, uint32_t id) {
        // dfindExact must succeed first, since ddel_index takes no key and deletes at the current
        // position.
        const int r = dfindExact(&state_, key, &id);
        return r != 0 ? r : ddel_index(&state_);
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path folder_;
    std::string path_;
    HANDLE handle_;
    IndexFileDescription file_;
    std::vector<uint8_t> leaf_, node_;
    IndexState state_;
    uint32_t* path_array_ = nullptr;
    uint32_t pathCapacity_ = 0;
};
