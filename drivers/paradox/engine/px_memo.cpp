#include "px_memo.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "platform/win_files.h"
#include "px_cipher.h"
#include "px_files.h"
#include "px_net_locks.h"
#include "px_status.h"

namespace lqpdx {
namespace {

enum : uint8_t { kHeaderBlock = 0, kOwnBlocks = 2, kSharedBlock = 3, kFreeRun = 4 };
enum : uint8_t { kEntryShared = 2, kEntryRun = 3 };
constexpr uint8_t kOwnIndex = 255;
constexpr uint16_t kSignature = 0x7382;
constexpr size_t kCounterAt = 3, kSignatureAt = 5, kVersionAt = 7, kBlockSizeAt = 11, kListLimitAt = 41,
                 kListAt = 56, kEntrySize = 8;
constexpr size_t kCheckAt = 3, kDirectoryAt = 12, kOwnValueAt = 9;
constexpr uint16_t kCreatedListLimit = 673;  // what file creation writes (px_create.cpp)

using Block = std::vector<uint8_t>;

// A file's last block may be cut short after the last value byte (pxlib
// writes them so): the missing rest reads as zeros.
int ReadMemoBlock(PxMemoFile* mf, uint32_t block, Block* out) {
    out->assign(mf->blockSize, 0);
    const int64_t at = static_cast<int64_t>(block) * mf->blockSize;
    if (PxReadAt(mf->file, at, out->data(), mf->blockSize) <= 0) return PxFail(3201, kPxMemoIo);
    if (mf->encrypted) {
        // The cipher moves bytes between positions: it cannot work in place.
        Block plain(mf->blockSize);
        PxDecryptMemo(out->data(), plain.data(), mf->blockSize, mf->kL, mf->kH);
        out->swap(plain);
    }
    return 0;
}

int WriteMemoBlock(PxMemoFile* mf, uint32_t block, const Block& data) {
    const uint8_t* bytes = data.data();
    Block scrambled;
    if (mf->encrypted) {
        scrambled.resize(mf->blockSize);
        PxEncryptMemo(data.data(), scrambled.data(), mf->blockSize, mf->kL, mf->kH);
        bytes = scrambled.data();
    }
    const int64_t at = static_cast<int64_t>(block) * mf->blockSize;
    if (PxWriteAt(mf->file, at, bytes, mf->blockSize) != static_cast<int64_t>(mf->blockSize))
        return PxFail(3202, kPxMemoIo);
    return 0;
}

uint32_t BlockCount(const PxMemoFile* mf) {
    const int64_t size = PxFileSize(mf->file);
    return size <= 0 ? 0 : static_cast<uint32_t>((size + mf->blockSize - 1) / mf->blockSize);
}

// A memo lock of a shared memo file, held for the life of the guard. Tried
// again at once while another program holds it, `attempts` times.
class MemoLock {
public:
    MemoLock(PxMemoFile* mf, uint32_t offset, int attempts) : mf_(mf), offset_(offset) {
        if (!mf->shared) return;
        status_ = kPxBusy;
        for (int i = 0; i < attempts && status_ == kPxBusy; ++i) {
            const int r = PxLockByte(mf->file, offset);
            status_ = r == 0 ? 0 : r == kLockViolation ? kPxBusy : kPxLockFailed;
        }
        held_ = status_ == 0;
    }
    ~MemoLock() {
        if (held_) PxUnlockByte(mf_->file, offset_);
    }
    MemoLock(const MemoLock&) = delete;
    MemoLock& operator=(const MemoLock&) = delete;
    int status() const { return status_; }

private:
    PxMemoFile* mf_;
    uint32_t offset_;
    int status_ = 0;
    bool held_ = false;
};

constexpr int kAllocationAttempts = 10;
constexpr int kLockAttempts = 1000;

// Units of a shared block's data area: up to the block's end, at most unit 255.
uint32_t UnitsEnd(const PxMemoFile* mf) { return std::min<uint32_t>(mf->blockSize / 16, 256); }
uint32_t AreaUnits(const PxMemoFile* mf) { return UnitsEnd(mf) - kMemoFirstUnit; }

// ---- the free list in the header block

struct FreeEntry {
    uint32_t block = 0;
    uint8_t kind = 0;
    uint32_t amount = 0;
};

class FreeList {
public:
    FreeList(const PxMemoFile* mf, Block* head) : head_(head) {
        const int limit = bytes::Get16(head->data() + kListLimitAt);
        capacity_ = std::min(limit > 0 ? limit : kCreatedListLimit, PxMemoFreeListCapacity(*mf));
        blockSize_ = mf->blockSize;
        while (count_ < capacity_ && At(count_).amount != 0) ++count_;
    }
    int Count() const { return count_; }
    FreeEntry At(int i) const {
        const uint8_t* p = head_->data() + kListAt + kEntrySize * static_cast<size_t>(i);
        const uint32_t word = bytes::Get32(p);
        return {word / blockSize_, static_cast<uint8_t>(word & 0xFF), bytes::Get32(p + 4)};
    }
    void Set(int i, const FreeEntry& e) {
        uint8_t* p = head_->data() + kListAt + kEntrySize * static_cast<size_t>(i);
        bytes::Put32(p, e.block * blockSize_ | e.kind);
        bytes::Put32(p + 4, e.amount);
    }
    // An entry whose amount reaches 0 leaves the list; later ones move up.
    void SetAmount(int i, uint32_t amount) {
        FreeEntry e = At(i);
        e.amount = amount;
        if (amount != 0) return Set(i, e);
        for (int k = i; k + 1 < count_; ++k) Set(k, At(k + 1));
        Set(--count_, FreeEntry{});
    }
    // A full list records nothing: the space is lost, never misplaced.
    void Add(const FreeEntry& e) {
        if (e.amount == 0 || count_ >= capacity_) return;
        Set(count_++, e);
    }
    int FindShared(uint32_t block) const {
        for (int i = count_ - 1; i >= 0; --i)
            if (At(i).kind == kEntryShared && At(i).block == block) return i;
        return -1;
    }

private:
    Block* head_;
    int capacity_ = 0, count_ = 0;
    uint32_t blockSize_ = kMemoBlockSize;
};

int ReadHeader(PxMemoFile* mf, Block* head) {
    if (PxFileSize(mf->file) < static_cast<int64_t>(mf->blockSize)) return PxFail(3221, kPxMemoIo);
    const int r = ReadMemoBlock(mf, 0, head);
    if (r != 0) return r;
    return (*head)[0] == kHeaderBlock && bytes::Get16(head->data() + kSignatureAt) == kSignature ? 0
                                                                                            : PxFail(3203, kPxNotMemoFile);
}

// The header's modification counter gives the new value's number and moves on.
uint16_t TakeModNumber(Block* head) {
    const uint16_t mod = bytes::Get16(head->data() + kCounterAt);
    bytes::Put16(head->data() + kCounterAt, static_cast<uint16_t>(mod + 1));
    return mod;
}

// ---- shared blocks

// The check word: four 16-bit lanes, each the XOR of its lane over every
// 8-byte group of the block, computed with the check itself zero.
void SetCheck(Block* b) {
    std::memset(b->data() + kCheckAt, 0, 8);
    uint16_t lanes[4] = {};
    for (size_t g = 0; g + 8 <= b->size(); g += 8)
        for (int k = 0; k < 4; ++k) lanes[k] ^= bytes::Get16(b->data() + g + 2 * static_cast<size_t>(k));
    for (int k = 0; k < 4; ++k) bytes::Put16(b->data() + kCheckAt + 2 * static_cast<size_t>(k), lanes[k]);
}

struct Piece {
    int entry = 0;
    uint32_t start = 0, units = 0;
};

uint8_t* DirEntry(Block* b, int i) { return b->data() + kDirectoryAt + 5 * static_cast<size_t>(i); }
const uint8_t* DirEntry(const Block& b, int i) { return b.data() + kDirectoryAt + 5 * static_cast<size_t>(i); }

// The pieces in use, by start; kPxMemoIo when a piece lies outside the
// data area or two overlap (a damaged block is never rewritten).
int UsedPieces(const PxMemoFile* mf, const Block& b, std::vector<Piece>* out) {
    out->clear();
    for (int i = 0; i < kMemoPieceEntries; ++i) {
        const uint8_t* e = DirEntry(b, i);
        if (e[0] == 0) continue;
        if (e[0] < kMemoFirstUnit || e[0] + uint32_t{e[1]} > UnitsEnd(mf)) return PxFail(3204, kPxMemoIo);
        out->push_back({i, e[0], e[1]});
    }
    std::sort(out->begin(), out->end(), [](const Piece& a, const Piece& b) { return a.start < b.start; });
    for (size_t k = 1; k < out->size(); ++k)
        if ((*out)[k - 1].start + (*out)[k - 1].units > (*out)[k].start) return PxFail(3205, kPxMemoIo);
    return 0;
}

uint32_t FreeUnits(const PxMemoFile* mf, const std::vector<Piece>& used) {
    uint32_t sum = 0;
    for (const Piece& p : used) sum += p.units;
    return sum >= AreaUnits(mf) ? 0 : AreaUnits(mf) - sum;
}

// A piece takes exactly the units its bytes need: readers that take a
// piece's length from its units and the bytes used in its last unit (pxlib
// among them) read nothing else.
uint32_t PieceUnits(uint32_t length) { return std::max<uint32_t>((length + 15) / 16, 1); }

// Moves the pieces down to one run from the data area's start, then adds
// the new piece after them in the highest free directory entry.
int AddPiece(const PxMemoFile* mf, Block* b, const uint8_t* value, uint32_t length, uint16_t mod, int* entry) {
    std::vector<Piece> used;
    if (const int r = UsedPieces(mf, *b, &used)) return r;
    uint32_t next = kMemoFirstUnit;
    for (const Piece& p : used) {
        if (p.start != next) {
            std::memmove(b->data() + next * 16, b->data() + p.start * 16, p.units * 16);
            DirEntry(b, p.entry)[0] = static_cast<uint8_t>(next);
        }
        next += p.units;
    }
    for (int i = 0; i < kMemoPieceEntries; ++i)
        if (DirEntry(b, i)[0] == 0) DirEntry(b, i)[1] = 0;
    const uint32_t units = PieceUnits(length);
    int free = -1;
    for (int i = kMemoPieceEntries - 1; i >= 0 && free < 0; --i)
        if (DirEntry(b, i)[0] == 0) free = i;
    if (free < 0 || next + units > UnitsEnd(mf)) return PxFail(3206, kPxNoRoom);
    std::memset(b->data() + next * 16, 0, (UnitsEnd(mf) - next) * 16);
    std::memcpy(b->data() + next * 16, value, length);
    uint8_t* e = DirEntry(b, free);
    const uint32_t unused = units * 16 - length;
    e[0] = static_cast<uint8_t>(next);
    e[1] = static_cast<uint8_t>(units);
    bytes::Put16(e + 2, mod);
    e[4] = static_cast<uint8_t>(unused <= 16 ? 16 - unused : 0);
    SetCheck(b);
    *entry = free;
    return 0;
}

Block NewSharedBlock(const PxMemoFile* mf) {
    Block b(mf->blockSize, 0);
    b[0] = kSharedBlock;
    bytes::Put16(b.data() + 1, 1);
    return b;
}

// Marks the start of a run of free blocks, keeping the rest of the block.
int MarkFreeRun(PxMemoFile* mf, uint32_t block, uint32_t count) {
    Block b;
    if (ReadMemoBlock(mf, block, &b) != 0) b.assign(mf->blockSize, 0);
    b[0] = kFreeRun;
    bytes::Put16(b.data() + 1, static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)));
    return WriteMemoBlock(mf, block, b);
}

