#include "memo_io.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "dbf_header.h"
#include "file_slot_pool.h"
#include "platform/vlmrsup.h"
#include "platform/win_files.h"
#include "record_io.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr uint32_t kDbtHeaderSize = 24;
constexpr uint32_t kMemoIoChunk = 4096;

bool ReadBytesAt(HANDLE file, uint64_t offset, void* bytes, uint32_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(file, bytes, size, &got, &at) && got == size;
}

uint64_t BlockOffset(const DbfTable* t, uint32_t block) { return static_cast<uint64_t>(block) * t->memoBlockSize; }

int ReadFailure() {
    VlmrSupInternalError();
    return kStatusMemoRead;
}

// Reads `size` bytes of a value at offset, in chunks; a value that runs past
// the end of the file is damaged.
int ReadValueBytes(DbfTable* t, uint64_t offset, uint32_t size, std::vector<uint8_t>* out) {
    if (offset + size > FileSizeOf(t->memoFile)) return ReadFailure();
    out->resize(size);
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(kMemoIoChunk, size - done);
        if (!ReadBytesAt(t->memoFile, offset + done, out->data() + done, n)) return ReadFailure();
        done += n;
    }
    return 0;
}

// dBASE III+ text: 512-byte chunks up to the first end mark (or the file's end).
int ReadDbase3Text(DbfTable* t, uint64_t offset, std::vector<uint8_t>* out) {
    const uint64_t size = FileSizeOf(t->memoFile);
    uint8_t chunk[kDbtBlockSize];
    for (uint64_t at = offset; at < size; at += kDbtBlockSize) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kDbtBlockSize, size - at));
        if (!ReadBytesAt(t->memoFile, at, chunk, n)) return ReadFailure();
        uint8_t* end = std::find(chunk, chunk + n, kMemoEnd);
        out->insert(out->end(), chunk, end);
        if (end != chunk + n) break;
    }
    return 0;
}

int ReadPicture(DbfTable* t, uint64_t offset, uint32_t block, MemoValue* out) {
    uint8_t header[kPictureHeaderSize];
    if (!ReadBytesAt(t->memoFile, offset, header, sizeof header)) return 0;
    PictureHeader picture;
    if (!ParsePictureHeader(header, MemoKindOfTable(t), block, &picture)) return 0;
    const int r = ReadValueBytes(t, offset + kPictureHeaderSize, picture.length, &out->bytes);
    if (r != 0) return r;
    out->signature = picture.signature;
    out->present = true;
    return 0;
}

// The 8-byte block header of dBASE IV and FoxPro values.
struct BlockHeader {
    uint32_t headerSize = kBlockHeaderSize;
    uint32_t length = 0;       // dBASE IV: with the header; FoxPro: the text
    bool valid = false;
};

BlockHeader ReadBlockHeader(DbfTable* t, uint32_t block) {
    uint8_t h[kBlockHeaderSize];
    BlockHeader b;
    if (!ReadBytesAt(t->memoFile, BlockOffset(t, block), h, sizeof h)) return b;
    if (MemoKindOfTable(t) == MemoLayout::Fox) {
        b.valid = bytes::GetBE32(h) == 1;
        b.length = bytes::GetBE32(h + 4);
        return b;
    }
    if (bytes::Get16(h) != 0xFFFF) VlmrSupInternalError();
    b.headerSize = std::max<uint32_t>(bytes::Get16(h + 2), kBlockHeaderSize);
    b.length = bytes::Get32(h + 4);
    b.valid = true;
    return b;
}

// The text of a password-protected table's memo values is stored with the
// table's transform. A dBASE III+ value ends at its first end mark, so the
// one character whose transformed form is the end mark is stored as the
// transformed end mark instead (text never holds an end mark itself).
void TextToFile(const DbfTable* t, MemoLayout kind, std::vector<uint8_t>* text) {
    if (!HasTransform(t)) return;
    const ScrambleKey key = TransformOf(t);
    uint8_t escape = kMemoEnd;
    Scramble(key, &escape, 1);
    Scramble(key, text->data(), text->size());
    if (kind == MemoLayout::Dbase3) std::replace(text->begin(), text->end(), kMemoEnd, escape);
}

