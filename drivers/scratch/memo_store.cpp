// The .MMM memo file: values in runs of 32-byte blocks with a 10-byte head,
// and a singly linked list of free runs.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "platform/vlmrsup.h"
#include "platform/win_files.h"
#include "scratch_table.h"

namespace lqzdb {
namespace {

// Stores variable-length memo values in a block file and reuses the space of values that shrink,
// grow or go away. A used run starts with its total length, a check word and a 0xFFFF marker; a
// free run starts with the next free block, its block count and a magic number. WriteMemoData
// keeps a value in its run while it fits and otherwise moves it, and ReadMemoData checks the
// marker before copying. The free list ends at the first block that cannot be read, which is where
// the file grows.
constexpr uint32_t kBlock = 32;
constexpr uint32_t kHead = 10;
constexpr uint32_t kFreeMagic = 0x9A9B9C9Du;

// The head counts towards the size: 22 bytes still fit one block (22 + 10 = 32), 23 need two. An
// empty value takes no block at all.
uint32_t BlocksFor(uint32_t length) { return length == 0 ? 0 : (length + kHead + kBlock - 1) / kBlock; }

// Sums at most the first 250 whole words, that is 1000 bytes, with unsigned wraparound; a longer
// value's remainder is not covered. Values under 4 bytes are padded with zeros to one word.
uint32_t CheckWord(const uint8_t* data, uint32_t length) {
    if (length < 4) {
        uint8_t b[4] = {};
        std::memcpy(b, data, length);
        return bytes::Get32(b);
    }
    uint32_t sum = 0;
    const uint32_t words = std::min<uint32_t>(length / 4, 250);
    for (uint32_t i = 0; i < words; ++i) sum += bytes::Get32(data + 4 * i);
    return sum;
}

// Puts the run at the front of the list. The magic number overwrites the 0xFFFF marker, so a stale
// block number is refused by ReadMemoData. The head in memory changes only after the write
// succeeded.
int FreeMemoBlocks(Storage* s, uint32_t first, uint32_t n) {
    if (n == 0) return 0;
    uint8_t h[12];
    bytes::Put32(h, s->memoFreeHead);
    bytes::Put32(h + 4, n);
    bytes::Put32(h + 8, kFreeMagic);
    if (!WriteAt(s->memo, static_cast<uint64_t>(first) * kBlock, h, 12)) return kStatusMemoWrite;
    s->memoFreeHead = first;
    return 0;
}

// Rounds up because the last value need not fill its block: 70 bytes count as 3 blocks.
uint32_t WholeBlocks(Storage* s) {
    LARGE_INTEGER size{};
    GetFileSizeEx(s->memo, &size);
    return static_cast<uint32_t>((static_cast<uint64_t>(size.QuadPart) + kBlock - 1) / kBlock);
}

// Takes the first run that is large enough, or extends the file.
int AllocateMemoBlocks(Storage* s, uint32_t n, uint32_t* out) {
    uint32_t prev = kNoMemo;  // none: the head
    for (uint32_t at = s->memoFreeHead;;) {
        uint8_t h[12];
        if (!ReadAt(s->memo, static_cast<uint64_t>(at) * kBlock, h, 12)) {
            // The end of the list: the never-used blocks at the file's end.
            *out = at;
            // The list's end moves past the new run at once, so a further allocation cannot
            // overlap it even before the value is written.
            const uint32_t after = at + n;
            if (prev == kNoMemo) {
                s->memoFreeHead = after;
            } else {
                uint8_t w[4];
                bytes::Put32(w, after);
                if (!WriteAt(s->memo, static_cast<uint64_t>(prev) * kBlock, w, 4)) return kStatusMemoWrite;
            }
            return 0;
        }
        if (bytes::Get32(h + 8) != kFreeMagic) {
            VlmrSupInternalError();
            *out = WholeBlocks(s);
            return 0;
        }
        const uint32_t next = bytes::Get32(h);
        const uint32_t count = bytes::Get32(h + 4);
        if (count == n) {
            if (prev == kNoMemo) {
                s->memoFreeHead = next;
            } else {
                uint8_t w[4];
                bytes::Put32(w, next);
                if (!WriteAt(s->memo, static_cast<uint64_t>(prev) * kBlock, w, 4)) return kStatusMemoWrite;
            }
            *out = at;
            return 0;
        }
        // The piece is cut from the run's tail, so only the count changes and no link is touched.
        // Asking 2 blocks of a run of 5 at block 40 leaves 3 there and returns 43.
        if (count > n) {
            uint8_t w[4];
            bytes::Put32(w, count - n);
            if (!WriteAt(s->memo, static_cast<uint64_t>(at) * kBlock + 4, w, 4)) return kStatusMemoWrite;
            *out = at + count - n;
            return 0;
        }
        prev = at;
        at = next;
    }
}

}  // namespace

// The block number is both input and output: it may change when the value grows and becomes
// kNoMemo when the value is empty.
int WriteMemoData(ScratchTable* t, uint32_t* block, uint32_t length, const uint8_t* data, bool picture) {
    int r = OpenMemoFile(t);
    if (r != 0) return r;
    Storage* s = t->st.get();
    if (!picture && length > 0 && data && data[length - 1] == 0) --length;  // text memos are kept without NUL
    const uint32_t needed = BlocksFor(length);
    if (*block != kNoMemo && *block != kMemoAtSource) {
        uint8_t h[kHead];
        uint32_t have = 0;
        if (!ReadAt(s->memo, static_cast<uint64_t>(*block) * kBlock, h, kHead)) {
            VlmrSupInternalError();
            return kStatusMemoRead;
        }
        if (bytes::Get16(h + 8) != 0xFFFF) VlmrSupInternalError();
        // The stored length already includes the head, so it is only rounded up to blocks.
        have = (bytes::Get32(h) + kBlock - 1) / kBlock;
        if (needed <= have) {
            // The surplus tail is freed. With 3 blocks held and 2 needed, the block at *block + 2
            // is released; an empty value releases the whole run.
            r = FreeMemoBlocks(s, *block + needed, have - needed);
            if (r != 0) return r;
            if (needed == 0) *block = kNoMemo;
        } else {
            // The new run is claimed before the old one is released, so a failed allocation leaves
            // the old value in place.
            uint32_t fresh = 0;
            r = AllocateMemoBlocks(s, needed, &fresh);
            if (r != 0) return r;
            r = FreeMemoBlocks(s, *block, have);
            if (r != 0) {
                FreeMemoBlocks(s, fresh, needed);
                return r;
            }
            *block = fresh;
        }
    } else {
        *block = kNoMemo;
        if (needed > 0) {
            r = AllocateMemoBlocks(s, needed, block);
            if (r != 0) return r;
        }
    }
    if (needed == 0) return 0;
    std::vector<uint8_t> run(kHead + length);
    bytes::Put32(run.data(), length + kHead);
    bytes::Put32(run.data() + 4, CheckWord(data, length));
    bytes::Put16(run.data() + 8, 0xFFFF);
    if (length) std::memcpy(run.data() + kHead, data, length);
    if (!WriteAt(s->memo, static_cast<uint64_t>(*block) * kBlock, run.data(), static_cast<uint32_t>(run.size())))
        return kStatusMemoWrite;
    return 0;
}

// On input size is the buffer's capacity, on return the bytes delivered. A buffer that is too
// small is no error: size becomes 0, length tells the room needed and the result is 0.
int ReadMemoData(ScratchTable* t, uint32_t block, uint32_t* size, uint8_t* buffer, uint32_t* length, bool picture,
                 uint8_t* extra) {
    if (block == kNoMemo) {
        *size = 0;
        *length = 0;
        return 0;
    }
    int r = OpenMemoFile(t);
    if (r != 0) return r;
    Storage* s = t->st.get();
    uint8_t h[kHead];
    if (!ReadAt(s->memo, static_cast<uint64_t>(block) * kBlock, h, kHead) || bytes::Get16(h + 8) != 0xFFFF) {
        VlmrSupInternalError();
        return kStatusMemoRead;
    }
    const uint32_t valueLength = bytes::Get32(h) - kHead;
    // Text gets back the closing NUL that was dropped on writing, so 5 stored characters need 6
    // bytes.
    const uint32_t needed = valueLength + (picture ? 0 : 1);
    if (*size < needed) {
        *size = 0;
        *length = needed;
        return 0;
    }
    if (valueLength && !ReadAt(s->memo, static_cast<uint64_t>(block) * kBlock + kHead, buffer, valueLength)) {
        VlmrSupInternalError();
        return kStatusMemoRead;
    }
    if (!picture) buffer[valueLength] = 0;
    *length = needed;
    *size = needed;
    // The optional 16 bytes receive the stored check word, followed by zeros.
    if (extra) {
        std::memset(extra, 0, 16);
        std::memcpy(extra, h + 4, 4);
    }
    return 0;
}

}  // namespace lqzdb
