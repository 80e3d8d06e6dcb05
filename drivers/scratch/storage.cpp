// The .ZZZ record heap: records chained in insertion order, a first-fit
// free list with boundary tags, and the local record operations.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "platform/win_files.h"
#include "scratch_table.h"

namespace lqzdb {
namespace {

// Keeps records and free blocks side by side in one data file. Records form a doubly linked chain
// whose last next link points at or past the end of data, and free blocks form a second list
// threaded through the unused room. Inserting, rewriting and deleting take room from AllocateSpace
// and return it through FreeSpace, then repair the chain links and the index keys. The table's
// single image buffer carries the record between these steps, so each read replaces what it held,
// and the spare image holds the old version for key updates.
constexpr uint32_t kFreeMarker = 0xFFFFFFFEu;  // -2
constexpr uint8_t kFreeTail = 127;

// Follows the marker word on disk. `size` covers the whole block, including this head and the
// 5-byte tail.
struct FreeHeader {
    uint32_t next = kNone, prev = kNone, size = 0;
};

// False means either a failed read or that no free block starts here. A record begins with its
// next link, and ids hold positions in 30 bits, so the marker cannot be mistaken for such a link.
bool ReadFree(Storage* s, uint32_t at, FreeHeader* h) {
    uint8_t b[16];
    if (!DataRead(s, at, b, 16)) return false;
    if (bytes::Get32(b) != kFreeMarker) return false;
    h->next = bytes::Get32(b + 4);
    h->prev = bytes::Get32(b + 8);
    h->size = bytes::Get32(b + 12);
    return true;
}

// The size is stored at both ends, so a neighbour on either side can find the block. `h.size` must
// be at least kMinFreeBlock, or the tail would overwrite the head.
bool WriteFree(Storage* s, uint32_t at, const FreeHeader& h) {
    uint8_t b[16];
    bytes::Put32(b, kFreeMarker);
    bytes::Put32(b + 4, h.next);
    bytes::Put32(b + 8, h.prev);
    bytes::Put32(b + 12, h.size);
    uint8_t tail[5];
    bytes::Put32(tail, h.size);
    tail[4] = kFreeTail;
    return DataWrite(s, at, b, 16) && DataWrite(s, at + h.size - 5, tail, 5);
}

bool WriteWord(Storage* s, uint32_t at, uint32_t value) {
    uint8_t b[4];
    bytes::Put32(b, value);
    return DataWrite(s, at, b, 4);
}

// Is there a free block that ends right at `position`? A row may end with
// byte 127 and carry something that looks like a size before it, so the
// block's start must also carry the free marker and the same size.
bool FreeBlockBefore(Storage* s, uint32_t position, uint32_t* start, FreeHeader* h) {
    if (position <= 5) return false;
    uint8_t tail[5];
    if (!DataRead(s, position - 5, tail, 5) || tail[4] != kFreeTail) return false;
    const uint32_t size = bytes::Get32(tail);
    // A size above `position` would put the block's start before the file's beginning.
    if (size < kMinFreeBlock || size > position) return false;
    if (!ReadFree(s, position - size, h) || h->size != size) return false;
    *start = position - size;
    return true;
}

// A block without a predecessor is the list head, so freeHead moves instead of a link on disk. The
// second link is written even when the first write failed.
bool Unlink(Storage* s, const FreeHeader& h) {
    bool ok = true;
    if (h.prev == kNone) s->freeHead = h.next;
    else ok = WriteWord(s, h.prev + 4, h.next);
    if (h.next != kNone) ok = WriteWord(s, h.next + 8, h.prev) && ok;
    return ok;
}

// Pushes the block on the front of the free list, so the newest block is tried first. Room below
// 21 bytes stays unlisted and still counts as success.
int ListAlone(Storage* s, uint32_t position, uint32_t size) {
    if (size < kMinFreeBlock) return 0;
    FreeHeader h{s->freeHead, kNone, size};
    // The block is complete on disk before the old head or freeHead refers to it.
    if (!WriteFree(s, position, h)) return kStatusIo;
    if (s->freeHead != kNone && !WriteWord(s, s->freeHead + 8, position)) return kStatusIo;
    s->freeHead = position;
    return 0;
}

// Writes the next (which 0) or previous (which 1) link of a record, or moves
// the first or last record when `record` is none.
int SetRecordLink(ScratchTable* t, uint32_t record, uint32_t value, uint32_t length, int which) {
    // Any change of links can make the remembered next link stale; StoreNewImage sets it again.
    t->st->lastNextKnown = false;
    Storage* s = t->st.get();
    if (record == kNone) {
        if (which == 0) {
            // A next link at the end of data with no record before it means the chain is empty, so
            // both ends are cleared.
            if (value == kNone || value >= s->endOfData) {
                s->first = s->last = kNone;
                s->firstLength = s->lastLength = 0;
            } else {
                s->first = value;
                s->firstLength = length;
            }
        } else {
            s->last = value;
            s->lastLength = length;
        }
        return 0;
    }
    if (!WriteWord(s, record + (which == 0 ? 0 : 4), value)) return kStatusIo;
    // A record whose next link ends the chain becomes the last one; `length` is then that record's
    // own length.
    if (which == 0 && (value == kNone || value >= s->endOfData)) {
        s->last = record;
        s->lastLength = length;
    }
    if (which == 1 && value == kNone) {
        s->first = record;
        s->firstLength = length;
    }
    return 0;
}

// Returns 0 when the header cannot be read, which ReadStoredRecord takes as "length unknown".
uint32_t StoredLengthAt(ScratchTable* t, uint32_t position) {
    uint8_t b[kHeaderSize];
    if (!DataRead(t->st.get(), position, b, kHeaderSize)) return 0;
    return bytes::Get32(b + 8);
}

}  // namespace

// The last record's next link holds the end of data as it stood when written. Every position from
// there on counts as the end, not just kNone.
bool IsChainEnd(const ScratchTable* t, uint32_t position) {
    return position == kNone || position >= t->st->endOfData;
}

// Loads a record into the image. A position beyond the data pulls more records from the source
// until it exists or the source has no more. With length 0 the header decides the length; a given
// length must equal the stored one, so an outdated id yields kStatusNoRecord. kEngineCancelled
// still means the record was read.
int ReadStoredRecord(ScratchTable* t, uint32_t position, uint32_t length, bool headerOnly) {
    // Strips the companion and unresolved bits that an id carries above the position.
    position &= kPositionMask;
    bool cancelled = false;
    while (IsChainEnd(t, position)) {
        if (position == kNone || !CanFetch(t)) return kStatusNoRecord;
        const int r = FetchMore(t);
        if (r == kEngineCancelled) cancelled = true;
        else if (r < 0) return r;
        if (r > 0) return kStatusNoRecord;
    }
    Storage* s = t->st.get();
    uint32_t got = 0;
    if (headerOnly) {
        if (!DataRead(s, position, t->image.data(), kHeaderSize, &got)) return got < kHeaderSize ? kStatusNoRecord : kStatusIo;
    } else {
        if (length == 0) {
            // One read of as much as a record can take; the stored length in
            // its header says how much of it is the record (rooms may be a
            // little larger than the longest record).
            const uint32_t room = std::min<uint32_t>(static_cast<uint32_t>(t->image.size()), s->endOfData - position);
            DataRead(s, position, t->image.data(), room, &got);
            if (got < kHeaderSize) return kStatusNoRecord;
            length = ImageLength(t);
            // The sum is taken in 64 bits so that a damaged length cannot wrap around and pass the
            // test.
            if (length < kHeaderSize || position + static_cast<uint64_t>(length) > s->endOfData) return kStatusNoRecord;
            if (length <= got) return cancelled ? kEngineCancelled : 0;
        }
        // Reached with a given length, or when the first read was too short for the stored one.
        if (length > t->image.size()) t->image.resize(length);
        if (!DataRead(s, position, t->image.data(), length, &got) || ImageLength(t) != length)
            return kStatusNoRecord;
    }
    return cancelled ? kEngineCancelled : 0;
}

// First fit, else new room at the end of data. `length` can come back larger than asked, and the
// caller must store that larger length in the record.
int AllocateSpace(ScratchTable* t, uint32_t* length, uint32_t* position) {
    Storage* s = t->st.get();
    for (uint32_t at = s->freeHead; at != kNone;) {
        FreeHeader h;
        if (!ReadFree(s, at, &h)) break;
        if (h.size >= *length) {
            const uint32_t rest = h.size - *length;
            // The record takes the back of the block, so the block keeps its place and links.
            // Asking 60 of a 100-byte block at 200 leaves 40 bytes at 200 and puts the record at
            // 240.
            if (rest >= kMinFreeBlock) {
                FreeHeader shrunk = h;
                shrunk.size = rest;
                if (!WriteFree(s, at, shrunk)) return kStatusIo;
                *position = at + rest;
                return 0;
            }
            // A rest under 21 bytes cannot stand as a block, so the whole block goes out: asking
            // 85 of 100 returns a length of 100.
            if (!Unlink(s, h)) return kStatusIo;
            *length = h.size;
            *position = at;
            return 0;
        }
        at = h.next;
    }
    *position = s->endOfData;
    s->endOfData += *length;
    return 0;
}

int FreeSpace(ScratchTable* t, uint32_t position, uint32_t size) {
    t->st->lastNextKnown = false;
    Storage* s = t->st.get();
    // Room at the end is given back by lowering the end of data, without a free block.
    if (position + size >= s->endOfData) {
        s->endOfData = position;
        return 0;
    }
    FreeHeader following, before;
    uint32_t beforeAt = kNone;
    const bool hasBefore = FreeBlockBefore(s, position, &beforeAt, &before);
    if (ReadFree(s, position + size, &following)) {
        if (hasBefore) {
            // Unlinking may rewrite the links of the block before: read it again.
            const uint32_t grown = before.size + size + following.size;
            if (Unlink(s, following) && ReadFree(s, beforeAt, &before)) {
                before.size = grown;
                if (WriteFree(s, beforeAt, before)) return 0;
            }
        } else {
            // The merged block takes over the following block's links, so its neighbours or
            // freeHead must be pointed at the new start.
            FreeHeader merged{following.next, following.prev, size + following.size};
            bool ok = WriteFree(s, position, merged);
            if (ok) {
                if (merged.prev == kNone) s->freeHead = position;
                else ok = WriteWord(s, merged.prev + 4, position);
                if (merged.next != kNone) ok = WriteWord(s, merged.next + 8, position) && ok;
            }
            if (ok) return 0;
        }
        s->freeHead = kNone;  // a broken merge: the list is given up
        return ListAlone(s, position, size);
    }
    if (hasBefore) {
        // The block before only grows; its start and links stay, so no other block is touched.
        before.size += size;
        if (WriteFree(s, beforeAt, before)) return 0;
        s->freeHead = kNone;
    }
    return ListAlone(s, position, size);
}

// Writes the image (its length word already set) into new room and appends
// it to the chain.
int StoreNewImage(ScratchTable* t, uint32_t length, uint32_t* position, uint32_t* stored) {
    Storage* s = t->st.get();
    uint8_t* image = t->image.data();
    bytes::Put32(image, s->endOfData + length);
    bytes::Put32(image + 4, s->last);
    uint32_t room = length;
    uint32_t at = kNone;
    int r = AllocateSpace(t, &room, &at);
    if (r != 0) return r;
    if (room > length) {
        if (room > t->image.size()) {
            t->image.resize(room);
            image = t->image.data();
        }
        // The zero fill keeps byte 127 out of the record's last byte, where it could look like the
        // tail of a free block.
        std::memset(image + length, 0, room - length);
        bytes::Put32(image + 8, room);
    }
    bytes::Put32(image, s->endOfData);  // the new last record: its next link ends the chain
    if (!DataWrite(s, at, image, room)) {
        FreeSpace(t, at, room);
        return kStatusInsertWrite;
    }
    // The last record's link already names the new place when the record
    // went to the end of the data right after it.
    const bool linked = s->lastNextKnown && s->lastNext == at;
    if (s->last != kNone && !linked) {
        r = SetRecordLink(t, s->last, at, room, 0);
        if (r != 0) {
            FreeSpace(t, at, room);
            return kStatusInsertWrite;
        }
    }
    ++s->count;
    s->last = at;
    s->lastLength = room;
    if (s->first == kNone) {
        s->first = at;
        s->firstLength = room;
    }
    s->lastNext = s->endOfData;
    s->lastNextKnown = true;
    *position = at;
    *stored = room;
    return 0;
}

int InsertLocal(ScratchTable* t, RecordBuffer* b) {
    uint32_t length = 0;
    // Memo values are marked as still at the source only while records are being copied in from an
    // attached source.
    int r = PackRecord(t, b, true, t->copyingIn && Attached(t) && t->hasMemos, &length);
    if (r != 0) return r;
    uint32_t position = 0, stored = 0;
    r = StoreNewImage(t, length, &position, &stored);
    if (r != 0) return r;
    SetIdPlace(t, BufferRecordId(t, b), position, stored);
    return AddRecordKeys(t, position, stored);
}

// Adds no index keys, unlike InsertLocal.
int InsertRow(ScratchTable* t, const uint8_t* sourceId, uint32_t* position, uint32_t* length) {
    uint8_t* image = t->image.data();
    // A row ends with a zero byte after its source record id, as every full
    // record does, so that byte 127 before a freed room always means a free
    // block: a source record id may itself end with 127.
    const uint32_t rowLength = kHeaderSize + t->sourceIdSize + 1;
    bytes::Put16(image + 12, 1);
    bytes::Put32(image + 8, rowLength);
    std::memcpy(image + kHeaderSize, sourceId, t->sourceIdSize);
    image[rowLength - 1] = 0;
    return StoreNewImage(t, rowLength, position, length);
}

// Writes the image (length newLength) over the record the id names.
int RewriteRecord(ScratchTable* t, uint8_t* id, uint32_t newLength) {
    t->st->lastNextKnown = false;
    Storage* s = t->st.get();
    const uint32_t position = IdPosition(t, id) & kPositionMask;
    uint32_t oldLength = IdLength(t, id);
    if (IsChainEnd(t, position)) return kStatusNoRecord;
    if (oldLength == 0) oldLength = StoredLengthAt(t, position);
    const bool indexed = !s->slots.empty();
    std::vector<uint8_t> current;
    if (indexed) {
        // The old image goes to the spare for the key update.
        current = t->image;
        int r = ReadStoredRecord(t, position, oldLength, false);
        if (r != 0 && r != kEngineCancelled) return r;
        // Reading the old record overwrites the image, so the new contents wait in `current` and
        // are put back.
        t->spare = t->image;
        t->image = current;
    }
    uint8_t* image = t->image.data();
    uint32_t target = position, room = newLength;
    if (newLength <= oldLength) {
        // Old 100 and new 90 keep the full 100 bytes, zero-filled. With new 70 the record shrinks
        // and the remaining 30 bytes are freed after the write.
        if (oldLength - newLength <= 16) {
            if (newLength < oldLength) std::memset(image + newLength, 0, oldLength - newLength);
            room = oldLength;
            bytes::Put32(image + 8, room);
        }
    } else {
        uint8_t header[kHeaderSize];
        // The links must be read before FreeSpace, which can overwrite this header with a free
        // block's head.
        if (!DataRead(s, position, header, kHeaderSize)) return kStatusIo;
        const uint32_t prev = bytes::Get32(header + 4);
        const uint32_t next = bytes::Get32(header);
        const bool wasLast = position == s->last;
        // Freeing before allocating lets the record grow into its own old room joined with free
        // neighbours, so the target may equal the old position.
        int r = FreeSpace(t, position, oldLength);
        if (r != 0) return r;
        r = AllocateSpace(t, &room, &target);
        if (r != 0) return r;
        if (room > t->image.size()) t->image.resize(room);
        image = t->image.data();
        if (room > newLength) std::memset(image + newLength, 0, room - newLength);
        bytes::Put32(image + 8, room);
        bytes::Put32(image + 4, prev);
        if (prev == kNone) SetRecordLink(t, kNone, target, room, 0);
        else if (!WriteWord(s, prev, target)) return kStatusIo;
        if (wasLast) {
            bytes::Put32(image, s->endOfData);
            s->last = target;
            s->lastLength = room;
        } else {
            bytes::Put32(image, next);
            if (!WriteWord(s, next + 4, target)) return kStatusIo;
            // If the moved record went to the end, the last record's old link now names it and the
            // chain would loop. With the end going from 500 to 560, a link of 500 must become 560.
            if (s->last != kNone && !WriteWord(s, s->last, s->endOfData)) return kStatusIo;
        }
        if (s->first == position || s->first == target) {
            s->first = target;
            s->firstLength = room;
        }
    }
    if (!DataWrite(s, target, image, room)) {
        if (target != position) FreeSpace(t, target, room);
        return kStatusIo;
    }
    if (target == position && room < oldLength) {
        FreeSpace(t, position + room, oldLength - room);
    }
    if (position == s->first) s->firstLength = room;
    if (position == s->last) s->lastLength = room;
    int r = 0;
    // The spare holds the old record and the image the new one; the keys are replaced even when
    // the position stays the same.
    if (indexed) r = ReplaceRecordKeys(t, position, oldLength, false, target, room);
    SetIdPlace(t, id, (IdPosition(t, id) & ~kPositionMask) | target, room);
    return r;
}

int ModifyLocal(ScratchTable* t, RecordBuffer* b, bool memosAtSource) {
    uint8_t* id = BufferRecordId(t, b);
    const uint32_t position = IdPosition(t, id) & kPositionMask;
    // With memo fields the whole old record is loaded before packing; otherwise its header, with
    // the chain links, is enough.
    int r = ReadStoredRecord(t, position, t->hasMemos ? IdLength(t, id) : 0, !t->hasMemos);
    if (r != 0 && r != kEngineCancelled) return r;
    uint32_t length = 0;
    r = PackRecord(t, b, false, memosAtSource, &length);
    if (r != 0) return r;
    return RewriteRecord(t, id, length);
}

// Unchains the record, frees its memo values and room, then removes its keys. The keys go last,
// computed from the copy in the spare image, because the room may already be overwritten.
int DeleteStoredRecord(ScratchTable* t, uint32_t position, uint32_t length) {
    t->st->lastNextKnown = false;
    Storage* s = t->st.get();
    position &= kPositionMask;
    int r = ReadStoredRecord(t, position, t->hasMemos ? length : 0, !t->hasMemos);
    if (r != 0 && r != kEngineCancelled) return r;
    if (length == 0) length = ImageLength(t);
    // A reference row has no memo words to free, and the two special memo words name no local
    // block.
    if (t->hasMemos && !ImageIsRow(t)) {
        for (size_t i = 0; i < t->fields.size(); ++i) {
            if (!IsMemoType(t->fields[i].valueType)) continue;
            uint32_t block = MemoWord(t, static_cast<uint32_t>(i));
            if (block != kNoMemo && block != kMemoAtSource)
                WriteMemoData(t, &block, 0, nullptr, t->fields[i].valueType == kPicture);
        }
    }
    // Both links are taken now because FreeSpace can overwrite the header.
    const uint32_t next = ImageNext(t);
    const uint32_t prev = ImagePrev(t);
    const bool hadIndexes = !s->slots.empty();
    std::vector<uint8_t> old;
    if (hadIndexes) {
        // Keys are computed from the spare image; read the whole record.
        r = ReadStoredRecord(t, position, length, false);
        if (r != 0 && r != kEngineCancelled) return r;
        t->spare = t->image;
    }
    if (prev == kNone) {
        r = SetRecordLink(t, kNone, next, IsChainEnd(t, next) ? 0 : StoredLengthAt(t, next), 0);
    } else {
        // When `next` ends the chain, this call also makes `prev` the last record.
        r = SetRecordLink(t, prev, next, StoredLengthAt(t, prev), 0);
    }
    if (r != 0) return r;
    if (!IsChainEnd(t, next)) {
        // When `prev` is none, this call also makes `next` the first record.
        r = SetRecordLink(t, next, prev, StoredLengthAt(t, next), 1);
        if (r != 0) return r;
    } else if (prev == kNone) {
        s->last = kNone;
        s->lastLength = 0;
    } else {
        s->last = prev;
        s->lastLength = StoredLengthAt(t, prev);
    }
    r = FreeSpace(t, position, length);
    if (r != 0) return r;
    if (s->last != kNone && s->endOfData <= position) {
        // The end of data went back: nothing follows the last record any more.
        WriteWord(s, s->last, s->endOfData);
    }
    --s->count;
    if (hadIndexes) return ReplaceRecordKeys(t, position, length, true, kNone, 0);
    return 0;
}

// Empties the record heap, the memo file and the index file but keeps them in use. The cache's own
// state, such as `exhausted` and its source cursors, is left as it is.
void ResetStorage(ScratchTable* t) {
    t->st->lastNextKnown = false;
    Storage* s = t->st.get();
    s->first = s->last = kNone;
    s->firstLength = s->lastLength = 0;
    s->endOfData = 0;
    s->freeHead = kNone;
    s->count = 0;
    s->memoFreeHead = 0;
    if (s->data != INVALID_HANDLE_VALUE) {
        SetFilePointer(s->data, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(s->data);
    }
    // Appends still waiting in memory belong to the old contents and must not reach the emptied
    // file.
    DropDataTail(s);
    if (t->hasMemos && OpenMemoFile(t) == 0) {
        SetFilePointer(s->memo, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(s->memo);
    }
    ResetIndexFile(t);
}

}  // namespace lqzdb
