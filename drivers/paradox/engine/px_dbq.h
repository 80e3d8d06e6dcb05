// The driver's own memo file of old-format tables (".DBQ"): 512-byte
// blocks; a value lies in consecutive blocks behind a 24-byte header and
// its stamp; freed runs form a list from the file header, whose last link
// is the block at the end of the file. The table names a value by the
// number of its first block in a number column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace lqpdx {

inline constexpr uint32_t kDbqBlockSize = 512;
inline constexpr uint32_t kDbqHeaderSize = 24;

inline constexpr int kDbqNoFile = -1037;     // cannot be opened
inline constexpr int kDbqReadError = -1035;
inline constexpr int kDbqWriteError = -1036;
inline constexpr int kDbqCannotCreate = -1011;

struct PxDbqFile {
    HANDLE file = nullptr;
    bool readOnly = false;
};

// Creates the file exclusively with its header (the table's base name in it).
int PxDbqCreate(const std::string& path, const std::string& baseName);
int PxDbqOpen(const std::string& path, PxDbqFile** out);
void PxDbqClose(PxDbqFile* f);

// The value at `block`; blank (empty, `present` false) when no value
// record starts there. `stamp` receives its 16-byte stamp when given.
int PxDbqRead(PxDbqFile* f, uint32_t block, std::vector<uint8_t>* value, bool* present, uint8_t* stamp = nullptr);
// Stores a value in free blocks (first fit, else at the end of the file);
// `newBlock` is 0 for an empty value. A value it replaces is released by
// the caller once the record names the new one, so that a failure on the
// way never spoils the old value.
int PxDbqWrite(PxDbqFile* f, const uint8_t* value, uint32_t length, uint32_t* newBlock);
// Returns the blocks of the value at `block` to the free list (nothing when
// no value starts there).
int PxDbqRelease(PxDbqFile* f, uint32_t block);

}  // namespace lqpdx