// ---- allocation

// A store whose write failed gives its space back: the header as it was
// before the store (list, counter) and the file's old end. The header goes
// first, so the list never names a block past the end; when it cannot be
// written the space stays taken, never handed out twice.
int GiveBack(PxMemoFile* mf, const Block& head, int64_t size, int status) {
    if (WriteMemoBlock(mf, 0, head) == 0 && size >= 0 && PxFileSize(mf->file) > size) PxTruncateFile(mf->file, size);
    return status;
}

// A piece of `length` bytes: into a shared block with room, else a new
// shared block from a free run or at the end of the file. The header is
// written before the block, so a failure in between never hands out space
// that is in use; the space goes back when the header can be restored.
int StorePiece(PxMemoFile* mf, const uint8_t* value, uint32_t length, PxBlobRef* ref) {
    const MemoLock headLock(mf, kMemoHeaderLockAt, kAllocationAttempts);
    if (headLock.status() != 0) return headLock.status();
    Block head;
    if (const int r = ReadHeader(mf, &head)) return r;
    const Block original = head;
    const int64_t size = PxFileSize(mf->file);
    FreeList list(mf, &head);
    const uint16_t mod = TakeModNumber(&head);
    const uint32_t units = PieceUnits(length);
    // Shared blocks listed with room, newest entries first. The listed
    // amount is checked against the block itself before it is trusted.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const FreeEntry e = list.At(i);
        if (e.kind != kEntryShared || e.amount < units) continue;
        const MemoLock blockLock(mf, PxMemoBlockLockAt(e.block), kLockAttempts);
        if (blockLock.status() != 0) return blockLock.status();
        Block b;
        std::vector<Piece> used;
        if (ReadMemoBlock(mf, e.block, &b) != 0 || b[0] != kSharedBlock || UsedPieces(mf, b, &used) != 0) {
            list.SetAmount(i, 0);  // a listed block that is not a sound shared block is forgotten
            continue;
        }
        const uint32_t free = FreeUnits(mf, used);
        if (free < units || used.size() >= static_cast<size_t>(kMemoPieceEntries)) {
            list.SetAmount(i, used.size() >= static_cast<size_t>(kMemoPieceEntries) ? 0 : free);
            continue;
        }
        const Block before = b;
        int entry = 0;
        if (const int r = AddPiece(mf, &b, value, length, mod, &entry)) return r;
        list.SetAmount(i, free - units);
        if (const int r = WriteMemoBlock(mf, 0, head)) return GiveBack(mf, original, size, r);
        if (const int r = WriteMemoBlock(mf, e.block, b)) {
            WriteMemoBlock(mf, e.block, before);  // the block's other pieces as they were
            return GiveBack(mf, original, size, r);
        }
        *ref = {e.block * mf->blockSize | static_cast<uint32_t>(entry), length, mod};
        return 0;
    }
    // A new shared block: the first block of a free run, else a new block.
    uint32_t block = 0;
    int run = -1;
    for (int i = 0; i < list.Count() && run < 0; ++i)
        if (list.At(i).kind == kEntryRun) run = i;
    uint32_t rest = 0, runLength = 0;
    if (run >= 0) {
        FreeEntry e = list.At(run);
        block = e.block;
        runLength = e.amount;
        rest = e.amount - 1;
        if (rest == 0) {
            list.SetAmount(run, 0);
        } else {
            e.block += 1;
            e.amount = rest;
            list.Set(run, e);
        }
    } else {
        block = std::max<uint32_t>(BlockCount(mf), 1);
    }
    list.Add({block, kEntryShared, AreaUnits(mf) - units});
    Block b = NewSharedBlock(mf);
    int entry = 0;
    if (const int r = AddPiece(mf, &b, value, length, mod, &entry)) return r;
    if (const int r = WriteMemoBlock(mf, 0, head)) return GiveBack(mf, original, size, r);
    if (const int r = WriteMemoBlock(mf, block, b)) {
        if (runLength > 0) MarkFreeRun(mf, block, runLength);
        return GiveBack(mf, original, size, r);
    }
    if (rest > 0) MarkFreeRun(mf, block + 1, rest);  // the mark only informs; the list holds the run
    *ref = {block * mf->blockSize | static_cast<uint32_t>(entry), length, mod};
    return 0;
}