void TextFromFile(const DbfTable* t, MemoLayout kind, std::vector<uint8_t>* text) {
    if (!HasTransform(t)) return;
    const ScrambleKey key = TransformOf(t);
    uint8_t escaped = kMemoEnd;
    Unscramble(key, &escaped, 1);
    Unscramble(key, text->data(), text->size());
    if (kind == MemoLayout::Dbase3) std::replace(text->begin(), text->end(), kMemoEnd, escaped);
}

int ReadText(DbfTable* t, uint32_t block, MemoValue* out, bool asStored) {
    int r = 0;
    const MemoLayout kind = MemoKindOfTable(t);
    if (kind == MemoLayout::Dbase3) {
        r = ReadDbase3Text(t, BlockOffset(t, block), &out->bytes);
    } else {
        const BlockHeader h = ReadBlockHeader(t, block);
        if (!h.valid) return 0;
        const uint32_t length = kind == MemoLayout::Fox ? h.length : h.length > h.headerSize ? h.length - h.headerSize : 0;
        r = ReadValueBytes(t, BlockOffset(t, block) + h.headerSize, length, &out->bytes);
    }
    if (r != 0) return r;
    TextFromFile(t, kind, &out->bytes);
    AddToSignature(&out->signature, out->bytes.data(), out->bytes.size());
    if (kind != MemoLayout::Fox && !asStored) RemoveSoftBreaks(&out->bytes);
    out->present = true;
    return 0;
}

// ---- allocation ----------------------------------------------------------

uint32_t HeaderNextFree(DbfTable* t) {
    uint8_t b[4];
    if (!ReadBytesAt(t->memoFile, 0, b, 4)) return 0;
    return MemoKindOfTable(t) == MemoLayout::Fox ? bytes::GetBE32(b) : bytes::Get32(b);
}

bool WriteNextFree(DbfTable* t, uint64_t offset, uint32_t block) {
    uint8_t b[4];
    if (MemoKindOfTable(t) == MemoLayout::Fox) bytes::PutBE32(b, block);
    else bytes::Put32(b, block);
    return WriteAt(t->memoFile, offset, b, 4);
}

struct FreeRun {
    uint32_t next = 0;
    uint32_t blocks = 0;
};

bool ReadFreeRun(DbfTable* t, uint32_t block, FreeRun* run) {
    uint8_t b[8];
    if (block == 0 || !ReadBytesAt(t->memoFile, BlockOffset(t, block), b, 8)) return false;
    run->next = bytes::Get32(b);
    run->blocks = bytes::Get32(b + 4);
    return true;
}

bool WriteFreeRun(DbfTable* t, uint32_t block, FreeRun run) {
    uint8_t b[8];
    bytes::Put32(b, run.next);
    bytes::Put32(b + 4, run.blocks);
    return WriteAt(t->memoFile, BlockOffset(t, block), b, 8);
}

// Gives the run [first, first + blocks) back: it becomes the head of the list.
int FreeBlocks(DbfTable* t, uint32_t first, uint32_t blocks) {
    if (blocks == 0 || first == 0) return 0;
    if (!WriteFreeRun(t, first, {HeaderNextFree(t), blocks})) return kStatusMemoWrite;
    return WriteNextFree(t, 0, first) ? 0 : kStatusMemoWrite;
}

// Where a link to the run at `block` is stored: the header or a run's start.
uint64_t LinkOffset(DbfTable* t, uint32_t block) { return block == 0 ? 0 : BlockOffset(t, block); }

// A run of k blocks from the free list, else after the end of the file. The
// link to the end is moved only after the value is written (see Commit).
struct Allocation {
    uint32_t first = 0;
    bool atEnd = false;
    uint32_t endLinkOwner = 0;   // 0: the header
};

int AllocMemoBlocks(DbfTable* t, uint32_t k, Allocation* out) {
    uint32_t previous = 0;
    uint32_t current = HeaderNextFree(t);
    for (uint32_t steps = 0; steps < 0x10000; ++steps) {
        FreeRun run;
        if (!ReadFreeRun(t, current, &run) || run.blocks == 0) break;
        if (run.blocks == k) {
            if (!WriteNextFree(t, LinkOffset(t, previous), run.next)) return kStatusMemoWrite;
            out->first = current;
            return 0;
        }
        if (run.blocks > k) {
            run.blocks -= k;
            if (!WriteFreeRun(t, current, run)) return kStatusMemoWrite;
            out->first = current + run.blocks;
            return 0;
        }
        if (run.next == current || (run.next & 0xFFFF) == 0xFFFF) {
            if (run.next != current) VlmrSupInternalError();
            previous = current;
            break;
        }
        previous = current;
        current = run.next;
    }
    out->first = static_cast<uint32_t>(FileSizeOf(t->memoFile) / t->memoBlockSize + 1);
    out->atEnd = true;
    out->endLinkOwner = previous;
    return 0;
}

