/*
 * Keeps blocks of a table or index file in a fixed set of buffers and reuses the least recently
 * used one when another block is needed. Descriptors, list nodes and buffers share one index. Data
 * reads also set the context's current block, while index reads record their result in the
 * caller's path entry. Changes are made in the buffers and marked dirty, then reach the file on
 * reuse or through the flush, which also raises the header's change counters. The refresh calls
 * compare those counters and forget the cache when another program has written. A descriptor
 * pointer holds good until its buffer is reused.
 */
#include "px_cache.h"

#include <cstring>

#include "byte_order.h"
#include "px_cipher.h"
#include "px_files.h"
#include "px_journal.h"
#include "px_memory.h"
#include "px_status.h"
#include "px_values.h"

namespace lqpdx {

namespace {

constexpr size_t kMaxHeaderSize = 64 * 1024;

bool Valid(const PxFileContext* ctx) { return ctx != nullptr && ctx->mark == kContextMark; }

// The list is linked by descriptor index, with -1 for none; head is the most recently used and
// tail the least. The node is left outside the list, so the caller has to link it in again.
void Unlink(PxFileContext* ctx, int i) {
    PxCacheNode& n = ctx->nodes[i];
    if (n.prev >= 0) ctx->nodes[n.prev].next = n.next; else ctx->head = n.next;
    if (n.next >= 0) ctx->nodes[n.next].prev = n.prev; else ctx->tail = n.prev;
    n.next = n.prev = -1;
}

// With the order 0, 1, 2, moving 2 gives 2, 0, 1 and makes 1 the next victim.
void MoveToFront(PxFileContext* ctx, int i) {
    if (ctx->head == i) return;
    Unlink(ctx, i);
    ctx->nodes[i].next = ctx->head;
    if (ctx->head >= 0) ctx->nodes[ctx->head].prev = i;
    ctx->head = i;
    if (ctx->tail < 0) ctx->tail = i;
}

// Unsaved changes are forgotten too, so dirty blocks must be flushed first if they matter. The
// buffers and the list order stay as they are.
void ResetDescriptors(PxFileContext* ctx) {
    for (PxBlockDesc& d : ctx->descs) {
        d.block = 0;
        d.state = 0;
        d.firstOrdinal = kOrdinalUnknown;
        d.count = 0;
    }
    std::memset(ctx->hints, kNoHint, sizeof ctx->hints);
}

int Lookup(PxFileContext* ctx, uint16_t block) {
    // Blocks whose low five bits agree share a hint, as 3 and 35 do, so the hint is checked
    // against the descriptor and a wrong one falls back to the scan. State 0 marks a descriptor
    // that holds nothing.
    const uint8_t hint = ctx->hints[block & 31];
    if (hint != kNoHint && ctx->descs[hint].block == block && ctx->descs[hint].state != 0) return hint;
    for (int i = 0; i < ctx->CacheSize(); ++i) {
        if (ctx->descs[i].block == block && ctx->descs[i].state != 0) {
            ctx->hints[block & 31] = static_cast<uint8_t>(i);
            return i;
        }
    }
    return -1;
}

// Takes the least recently used buffer for `block`, writing its old block
// back first when it is dirty.
int TakeVictim(PxFileContext* ctx, uint16_t block, int detail, int* out) {
    const int victim = ctx->tail;
    PxBlockDesc& d = ctx->descs[victim];
    if (d.block != 0 && d.Dirty()) {
        // On a failed write the victim keeps its block and stays dirty, so the change is not lost.
        if (PxWriteBlock(ctx, d.block, d.buffer) != kPxOk) return PxFail(detail, kPxIoError);
        d.state = kBlockValid;
    }
    // The descriptor stays empty until the caller has filled the buffer and set the block and
    // state. If the read fails in between, no lookup can find the half-made block.
    d.block = 0;
    d.state = 0;
    // Moving it to the front makes the next call pick a different buffer, which lets a caller hold
    // several blocks at once.
    MoveToFront(ctx, victim);
    ctx->hints[block & 31] = static_cast<uint8_t>(victim);
    *out = victim;
    return kPxOk;
}

void MakeCurrent(PxFileContext* ctx, int i) {
    ctx->currentDesc = i;
    ctx->currentBlock = ctx->descs[i].block;
}

void SetLastOffset(PxFileContext* ctx, PxBlockDesc& d) {
    // The word at offset 4 is the byte offset of the last record. With 20-byte records, three
    // records give 40 and none give -20, so an empty block differs from one holding a single
    // record at offset 0.
    bytes::Put16(d.buffer + 4, static_cast<uint16_t>((static_cast<int>(d.count) - 1) * ctx->RecordSize()));
}

int ReadHeaderBytes(PxFileContext* ctx, uint8_t* head, size_t size) {
    return PxReadAt(ctx->file, 0, head, static_cast<uint32_t>(size)) == static_cast<int64_t>(size) ? kPxOk
                                                                                                  : kPxIoError;
}

// These are the values that later checks compare with the file. They are also taken after our own
// flush, or our own write would look like another program's.
void RememberCounters(PxFileContext* ctx, const uint8_t* head) {
    ctx->seenCounter = bytes::Get32(head + ctx->h.CounterOffset());
    if (ctx->h.IsNew() && ctx->h.IsDataTable()) ctx->seenSecond = bytes::Get32(head + hdr::kSecondCounter);
}

}  // namespace

// On failure the out pointer stays null and everything taken so far is released. On success the
// caller owns the context and gives it back with PxCloseContext.
int PxOpenContext(const std::string& path, const PxOpenOptions& options, PxFileContext** out) {
    *out = nullptr;
    HANDLE file;
    const unsigned mode = options.shared ? kOpenShared : 0;
    int status = PxOpenFile(path, mode, &file);
    // A file that can only be opened for reading (marked read-only, or on a
    // medium that takes no writes) is served read-only.
    bool forReading = false;
    if (status == kPxAccessDenied && PxOpenFile(path, mode | kOpenForReading, &file) == kPxOk) {
        status = kPxOk;
        forReading = true;
    }
    if (status != kPxOk) return PxFail(12101, status);
    auto* ctx = new PxFileContext;
    ctx->path = path;
    ctx->file = file;
    ctx->shared = options.shared;
    ctx->readOnly = options.readOnly || forReading;
    std::vector<uint8_t> head(hdr::kRefreshSize);
    // The first read only has to reach the header size word and prove the fixed part is there. The
    // whole header is read again below once its length is known.
    const int64_t got = PxReadAt(file, 0, head.data(), static_cast<uint32_t>(head.size()));
    size_t headerSize = got >= 4 ? bytes::Get16(head.data() + hdr::kHeaderSize) : 0;
    if (got < static_cast<int64_t>(hdr::kFixedSize) || headerSize < hdr::kFixedSize || headerSize > kMaxHeaderSize)
        status = PxFail(12102, kPxBadFile);
    if (status == kPxOk) {
        head.assign(headerSize, 0);
        if (PxReadAt(file, 0, head.data(), static_cast<uint32_t>(headerSize)) != static_cast<int64_t>(headerSize))
            status = PxFail(12103, kPxBadFile);
    }
    if (status == kPxOk) status = PxParseHeader(head.data(), head.size(), &ctx->h);
    if (status == kPxOk && ctx->h.protection != 0) {
        ctx->encrypted = true;
        // The two low bytes of the protection word drive the block cipher: 0x1234 gives kL 0x34
        // and kH 0x12.
        ctx->kL = static_cast<uint8_t>(ctx->h.protection);
        ctx->kH = static_cast<uint8_t>(ctx->h.protection >> 8);
        if (!PxCipherAvailable()) status = PxFail(12104, kPxCipherUnavailable);
        if (status == kPxOk && options.checkPassword) {
            uint16_t second = 0, first = 0;
            status = PxPasswordWords(options.password, &second, &first);
            // The password yields two 16-bit words, and both halves of the protection value must
            // match: 0xAAAA5555 needs first 0x5555 and second 0xAAAA.
            if (status == kPxOk && (first != (ctx->h.protection & 0xFFFF) || second != (ctx->h.protection >> 16)))
                status = PxFail(12105, kPxWrongPassword);
        }
    }
    // A split works on three buffers at once, the full block, the new one and the block after
    // them, so a table cannot do with fewer. The upper limit of 254 keeps each descriptor index
    // within the one-byte hints.
    const int minimum = ctx->h.IsIndex() ? 4 : 3;
    const int cacheSize = options.cacheSize < minimum ? minimum : (options.cacheSize > 254 ? 254 : options.cacheSize);
    if (status == kPxOk) {
        const size_t blockSize = ctx->h.BlockSize();
        ctx->buffers = PxAlloc(blockSize * static_cast<size_t>(cacheSize));
        // Encrypted files get one extra buffer for the enciphered form. With blobs it holds at
        // least 4096 bytes, even when the blocks are 2048.
        if (ctx->encrypted) ctx->cipherBuffer = PxAlloc(blockSize < 4096 && ctx->h.HasBlobs() ? 4096 : blockSize);
        if (ctx->buffers == nullptr || (ctx->encrypted && ctx->cipherBuffer == nullptr))
            status = PxFail(12106, kPxNoMemory);
    }
    if (status != kPxOk) {
        // Without descriptors PxCloseContext skips its flush, so a file that could not be opened
        // properly is not written to.
        ctx->descs.clear();
        PxCloseContext(ctx);
        return status;
    }
    ctx->descs.resize(static_cast<size_t>(cacheSize));
    ctx->nodes.resize(static_cast<size_t>(cacheSize));
    for (int i = 0; i < cacheSize; ++i) {
        ctx->descs[i].buffer = ctx->buffers + static_cast<size_t>(i) * ctx->h.BlockSize();
        // The list starts in index order, so the last buffer is the first to be used.
        ctx->nodes[i].prev = i - 1;
        ctx->nodes[i].next = i + 1 < cacheSize ? i + 1 : -1;
    }
    ctx->head = 0;
    ctx->tail = cacheSize - 1;
    ResetDescriptors(ctx);
    RememberCounters(ctx, head.data());
    if (ctx->h.IsNew() && ctx->h.IsDataTable()) ctx->lastAutoInc = static_cast<int32_t>(ctx->h.counter73);
    if (ctx->h.IsIndex()) {
        // Entry 0 stands for the root, so an index of three levels gets a path of four entries.
        ctx->path_.assign(ctx->h.indexLevels + 1u, PxPathEntry{});
        ctx->path_[0].block = ctx->h.rootBlock;
    }
    *out = ctx;
    return kPxOk;
}

// The flush here is for exclusive, writable contexts; changes in a shared one must be flushed by
// the caller beforehand. A failed flush is reported, but the file is closed and the memory freed
// all the same, so the context cannot be used again.
int PxCloseContext(PxFileContext* ctx) {
    if (!Valid(ctx)) return PxFail(12107, kPxInvalidContext);
    int status = kPxOk;
    if (!ctx->shared && !ctx->readOnly && !ctx->descs.empty()) status = PxFlushTable(ctx);
    if (ctx->file != nullptr && ctx->file != INVALID_HANDLE_VALUE) PxCloseFile(ctx->file);
    PxFree(ctx->cipherBuffer);
    PxFree(ctx->buffers);
    ctx->mark = 0;
    delete ctx;
    return status;
}

// Fills the buffer with the plain form of a block without touching any descriptor. For an
// encrypted file the bytes pass through the context's one cipher buffer, which the next read or
// write overwrites.
int PxReadBlock(PxFileContext* ctx, uint32_t block, uint8_t* buffer) {
    const size_t size = ctx->h.BlockSize();
    uint8_t* target = ctx->encrypted ? ctx->cipherBuffer : buffer;
    const int64_t got = PxReadAt(ctx->file, ctx->h.BlockOffset(block), target, static_cast<uint32_t>(size));
    if (got < 0) return kPxIoError;
    // Blocks are written whole: a block the file ends inside was cut off
    // by another program, and reading zeros for it would walk for ever.
    if (got > 0 && static_cast<size_t>(got) < size) return PxFail(17205, kPxBadFile);
    std::memset(target + got, 0, size - static_cast<size_t>(got));
    // A block that lies wholly beyond the end of the file counts as empty. Its header gets the
    // last offset of minus one record size that stands for no records; in an encrypted file the
    // rest of the buffer keeps its old bytes.
    if (got <= static_cast<int64_t>(kBlockHeaderSize)) {
        std::memset(buffer, 0, kBlockHeaderSize);
        bytes::Put16(buffer + 4, static_cast<uint16_t>(-static_cast<int>(ctx->h.recordSize)));
        return kPxOk;
    }
    if (ctx->encrypted) {
        const size_t units = (static_cast<size_t>(got) + 255) / 256;
        // The block number goes into the cipher, so a block can only be read back under the number
        // it was written with.
        PxDecryptBlock(ctx->cipherBuffer, buffer, units * 256, ctx->kH, ctx->kL, block);
        std::memset(buffer + units * 256, 0, size - units * 256);
    }
    return kPxOk;
}

int PxWriteBlock(PxFileContext* ctx, uint32_t block, const uint8_t* buffer) {
    if (ctx->readOnly) return kPxIoError;
    const size_t size = ctx->h.BlockSize();
    const uint8_t* source = buffer;
    if (ctx->encrypted) {
        // Encryption goes to the separate buffer, so the cached block stays plain and usable after
        // the write.
        PxEncryptBlock(buffer, ctx->cipherBuffer, size, ctx->kH, ctx->kL, block);
        source = ctx->cipherBuffer;
    }
    return PxWriteAt(ctx->file, ctx->h.BlockOffset(block), source, static_cast<uint32_t>(size)) ==
                   static_cast<int64_t>(size)
               ? kPxOk
               : kPxIoError;
}

PxBlockDesc* PxCurrentDesc(PxFileContext* ctx) {
    return ctx->currentDesc >= 0 ? &ctx->descs[ctx->currentDesc] : nullptr;
}

// Makes the block current, from the cache or from the file. firstOrdinal is the ordinal of the
// record at index ordinalOffset in the block, or kOrdinalUnknown. During a walk it may also load
// the blocks that follow in the walk's direction.
int PxReadDataBlock(PxFileContext* ctx, int32_t firstOrdinal, uint16_t block, int32_t ordinalOffset) {
    if (!Valid(ctx)) return PxFail(17100, kPxInvalidContext);
    if (!ctx->h.HoldsBlock(block)) return PxFail(17104, kPxBadFile);
    const int hit = Lookup(ctx, block);
    if (hit >= 0) {
        PxBlockDesc& d = ctx->descs[hit];
        // A cached block with records keeps the ordinal it has, and the one passed in is used just
        // for an empty block.
        if (d.count == 0) d.firstOrdinal = firstOrdinal;
        MoveToFront(ctx, hit);
        MakeCurrent(ctx, hit);
        return kPxOk;
    }
    const auto given = [&](int32_t first, int32_t offset) {
        // Ordinal 25 at offset 4 means that the block starts at 21. An unknown ordinal must stay
        // unknown rather than have the offset taken from it.
        return first == kOrdinalUnknown ? kOrdinalUnknown : first - offset;
    };
    int victim;
    // In a table without records the block is built in memory instead of being read, so old
    // contents in the file cannot show up as records. It is not marked dirty, because nothing has
    // changed yet.
    if (ctx->h.recordCount == 0) {
        int status = TakeVictim(ctx, block, 17101, &victim);
        if (status != kPxOk) return status;
        PxBlockDesc& d = ctx->descs[victim];
        std::memset(d.buffer, 0, kBlockHeaderSize);
        bytes::Put16(d.buffer + 4, static_cast<uint16_t>(-static_cast<int>(ctx->h.recordSize)));
        d.block = block;
        d.firstOrdinal = given(firstOrdinal, ordinalOffset);
        d.state = kBlockValid;
        d.count = 0;
        MakeCurrent(ctx, victim);
        return kPxOk;
    }
    const bool forward = (ctx->walkFlags & kWalkForward) != 0, backward = (ctx->walkFlags & kWalkBackward) != 0;
    uint16_t next = block;
    int32_t ordinal = firstOrdinal, offset = ordinalOffset;
    for (int i = 1;; ++i) {
        int status = TakeVictim(ctx, next, 17102, &victim);
        if (status != kPxOk) return status;
        PxBlockDesc& d = ctx->descs[victim];
        status = PxReadBlock(ctx, next, d.buffer);
        if (status != kPxOk) return PxFail(17103, status);
        const PxBlockHead head = PxReadBlockHead(d.buffer);
        const int count = PxBlockRecordCount(head.lastOffset, ctx->h);
        // The victim was already emptied, so a block with an impossible last offset is not left
        // behind in the cache.
        if (count < 0) return PxFail(17105, kPxBadFile);
        d.block = next;
        d.state = kBlockValid;
        d.count = static_cast<uint16_t>(count);
        d.firstOrdinal = given(ordinal, offset);
        // Just the block that was asked for becomes current; those read ahead merely wait in the
        // cache.
        if (i == 1) MakeCurrent(ctx, victim);
        // A readAhead of 4 loads the requested block and up to three more. Without a walk
        // direction one block is read, whatever the number.
        if (i >= ctx->readAhead || (!forward && !backward)) break;
        const uint16_t link = forward ? head.next : head.prev;
        // Reading ahead ends quietly at the end of the chain, at a link outside the file or at a
        // block that is already cached. A failed read, however, fails the whole call.
        if (link == 0 || !ctx->h.HoldsBlock(link) || Lookup(ctx, link) >= 0) break;
        // Forward: the next block starts after this one's records. Backward:
        // the previous block's first ordinal needs its count, so it is left
        // unknown (readers recompute it from the index).
        ordinal = forward && d.firstOrdinal != kOrdinalUnknown ? d.firstOrdinal + count : kOrdinalUnknown;
        offset = 0;
        next = link;
    }
    if (ctx->walkFlags & kWalkSequential) {
        ctx->walkFlags |= kWalkReread;
        // Each miss in a sequential walk lengthens the next read-ahead by one block, up to 16.
        // More blocks than there are buffers would push out the very block that was asked for.
        int ahead = ctx->readAhead + 1;
        if (ahead > ctx->CacheSize()) ahead = ctx->CacheSize();
        if (ahead > 16) ahead = 16;
        ctx->readAhead = ahead;
    }
    return kPxOk;
}

// Finds or loads an index block and notes its descriptor in the path entry, so the next descent
// can go straight to it. The current data position is left alone. On failure the entry keeps its
// old values.
int PxReadIndexBlock(PxFileContext* ctx, PxPathEntry* entry, uint16_t block, PxBlockDesc** out) {
    if (!Valid(ctx)) return PxFail(17200, kPxInvalidContext);
    if (!ctx->h.HoldsBlock(block)) return PxFail(17203, kPxBadFile);
    int found = -1;
    // The buffer may have been given to another block since the entry was filled, so the hint
    // counts only if the descriptor still holds this block.
    if (entry->block == block && entry->hint != kNoHint && ctx->descs[entry->hint].block == block &&
        ctx->descs[entry->hint].state != 0)
        found = entry->hint;
    for (int i = 0; found < 0 && i < ctx->CacheSize(); ++i)
        if (ctx->descs[i].block == block && ctx->descs[i].state != 0) found = i;
    if (found >= 0) {
        MoveToFront(ctx, found);
        entry->block = block;
        entry->hint = static_cast<uint8_t>(found);
        *out = &ctx->descs[found];
        return kPxOk;
    }
    int victim;
    if (TakeVictim(ctx, block, 17201, &victim) != kPxOk) return PxFail(17201, kPxIoError);
    PxBlockDesc& d = ctx->descs[victim];
    if (PxReadBlock(ctx, block, d.buffer) != kPxOk) return PxFail(17202, kPxIoError);
    const int count = PxBlockRecordCount(PxReadBlockHead(d.buffer).lastOffset, ctx->h);
    if (count < 0) return PxFail(17204, kPxBadFile);
    d.block = block;
    d.state = kBlockValid;
    d.count = static_cast<uint16_t>(count);
    d.firstOrdinal = kOrdinalUnknown;
    entry->block = block;
    entry->hint = static_cast<uint8_t>(victim);
    *out = &d;
    return kPxOk;
}

// Saves the old contents to the journal, writes the dirty blocks and then the header. With the
// header last, the new counts and counters do not reach the file before the blocks they describe.
// With nothing dirty the file is not touched.
int PxFlushTable(PxFileContext* ctx) {
    if (!Valid(ctx)) return PxFail(1101, kPxInvalidContext);
    // What the flush overwrites is saved for a rollback before its first
    // write, with one sync for all of it.
    bool any = ctx->headerDirty;
    for (const PxBlockDesc& d : ctx->descs) {
        if (d.block == 0 || !d.Dirty()) continue;
        any = true;
        if (PxJournalPrepare(ctx->file, ctx->h.BlockOffset(d.block), static_cast<uint32_t>(ctx->h.BlockSize())) != kPxOk)
            return PxFail(1105, kPxIoError);
    }
    if (any) {
        const uint32_t headSize = ctx->h.headerSize < hdr::kRefreshSize ? ctx->h.headerSize : hdr::kRefreshSize;
        // The sync must come before the first write below, or a crash could leave changed blocks
        // without their saved originals.
        if (PxJournalPrepare(ctx->file, 0, headSize) != kPxOk || PxJournalSync(ctx->file) != kPxOk)
            return PxFail(1106, kPxIoError);
    }
    for (PxBlockDesc& d : ctx->descs) {
        if (d.block == 0 || !d.Dirty()) continue;
        if (PxWriteBlock(ctx, d.block, d.buffer) != kPxOk) return PxFail(1102, kPxIoError);
        d.state = kBlockValid;
        // Any block written requires a header write, since the raised counter is what tells other
        // programs to reread. It also means that a retry after a failure further on still writes
        // the header.
        ctx->headerDirty = true;
    }
    if (!ctx->headerDirty) return kPxOk;
    uint8_t head[hdr::kRefreshSize];
    const size_t size = ctx->h.headerSize < sizeof head ? ctx->h.headerSize : sizeof head;
    // The header is read afresh and patched, so fields that the context does not manage keep what
    // the file holds.
    if (ReadHeaderBytes(ctx, head, size) != kPxOk) return PxFail(1103, kPxIoError);
    PxHeader& h = ctx->h;
    bytes::Put32(head + hdr::kRecordCount, static_cast<uint32_t>(h.recordCount));
    bytes::Put16(head + hdr::kBlocksInUse, h.blocksInUse);
    bytes::Put16(head + hdr::kTotalBlocks, h.totalBlocks);
    // An unset first or last block is stored as 1, matching how the refresh calls read a zero.
    bytes::Put16(head + hdr::kFirstBlock, h.firstBlock == 0 ? 1 : h.firstBlock);
    bytes::Put16(head + hdr::kLastBlock, h.lastBlock == 0 ? 1 : h.lastBlock);
    bytes::Put16(head + hdr::kTotalBlocksCopy, h.totalBlocks);
    const size_t counterAt = h.CounterOffset();
    const bool newData = h.IsNew() && h.IsDataTable();
    // The counter goes up from the value in the file, not from the remembered one: 41 in the file
    // becomes 42, whatever this context saw last.
    if (counterAt + 4 <= size) bytes::Put32(head + counterAt, bytes::Get32(head + counterAt) + 1);
    if (newData && size >= hdr::kRefreshSize) {
        bytes::Put32(head + hdr::kSecondCounter, bytes::Get32(head + hdr::kSecondCounter) + 1);
        if (h.autoIncField >= 0) bytes::Put32(head + hdr::kCounter73, static_cast<uint32_t>(ctx->lastAutoInc));
    }
    if (h.IsIndex()) {
        bytes::Put16(head + hdr::kRootBlock, h.rootBlock);
        head[hdr::kIndexLevels] = h.indexLevels;
    }
    bytes::Put16(head + hdr::kFirstFree, h.firstFree);
    if (PxWriteAt(ctx->file, 0, head, static_cast<uint32_t>(size)) != static_cast<int64_t>(size))
        return PxFail(1104, kPxIoError);
    PxJournalSyncFile(ctx->file);
    // The flag is cleared after the header has been written, so an earlier failure leaves it set
    // for the next flush.
    ctx->headerDirty = false;
    RememberCounters(ctx, head);
    return kPxOk;
}

// Only compares, leaving the cache and the remembered counters alone; acting on the answer is up
// to the refresh calls.
int PxTableChanged(PxFileContext* ctx, bool* changed) {
    if (!Valid(ctx)) return PxFail(20201, kPxInvalidContext);
    const bool isNew = ctx->h.IsNew() && ctx->h.IsDataTable();
    uint8_t words[8];
    if (PxReadAt(ctx->file, isNew ? hdr::kSecondCounter : hdr::kCounter73, words, 8) != 8)
        return PxFail(20202, kPxIoError);
    // In new data tables the second counter comes directly before the main one, so a single read
    // of 8 bytes gets both. Other files have their one counter in the first four bytes read.
    if (isNew)
        *changed = bytes::Get32(words + 4) != ctx->seenCounter || bytes::Get32(words) != ctx->seenSecond;
    else
        *changed = bytes::Get32(words) != ctx->seenCounter;
    return kPxOk;
}

// Returns 1 if the header was taken over and the cache dropped, 0 if nothing had changed, or an
// error status. Dirty blocks are forgotten with the rest, so they must be flushed before the call.
int PxRefreshTableHeader(PxFileContext* ctx, bool forced) {
    if (!Valid(ctx)) return PxFail(16700, kPxInvalidContext);
    uint8_t head[hdr::kRefreshSize];
    const size_t size = ctx->h.headerSize < sizeof head ? ctx->h.headerSize : sizeof head;
    if (ReadHeaderBytes(ctx, head, size) != kPxOk) return PxFail(16701, kPxIoError);
    PxHeader& h = ctx->h;
    const bool newData = h.IsNew() && h.IsDataTable();
    bool changed = bytes::Get32(head + h.CounterOffset()) != ctx->seenCounter;
    if (newData && bytes::Get32(head + hdr::kSecondCounter) != ctx->seenSecond) changed = true;
    // Forcing has an effect on old-form files alone; new ones rely on their counters.
    if (forced && !h.IsNew()) changed = true;
    if (!changed) return 0;
    std::memcpy(h.changeMarks, head + hdr::kChangeMarks, 4);
    h.recordCount = static_cast<int32_t>(bytes::Get32(head + hdr::kRecordCount));
    if (h.recordCount < 0) h.recordCount = 0;
    // Block numbers start at 1, so a zero in these fields is read as block 1.
    auto one = [](uint16_t v) { return v == 0 ? uint16_t{1} : v; };
    h.blocksInUse = one(bytes::Get16(head + hdr::kBlocksInUse));
    h.totalBlocks = one(bytes::Get16(head + hdr::kTotalBlocks));
    h.firstBlock = one(bytes::Get16(head + hdr::kFirstBlock));
    h.lastBlock = one(bytes::Get16(head + hdr::kLastBlock));
    h.firstFree = bytes::Get16(head + hdr::kFirstFree);
    if (newData) ctx->lastAutoInc = static_cast<int32_t>(bytes::Get32(head + hdr::kCounter73));
    ctx->headerDirty = false;
    ResetDescriptors(ctx);
    // The old current block may no longer exist or may hold other records, so callers have to find
    // their position again.
    ctx->currentDesc = -1;
    ctx->currentBlock = 0;
    RememberCounters(ctx, head);
    ctx->checkPending = true;
    return 1;
}

// Unlike the table refresh, this returns kPxOk whether or not anything was reloaded. The record
// count is taken over each time, even when the counter has not moved.
int PxRefreshIndexHeader(PxFileContext* ctx) {
    if (!Valid(ctx)) return PxFail(17310, kPxInvalidContext);
    uint8_t head[80];
    if (ReadHeaderBytes(ctx, head, sizeof head) != kPxOk) return PxFail(17311, kPxIoError);
    PxHeader& h = ctx->h;
    h.recordCount = static_cast<int32_t>(bytes::Get32(head + hdr::kRecordCount));
    if (h.recordCount < 0) h.recordCount = 0;
    const uint32_t counter = bytes::Get32(head + hdr::kCounter73);
    // Below version 6 an unchanged counter is not relied on, and the cache is dropped on each
    // call.
    if (counter == ctx->seenCounter && h.version >= 6) return kPxOk;
    auto one = [](uint16_t v) { return v == 0 ? uint16_t{1} : v; };
    h.blocksInUse = one(bytes::Get16(head + hdr::kBlocksInUse));
    h.totalBlocks = one(bytes::Get16(head + hdr::kTotalBlocks));
    h.firstBlock = one(bytes::Get16(head + hdr::kFirstBlock));
    h.lastBlock = one(bytes::Get16(head + hdr::kLastBlock));
    h.firstFree = bytes::Get16(head + hdr::kFirstFree);
    h.rootBlock = bytes::Get16(head + hdr::kRootBlock);
    h.indexLevels = head[hdr::kIndexLevels] == 0 ? 1 : head[hdr::kIndexLevels];
    // The tree may have grown or shrunk, so the path is sized again and its old descriptor hints
    // are thrown away with it.
    ctx->path_.assign(h.indexLevels + 1u, PxPathEntry{});
    ctx->path_[0].block = h.rootBlock;
    ResetDescriptors(ctx);
    ctx->seenCounter = counter;
    ctx->checkPending = true;
    return kPxOk;
}

// Abandons unsaved changes in the blocks and the pending header write. The counts and block
// numbers in ctx->h are not reloaded here.
void PxDropCache(PxFileContext* ctx) {
    ResetDescriptors(ctx);
    ctx->readAhead = 0;
    ctx->currentDesc = -1;
    ctx->headerDirty = false;
}

// Puts a block at the head of the free list, where the first word of each block links to the next.
// With firstFree at 7, freeing block 12 stores 7 in block 12 and sets firstFree to 12. That word
// was the chain's next link, so the caller must have read it before. The first block is kept, and
// blocksInUse is left to the caller.
int PxFreeDataBlock(PxFileContext* ctx, uint16_t block, PxBlockDesc* desc) {
    if (block == ctx->h.firstBlock) return kPxOk;
    bytes::Put16(desc->buffer, ctx->h.firstFree);
    ctx->h.firstFree = block;
    // Ordinal 0 marks a block outside the chain, which the ordinal updates in insert and delete
    // pass over.
    desc->firstOrdinal = 0;
    desc->state |= kBlockDirty;
    ctx->headerDirty = true;
    return kPxOk;
}

// Works like PxFreeDataBlock, but it is the root that may not be freed.
int PxFreeIndexBlock(PxFileContext* ctx, uint16_t block, PxBlockDesc* desc) {
    if (block == ctx->h.rootBlock) return kPxOk;
    bytes::Put16(desc->buffer, ctx->h.firstFree);
    ctx->h.firstFree = block;
    desc->firstOrdinal = 0;
    desc->state |= kBlockDirty;
    ctx->headerDirty = true;
    return kPxOk;
}

// An empty free list is no error: the result is kPxOk with a null block, and the caller then
// extends the file. blocksInUse is not counted up here.
int PxTakeFreeIndexBlock(PxFileContext* ctx, PxBlockDesc** out) {
    *out = nullptr;
    if (ctx->h.firstFree == 0) return kPxOk;
    PxPathEntry entry;
    PxBlockDesc* d;
    const int status = PxReadIndexBlock(ctx, &entry, ctx->h.firstFree, &d);
    if (status != kPxOk) return status;
    // The link to the next free block has to be taken out before the buffer is cleared for its new
    // use.
    ctx->h.firstFree = bytes::Get16(d->buffer);
    d->count = 0;
    bytes::Put16(d->buffer + 4, static_cast<uint16_t>(-static_cast<int>(ctx->h.recordSize)));
    d->state |= kBlockDirty;
    ctx->headerDirty = true;
    *out = d;
    return kPxOk;
}

// Hands out an empty, dirty index block, from the free list if possible and otherwise at the end
// of the file. Linking it into the tree is up to the caller.
int PxNewIndexBlock(PxFileContext* ctx, PxBlockDesc** out) {
    if (!Valid(ctx)) return PxFail(16100, kPxInvalidContext);
    PxBlockDesc* d = nullptr;
    int status = PxTakeFreeIndexBlock(ctx, &d);
    if (status != kPxOk) return status;
    if (d == nullptr) {
        // Block numbers have 16 bits, so 65535 is the last one that can be given out.
        if (ctx->h.totalBlocks == 0xFFFF) return PxFail(16102, kPxDiskFull);
        const uint16_t number = static_cast<uint16_t>(ctx->h.totalBlocks + 1);
        int victim;
        if (TakeVictim(ctx, number, 16101, &victim) != kPxOk) return PxFail(16101, kPxIoError);
        // The total is raised after a buffer has been found, so a failed write-back does not use
        // up a block number.
        ctx->h.totalBlocks = number;
        d = &ctx->descs[victim];
        d->block = number;
    }
    std::memset(d->buffer, 0, ctx->h.BlockSize());
    bytes::Put16(d->buffer + 4, static_cast<uint16_t>(-static_cast<int>(ctx->h.recordSize)));
    d->count = 0;
    d->firstOrdinal = kOrdinalUnknown;
    d->state = kBlockValid | kBlockDirty;
    ++ctx->h.blocksInUse;
    ctx->headerDirty = true;
    *out = d;
    return kPxOk;
}

// Puts a record at index position, from 0 to count, of the block in descriptor target, making room
// with a new block if it is full. The report gives the record counts of the blocks concerned, and
// the new record's block becomes current.
int PxInsertIntoBlock(PxFileContext* ctx, int target, const uint8_t* record, int position, PxInsertReport* report,
                      bool assignCounter) {
    if (!Valid(ctx)) return PxFail(17800, kPxInvalidContext);
    PxHeader& h = ctx->h;
    const int rs = h.recordSize, perBlock = h.RecordsPerBlock();
    *report = PxInsertReport{};
    const uint16_t startBlock = ctx->descs[target].block;
    bool appendedToNew = false;
    while (ctx->descs[target].count >= perBlock) {
        // The full block goes to the front so that the search for a new buffer does not evict it.
        MoveToFront(ctx, target);
        if (h.totalBlocks == 0xFFFF) return PxFail(17802, kPxDiskFull);
        // New data blocks are added at the end of the file; the free list is not used here.
        const uint16_t number = static_cast<uint16_t>(h.totalBlocks + 1);
        int fresh;
        if (TakeVictim(ctx, number, 17801, &fresh) != kPxOk) return PxFail(17801, kPxIoError);
        h.totalBlocks = number;
        ++h.blocksInUse;
        PxBlockDesc& t = ctx->descs[target];
        PxBlockDesc& n = ctx->descs[fresh];
        std::memset(n.buffer, 0, h.BlockSize());
        n.block = number;
        n.state = kBlockValid | kBlockDirty;
        PxBlockHead th = PxReadBlockHead(t.buffer);
        const int c = t.count;
        const auto ordinalAfter = [&](int skip) {
            return t.firstOrdinal == kOrdinalUnknown ? kOrdinalUnknown : t.firstOrdinal + skip;
        };
        // Adding after the last record of the table starts an empty block instead of splitting, so
        // records appended in order leave full blocks behind them.
        if (t.block == h.lastBlock && position == c) {
            h.lastBlock = number;
            n.firstOrdinal = ordinalAfter(c);
            n.count = 0;
            PxWriteBlockHead(PxBlockHead{th.next, t.block, static_cast<int16_t>(-rs)}, n.buffer);
            th.next = number;
            PxWriteBlockHead(th, t.buffer);
            t.state |= kBlockDirty;
            report->newBlock = true;
            appendedToNew = true;
            target = fresh;
            position = 0;
            break;
        }
        if (t.block == h.lastBlock) h.lastBlock = number;
        int stay = c / 2, move = c - stay;
        // For five records and position 4, the first guess is 2 staying and 3 moving. As the new
        // record goes to the new block, this becomes 3 and 2 and the position becomes 1, so both
        // blocks end with 3. For position 1, 2 stay and 3 move, which also ends with 3 each.
        const bool toNew = position > stay;
        if (toNew) {
            if (c % 2 == 1) {
                stay = c - c / 2;
                move = c / 2;
            }
            position -= stay;
        }
        n.firstOrdinal = ordinalAfter(stay);
        n.count = static_cast<uint16_t>(move);
        std::memcpy(ctx->Record(n, 0), ctx->Record(t, stay), static_cast<size_t>(move) * rs);
        const uint16_t oldNext = th.next;
        PxWriteBlockHead(PxBlockHead{oldNext, t.block, static_cast<int16_t>((move - 1) * rs)}, n.buffer);
        th.next = number;
        th.lastOffset = static_cast<int16_t>((stay - 1) * rs);
        PxWriteBlockHead(th, t.buffer);
        t.count = static_cast<uint16_t>(stay);
        t.state |= kBlockDirty;
        report->newBlock = true;
        // The block that used to follow must point back to the new one. Reading it changes the
        // current descriptor, so that is saved and restored around the call.
        if (oldNext != 0) {
            MoveToFront(ctx, fresh);
            const int saved = ctx->currentDesc;
            const int status = PxReadDataBlock(ctx, kOrdinalUnknown, oldNext, 0);
            if (status != kPxOk) return status;
            PxBlockDesc& after = ctx->descs[ctx->currentDesc];
            bytes::Put16(after.buffer + 2, number);
            after.state |= kBlockDirty;
            ctx->currentDesc = saved;
        }
        if (toNew) target = fresh;
        else MoveToFront(ctx, fresh);
    }
    PxBlockDesc& t = ctx->descs[target];
    const int count = t.count;
    const int moveLength = (count - position) * rs;
    // A position beyond the count makes the length negative and is refused before any bytes move.
    if (moveLength < 0 || position < 0) return PxFail(9999, kPxFailed);
    std::memmove(ctx->Record(t, position + 1), ctx->Record(t, position), static_cast<size_t>(moveLength));
    std::memcpy(ctx->Record(t, position), record, static_cast<size_t>(rs));
    if (h.autoIncField >= 0 && assignCounter) {
        // The number is written into the cached copy and the caller's record stays unchanged. A
        // last value of 41 stores 42, and the next flush saves it in the header.
        ++ctx->lastAutoInc;
        PutKeyInt32(ctx->lastAutoInc, ctx->Record(t, position) + h.fields[h.autoIncField].offset);
    }
    // Here count is still the number before the insert, so count * rs is the offset of the last
    // record afterwards.
    bytes::Put16(t.buffer + 4, static_cast<uint16_t>(count * rs));
    if (t.firstOrdinal != kOrdinalUnknown) {
        for (PxBlockDesc& d : ctx->descs) {
            if (&d == &t || d.state == 0 || d.firstOrdinal == kOrdinalUnknown || d.firstOrdinal == 0) continue;
            // Cached blocks behind this one now start one record later. If this block starts at 11
            // and held 10 records, one starting at 21 moves to 22. The second half of a split is
            // covered as well.
            if (d.firstOrdinal >= t.firstOrdinal + count) ++d.firstOrdinal;
        }
    }
    t.state |= kBlockDirty;
    ++t.count;
    ++h.recordCount;
    MoveToFront(ctx, target);
    MakeCurrent(ctx, target);
    ctx->currentOffset = position * rs;
    ctx->headerDirty = true;
    if (!appendedToNew) {
        report->targetChanged = true;
        report->targetBlock = startBlock;
        const int startDesc = Lookup(ctx, startBlock);
        // The count is looked up again because a split may have moved the insert into the other
        // block.
        report->targetCount = startDesc >= 0 ? ctx->descs[startDesc].count : 0;
    }
    if (report->newBlock) {
        // The new block took the highest number, so the total is also its number.
        report->newBlockNumber = h.totalBlocks;
        const int fresh = Lookup(ctx, h.totalBlocks);
        report->newCount = fresh >= 0 ? ctx->descs[fresh].count : 0;
    }
    return kPxOk;
}

// Removes one record and, if that empties the block, takes it out of the chain. The report names
// the block number that was freed, so the caller can drop its index entry. The first block's
// number stays in use even when its records are gone.
int PxDeleteFromBlock(PxFileContext* ctx, int index, int position, PxDeleteReport* report) {
    if (!Valid(ctx)) return PxFail(17900, kPxInvalidContext);
    PxHeader& h = ctx->h;
    const int rs = h.recordSize;
    *report = PxDeleteReport{};
    MoveToFront(ctx, index);
    PxBlockDesc& d = ctx->descs[index];
    if (position < 0 || position >= d.count) return PxFail(9999, kPxFailed);
    --d.count;
    SetLastOffset(ctx, d);
    d.state |= kBlockDirty;
    bool leftChain = false;
    if (d.count > 0) {
        // The count is already one lower here: deleting index 1 of five records leaves a count of
        // 4 and moves 3 records down.
        std::memmove(ctx->Record(d, position), ctx->Record(d, position + 1), static_cast<size_t>(d.count - position) * rs);
        if (d.firstOrdinal != kOrdinalUnknown) {
            for (PxBlockDesc& o : ctx->descs) {
                if (&o == &d || o.state == 0 || o.firstOrdinal == kOrdinalUnknown || o.firstOrdinal == 0) continue;
                // If this block starts at 11 and went from 10 records to 9, the block behind it
                // moves from 21 to 20.
                if (o.firstOrdinal >= d.firstOrdinal + d.count) --o.firstOrdinal;
            }
        }
        MakeCurrent(ctx, index);
        // The position passes to the record that slid into the gap. After deleting the last record
        // of the block, it goes back to the one before, whose ordinal is one lower.
        if (position < d.count) {
            ctx->currentOffset = position * rs;
        } else {
            ctx->currentOffset = (d.count - 1) * rs;
            --ctx->currentOrdinal;
        }
    } else {
        report->emptied = true;
        PxBlockHead head = PxReadBlockHead(d.buffer);
        const uint16_t number = d.block;
        // The first block keeps its number by trading with its successor. If block 1 empties and 4
        // follows, the records of 4 become block 1 and number 4 is freed. Swapping the numbers in
        // the descriptors is enough, since both are dirty and will be written to their new places.
        if (number == h.firstBlock && head.next != 0) {
            const uint16_t nextNumber = head.next;
            int status = PxReadDataBlock(ctx, 1, nextNumber, 0);
            if (status != kPxOk) return status;
            const int ni = ctx->currentDesc;
            PxBlockDesc& nx = ctx->descs[ni];
            // If the successor was the last block, its records now sit under the first number, so
            // the last block moves there too.
            if (nextNumber == h.lastBlock) h.lastBlock = number;
            nx.block = number;
            d.block = nextNumber;
            ctx->hints[number & 31] = static_cast<uint8_t>(ni);
            ctx->hints[nextNumber & 31] = static_cast<uint8_t>(index);
            PxBlockHead nh = PxReadBlockHead(nx.buffer);
            nh.prev = 0;
            PxWriteBlockHead(nh, nx.buffer);
            nx.state |= kBlockDirty;
            nx.firstOrdinal = 1;
            PxFreeDataBlock(ctx, nextNumber, &d);
            if (nh.next != 0) {
                status = PxReadDataBlock(ctx, kOrdinalUnknown, nh.next, 0);
                if (status != kPxOk) return status;
                PxBlockDesc& after = ctx->descs[ctx->currentDesc];
                // The third block still points back to the freed number and has to name the first
                // block instead.
                bytes::Put16(after.buffer + 2, number);
                after.state |= kBlockDirty;
            }
            MakeCurrent(ctx, ni);
            ctx->currentOffset = 0;
            report->freedBlock = nextNumber;
            leftChain = true;
        } else if (head.prev != 0 || head.next != 0) {
            int neighbour = -1;
            if (head.prev != 0) {
                const int status = PxReadDataBlock(ctx, kOrdinalUnknown, head.prev, 0);
                if (status != kPxOk) return status;
                PxBlockDesc& p = ctx->descs[ctx->currentDesc];
                // The neighbours are joined to each other using the copy of the links taken above.
                // A missing neighbour means that the first or last block in the header moves
                // instead.
                bytes::Put16(p.buffer, head.next);
                p.state |= kBlockDirty;
                neighbour = ctx->currentDesc;
            } else {
                h.firstBlock = head.next;
            }
            if (head.next != 0) {
                const int status = PxReadDataBlock(ctx, kOrdinalUnknown, head.next, 0);
                if (status != kPxOk) return status;
                PxBlockDesc& n = ctx->descs[ctx->currentDesc];
                bytes::Put16(n.buffer + 2, head.prev);
                n.state |= kBlockDirty;
                if (neighbour < 0) neighbour = ctx->currentDesc;
            } else {
                h.lastBlock = head.prev;
            }
            PxFreeDataBlock(ctx, number, &ctx->descs[index]);
            MakeCurrent(ctx, neighbour);
            report->freedBlock = number;
            leftChain = true;
        } else {
            // The table's only block is neither unlinked nor freed; it stays as an empty block for
            // the next insert.
            ctx->currentDesc = -1;
            ctx->currentBlock = 0;
        }
    }
    // The count stays at 1 or more, because the first block remains in use.
    if (leftChain && h.blocksInUse > 1) --h.blocksInUse;
    --h.recordCount;
    if (h.recordCount <= 0) {
        h.recordCount = 0;
        ctx->currentDesc = -1;
        ctx->currentBlock = 0;
        ctx->currentOffset = 0;
        ctx->currentOrdinal = 0;
    }
    if (ctx->currentOrdinal > h.recordCount) ctx->currentOrdinal = h.recordCount;
    ctx->headerDirty = true;
    return kPxOk;
}

// An empty table takes the record in its first block, any other in its last. Passing the count as
// the position makes a full last block start a new one rather than split.
int PxAppendRecord(PxFileContext* ctx, const uint8_t* record, bool assignCounter) {
    const uint16_t block = ctx->h.recordCount == 0 ? ctx->h.firstBlock : ctx->h.lastBlock;
    int status = PxReadDataBlock(ctx, kOrdinalUnknown, block, 0);
    if (status != kPxOk) return status;
    const int desc = ctx->currentDesc;
    PxInsertReport report;
    return PxInsertIntoBlock(ctx, desc, record, ctx->descs[desc].count, &report, assignCounter);
}

// Calls visit for the records in chain order. The pointer it gets leads into a cache buffer, so
// visit must copy what it wants to keep and must not load other blocks through this context.
int PxWalkChain(PxFileContext* ctx, void (*visit)(const uint8_t* record, void* user), void* user) {
    if (!Valid(ctx)) return PxFail(12301, kPxInvalidContext);
    if (ctx->h.recordCount == 0) return kPxOk;
    uint16_t block = ctx->h.firstBlock;
    for (uint32_t steps = 0; block != 0; ++steps) {
        // A sound chain has at most totalBlocks blocks, so with 5 blocks a sixth step proves a
        // loop.
        if (steps >= ctx->h.totalBlocks) return PxFail(12302, kPxBadFile);  // the chain loops
        const int status = PxReadDataBlock(ctx, kOrdinalUnknown, block, 0);
        if (status != kPxOk) return status;
        const PxBlockDesc& d = ctx->descs[ctx->currentDesc];
        for (int i = 0; i < d.count; ++i) visit(ctx->Record(d, i), user);
        block = PxReadBlockHead(d.buffer).next;
        if (block != 0 && !ctx->h.HoldsBlock(block)) return PxFail(12303, kPxBadFile);
    }
    return kPxOk;
}

}  // namespace lqpdx
