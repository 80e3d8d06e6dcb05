// Expression lists in records: a u32 byte size and the list block as it
// stands (its own handle written as 0), or a u32 0 for none.
#include <algorithm>
#include <cstring>

#include "doc_file.h"
#include "expr_types.h"
#include "platform/win_memory.h"

namespace docfile {

bool ListWhole(const uint8_t* bytes, uint32_t n) {
    if (!bytes || n < kListPartsOffset) return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes + kListCountOffset, 4);
    if (count > (n - kListPartsOffset) / kListPartSize) return false;
    const uint32_t codeStart = kListPartsOffset + count * kListPartSize;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t words[5];
        std::memcpy(words, bytes + kListPartsOffset + i * kListPartSize, sizeof words);
        const uint64_t end = static_cast<uint64_t>(words[0]) + words[3];
        if (words[0] < codeStart || end > n || words[3] == 0) return false;
    }
    return true;
}

namespace {

// A new moveable block of n zero bytes, locked; null when memory is short.
uint8_t* NewListBlock(uint32_t n, HGLOBAL* handle) {
    *handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
    auto* bytes = *handle ? static_cast<uint8_t*>(GlobalLock(*handle)) : nullptr;
    if (!bytes && *handle) GlobalFree(*handle);
    return bytes;
}

// The block's own handle and size, as the expression library keeps them.
ExpressionList* Own(uint8_t* bytes, HGLOBAL handle, uint32_t n) {
    const uint32_t self = HandleToU32(handle);
    std::memcpy(bytes + kListHandleOffset, &self, 4);
    std::memcpy(bytes + kListSizeOffset, &n, 4);
    return reinterpret_cast<ExpressionList*>(bytes);
}

}  // namespace

ExpressionList* ListFromBytes(const uint8_t* bytes, uint32_t n) {
    if (!ListWhole(bytes, n)) return nullptr;
    HGLOBAL handle = nullptr;
    uint8_t* block = NewListBlock(n, &handle);
    if (!block) return nullptr;
    std::memcpy(block, bytes, n);
    return Own(block, handle, n);
}

int ListBlockRead(ExpressionList** list) {
    *list = nullptr;
    uint32_t n = 0;
    if (int s = DocReadU32(&n)) return s;
    if (n == 0) return 0;
    if (n < kListPartsOffset || n > static_cast<uint32_t>(std::max(DocContext().remaining, 0))) return kListNotWhole;
    HGLOBAL handle = nullptr;
    uint8_t* bytes = NewListBlock(n, &handle);
    if (!bytes) return kListNoMemory;
    uint32_t got = n;
    int s = DocReadBytes(bytes, &got);
    if (s == 0 && got != n) s = kDocReadError;
    if (s == 0 && !ListWhole(bytes, n)) s = kListNotWhole;
    if (s != 0) {
        GlobalUnlock(handle);
        GlobalFree(handle);
        return s;
    }
    *list = Own(bytes, handle, n);
    return 0;
}

uint32_t ListBytes(const ExpressionList* list) {
    if (!list) return 0;
    uint32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(list) + kListSizeOffset, 4);
    return n;
}

uint32_t ListBlockSize(const ExpressionList* list) { return ListBytes(list) + 4; }

// The block as it stands, but for its own handle: written as 0 (a reader
// gives the block a handle of its own), so that a list written again after
// reading gives the same bytes.
int ListBlockWrite(const ExpressionList* list) {
    const uint32_t n = ListBytes(list);
    int s = DocWriteU32(n);
    if (s != 0 || n == 0) return s;
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    s = DocWriteU32(0);
    return s == 0 ? DocWriteBytes(bytes + 4, n - 4) : s;
}

}  // namespace docfile