// ---- writing -------------------------------------------------------------

// The stored bytes of a value that starts at `block`.
std::vector<uint8_t> StoredBytes(DbfTable* t, uint32_t block, uint32_t blocks, const uint8_t* data, uint32_t length,
                                 bool picture, const std::vector<uint8_t>& broken) {
    const MemoLayout kind = MemoKindOfTable(t);
    std::vector<uint8_t> out;
    uint8_t h[kBlockHeaderSize];
    if (kind == MemoLayout::Dbase4) {
        bytes::Put16(h, 0xFFFF);
        bytes::Put16(h + 2, kBlockHeaderSize);
        bytes::Put32(h + 4, picture ? kDbase4PictureLength : static_cast<uint32_t>(broken.size()) + kBlockHeaderSize);
        out.insert(out.end(), h, h + 8);
    } else if (kind == MemoLayout::Fox) {
        bytes::PutBE32(h, 1);
        bytes::PutBE32(h + 4, picture ? kFoxPictureLength : length);
        out.insert(out.end(), h, h + 8);
    }
    if (picture) {
        const auto header = BuildPictureHeader(block, length, blocks);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data, data + length);
    } else if (kind == MemoLayout::Fox) {
        out.insert(out.end(), data, data + length);
    } else {
        out.insert(out.end(), broken.begin(), broken.end());
        if (kind == MemoLayout::Dbase3) {
            out.push_back(kMemoEnd);
            // Other programs look for two end marks; the second goes in when the blocks have room.
            if (out.size() < static_cast<size_t>(blocks) * kDbtBlockSize) out.push_back(kMemoEnd);
        }
    }
    return out;
}

// Blocks the value at `block` takes, as far as its stored form tells.
uint32_t OldBlocks(DbfTable* t, uint32_t block, uint32_t enough) {
    const MemoLayout kind = MemoKindOfTable(t);
    const uint32_t bs = t->memoBlockSize;
    uint8_t header[kBlockHeaderSize + kPictureHeaderSize];
    const uint32_t pictureAt = kind == MemoLayout::Dbase3 ? 0 : kBlockHeaderSize;
    PictureHeader picture;
    if (ReadBytesAt(t->memoFile, BlockOffset(t, block), header, sizeof header) &&
        ParsePictureHeader(header + pictureAt, kind, block, &picture))
        return picture.blocks;
    if (kind == MemoLayout::Dbase3) {
        // Text: its end mark tells; enough blocks without one count as enough.
        std::vector<uint8_t> text;
        const uint64_t size = FileSizeOf(t->memoFile);
        const uint64_t at = BlockOffset(t, block);
        const uint64_t span = std::min<uint64_t>(static_cast<uint64_t>(enough) * bs, size > at ? size - at : 0);
        text.resize(span);
        if (span == 0 || !ReadBytesAt(t->memoFile, at, text.data(), static_cast<uint32_t>(span))) return 0;
        const auto end = std::find(text.begin(), text.end(), kMemoEnd);
        if (end == text.end()) return span == static_cast<uint64_t>(enough) * bs ? enough : 0;
        return static_cast<uint32_t>((end - text.begin()) / bs + 1);
    }
    const BlockHeader h = ReadBlockHeader(t, block);
    if (!h.valid) return 0;
    if (kind == MemoLayout::Fox) return BlocksNeeded(kind, bs, h.length, false);
    return static_cast<uint32_t>((static_cast<uint64_t>(h.length) + bs - 1) / bs);
}

bool WriteChunks(HANDLE file, uint64_t offset, const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kMemoIoChunk, bytes.size() - done));
        if (!WriteAt(file, offset + done, bytes.data() + done, n)) return false;
        done += n;
    }
    return true;
}

