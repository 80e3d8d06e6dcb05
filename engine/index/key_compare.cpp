#include "index/key_compare.h"

#include <cstring>

#include "expr_types.h"
#include "index/byte_order.h"
#include "qengine_index.h"
#include "vlmrexpr.h"

namespace qengine {
namespace {

// Fixed offsets of the list block: part count, then 20 bytes per part.
constexpr uint32_t kListPartCount = 10;
constexpr uint32_t kListParts = 14;
constexpr uint32_t kListPartSize = 20;
constexpr uint8_t kCaseSensitiveCode = 24;

struct ListPart {
    uint32_t codeOffset, type, length, ascending;
};

ListPart PartAt(const uint8_t* list, uint32_t i) {
    const uint8_t* p = list + kListParts + kListPartSize * i;
    return {Get32(p), Get32(p + 4), Get32(p + 8), Get32(p + 16)};
}

// A memo part has no fixed slot: flag, then text and NUL unless blank.
uint32_t PartBytes(const ListPart& part, const uint8_t* key) {
    if (part.type != kValueMemo) return part.length + 1;
    if (key[0] & kValueBlankFlag) return 1;
    return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(key + 1))) + 2;
}

int RawCompare(const void* a, const void* b, uint32_t n) {
    const int r = std::memcmp(a, b, n);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

uint32_t RawLength(int32_t keyType, uint32_t keyLength) {
    if (keyType > kIndexKeyRawBase) return static_cast<uint32_t>(keyType - kIndexKeyRawBase);
    return keyLength;
}

bool IsRaw(int32_t keyType) { return keyType == kIndexKeyRaw || keyType >= kIndexKeyRawBase; }

}  // namespace

uint32_t StoredKeyLength(int32_t keyType, uint32_t keyLength, const void* key) {
    if (keyType == kIndexKeyText) {
        const auto* k = static_cast<const uint8_t*>(key);
        if (k[0] & kValueBlankFlag) return 1;
        return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(k + 1))) + 2;
    }
    if (IsRaw(keyType)) return RawLength(keyType, keyLength);
    return keyLength;
}

int CompareExpressionListKeys(const void* a, const void* b, const ExpressionList* list) {
    const auto* block = reinterpret_cast<const uint8_t*>(list);
    const auto* ka = static_cast<const uint8_t*>(a);
    const auto* kb = static_cast<const uint8_t*>(b);
    const uint32_t parts = Get32(block + kListPartCount);
    for (uint32_t i = 0; i < parts; ++i) {
        const ListPart part = PartAt(block, i);
        const bool caseSensitive = block[part.codeOffset] == kCaseSensitiveCode;
        int r = CmpValues(ka, kb, part.type, caseSensitive ? 1 : 0);
        if (r != 0) return part.ascending ? r : -r;
        ka += PartBytes(part, ka);
        kb += PartBytes(part, kb);
    }
    return 0;
}

int CompareKeys(int32_t keyType, uint32_t keyLength, const ExpressionList* list, const void* a,
                const void* b) {
    if (IsRaw(keyType)) return RawCompare(a, b, RawLength(keyType, keyLength));
    if (keyType == kIndexKeyList || keyType == -1) return list ? CompareExpressionListKeys(a, b, list) : 0;
    return CmpValues(a, b, static_cast<uint32_t>(keyType), 0);
}

}  // namespace qengine
