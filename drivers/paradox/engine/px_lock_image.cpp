/*
 * Edits the lock entries in an in-memory image of a lock file, in two layouts chosen by oldForm.
 * The old form has a count, a byte length and one run of mixed entries; the new form keeps record
 * locks and position entries in one area and table entries in a second area above it.
 * PxListEntries checks the header and yields offsets that the accessors and PxRemoveLockEntry use
 * without further checks, so it comes first. Adding and removing keep the count, the lengths and
 * the area start in step with the bytes and set dirty; nothing here touches the file.
 */
#include "px_lock_image.h"

#include <strings.h>

#include <cstring>

#include "byte_order.h"
#include "px_net_control.h"
#include "px_status.h"

namespace lqpdx {
namespace {

// New-form lock block header words.
constexpr uint32_t kWordCount = 10, kWordTableStart = 12, kWordRecordBytes = 14, kWordTableBytes = 16;
constexpr uint32_t kWordPositionCounter = 22;

uint32_t W(const PxLockImage& im, uint32_t at) { return bytes::Get16(im.bytes + at); }
// Leaves dirty alone, so a caller that changes header words has to see that it gets set.
void SetW(PxLockImage* im, uint32_t at, uint32_t v) { bytes::Put16(im->bytes + at, v); }

uint32_t RecordEnd(const PxLockImage& im) { return kNewRecordArea + W(im, kWordRecordBytes); }
// The stored word lies 6 below the real offset, and 0 stands for a table area directly after the
// records. With 11 record bytes a 0 gives 11 + 18 + 6 = 35, equal to RecordEnd's 24 + 11.
uint32_t TableStart(const PxLockImage& im) {
    const uint32_t w = W(im, kWordTableStart);
    return (w ? w : W(im, kWordRecordBytes) + 18) + 6;
}
uint32_t TableEnd(const PxLockImage& im) { return TableStart(im) + W(im, kWordTableBytes); }
uint32_t OldEnd(const PxLockImage& im) { return kOldLockHeader + bytes::Get32(im.bytes + 6); }

// An entry's first byte, its length, is also its only kind tag, so the three lengths within one
// form must stay distinct.
bool KindOfLength(bool oldForm, uint8_t length, PxEntryKind* kind) {
    if (length == (oldForm ? 28 : 12)) *kind = PxEntryKind::kTable;
    else if (length == (oldForm ? 30 : 11)) *kind = PxEntryKind::kRecord;
    else if (length == (oldForm ? 246 : 232)) *kind = PxEntryKind::kPosition;
    else return false;
    return true;
}

// Walks one area; zero bytes are holes of `hole` bytes.
int WalkArea(const PxLockImage& im, uint32_t from, uint32_t to, uint32_t hole, std::vector<PxEntryRef>* out) {
    uint32_t at = from;
    while (at < to) {
        const uint8_t length = im.bytes[at];
        // In the old form hole is 0, so a zero byte falls through to the length check and fails
        // instead of looping without progress.
        if (length == 0 && hole) {
            at += hole;
            continue;
        }
        PxEntryKind kind;
        // An entry that crosses the area's end counts as damage. Entries found before it stay in
        // the list.
        if (!KindOfLength(im.oldForm, length, &kind) || at + length > to) return PxFail(23001, kPxIoError);
        out->push_back({at, kind});
        at += length;
    }
    return 0;
}

// Checks the room before changing anything; the caller raises the count and length only after
// success. With at equal to end this is a plain append.
int Insert(PxLockImage* im, uint32_t at, uint32_t end, const uint8_t* entry, uint32_t length) {
    if (end + length > kLockImageSize) return PxFail(23002, kPxBadArgument);
    std::memmove(im->bytes + at + length, im->bytes + at, end - at);
    std::memcpy(im->bytes + at, entry, length);
    im->dirty = true;
    return 0;
}

void PutOwner(const PxLockImage& im, uint8_t* entry) {
    const PxNetState& s = PxNet();
    if (im.oldForm) {
        bytes::Put16(entry + 4, s.userNumber);
        std::memcpy(entry + 6, s.user, 16);
    } else {
        bytes::Put16(entry + 3, s.userNumber);
        bytes::Put16(entry + 5, static_cast<uint32_t>(s.slot < 0 ? 0 : s.slot));
    }
}

// New form: makes room for `length` more bytes at the end of the record-lock
// area by moving the table-entry area up.
int OpenRecordGap(PxLockImage* im, uint32_t length) {
    // The implied start must be made explicit before the record bytes grow, or it would move with
    // them while the table entries stayed put.
    if (W(*im, kWordTableStart) == 0) SetW(im, kWordTableStart, W(*im, kWordRecordBytes) + 18);
    // Unsigned: relies on the table area not starting below the record end, which PxListEntries
    // checks.
    const uint32_t gap = TableStart(*im) - RecordEnd(*im);
    if (gap >= length) return 0;
    const uint32_t missing = length - gap;
    const uint32_t start = TableStart(*im), end = TableEnd(*im);
    if (end + missing > kLockImageSize) return PxFail(23003, kPxBadArgument);
    // In a fresh block an 11-byte lock finds start 24 and gap 0, so the start word goes from 18 to
    // 29 and the table area begins at 35.
    std::memmove(im->bytes + start + missing, im->bytes + start, end - start);
    std::memset(im->bytes + start, 0, missing);
    SetW(im, kWordTableStart, W(*im, kWordTableStart) + missing);
    return 0;
}

int AddToRecordArea(PxLockImage* im, const uint8_t* entry, uint32_t length) {
    if (im->oldForm) {
        const uint32_t end = OldEnd(*im);
        if (const int r = Insert(im, end, end, entry, length); r != 0) return r;
        bytes::Put16(im->bytes + 4, bytes::Get16(im->bytes + 4) + 1u);
        bytes::Put32(im->bytes + 6, bytes::Get32(im->bytes + 6) + length);
        return 0;
    }
    if (const int r = OpenRecordGap(im, length); r != 0) return r;
    // RecordEnd has to be read before the length word grows, as it gives the place of the new
    // entry.
    std::memcpy(im->bytes + RecordEnd(*im), entry, length);
    SetW(im, kWordRecordBytes, W(*im, kWordRecordBytes) + length);
    SetW(im, kWordCount, W(*im, kWordCount) + 1);
    im->dirty = true;
    return 0;
}

}  // namespace

void PxInitOldLockImage(PxLockImage* image, const char* networkDirectory) {
    *image = PxLockImage{};
    image->oldForm = true;
    image->bytes[3] = 2;
    // At most 79 characters go to bytes 12 to 90, so byte 91 stays zero and ends the name inside
    // the 94-byte header.
    std::strncpy(reinterpret_cast<char*>(image->bytes + 12), networkDirectory, 79);
}

void PxInitNewLockBlock(PxLockImage* image, uint16_t slotNumber) {
    *image = PxLockImage{};
    // Slot numbers count from 1 here but are stored from 0; slot 0 is stored as 0 too, rather than
    // wrapping.
    SetW(image, 0, slotNumber ? slotNumber - 1u : 0u);
    SetW(image, 2, 1);
    SetW(image, 8, 512);
    SetW(image, kWordTableStart, 18);
}

int PxListEntries(const PxLockImage& im, std::vector<PxEntryRef>* entries) {
    entries->clear();
    if (im.oldForm) {
        const uint32_t used = bytes::Get32(im.bytes + 6);
        // Compared by subtraction because used is a full 32-bit value and adding the header size
        // to it could wrap.
        if (used > kLockImageSize - kOldLockHeader) return PxFail(23004, kPxIoError);
        return WalkArea(im, kOldLockHeader, kOldLockHeader + used, 0, entries);
    }
    const uint32_t recordEnd = RecordEnd(im), tableStart = TableStart(im), tableEnd = TableEnd(im);
    if (recordEnd > kLockImageSize || tableStart < recordEnd || tableEnd > kLockImageSize)
        return PxFail(23005, kPxIoError);
    // Hole sizes match the shortest entry of each area: 11 for a record lock, 12 for a table
    // entry. The gap between the areas is not walked.
    if (const int r = WalkArea(im, kNewRecordArea, recordEnd, 11, entries); r != 0) return r;
    return WalkArea(im, tableStart, tableEnd, 12, entries);
}

uint32_t PxEntryCount(const PxLockImage& im) { return bytes::Get16(im.bytes + (im.oldForm ? 4 : kWordCount)); }

uint32_t PxUsedEnd(const PxLockImage& im) {
    if (im.oldForm) return OldEnd(im);
    return W(im, kWordTableBytes) ? TableEnd(im) : RecordEnd(im);
}

uint8_t PxEntryLength(const PxLockImage& im, PxEntryKind kind) {
    switch (kind) {
        case PxEntryKind::kTable: return im.oldForm ? 28 : 12;
        case PxEntryKind::kRecord: return im.oldForm ? 30 : 11;
        default: return im.oldForm ? 246 : 232;
    }
}

uint16_t PxEntryUser(const PxLockImage& im, uint32_t at) { return bytes::Get16(im.bytes + at + (im.oldForm ? 4 : 3)); }
// Meaningful for table entries only: in a new-form record lock, byte 7 is the start of the record
// number.
uint8_t PxEntryCode(const PxLockImage& im, uint32_t at) { return im.bytes[at + (im.oldForm ? 3 : 7)]; }
void PxSetEntryCode(PxLockImage* im, uint32_t at, uint8_t code) {
    im->bytes[at + (im->oldForm ? 3 : 7)] = code;
    im->dirty = true;
}
// Points into the image, so the text changes when entries are moved or removed.
const char* PxEntryTarget(const PxLockImage& im, uint32_t at) {
    return reinterpret_cast<const char*>(im.bytes + at + (im.oldForm ? 22 : 8));
}
uint32_t PxEntryRecord(const PxLockImage& im, uint32_t at) { return bytes::Get32(im.bytes + at + (im.oldForm ? 22 : 7)); }

bool PxIsOwnEntry(const PxLockImage& im, uint32_t at) {
    const PxNetState& s = PxNet();
    if (PxEntryUser(im, at) != s.userNumber) return false;
    // The new form stores no user name, so there the number alone decides.
    return !im.oldForm || std::strncmp(reinterpret_cast<const char*>(im.bytes + at + 6), s.user, 16) == 0;
}

int PxAddTableEntry(PxLockImage* im, uint8_t code, const char* target, bool byName) {
    uint8_t entry[28] = {};
    const uint32_t length = PxEntryLength(*im, PxEntryKind::kTable);
    entry[0] = static_cast<uint8_t>(length);
    PutOwner(*im, entry);
    if (im->oldForm) {
        entry[3] = code;
        std::strncpy(reinterpret_cast<char*>(entry + 22), target, 5);
        const uint32_t end = OldEnd(*im);
        if (const int r = Insert(im, end, end, entry, length); r != 0) return r;
        bytes::Put16(im->bytes + 4, bytes::Get16(im->bytes + 4) + 1u);
        bytes::Put32(im->bytes + 6, bytes::Get32(im->bytes + 6) + length);
        return 0;
    }
    entry[2] = 5;
    // Must follow PutOwner, which has just written the slot to bytes 5 and 6. The user number
    // stays, so PxIsOwnEntry still matches.
    if (byName) entry[2] = entry[5] = entry[6] = 0;
    entry[7] = code;
    std::strncpy(reinterpret_cast<char*>(entry + 8), target, 3);
    if (W(*im, kWordTableStart) == 0) SetW(im, kWordTableStart, W(*im, kWordRecordBytes) + 18);
    const uint32_t end = TableEnd(*im);
    if (const int r = Insert(im, end, end, entry, length); r != 0) return r;
    SetW(im, kWordCount, W(*im, kWordCount) + 1);
    SetW(im, kWordTableBytes, W(*im, kWordTableBytes) + length);
    return 0;
}

int PxAddRecordLockEntry(PxLockImage* im, uint32_t record) {
    uint8_t entry[30] = {};
    const uint32_t length = PxEntryLength(*im, PxEntryKind::kRecord);
    entry[0] = static_cast<uint8_t>(length);
    PutOwner(*im, entry);
    entry[2] = im->oldForm ? 1 : 131;
    bytes::Put32(entry + (im->oldForm ? 22 : 7), record);
    return AddToRecordArea(im, entry, length);
}

int PxAddPositionEntry(PxLockImage* im, uint32_t* at) {
    uint8_t entry[246] = {};
    const uint32_t length = PxEntryLength(*im, PxEntryKind::kPosition);
    entry[0] = static_cast<uint8_t>(length);
    PutOwner(*im, entry);
    entry[2] = im->oldForm ? 2 : 1;
    const uint32_t counterWord = im->oldForm ? 10 : kWordPositionCounter;
    // The counter is 16 bits wide and wraps from 65535 to 0.
    const uint32_t counter = (W(*im, counterWord) + 1u) & 0xFFFF;
    bytes::Put16(entry + (im->oldForm ? 22 : 7), counter);
    if (const int r = AddToRecordArea(im, entry, length); r != 0) return r;
    // Stored only once the entry is in, so a failed add uses up no number.
    SetW(im, counterWord, counter);
    *at = im->oldForm ? OldEnd(*im) - length : RecordEnd(*im) - length;
    return 0;
}

// Closes the hole at once, so refs to later entries in the same area go stale: removing an 11-byte
// lock at 24 moves the one at 35 down to 24. List again, or remove from the highest offset down.
void PxRemoveLockEntry(PxLockImage* im, PxEntryRef entry) {
    const uint32_t length = im->bytes[entry.offset];
    if (im->oldForm) {
        const uint32_t end = OldEnd(*im);
        std::memmove(im->bytes + entry.offset, im->bytes + entry.offset + length, end - entry.offset - length);
        std::memset(im->bytes + end - length, 0, length);
        const uint32_t count = bytes::Get16(im->bytes + 4);
        bytes::Put16(im->bytes + 4, count ? count - 1 : 0);
        bytes::Put32(im->bytes + 6, bytes::Get32(im->bytes + 6) - length);
    } else if (entry.kind == PxEntryKind::kTable) {
        const uint32_t end = TableEnd(*im);
        std::memmove(im->bytes + entry.offset, im->bytes + entry.offset + length, end - entry.offset - length);
        std::memset(im->bytes + end - length, 0, length);
        SetW(im, kWordTableBytes, W(*im, kWordTableBytes) - length);
        // With no table entries left, the start word returns to the record end, giving up any gap.
        if (W(*im, kWordTableBytes) == 0) SetW(im, kWordTableStart, W(*im, kWordRecordBytes) + 18);
    } else {
        const uint32_t end = RecordEnd(*im);
        std::memmove(im->bytes + entry.offset, im->bytes + entry.offset + length, end - entry.offset - length);
        std::memset(im->bytes + end - length, 0, length);
        // Table entries stay where they are, which leaves a gap that OpenRecordGap can fill with
        // the next lock.
        SetW(im, kWordRecordBytes, W(*im, kWordRecordBytes) - length);
        // Uses the record length just reduced, so it has to come after that update.
        if (W(*im, kWordTableBytes) == 0) SetW(im, kWordTableStart, W(*im, kWordRecordBytes) + 18);
    }
    if (!im->oldForm) {
        const uint32_t count = W(*im, kWordCount);
        // Stops at 0, since a 16-bit count must not wrap to 65535.
        SetW(im, kWordCount, count ? count - 1 : 0);
    }
    im->dirty = true;
}

}  // namespace lqpdx