uint32_t OwnBlockCount(const PxMemoFile* mf, uint32_t length) {
    return static_cast<uint32_t>((uint64_t{mf->blockSize} + length + 8) / mf->blockSize);
}

// A value with blocks of its own: the first free run long enough, else the
// end of the file.
int StoreOwn(PxMemoFile* mf, const uint8_t* value, uint32_t length, PxBlobRef* ref) {
    const uint32_t n = OwnBlockCount(mf, length);
    if (n > 0xFFFF) return PxFail(3207, kPxMemoIo);
    const MemoLock headLock(mf, kMemoHeaderLockAt, kAllocationAttempts);
    if (headLock.status() != 0) return headLock.status();
    Block head;
    if (const int r = ReadHeader(mf, &head)) return r;
    const Block original = head;
    const int64_t size = PxFileSize(mf->file);
    FreeList list(mf, &head);
    const uint16_t mod = TakeModNumber(&head);
    uint32_t block = 0, rest = 0;
    int run = -1;
    for (int i = 0; i < list.Count() && run < 0; ++i)
        if (list.At(i).kind == kEntryRun && list.At(i).amount >= n) run = i;
    if (run >= 0) {
        FreeEntry e = list.At(run);
        block = e.block;
        rest = e.amount - n;
        if (rest == 0) {
            list.SetAmount(run, 0);
        } else {
            e.block += n;
            e.amount = rest;
            list.Set(run, e);
        }
    } else {
        block = std::max<uint32_t>(BlockCount(mf), 1);
    }
    Block data(static_cast<size_t>(n) * mf->blockSize, 0);
    data[0] = kOwnBlocks;
    bytes::Put16(data.data() + 1, n);
    bytes::Put32(data.data() + 3, length);
    bytes::Put16(data.data() + 7, mod);
    std::memcpy(data.data() + kOwnValueAt, value, length);
    if (const int r = WriteMemoBlock(mf, 0, head)) return GiveBack(mf, original, size, r);
    Block one(mf->blockSize);
    for (uint32_t k = 0; k < n; ++k) {
        std::memcpy(one.data(), data.data() + static_cast<size_t>(k) * mf->blockSize, mf->blockSize);
        if (const int r = WriteMemoBlock(mf, block + k, one)) {
            if (run >= 0) MarkFreeRun(mf, block, rest + n);
            return GiveBack(mf, original, size, r);
        }
    }
    if (rest > 0) MarkFreeRun(mf, block + n, rest);
    *ref = {block * mf->blockSize | kOwnIndex, length, mod};
    return 0;
}