// Puts the value's bytes down; a value that grew the file and failed is cut
// off again so that the file keeps its old end.
int PutValue(DbfTable* t, uint32_t block, const std::vector<uint8_t>& bytes) {
    const uint64_t oldSize = FileSizeOf(t->memoFile);
    if (WriteChunks(t->memoFile, BlockOffset(t, block), bytes)) return 0;
    if (FileSizeOf(t->memoFile) > oldSize) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(oldSize);
        if (SetFilePointerEx(t->memoFile, at, nullptr, FILE_BEGIN)) SetEndOfFile(t->memoFile);
    }
    return kStatusMemoWrite;
}

// A dBASE IV text has no end mark, and readers that take its length for the
// text's alone read on past it: the rest of its last block, where an older
// value may have stood, is cleared as far as the file already reaches.
void ClearBlockTail(DbfTable* t, uint32_t block, uint32_t blocks, std::vector<uint8_t>* bytes) {
    const uint64_t start = BlockOffset(t, block);
    const uint64_t end = std::min<uint64_t>(start + static_cast<uint64_t>(blocks) * t->memoBlockSize, FileSizeOf(t->memoFile));
    if (end > start + bytes->size()) bytes->resize(end - start, 0);
}

struct Placement {
    uint32_t block = 0;
    bool fresh = false;            // new blocks: the allocation is committed after the write
    Allocation allocation;         // dBASE IV
    uint32_t nextFree = 0;         // dBASE III+ and FoxPro: the header's next free block
    uint32_t releaseFirst = 0;     // dBASE IV: blocks given back after the write
    uint32_t releaseBlocks = 0;
};

int PlaceDbase4(DbfTable* t, uint32_t oldBlock, uint32_t needed, Placement* p) {
    const uint32_t old = oldBlock ? OldBlocks(t, oldBlock, needed) : 0;
    if (old != 0 && needed <= old) {
        p->block = oldBlock;
        p->releaseFirst = oldBlock + needed;
        p->releaseBlocks = old - needed;
        return 0;
    }
    const int r = AllocMemoBlocks(t, needed, &p->allocation);
    if (r != 0) return r;
    p->block = p->allocation.first;
    p->fresh = true;
    p->releaseFirst = oldBlock;
    p->releaseBlocks = old;
    return 0;
}

int PlaceAtNextFree(DbfTable* t, uint32_t oldBlock, uint32_t needed, Placement* p) {
    if (oldBlock != 0) {
        const bool fits = needed <= 1 || OldBlocks(t, oldBlock, needed) >= needed;
        if (fits) {
            p->block = oldBlock;
            return 0;
        }
    }
    p->nextFree = HeaderNextFree(t);
    if (p->nextFree == 0) return kStatusMemoOpen;
    p->block = p->nextFree;
    p->fresh = true;
    return 0;
}

// After the value is down: the header or the last link moves past it, and
// blocks no longer used go back to the free list.
int Commit(DbfTable* t, const Placement& p, uint32_t needed) {
    if (p.fresh) {
        const MemoLayout kind = MemoKindOfTable(t);
        if (kind != MemoLayout::Dbase4 && !WriteNextFree(t, 0, p.nextFree + needed)) return kStatusMemoWrite;
        if (kind == MemoLayout::Dbase4 && p.allocation.atEnd &&
            !WriteNextFree(t, LinkOffset(t, p.allocation.endLinkOwner), p.block + needed))
            return kStatusMemoWrite;
    }
    if (p.releaseBlocks != 0 && FreeBlocks(t, p.releaseFirst, p.releaseBlocks) != 0) {
        if (p.fresh) FreeBlocks(t, p.block, needed);
        return kStatusMemoWrite;
    }
    return 0;
}

}  // namespace

MemoLayout MemoKindOfTable(const DbfTable* t) {
    if (t->typeCode == kTypeFox) return MemoLayout::Fox;
    return t->typeCode == kTypeDbase4 ? MemoLayout::Dbase4 : MemoLayout::Dbase3;
}

