/*
 * Translates between the raw bytes of a table file and the structures the engine works with.
 * PxParseHeader turns the header into a PxHeader, and the block and index-entry functions then
 * take their record size, key length and limits from it. They work on buffers the caller owns and
 * do no file access. PxProbeTableFile stands apart: it opens a table by name and classifies it
 * from a few header bytes without a full parse. Failures found here go through PxFail, which pairs
 * a detail number with a status.
 */
#include "px_format.h"

#include <cstring>

#include "byte_order.h"
#include "px_files.h"
#include "px_status.h"
#include "px_values.h"

namespace lqpdx {

namespace {

// Names area: the table-name area is 79 bytes up to version 11 and 261 bytes
// in version 12 files (the long-name form other programs write).
size_t TableNameArea(uint8_t version) { return version >= 12 ? 261 : 79; }

// Blocks are numbered from 1, so a zero in these header words is read as block or count 1. The
// root block and the first free block do not pass through here and may stay 0.
uint16_t AtLeastOne(uint16_t v) { return v == 0 ? 1 : v; }

}  // namespace

int PxFieldWidth(uint8_t type, uint8_t size) {
    switch (type) {
        case kTypeAlpha: case kTypeDate: case kTypeShort: case kTypeLong: case kTypeMoney: case kTypeNumber:
        case kTypeLogical: case kTypeMemo: case kTypeBinary: case kTypeFormatted: case kTypeOle: case kTypeGraphic:
        case kTypeTime: case kTypeTimestamp: case kTypeAutoInc: case kTypeBytes:
            return size;
        // The declared size of this type is not its stored width, which is 17 bytes whatever the
        // size byte says.
        case kTypeBcd: return 17;
        default: return -1;
    }
}

char PxFieldLetter(uint8_t type) {
    switch (type) {
        case kTypeAlpha: return 'A';
        case kTypeDate: return 'D';
        case kTypeShort: return 'S';
        case kTypeLong: return 'I';
        case kTypeMoney: return '$';
        case kTypeNumber: return 'N';
        case kTypeLogical: return 'L';
        case kTypeMemo: return 'M';
        case kTypeBinary: return 'B';
        case kTypeFormatted: return 'F';
        case kTypeOle: return 'O';
        case kTypeGraphic: return 'G';
        case kTypeTime: return 'T';
        case kTypeTimestamp: return '@';
        case kTypeAutoInc: return '+';
        case kTypeBcd: return '#';
        case kTypeBytes: return 'Y';
        default: return 0;
    }
}

bool PxHeader::HasBlobs() const {
    for (const PxField& f : fields)
        if (PxIsBlobType(f.type)) return true;
    return false;
}

// From version 5 on this reads the word at offset 86, so `head` must hold the 88 fixed bytes. An
// extension of 32 bytes puts the descriptors at 120.
size_t PxDescriptorOffset(const uint8_t* head) {
    return head[hdr::kVersion] < 5 ? hdr::kFixedSize : hdr::kFixedSize + bytes::Get16(head + hdr::kExtLength);
}

size_t PxProtectionOffset(const uint8_t* head) {
    // The word at 92 ends at byte 96, so the extension must have at least 96 - 88 = 8 bytes to
    // cover it. With a shorter one those bytes belong to something else and offset 37 is used.
    const bool extended = head[hdr::kVersion] >= 5 &&
                          bytes::Get16(head + hdr::kExtLength) >= hdr::kNewProtection + 4 - hdr::kFixedSize;
    return extended ? hdr::kNewProtection : hdr::kOldProtection;
}

// Everything is gathered in a local header and moved to *out at the very end, so a failed parse
// leaves the caller's header as it was.
int PxParseHeader(const uint8_t* d, size_t size, PxHeader* out) {
    PxHeader h;
    if (size < hdr::kFixedSize) return PxFail(12001, kPxBadFile);
    h.recordSize = bytes::Get16(d + hdr::kRecordSize);
    h.headerSize = bytes::Get16(d + hdr::kHeaderSize);
    h.kind = d[hdr::kKind];
    h.blockSizeK = d[hdr::kBlockSize];
    h.recordCount = static_cast<int32_t>(bytes::Get32(d + hdr::kRecordCount));
    h.blocksInUse = AtLeastOne(bytes::Get16(d + hdr::kBlocksInUse));
    h.totalBlocks = AtLeastOne(bytes::Get16(d + hdr::kTotalBlocks));
    h.firstBlock = AtLeastOne(bytes::Get16(d + hdr::kFirstBlock));
    h.lastBlock = AtLeastOne(bytes::Get16(d + hdr::kLastBlock));
    h.rootBlock = bytes::Get16(d + hdr::kRootBlock);
    h.indexLevels = d[hdr::kIndexLevels] == 0 ? 1 : d[hdr::kIndexLevels];
    h.fieldCount = d[hdr::kFieldCount];  // the low byte: at most 255 fields
    h.keyFieldCount = d[hdr::kKeyFields];
    h.sortOrder = d[hdr::kSortOrder];
    std::memcpy(h.changeMarks, d + hdr::kChangeMarks, 4);
    h.writeProtected = d[hdr::kWriteProtected];
    h.version = d[hdr::kVersion];
    h.counter73 = bytes::Get32(d + hdr::kCounter73);
    h.firstFree = bytes::Get16(d + hdr::kFirstFree);
    if (h.kind > 8) return PxFail(12002, kPxBadFile);
    // Must come before the record size test: with a block size of 0 the unsigned subtraction there
    // would wrap round and let any record size pass. Refusing a record size of 0 also protects the
    // later divisions by it.
    if (h.blockSizeK == 0 || h.BlockSize() > kMaxBlockSize) return PxFail(12003, kPxBadFile);
    if (h.recordSize == 0 || h.recordSize > h.BlockSize() - kBlockHeaderSize) return PxFail(12004, kPxBadFile);
    if (h.IsIndex() && h.recordCount < 0) h.recordCount = 0;
    if (h.recordCount < 0) return PxFail(12005, kPxBadFile);
    if (h.IsNew()) {
        // The change counter at offset 116 is four bytes long, so the new form needs 120 bytes in
        // the buffer.
        if (size < hdr::kRefreshSize) return PxFail(12006, kPxBadFile);
        h.caseInsensitive = d[hdr::kCaseInsensitive];
        h.extLength = bytes::Get16(d + hdr::kExtLength);
        h.protection = bytes::Get32(d + PxProtectionOffset(d));
        h.secondCounter = bytes::Get32(d + hdr::kSecondCounter);
        h.changeCounter = bytes::Get32(d + hdr::kChangeCounter);
        if (h.IsDataTable()) h.codePage = bytes::Get16(d + hdr::kCodePage);
    } else {
        h.protection = bytes::Get32(d + hdr::kOldProtection);
        h.changeCounter = h.counter73;
    }
    const size_t descriptors = PxDescriptorOffset(d);
    if (h.fieldCount == 0) return PxFail(12007, kPxBadFile);
    // Each descriptor takes two bytes, and all of them must lie inside both the declared header
    // and the bytes actually passed in.
    if (descriptors + 2u * h.fieldCount > h.headerSize || descriptors + 2u * h.fieldCount > size)
        return PxFail(12008, kPxBadFile);
    int offset = 0;
    for (int i = 0; i < h.fieldCount; ++i) {
        PxField f;
        f.type = d[descriptors + 2 * i];
        f.size = d[descriptors + 2 * i + 1];
        f.width = PxFieldWidth(f.type, f.size);
        f.offset = offset;
        if (f.width < 0 && h.unknownField < 0) h.unknownField = i;
        if (f.width > 0) offset += f.width;
        if (f.type == kTypeAutoInc) h.autoIncField = i;
        h.fields.push_back(f);
    }
    // An unknown type does not fail the parse, but it adds nothing to the running offset, so the
    // sum can be checked only when every type is known.
    if (h.unknownField < 0) {
        // The descriptors of an index file cover just the key, not the child and count behind it.
        // A 10-byte record under a 2048-byte header leaves a 4-byte key.
        const int expected = h.IsIndex() ? h.IndexKeyLength() : h.recordSize;
        if (offset != expected) return PxFail(12009, kPxBadFile);
    }
    if (!h.IsIndex()) {
        // The names follow the descriptors, 4 bytes, 4 bytes per field and the table-name area.
        // With 3 fields and descriptors at 120 they start at 221 when that area is 79 bytes, and
        // at 403 when it is 261.
        size_t at = descriptors + 2u * h.fieldCount + 4 + 4u * h.fieldCount + TableNameArea(h.version);
        const size_t end = h.headerSize < size ? h.headerSize : size;
        for (PxField& f : h.fields) {
            size_t n = 0;
            while (at + n < end && d[at + n] != 0) ++n;
            // The terminating zero must also lie before the end, so a name cut off by the buffer
            // or the header is refused.
            if (at + n >= end) return PxFail(12010, kPxBadFile);
            if (n > kMaxFieldName) return PxFail(12011, kPxBadName);
            f.name.assign(reinterpret_cast<const char*>(d + at), n);
            at += n + 1;
        }
    }
    *out = std::move(h);
    return kPxOk;
}

// The pointer handed out leads into h.fields and is good only while that vector stays unchanged.
int PxLookupField(const PxHeader& h, int index, const PxField** field) {
    if (index < 0 || index >= static_cast<int>(h.fields.size())) return PxFail(1002, kPxFailed);
    if (h.fields[index].width < 0) return PxFail(1003, kPxFailed);
    *field = &h.fields[index];
    return kPxOk;
}

PxBlockHead PxReadBlockHead(const uint8_t* block) {
    PxBlockHead head;
    head.next = bytes::Get16(block);
    head.prev = bytes::Get16(block + 2);
    head.lastOffset = static_cast<int16_t>(bytes::Get16(block + 4));
    return head;
}

void PxWriteBlockHead(const PxBlockHead& head, uint8_t* block) {
    bytes::Put16(block, head.next);
    bytes::Put16(block + 2, head.prev);
    bytes::Put16(block + 4, static_cast<uint16_t>(head.lastOffset));
}

int PxBlockRecordCount(int16_t lastOffset, const PxHeader& h) {
    // An empty block has a last offset of minus the record size, or -1; other negative offsets are
    // invalid.
    if (lastOffset < 0) return lastOffset == -static_cast<int>(h.recordSize) ? 0 : (lastOffset == -1 ? 0 : -1);
    if (lastOffset % h.recordSize != 0) return -1;
    const int count = lastOffset / h.recordSize + 1;
    // With 100-byte records in a 2048-byte block, offset 1900 gives 20 records, which is the
    // limit, and offset 2000 gives 21 and is refused.
    return count <= h.RecordsPerBlock() ? count : -1;
}

// The key is not copied: out->key points into `block` and lasts as long as that buffer. The slot
// is checked against the block size, not against the records in use.
int PxReadIndexEntry(const uint8_t* block, size_t blockSize, const PxHeader& h, int slot, PxIndexEntry* out) {
    const int keyLength = h.IndexKeyLength();
    if (slot < 0 || keyLength <= 0) return PxFail(12012, kPxBadFile);
    const size_t at = kBlockHeaderSize + static_cast<size_t>(slot) * h.recordSize;
    if (at + h.recordSize > blockSize) return PxFail(12013, kPxBadFile);
    const uint8_t* e = block + at;
    out->key = e;
    out->keyLength = keyLength;
    out->child = GetKeyInt16(e + keyLength);
    out->count = GetKeyInt16(e + keyLength + 2);
    // A count of 70000 is stored as low half 4464 and high half 1.
    if (h.IndexHasHighCount()) out->count |= static_cast<uint32_t>(GetKeyInt16(e + keyLength + 4)) << 16;
    return kPxOk;
}

// Writes h.recordSize bytes at most and checks no bounds; `key` must supply the full key length.
void PxWriteIndexEntry(const PxHeader& h, const uint8_t* key, uint16_t child, uint32_t count, uint8_t* entry) {
    const int keyLength = h.IndexKeyLength();
    std::memcpy(entry, key, static_cast<size_t>(keyLength));
    PutKeyInt16(child, entry + keyLength);
    PutKeyInt16(count & 0xFFFF, entry + keyLength + 2);
    if (h.IndexHasHighCount()) PutKeyInt16(count >> 16, entry + keyLength + 4);
    else if (h.recordSize - keyLength >= 6) PutKeyInt16(0, entry + keyLength + 4);
}

int PxProbeTableFile(const std::string& table) {
    std::string name;
    int status = PxMemberFileName(table, "DB", 0, &name);
    if (status != kPxOk) return PxFail(1351, status);
    HANDLE file;
    bool retried = false;
    status = PxOpenFile(name, kOpenShared, &file);
    if (status == kPxAccessDenied) {
        status = PxOpenFile(name, kOpenShared, &file);
        retried = status == kPxOk;
    }
    if (status != kPxOk) return PxFail(1351, status);
    // 96 bytes reach just past the newer protection word, the furthest field read below.
    uint8_t head[96];
    const int64_t got = PxReadAt(file, 0, head, sizeof head);
    if (got < static_cast<int64_t>(sizeof head)) {
        PxCloseFile(file);
        return PxFail(1353, kPxBadFile);
    }
    int flags;
    if (head[hdr::kKind] == kKindKeyed) flags = kProbeKeyed;
    else if (head[hdr::kKind] == kKindUnkeyed) flags = kProbeUnkeyed;
    else {
        PxCloseFile(file);
        return PxFail(1354, kPxBadFile);
    }
    const uint8_t version = head[hdr::kVersion];
    // Version 4 counts as old, 5 to 10 as middle, 11 and up as new. A keyed table of version 7
    // with a protection word gives 8 + 32 + 2 = 42.
    flags |= version < 5 ? kProbeOld : version <= 10 ? kProbeMiddle : kProbeNew;
    if (bytes::Get32(head + PxProtectionOffset(head)) != 0) flags |= kProbeEncrypted;
    if (head[hdr::kWriteProtected] != 0 || retried) flags |= kProbeReadOnly;
    PxCloseFile(file);
    return flags;
}

}  // namespace lqpdx