// The first block of a value's own blocks agrees with the reference: its
// kind, length, block count and modification number, all blocks in the file.
bool OwnBlocksMatch(const PxMemoFile* mf, const Block& first, uint32_t block, const PxBlobRef& ref) {
    const uint32_t n = OwnBlockCount(mf, ref.length);
    return first[0] == kOwnBlocks && bytes::Get32(first.data() + 3) == ref.length &&
           bytes::Get16(first.data() + 1) == n && bytes::Get16(first.data() + 7) == ref.mod &&
           uint64_t{block} + n <= BlockCount(mf);
}

int LoadOwn(PxMemoFile* mf, const PxBlobRef& ref, std::vector<uint8_t>* out) {
    const uint32_t block = ref.location / mf->blockSize;
    Block first;
    if (const int r = ReadMemoBlock(mf, block, &first)) return r;
    if (!OwnBlocksMatch(mf, first, block, ref)) return PxFail(3208, kPxMemoIo);
    out->resize(ref.length);
    size_t done = std::min<size_t>(ref.length, mf->blockSize - kOwnValueAt);
    std::memcpy(out->data(), first.data() + kOwnValueAt, done);
    Block b;
    for (uint32_t k = 1; done < ref.length; ++k) {
        if (const int r = ReadMemoBlock(mf, block + k, &b)) return r;
        const size_t take = std::min<size_t>(ref.length - done, mf->blockSize);
        std::memcpy(out->data() + done, b.data(), take);
        done += take;
    }
    return 0;
}

