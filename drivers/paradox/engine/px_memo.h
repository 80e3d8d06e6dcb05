// Memo files (.MB) of tables with memo and picture fields: the header block
// with its free list, blocks holding one value each, shared blocks holding
// up to 64 short pieces, and runs of free blocks. A field in the record holds
// the value's first bytes (the leader) and a 10-byte reference to the whole
// value in the memo file; values no longer than the leader stay in the
// record alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace lqpdx {

inline constexpr uint32_t kMemoBlockSize = 4096;
inline constexpr uint32_t kMemoPieceLimit = 2032;  // longer values get blocks of their own
inline constexpr uint32_t kMemoFirstUnit = 21;     // first 16-byte unit of a shared block's data area
inline constexpr int kMemoPieceEntries = 64;
inline constexpr int kBlobRefSize = 10;

// The 10 bytes at the end of a memo or picture field.
struct PxBlobRef {
    uint32_t location = 0;  // block offset | piece index (255: blocks of its own); below 256: in the record
    uint32_t length = 0;
    uint16_t mod = 0;
};
PxBlobRef PxGetBlobRef(const uint8_t* field, int width);
void PxPutBlobRef(const PxBlobRef& ref, uint8_t* field, int width);

struct PxMemoFile {
    HANDLE file = nullptr;
    std::string path;
    bool readOnly = false;
    bool encrypted = false;
    uint8_t kH = 0, kL = 0;
    uint32_t blockSize = kMemoBlockSize;
    bool shared = false;  // other programs may have it open: changes take the memo locks
};

// Opens a memo file and checks its header: kPxNotMemoFile for a header this
// engine does not read, kPxMemoIo for a short one. An encrypted table's memo
// blocks pass through the memo cipher with the table's key bytes. A shared
// memo file (of a shared table) stays open beside other programs; its
// allocations and releases hold one-byte locks past its end: the header
// lock while the header block changes, a shared block's lock while a piece
// of it is added or released. A lock another program keeps answers -27
// (kPxBusy) and changes nothing; reads take no lock.
int PxMemoOpen(const std::string& path, bool readOnly, bool encrypted, uint8_t kH, uint8_t kL, PxMemoFile** out,
               bool shared = false);
// Where the memo locks lie.
inline constexpr uint32_t kMemoHeaderLockAt = 0xFFFFFFFEu;
inline constexpr uint32_t PxMemoBlockLockAt(uint32_t block) { return 0xFFFFFFFDu - 4 * block; }
void PxMemoClose(PxMemoFile* mf);
// How many free-list entries the header holds.
int PxMemoFreeListCapacity(const PxMemoFile& mf);

// Puts `length` bytes into the field (declared `width` bytes, reference
// included): the leader always, the whole value into newly allocated memo
// space when it is longer than the leader. The field is untouched on
// failure. `mf` may be null for a value that fits the leader (kPxNoBlobs
// otherwise).
int PxBlobStore(PxMemoFile* mf, const uint8_t* value, uint32_t length, int width, uint8_t* field);
// The whole value of a field.
int PxBlobLoad(PxMemoFile* mf, const uint8_t* field, int width, std::vector<uint8_t>* out);
// Returns a field's memo space to the free list. A reference whose
// modification number the stored value does not carry is stale: nothing is
// freed then (kPxMemoIo), so another value's space is never given away.
int PxBlobRelease(PxMemoFile* mf, const uint8_t* field, int width);

}  // namespace lqpdx
