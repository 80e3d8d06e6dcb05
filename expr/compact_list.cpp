// The compact expression-list layout that the dBASE index file stores:
// 16-bit fields, codes in part order. Written and read byte by byte.
#include <cstring>

#include "expression_list.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// The block is a header of four 16-bit fields, then one record of five 16-bit fields for each
// part, then the codes. Both functions below depend on these offsets.
constexpr uint32_t kCompactHeader = 8;
constexpr uint32_t kCompactPartSize = 10;
constexpr uint32_t kCompactSizeOffset = 2;
constexpr uint32_t kCompactCarriedOffset = 4;
constexpr uint32_t kCompactCountOffset = 6;
constexpr uint32_t kLargestCompact = 0xFFFF;

// Reads the 4 bytes just before the block, so it may only be given the start of a block from
// dallocGFixed.
uint32_t OwnHandle(const void* fixedBlock) {
    uint32_t id = 0;
    std::memcpy(&id, static_cast<const uint8_t*>(fixedBlock) - sizeof id, sizeof id);
    return id;
}

ListPart CompactPart(const uint8_t* compact, uint32_t i) {
    const uint8_t* p = compact + kCompactHeader + kCompactPartSize * i;
    // The order of the values must follow both the members of ListPart and the order in which
    // SortExprToSortExpr3 stores them.
    return {Load16(p), Load16(p + 2), Load16(p + 4), Load16(p + 6), Load16(p + 8)};
}

}  // namespace
}  // namespace expr

using namespace expr;

// Returns a new block, or null for a null or empty list, a list too large for the layout or a
// failed allocation. Two parts with codes of 5 and 7 bytes take 8 + 20 + 12 = 40 bytes, with the
// codes at 28 and 33.
VLMR_EXPORT uint8_t* SortExprToSortExpr3(const ExpressionList* list) {
    const uint32_t n = list ? PartCount(list) : 0;
    if (n == 0) return nullptr;
    uint32_t size = kCompactHeader + kCompactPartSize * n;
    for (uint32_t i = 0; i < n; ++i) size += PartAt(list, i).codeLength;
    if (size > kLargestCompact) return nullptr;  // its 16-bit fields cannot describe it
    auto* compact = static_cast<uint8_t*>(dallocGFixed(size));
    if (!compact) return nullptr;
    Store16(compact, static_cast<uint16_t>(OwnHandle(compact) >> 16));
    Store16(compact + kCompactSizeOffset, static_cast<uint16_t>(size));
    Store16(compact + kCompactCarriedOffset, 0);
    Store16(compact + kCompactCountOffset, static_cast<uint16_t>(n));
    uint32_t at = kCompactHeader + kCompactPartSize * n;
    for (uint32_t i = 0; i < n; ++i) {
        const ListPart part = PartAt(list, i);
        uint8_t* p = compact + kCompactHeader + kCompactPartSize * i;
        // Code offsets count from the start of the block, not from the end of the records.
        Store16(p, static_cast<uint16_t>(at));
        Store16(p + 2, static_cast<uint16_t>(part.type));
        Store16(p + 4, static_cast<uint16_t>(part.valueLength));
        Store16(p + 6, static_cast<uint16_t>(part.codeLength));
        Store16(p + 8, static_cast<uint16_t>(part.ascending));
        std::memcpy(compact + at, PartCode(list, i), part.codeLength);
        at += part.codeLength;
    }
    return compact;
}

VLMR_EXPORT ExpressionList* exprConvertS_From302(const uint8_t* compact) {
    if (!compact) return nullptr;
    const uint32_t total = Load16(compact + kCompactSizeOffset);
    const uint32_t n = Load16(compact + kCompactCountOffset);
    // The records must fit in the stated size before the loop below reads them. The size comes
    // from the block itself, so the caller must have that many bytes in memory.
    if (total < kCompactHeader + kCompactPartSize * n) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {  // a damaged block must not make us read past it
        const ListPart part = CompactPart(compact, i);
        // Both values come from 16-bit fields, so their sum cannot wrap around.
        if (part.codeOffset + part.codeLength > total) return nullptr;
    }
    ExpressionList* list = AllocateList(total + kCompactPartSize * n + 6);
    if (!list) return nullptr;
    Store16(Bytes(list) + kListCarriedOffset, Load16(compact + kCompactCarriedOffset));
    Store32(Bytes(list) + kListCountOffset, n);
    // The list has larger records, so the codes move: they are packed again behind the records in
    // part order, wherever they stood in the compact block.
    uint32_t at = kListPartsOffset + kListPartSize * n;
    for (uint32_t i = 0; i < n; ++i) {
        ListPart part = CompactPart(compact, i);
        std::memcpy(Bytes(list) + at, compact + part.codeOffset, part.codeLength);
        // Replaced only after the copy, which still needs the offset within the compact block.
        part.codeOffset = at;
        StorePart(list, i, part);
        at += part.codeLength;
    }
    return list;
}