// The directory entry of a piece, checked against the reference.
int FindPiece(const PxMemoFile* mf, const Block& b, const PxBlobRef& ref, const uint8_t** entry) {
    const uint32_t index = ref.location & 0xFF;
    if (b[0] != kSharedBlock || index >= static_cast<uint32_t>(kMemoPieceEntries)) return PxFail(3209, kPxMemoIo);
    const uint8_t* e = DirEntry(b, static_cast<int>(index));
    if (e[0] < kMemoFirstUnit || e[0] + uint32_t{e[1]} > UnitsEnd(mf) || ref.length > e[1] * 16u ||
        bytes::Get16(e + 2) != ref.mod)
        return PxFail(3210, kPxMemoIo);
    *entry = e;
    return 0;
}

int LoadPiece(PxMemoFile* mf, const PxBlobRef& ref, std::vector<uint8_t>* out) {
    Block b;
    if (const int r = ReadMemoBlock(mf, ref.location / mf->blockSize, &b)) return r;
    const uint8_t* e = nullptr;
    if (const int r = FindPiece(mf, b, ref, &e)) return r;
    out->assign(b.begin() + e[0] * 16, b.begin() + e[0] * 16 + ref.length);
    return 0;
}

// The block is changed first, the list after: a failure in between leaves
// free space unlisted, never listed space in use.
int ReleaseOwn(PxMemoFile* mf, const PxBlobRef& ref) {
    const MemoLock headLock(mf, kMemoHeaderLockAt, kLockAttempts);
    if (headLock.status() != 0) return headLock.status();
    const uint32_t block = ref.location / mf->blockSize;
    Block first;
    if (const int r = ReadMemoBlock(mf, block, &first)) return r;
    const uint32_t n = OwnBlockCount(mf, ref.length);
    if (!OwnBlocksMatch(mf, first, block, ref)) return PxFail(3211, kPxMemoIo);
    first[0] = kFreeRun;
    if (const int r = WriteMemoBlock(mf, block, first)) return r;
    Block head;
    if (const int r = ReadHeader(mf, &head)) return r;
    FreeList list(mf, &head);
    list.Add({block, kEntryRun, n});
    return WriteMemoBlock(mf, 0, head);
}

