// Reading parts of an expression list by its byte layout, and a guard that
// frees a list unless it is released.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vlmrexpr.h"

namespace qengine::sql {

// Copied bytewise because the list is addressed by byte offsets, so the word needs no alignment.
inline uint32_t ListWord(const ExpressionList* list, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(list) + offset, 4);
    return v;
}
inline uint32_t ListPartCount(const ExpressionList* list) { return list ? ListWord(list, kListCountOffset) : 0; }
// The list must not be null and part must lie below ListPartCount. Part 2, word 3 is read at
// kListPartsOffset + 2 * kListPartSize + 12.
inline uint32_t ListPartWord(const ExpressionList* list, uint32_t part, uint32_t word) {
    return ListWord(list, kListPartsOffset + part * kListPartSize + 4 * word);
}
inline uint32_t ListPartAscending(const ExpressionList* list, uint32_t part) { return ListPartWord(list, part, 4); }
// Word 0 is the code's offset from the start of the list, word 3 its length. The copy stays valid
// after the list is freed.
inline std::vector<uint8_t> ListPartCode(const ExpressionList* list, uint32_t part) {
    const auto* base = reinterpret_cast<const uint8_t*>(list);
    const uint32_t offset = ListPartWord(list, part, 0), length = ListPartWord(list, part, 3);
    return std::vector<uint8_t>(base + offset, base + offset + length);
}

struct ListGuard {
    explicit ListGuard(ExpressionList* l) : list(l) {}
    ~ListGuard() {
        if (list) exprDelS(list);
    }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
    // Hands ownership to the caller: the destructor then finds null and frees nothing.
    ExpressionList* Release() {
        ExpressionList* l = list;
        list = nullptr;
        return l;
    }
    ExpressionList* list;
};

}  // namespace qengine::sql
