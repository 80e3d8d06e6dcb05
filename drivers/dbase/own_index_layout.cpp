/*
 * Packs the index file's header and table entries into bytes and back, field by field at fixed
 * offsets, so struct padding never reaches the file. NewIndexHeader derives each area's offset
 * from the one before it; for a header that was read, CheckIndexHeader tests that the same chain
 * holds. Each writer and its reader spell out the same offsets, so a change to one must be made in
 * both. The remaining functions keep the record checksum and pack, unpack and compare time stamps.
 */
#include "own_index_layout.h"

#include <cstring>

#include "byte_order.h"

namespace lqdbf {
namespace {

using bytes::Get16;
using bytes::Get32;
using bytes::Put16;
using bytes::Put32;

}  // namespace

// Both branches give at least fieldCount slots, as CheckIndexHeader demands, and the size does not
// drop where they meet: 50 fields give 100, 51 give 102.
uint16_t DirectorySizeFor(uint32_t fieldCount) {
    return static_cast<uint16_t>(fieldCount <= 50 ? fieldCount + 50 : 2 * fieldCount);
}

// 4095 is kIdxExprCapacity - 1, so the division finds the block holding the area's last byte and +
// 1 steps past it. An area at 3076 has its last byte at 7171, in block 7, so nodes start at block
// 8.
uint16_t FirstNodeFor(uint32_t exprOffset) { return static_cast<uint16_t>((exprOffset + 4095) / kIdxNodeSize + 1); }

// Each offset needs the one set before it. For 10 fields: 60 slots, field table at 192 + 16 x 60 =
// 1152, texts at 1152 + 90 x 10 = 2052, expressions at 3076. At 255 fields, the most
// CheckIndexHeader accepts, exprOffset is 32326 and still fits 16 bits.
IndexFileHeader NewIndexHeader(uint32_t fieldCount) {
    IndexFileHeader h;
    h.fieldCount = static_cast<uint16_t>(fieldCount);
    h.directorySize = DirectorySizeFor(fieldCount);
    h.fieldTableOffset = static_cast<uint16_t>(kIdxDirectoryOffset + kIdxEntrySize * h.directorySize);
    h.textOffset = static_cast<uint16_t>(h.fieldTableOffset + kIdxPerField * fieldCount);
    h.exprOffset = static_cast<uint16_t>(h.textOffset + kIdxTextCapacity);
    h.firstNode = FirstNodeFor(h.exprOffset);
    // There are no nodes yet, so the count covers just the blocks before the first one.
    h.blockCount = h.firstNode;
    return h;
}

void WriteIndexHeader(const IndexFileHeader& h, uint8_t out[kIdxHeaderSize]) {
    // No field covers bytes 2 and 3; this keeps them zero.
    std::memset(out, 0, kIdxHeaderSize);
    Put16(out + 0, h.version);
    std::memcpy(out + 4, h.magic, 4);
    Put16(out + 8, h.firstNode);
    Put32(out + 10, h.blockCount);
    Put32(out + 14, h.freeNodeHead);
    Put32(out + 18, h.freeLeafHead);
    Put32(out + 22, h.lastId);
    Put16(out + 26, h.fieldTableOffset);
    for (int i = 0; i < 9; ++i) Put16(out + 28 + 2 * i, h.checksum[static_cast<size_t>(i)]);
    Put32(out + 46, h.flags);
    std::memcpy(out + 50, h.readOnlyPassword, 17);
    std::memcpy(out + 67, h.password, 17);
    std::memcpy(out + 84, h.language, 3);
    std::memcpy(out + 87, h.updateStamp.data(), 8);
    std::memcpy(out + 95, h.directoryStamp.data(), 8);
    Put16(out + 103, h.fieldCount);
    Put16(out + 105, h.directorySize);
    Put16(out + 107, h.textOffset);
    Put16(out + 109, h.textUsed);
    Put16(out + 111, h.textCapacity);
    Put16(out + 113, h.exprOffset);
    Put16(out + 115, h.exprUsed);
    Put16(out + 117, h.exprCapacity);
    Put16(out + 119, h.nodeSize);
    Put16(out + 121, h.leafSize);
    Put32(out + 123, h.deletedCount);
    Put32(out + 127, h.recordCount);
}

// Copies without comparing anything, version and magic included, so the offsets need
// CheckIndexHeader before they are used to reach into the file.
IndexFileHeader ReadIndexHeader(const uint8_t in[kIdxHeaderSize]) {
    IndexFileHeader h;
    h.version = Get16(in);
    std::memcpy(h.magic, in + 4, 4);
    h.firstNode = Get16(in + 8);
    h.blockCount = Get32(in + 10);
    h.freeNodeHead = Get32(in + 14);
    h.freeLeafHead = Get32(in + 18);
    h.lastId = Get32(in + 22);
    h.fieldTableOffset = Get16(in + 26);
    for (int i = 0; i < 9; ++i) h.checksum[static_cast<size_t>(i)] = Get16(in + 28 + 2 * i);
    h.flags = Get32(in + 46);
    std::memcpy(h.readOnlyPassword, in + 50, 17);
    std::memcpy(h.password, in + 67, 17);
    std::memcpy(h.language, in + 84, 3);
    std::memcpy(h.updateStamp.data(), in + 87, 8);
    std::memcpy(h.directoryStamp.data(), in + 95, 8);
    h.fieldCount = Get16(in + 103);
    h.directorySize = Get16(in + 105);
    h.textOffset = Get16(in + 107);
    h.textUsed = Get16(in + 109);
    h.textCapacity = Get16(in + 111);
    h.exprOffset = Get16(in + 113);
    h.exprUsed = Get16(in + 115);
    h.exprCapacity = Get16(in + 117);
    h.nodeSize = Get16(in + 119);
    h.leafSize = Get16(in + 121);
    h.deletedCount = Get32(in + 123);
    h.recordCount = Get32(in + 127);
    return h;
}

int CheckIndexHeader(const IndexFileHeader& h, uint64_t fileSize) {
    // The test for 256 comes first, so a node size of zero ends the expression before the
    // remainder would divide by it.
    const bool sizesOk = h.nodeSize >= 256 && h.leafSize >= h.nodeSize && h.leafSize % h.nodeSize == 0;
    const bool tablesOk = h.fieldCount >= 1 && h.fieldCount <= 255 && h.directorySize >= h.fieldCount &&
                          h.fieldTableOffset == kIdxDirectoryOffset + kIdxEntrySize * h.directorySize &&
                          h.textOffset == h.fieldTableOffset + kIdxPerField * h.fieldCount;
    const bool areasOk = h.textUsed <= h.textCapacity && h.exprOffset == h.textOffset + h.textCapacity &&
                         h.exprUsed <= h.exprCapacity;
    if (!sizesOk || !tablesOk || !areasOk) return kIdxCheckFailed;
    // firstNode and blockCount count blocks of nodeSize bytes, multiplied in 64 bits so they
    // cannot wrap. A new 10-field index needs a file of at least 8 x 1024 = 8192 bytes.
    const uint64_t nodeStart = static_cast<uint64_t>(h.firstNode) * h.nodeSize;
    const bool nodesOk = nodeStart >= static_cast<uint64_t>(h.exprOffset) + h.exprCapacity &&
                         h.blockCount >= h.firstNode &&
                         static_cast<uint64_t>(h.blockCount) * h.nodeSize <= fileSize;
    return nodesOk ? 0 : kIdxCheckFailed;
}

void WriteDirectoryEntry(const IndexDirectoryEntry& e, uint8_t out[kIdxEntrySize]) {
    std::memset(out, 0, kIdxEntrySize);
    Put32(out, e.id);
    Put32(out + 4, e.root);
    Put16(out + 8, e.fieldOrExpr);
    Put16(out + 10, e.kindWord);
}

IndexDirectoryEntry ReadDirectoryEntry(const uint8_t in[kIdxEntrySize]) {
    IndexDirectoryEntry e;
    e.id = Get32(in);
    e.root = Get32(in + 4);
    e.fieldOrExpr = Get16(in + 8);
    e.kindWord = Get16(in + 10);
    return e;
}

void WriteFieldEntry(const IndexFieldEntry& e, uint8_t out[kIdxFieldEntrySize]) {
    std::memset(out, 0, kIdxFieldEntrySize);
    Put16(out, e.valueType);
    Put16(out + 2, e.declaredLength);
    Put16(out + 4, e.decimals);
    std::memcpy(out + 6, e.displayName, 32);
    Put16(out + 39, e.nativePosition);
    Put16(out + 41, e.valueSlot);
    Put16(out + 43, e.word1);
    Put16(out + 45, e.word2);
    Put32(out + 47, e.flags);
}

IndexFieldEntry ReadFieldEntry(const uint8_t in[kIdxFieldEntrySize]) {
    IndexFieldEntry e;
    e.valueType = Get16(in);
    e.declaredLength = Get16(in + 2);
    e.decimals = Get16(in + 4);
    // The 33rd byte keeps its initial zero, so a name that fills all 32 stored bytes is still
    // terminated.
    std::memcpy(e.displayName, in + 6, 32);
    e.nativePosition = Get16(in + 39);
    e.valueSlot = Get16(in + 41);
    e.word1 = Get16(in + 43);
    e.word2 = Get16(in + 45);
    e.flags = Get32(in + 47);
    return e;
}

void WriteSequenceEntry(const SequenceEntry& e, uint8_t out[kIdxSequenceSize]) {
    std::memset(out, 0, kIdxSequenceSize);
    Put16(out, e.field);
    Put16(out + 2, e.wrap);
    Put32(out + 4, static_cast<uint32_t>(e.next));
    Put32(out + 8, static_cast<uint32_t>(e.upper));
    Put32(out + 12, static_cast<uint32_t>(e.lower));
    Put32(out + 16, static_cast<uint32_t>(e.step));
    Put16(out + 20, e.exhausted);
}

SequenceEntry ReadSequenceEntry(const uint8_t in[kIdxSequenceSize]) {
    SequenceEntry e;
    e.field = Get16(in);
    e.wrap = Get16(in + 2);
    e.next = static_cast<int32_t>(Get32(in + 4));
    e.upper = static_cast<int32_t>(Get32(in + 8));
    e.lower = static_cast<int32_t>(Get32(in + 12));
    e.step = static_cast<int32_t>(Get32(in + 16));
    e.exhausted = Get16(in + 20);
    return e;
}

// To follow a changed record, remove the old image and then add the new one under the same n. The
// sums wrap at 16 bits, so the two directions cancel exactly: 5 - 7 gives 65534, and + 7 gives 5
// again. For record 10, image[1] goes to sum 1 and image[2] to sum 2. A length of 0 or 1 changes
// nothing.
void AddToChecksum(RecordChecksum& sum, uint32_t n, const uint8_t* image, uint32_t recordLength, int sign) {
    for (uint32_t k = 0; k + 1 < recordLength; ++k) {
        uint16_t& s = sum[(n + k) % 9];
        s = static_cast<uint16_t>(sign > 0 ? s + image[k + 1] : s - image[k + 1]);
    }
}

// Each pair holds the smaller unit first, which CompareStamps relies on. Milliseconds are cut to
// hundredths, so 987 is stored as 98 and comes back as 980.
IndexTimeStamp StampFromSystemTime(const SYSTEMTIME& st) {
    return {static_cast<uint8_t>(st.wYear), static_cast<uint8_t>(st.wYear >> 8), static_cast<uint8_t>(st.wDay),
            static_cast<uint8_t>(st.wMonth), static_cast<uint8_t>(st.wMinute), static_cast<uint8_t>(st.wHour),
            static_cast<uint8_t>(st.wMilliseconds / 10), static_cast<uint8_t>(st.wSecond)};
}

SYSTEMTIME SystemTimeFromStamp(const IndexTimeStamp& s) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(s[0] | (s[1] << 8));
    st.wDay = s[2];
    st.wMonth = s[3];
    st.wMinute = s[4];
    st.wHour = s[5];
    st.wMilliseconds = static_cast<WORD>(s[6] * 10);
    st.wSecond = s[7];
    return st;
}

// The second byte of a pair weighs more, so month counts before day: 31 January is 0x011F and
// sorts below 1 February, 0x0201. A plain byte comparison would look at the day first.
int CompareStamps(const IndexTimeStamp& a, const IndexTimeStamp& b) {
    for (size_t w = 0; w < 4; ++w) {
        const uint32_t x = a[2 * w] | (a[2 * w + 1] << 8), y = b[2 * w] | (b[2 * w + 1] << 8);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace lqdbf