int ReleasePiece(PxMemoFile* mf, const PxBlobRef& ref) {
    const uint32_t block = ref.location / mf->blockSize;
    // Both locks before any change, in the order allocation takes them.
    const MemoLock headLock(mf, kMemoHeaderLockAt, kLockAttempts);
    if (headLock.status() != 0) return headLock.status();
    const MemoLock blockLock(mf, PxMemoBlockLockAt(block), kLockAttempts);
    if (blockLock.status() != 0) return blockLock.status();
    Block b;
    if (const int r = ReadMemoBlock(mf, block, &b)) return r;
    const uint8_t* found = nullptr;
    if (const int r = FindPiece(mf, b, ref, &found)) return r;
    std::memset(DirEntry(&b, static_cast<int>(ref.location & 0xFF)), 0, 5);
    std::vector<Piece> used;
    if (const int r = UsedPieces(mf, b, &used)) return r;
    SetCheck(&b);
    if (const int r = WriteMemoBlock(mf, block, b)) return r;
    // The block's entry carries the units free now (occupied units are
    // credited in full, so the amount matches what compaction recovers).
    Block head;
    if (const int r = ReadHeader(mf, &head)) return r;
    FreeList list(mf, &head);
    const uint32_t free = FreeUnits(mf, used);
    const int at = list.FindShared(block);
    if (at >= 0)
        list.SetAmount(at, free);
    else
        list.Add({block, kEntryShared, free});
    return WriteMemoBlock(mf, 0, head);
}

}  // namespace

PxBlobRef PxGetBlobRef(const uint8_t* field, int width) {
    const uint8_t* p = field + width - kBlobRefSize;
    return {bytes::Get32(p), bytes::Get32(p + 4), bytes::Get16(p + 8)};
}

