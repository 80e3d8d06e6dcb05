// Expression lists: the block and its parts (building, removing, comparing
// lists, case rules, single-field parts).
#include "expression_list.h"

#include <cstring>
#include <vector>

#include "code_ops.h"
#include "platform/win_memory.h"
#include "vlmrexpr.h"

namespace expr {

// Assembled from single bytes, so neither the alignment of `p` nor the byte order of the machine
// matters: 01 02 00 00 gives 1 + 2 * 256 = 513.
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t ListSize(const ExpressionList* list) { return Load32(Bytes(list) + kListSizeOffset); }
uint32_t PartCount(const ExpressionList* list) { return Load32(Bytes(list) + kListCountOffset); }

// Does not check `i`; the caller keeps it below PartCount. The result is a copy, so changes reach
// the list only through StorePart.
ListPart PartAt(const ExpressionList* list, uint32_t i) {
    const uint8_t* p = Bytes(list) + kListPartsOffset + kListPartSize * i;
    return {Load32(p), Load32(p + 4), Load32(p + 8), Load32(p + 12), Load32(p + 16)};
}

void StorePart(ExpressionList* list, uint32_t i, const ListPart& part) {
    uint8_t* p = Bytes(list) + kListPartsOffset + kListPartSize * i;
    Store32(p, part.codeOffset);
    Store32(p + 4, part.type);
    Store32(p + 8, part.valueLength);
    Store32(p + 12, part.codeLength);
    Store32(p + 16, part.ascending);
}

// Code offsets count from the start of the block, not from the code area, so they stay valid when
// the whole block moves. The returned pointer does not: fetch it again after any resize.
const uint8_t* PartCode(const ExpressionList* list, uint32_t i) { return Bytes(list) + PartAt(list, i).codeOffset; }
uint8_t* PartCode(ExpressionList* list, uint32_t i) { return Bytes(list) + PartAt(list, i).codeOffset; }

// `size` must cover at least the header, as handle and size are written into it. The zeroed memory
// also makes the part count start at 0.
ExpressionList* AllocateList(uint32_t size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!handle) return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(handle));
    if (!bytes) {
        GlobalFree(handle);
        return nullptr;
    }
    Store32(bytes + kListHandleOffset, HandleToU32(handle));
    Store32(bytes + kListSizeOffset, size);
    return reinterpret_cast<ExpressionList*>(bytes);
}

// Updates only the handle field. The size field keeps the old value, which InsertPart overwrites
// once its data is in place. Pointers into the block taken before the call are invalid afterwards.
bool ResizeList(ExpressionList** list, uint32_t size) {
    HGLOBAL handle = U32ToHandle(Load32(Bytes(*list) + kListHandleOffset));
    GlobalUnlock(handle);
    HGLOBAL resized = GlobalReAlloc(handle, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
    // When the reallocation fails the old handle is still valid, so it is locked again and `*list`
    // follows the address that this lock returns.
    auto* bytes = static_cast<uint8_t*>(GlobalLock(resized ? resized : handle));
    if (!resized || !bytes) {
        if (bytes) *list = reinterpret_cast<ExpressionList*>(bytes);
        return false;
    }
    Store32(bytes + kListHandleOffset, HandleToU32(resized));
    *list = reinterpret_cast<ExpressionList*>(bytes);
    return true;
}

void FreeList(ExpressionList* list) {
    if (!list) return;
    // The handle lives inside the block, so it has to be read before the block is unlocked and
    // freed.
    HGLOBAL handle = U32ToHandle(Load32(Bytes(list) + kListHandleOffset));
    GlobalUnlock(handle);
    GlobalFree(handle);
}

ExpressionList* CopyList(const ExpressionList* list) {
    ExpressionList* copy = AllocateList(ListSize(list));
    if (!copy) return nullptr;
    // Starts at the size field to leave out the handle, since the copy must keep its own for
    // FreeList and ResizeList.
    std::memcpy(Bytes(copy) + kListSizeOffset, Bytes(list) + kListSizeOffset, ListSize(list) - kListSizeOffset);
    return copy;
}

// A fixed part of length 20 always takes 21 bytes, blank or not. A memo key holding "abc" takes 5:
// flag, three characters and NUL.
uint32_t PartKeyBytes(const ListPart& part, const uint8_t* key) {
    if (part.type != kValueMemo) return part.valueLength + 1;
    if (key[0] & kValueBlankFlag) return 1;
    return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(key + 1))) + 2;
}