int OpenMemoFile(DbfTable* t) {
    if (t->memoFile != INVALID_HANDLE_VALUE) {
        Pool().Touch(t->memoSlot);
        return 0;
    }
    t->memoWritten = false;
    const std::string name = CompanionName(t->head.tableName, t->typeCode == kTypeFox ? ".fpt" : ".dbt");
    const DWORD share = t->shared || t->sharedAtOpen ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE file = t->readOnly ? INVALID_HANDLE_VALUE
                              : CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
    t->memoReadOnly = file == INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileA(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kStatusMemoOpen;
    uint8_t header[kDbtHeaderSize];
    const MemoLayout kind = MemoKindOfTable(t);
    uint32_t blockSize = kDbtBlockSize;
    bool usable = true;
    if (kind == MemoLayout::Dbase4) {
        usable = ReadBytesAt(file, 0, header, kDbtHeaderSize) && bytes::Get32(header) != 0;
        blockSize = bytes::Get16(header + 20);
        // A dBASE IV file without a block size is a dBASE III+ one.
        if (usable && blockSize == 0) {
            t->typeCode = kTypeDbase3;
            blockSize = kDbtBlockSize;
        }
    } else if (kind == MemoLayout::Fox) {
        usable = ReadBytesAt(file, 0, header, 8) && bytes::GetBE32(header) != 0;
        blockSize = bytes::GetBE16(header + 6);
        usable = usable && blockSize != 0;   // refused rather than divided by
    }
    if (!usable) {
        CloseHandle(file);
        return kStatusMemoOpen;
    }
    t->memoFile = file;
    const int slot = Pool().Acquire(t, kSlotMemoFile, &t->memoFile);
    if (slot < 0) {
        CloseHandle(file);
        t->memoFile = INVALID_HANDLE_VALUE;
        return slot;
    }
    t->memoSlot = slot;
    t->memoBlockSize = blockSize;
    return 0;
}

int ReadMemoValue(DbfTable* t, uint32_t block, bool picture, MemoValue* out, bool asStored) {
    *out = MemoValue{};
    if (block == 0) return 0;
    int r = OpenMemoFile(t);
    if (r != 0) return r;
    if (BlockOffset(t, block) >= FileSizeOf(t->memoFile)) return ReadFailure();
    if (!picture) return ReadText(t, block, out, asStored);
    const MemoLayout kind = MemoKindOfTable(t);
    if (kind == MemoLayout::Dbase3) return ReadPicture(t, BlockOffset(t, block), block, out);
    const BlockHeader h = ReadBlockHeader(t, block);
    const uint32_t wanted = kind == MemoLayout::Fox ? kFoxPictureLength : kDbase4PictureLength;
    if (!h.valid || h.length != wanted) return 0;
    return ReadPicture(t, BlockOffset(t, block) + h.headerSize, block, out);
}

int WriteMemoValue(DbfTable* t, uint32_t oldBlock, uint32_t* newBlock, const uint8_t* data, uint32_t length,
                   bool picture, bool asStored) {
    if (t->memoReadOnly) return kEngineAccessDenied;
    int r = OpenMemoFile(t);
    if (r != 0) return r;
    if (t->memoReadOnly) return kEngineAccessDenied;
    const MemoLayout kind = MemoKindOfTable(t);
    std::vector<uint8_t> broken;
    if (!picture && kind != MemoLayout::Fox)
        broken = asStored ? std::vector<uint8_t>(data, data + length) : InsertSoftBreaks(data, length);
    std::vector<uint8_t> foxText;
    if (!picture && HasTransform(t)) {
        if (kind == MemoLayout::Fox) {
            foxText.assign(data, data + length);
            TextToFile(t, kind, &foxText);
            data = foxText.data();
        } else {
            TextToFile(t, kind, &broken);
        }
    }
    const uint32_t stored = picture || kind == MemoLayout::Fox ? length : static_cast<uint32_t>(broken.size());
    const uint32_t needed = BlocksNeeded(kind, t->memoBlockSize, stored, picture);
    t->memoWritten = true;
    if (needed == 0) {
        *newBlock = 0;
        if (kind == MemoLayout::Dbase4 && oldBlock != 0) return FreeBlocks(t, oldBlock, OldBlocks(t, oldBlock, 1));
        return 0;
    }
    Placement p;
    r = kind == MemoLayout::Dbase4 ? PlaceDbase4(t, oldBlock, needed, &p) : PlaceAtNextFree(t, oldBlock, needed, &p);
    if (r != 0) return r;
    std::vector<uint8_t> bytes = StoredBytes(t, p.block, needed, data, length, picture, broken);
    if (kind == MemoLayout::Dbase4 && !picture) ClearBlockTail(t, p.block, needed, &bytes);
    r = PutValue(t, p.block, bytes);
    if (r == 0) r = Commit(t, p, needed);
    if (r != 0) return r;
    *newBlock = p.block;
    return 0;
}

}  // namespace lqdbf
