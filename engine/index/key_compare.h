// Key lengths and key order of index and sort keys.
#pragma once

#include <cstdint>

struct ExpressionList;

namespace qengine {

// The stored length of a key: text keys (type 1) at their actual length
// (1 when blank, else text + flag + NUL), raw keys 9 + n at n bytes (the key
// length when n is 0), every other type at the key length.
uint32_t StoredKeyLength(int32_t keyType, uint32_t keyLength, const void* key);

// Negative, 0 or positive as key a orders before, with or after key b.
int CompareKeys(int32_t keyType, uint32_t keyLength, const ExpressionList* list, const void* a,
                const void* b);

// Key buffers of an expression list: the flagged values of its parts in order,
// compared part by part (blanks first, descending parts reversed). Stands in
// for the expression library's own key-buffer comparison until it exists.
int CompareExpressionListKeys(const void* a, const void* b, const ExpressionList* list);

}  // namespace qengine