// The block is header, descriptors, then code. New code goes to the very end whatever the
// position, so code order can differ from part order. `code` must not point into `*list`, as the
// resize may move that block. Null code is accepted only with length 0.
int InsertPart(ExpressionList** list, uint32_t position, const uint8_t* code, const ListPart& descriptor) {
    const uint32_t codeLength = descriptor.codeLength;
    if (!list || !*list || (!code && codeLength)) return kExprOutOfMemory;
    const uint32_t n = PartCount(*list);
    const uint32_t oldSize = ListSize(*list);
    if (position > n) position = n;
    if (!ResizeList(list, oldSize + kListPartSize + codeLength)) return kExprOutOfMemory;
    uint8_t* bytes = Bytes(*list);
    const uint32_t codeStart = kListPartsOffset + kListPartSize * n;
    // The code area moves up first to open room for one descriptor; shifting descriptors before
    // that would overwrite the first code bytes. With header H, descriptor size P, 2 parts and 30
    // code bytes, those 30 bytes move from H+2P to H+3P.
    std::memmove(bytes + codeStart + kListPartSize, bytes + codeStart, oldSize - codeStart);
    // Every existing offset grows by one descriptor, matching the move above. This runs before the
    // descriptors are shifted, while the parts still sit at indexes 0 to n-1.
    for (uint32_t i = 0; i < n; ++i) {
        ListPart part = PartAt(*list, i);
        part.codeOffset += kListPartSize;
        StorePart(*list, i, part);
    }
    uint8_t* descriptors = bytes + kListPartsOffset;
    std::memmove(descriptors + kListPartSize * (position + 1), descriptors + kListPartSize * position,
                 kListPartSize * (n - position));
    ListPart part = descriptor;
    // The old end of the block, moved up by one descriptor. In the example above, 10 new bytes
    // start at H+3P+30 and the block ends at H+3P+40.
    part.codeOffset = oldSize + kListPartSize;
    StorePart(*list, position, part);
    if (codeLength) std::memcpy(bytes + part.codeOffset, code, codeLength);
    Store32(bytes + kListSizeOffset, oldSize + kListPartSize + codeLength);
    Store32(bytes + kListCountOffset, n + 1);
    return kExprOk;
}

namespace {

bool HasCaseMarker(const uint8_t* code) { return code[0] == kOpCaseSensitive || code[0] == kOpCaseInsensitive; }

// A copy of `list` in which every part's code begins with a case marker.
ExpressionList* WithCaseMarkers(const ExpressionList* list) {
    const uint32_t n = PartCount(list);
    // The size is computed from the live parts alone, so code bytes left behind by exprDelPartS
    // are not carried over.
    uint32_t size = kListPartsOffset + kListPartSize * n;
    for (uint32_t i = 0; i < n; ++i) size += PartAt(list, i).codeLength + (HasCaseMarker(PartCode(list, i)) ? 0 : 1);
    ExpressionList* marked = AllocateList(size);
    if (!marked) return nullptr;
    Store16(Bytes(marked) + kListCarriedOffset, Load16(Bytes(list) + kListCarriedOffset));
    Store32(Bytes(marked) + kListCountOffset, n);
    uint32_t at = kListPartsOffset + kListPartSize * n;
    for (uint32_t i = 0; i < n; ++i) {
        ListPart part = PartAt(list, i);
        const uint8_t* code = PartCode(list, i);
        uint8_t* target = Bytes(marked) + at;
        const bool add = !HasCaseMarker(code);
        // A part without a marker becomes case-insensitive and one byte longer: code lengths 6
        // (marked) and 9 (unmarked) become 6 and 10, with the second part starting 6 bytes after
        // the first.
        if (add) *target++ = kOpCaseInsensitive;
        std::memcpy(target, code, part.codeLength);
        part.codeOffset = at;
        part.codeLength += add ? 1 : 0;
        StorePart(marked, i, part);
        at += part.codeLength;
    }
    return marked;
}

}  // namespace
}  // namespace expr

using namespace expr;

VLMR_EXPORT int exprCreateS(ExpressionList** list) {
    if (!list) return kExprOutOfMemory;
    *list = AllocateList(kListPartsOffset);
    return *list ? kExprOk : kExprOutOfMemory;
}

VLMR_EXPORT int exprAddS(const uint8_t* code, uint32_t codeLength, uint32_t valueType, uint32_t valueLength,
                         uint32_t ascending, ExpressionList** list) {
    // UINT32_MAX lies beyond any count, so InsertPart clamps it and the part is appended.
    return exprInsPartS(list, UINT32_MAX, code, codeLength, valueType, valueLength, ascending);
}

VLMR_EXPORT int exprInsPartS(ExpressionList** list, uint32_t position, const uint8_t* code, uint32_t codeLength,
                             uint32_t valueType, uint32_t valueLength, uint32_t ascending) {
    // Memo values are refused only at this entry point; InsertPart takes them, which lets
    // exprExtractS carry over memo parts that a list already holds.
    if (valueType == kValueMemo) return kExprUnknownFunction;
    return InsertPart(list, position, code, {0, valueType, valueLength, codeLength, ascending});
}

