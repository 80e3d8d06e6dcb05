/*
 * Measures the stored bytes of a key and orders two keys, both by the key's type code.
 * StoredKeyLength and CompareKeys use the same raw-type helpers, so length and order agree on how
 * many bytes count. List keys go to the expression library and the remaining types to CmpValues.
 */
#include "index/key_compare.h"

#include <cstring>

#include "expr_types.h"
#include "byte_order.h"
#include "qengine_index.h"
#include "vlmrexpr.h"

namespace qengine {
namespace {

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
        // The flag byte and the NUL make the 2: a text of 3 characters is stored in 5 bytes.
        return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(k + 1))) + 2;
    }
    if (IsRaw(keyType)) return RawLength(keyType, keyLength);
    return keyLength;
}

// Keys of an expression list compare part by part through the library that
// builds the lists, so index files and sorts order exactly as it does.
int CompareExpressionListKeys(const void* a, const void* b, const ExpressionList* list) {
    return exprCmpValS(a, b, list);
}

int CompareKeys(int32_t keyType, uint32_t keyLength, const ExpressionList* list, const void* a,
                const void* b) {
    if (IsRaw(keyType)) return RawCompare(a, b, RawLength(keyType, keyLength));
    // Without a list, keys of these types tie.
    if (keyType == kIndexKeyList || keyType == -1) return list ? CompareExpressionListKeys(a, b, list) : 0;
    return CmpValues(a, b, static_cast<uint32_t>(keyType), 0);
}

}  // namespace qengine