void PxPutBlobRef(const PxBlobRef& ref, uint8_t* field, int width) {
    uint8_t* p = field + width - kBlobRefSize;
    bytes::Put32(p, ref.location);
    bytes::Put32(p + 4, ref.length);
    bytes::Put16(p + 8, ref.mod);
}

int PxMemoOpen(const std::string& path, bool readOnly, bool encrypted, uint8_t kH, uint8_t kL, PxMemoFile** out,
               bool shared) {
    *out = nullptr;
    auto* mf = new PxMemoFile;
    mf->path = path;
    mf->readOnly = readOnly;
    mf->encrypted = encrypted;
    mf->kH = kH;
    mf->kL = kL;
    if (readOnly) {
        // A read-only table may lie where nothing can be written.
        mf->file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (mf->file == INVALID_HANDLE_VALUE) mf->file = nullptr;
    } else {
        if (PxOpenFile(path, shared ? kOpenShared : 0, &mf->file) != 0) mf->file = nullptr;
        mf->shared = shared;
    }
    if (!mf->file) {
        delete mf;
        return PxFileExists(path) ? PxFail(3220, kPxAccessDenied) : kPxNotFound;
    }
    Block head;
    int r = ReadHeader(mf, &head);
    if (r == 0) {
        const uint16_t version = bytes::Get16(head.data() + kVersionAt);
        const uint32_t size = bytes::Get16(head.data() + kBlockSizeAt);
        if (version < 1 || version > 2 || size < 512 || size % 256 != 0) {
            r = PxFail(3213, kPxNotMemoFile);
        } else if (size != mf->blockSize) {
            mf->blockSize = size;  // the header again at the file's own block size
            r = ReadHeader(mf, &head);
        }
    }
    if (r != 0) {
        PxMemoClose(mf);
        return r;
    }
    *out = mf;
    return 0;
}

void PxMemoClose(PxMemoFile* mf) {
    if (!mf) return;
    if (mf->file) PxCloseFile(mf->file);
    delete mf;
}

int PxMemoFreeListCapacity(const PxMemoFile& mf) {
    return static_cast<int>((mf.blockSize - kListAt) / kEntrySize);
}

int PxBlobStore(PxMemoFile* mf, const uint8_t* value, uint32_t length, int width, uint8_t* field) {
    const uint32_t leader = static_cast<uint32_t>(width - kBlobRefSize);
    PxBlobRef ref{0, length, 0};
    if (length > leader) {
        if (!mf) return PxFail(3214, kPxNoBlobs);
        if (mf->readOnly) return PxFail(3215, kPxAccessDenied);
        const int r = length > kMemoPieceLimit ? StoreOwn(mf, value, length, &ref) : StorePiece(mf, value, length, &ref);
        if (r != 0) return r;
    }
    std::memset(field, 0, leader);
    if (length) std::memcpy(field, value, std::min(length, leader));
    if (length == 0) ref = PxBlobRef{};
    PxPutBlobRef(ref, field, width);
    return 0;
}

int PxBlobLoad(PxMemoFile* mf, const uint8_t* field, int width, std::vector<uint8_t>* out) {
    const uint32_t leader = static_cast<uint32_t>(width - kBlobRefSize);
    const PxBlobRef ref = PxGetBlobRef(field, width);
    out->clear();
    if (ref.location < 256) {
        if (ref.length > leader) return PxFail(3216, kPxMemoIo);
        out->assign(field, field + ref.length);
        return 0;
    }
    if (!mf) return PxFail(3217, kPxNoBlobs);
    return (ref.location & 0xFF) == kOwnIndex ? LoadOwn(mf, ref, out) : LoadPiece(mf, ref, out);
}

int PxBlobRelease(PxMemoFile* mf, const uint8_t* field, int width) {
    const PxBlobRef ref = PxGetBlobRef(field, width);
    if (ref.location < 256) return 0;
    if (!mf) return PxFail(3218, kPxNoBlobs);
    if (mf->readOnly) return PxFail(3219, kPxAccessDenied);
    return (ref.location & 0xFF) == kOwnIndex ? ReleaseOwn(mf, ref) : ReleasePiece(mf, ref);
}

}  // namespace lqpdx