// Removes only the descriptor. The code bytes stay in the block unreferenced and ListSize does not
// change, so the offsets of the other parts remain right. An index beyond the end counts as
// success.
VLMR_EXPORT int exprDelPartS(ExpressionList* list, uint32_t part) {
    if (!list) return kExprOk;
    const uint32_t n = PartCount(list);
    if (part >= n) return kExprOk;
    uint8_t* descriptors = Bytes(list) + kListPartsOffset;
    std::memmove(descriptors + kListPartSize * part, descriptors + kListPartSize * (part + 1),
                 kListPartSize * (n - part - 1));
    std::memset(descriptors + kListPartSize * (n - 1), 0, kListPartSize);
    Store32(Bytes(list) + kListCountOffset, n - 1);
    return kExprOk;
}

VLMR_EXPORT int exprDelS(ExpressionList* list) {
    FreeList(list);
    return kExprOk;
}

// Adds one flag byte per part: value lengths 4 and 10 give 16. Memo parts count with their stored
// length here, not with the length of an actual text as in PartKeyBytes.
VLMR_EXPORT uint32_t exprSizeS(const ExpressionList* list) {
    if (!list) return 0;
    uint32_t size = 0;
    for (uint32_t i = 0; i < PartCount(list); ++i) size += PartAt(list, i).valueLength + 1;
    return size;
}

VLMR_EXPORT uint32_t exprCountS(const ExpressionList* list) { return list ? PartCount(list) : 0; }

// Answers equal (0) or different (-1) and gives no ordering. Code offsets are not compared, but
// the total block size is.
VLMR_EXPORT int exprCmpS(const ExpressionList* a, const ExpressionList* b) {
    if (a == b) return 0;
    if (!a || !b || ListSize(a) != ListSize(b) || PartCount(a) != PartCount(b)) return -1;
    for (uint32_t i = 0; i < PartCount(a); ++i) {
        const ListPart pa = PartAt(a, i), pb = PartAt(b, i);
        if (pa.type != pb.type || pa.valueLength != pb.valueLength || pa.codeLength != pb.codeLength ||
            pa.ascending != pb.ascending || std::memcmp(PartCode(a, i), PartCode(b, i), pa.codeLength) != 0)
            return -1;
    }
    return 0;
}

VLMR_EXPORT int exprUsesFldS(const ExpressionList* list, uint32_t fieldId) {
    if (!list) return 0;
    for (uint32_t i = 0; i < PartCount(list); ++i)
        if (exprUsesFld(PartCode(list, i), fieldId)) return 1;
    return 0;
}

// Stops at the first non-zero status from exprFindFld or exprType and returns it; parts handled
// before that keep their updated descriptors.
VLMR_EXPORT int exprFindFldS(ExpressionList* list, ExprFieldRefFn callback, void* userData) {
    if (!list) return 0;
    for (uint32_t i = 0; i < PartCount(list); ++i) {
        int status = exprFindFld(PartCode(list, i), callback, userData);
        if (status != 0) return status;
        ListPart part = PartAt(list, i);
        // Type and length are worked out again after the callback has run and then stored, so the
        // descriptor agrees with the code as it stands now.
        status = exprType(PartCode(list, i), &part.type, &part.valueLength);
        if (status != kExprOk) return status;
        StorePart(list, i, part);
    }
    return 0;
}

// May replace the block: if a single part lacks a marker, the whole list is rebuilt and the old
// one freed, so `*list` has to be read again afterwards. If that rebuild runs out of memory, the
// old list is kept.
VLMR_EXPORT int exprSetCaseS(ExpressionList** list, ExprCaseQueryFn callback, void* userValue) {
    if (!list || !*list) return kExprOk;
    bool complete = true;
    for (uint32_t i = 0; i < PartCount(*list); ++i) complete &= HasCaseMarker(PartCode(*list, i));
    if (!complete) {
        ExpressionList* marked = WithCaseMarkers(*list);
        if (!marked) return kExprOutOfMemory;
        FreeList(*list);
        *list = marked;
    }
    for (uint32_t i = 0; i < PartCount(*list); ++i) exprSetCase(PartCode(*list, i), callback, userValue);
    return kExprOk;
}

VLMR_EXPORT int GetSortField(const ExpressionList* list, uint32_t* fieldId, uint32_t* ascending, int part) {
    if (!list) return kExprNotSupported;
    const uint32_t n = PartCount(list);
    // A negative `part` asks for the only part, so it succeeds only when the count is exactly 1;
    // with two parts, -1 is refused while 0 and 1 are valid. The outputs are written only on
    // success.
    if (part < 0 ? n != 1 : static_cast<uint32_t>(part) >= n) return kExprNotSupported;
    const uint32_t index = part < 0 ? 0 : static_cast<uint32_t>(part);
    uint32_t id = 0;
    if (GetExprField(PartCode(list, index), &id) != kExprOk) return kExprNotSupported;
    if (fieldId) *fieldId = id;
    if (ascending) *ascending = PartAt(list, index).ascending;
    return kExprOk;
}
