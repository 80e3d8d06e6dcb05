// Strings and small blocks in a document's engine segment.
#include <cstring>

#include "byte_order.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"

namespace schema {

char* DocHeapStrDup(const char* text, uint16_t segment) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(SubAlloc(kZeroFill, static_cast<uint32_t>(n), segment));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

char* DocHeapStrCopy(const char* text) {
    if (!text) return nullptr;
    // The copy goes to the segment the text itself lives in, so the text must come from a segment
    // allocation.
    return DocHeapStrDup(text, SubSeg(text));
}

void* DocHeapBlockCopy(const void* block, uint16_t segment) {
    if (!block) return nullptr;
    // The length comes from the allocator, so block must be the start of an allocated block.
    const size_t size = MemSizePtr(const_cast<void*>(block));
    if (size == MEM_ERROR_RET) return nullptr;
    // A block of size 0 still asks for 1 byte, so it gets a real copy and not a null.
    void* copy = SubAlloc(kZeroFill, static_cast<uint32_t>(size ? size : 1), segment);
    if (copy && size) std::memcpy(copy, block, size);
    return copy;
}

void DocHeapFree(void* block) {
    if (block) MemFreePtr(block);
}

uint8_t* DocNewNumberedString(uint16_t number, const char* text, uint16_t segment) {
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    // The number takes bytes 0 and 1 and the text starts at 2: abc needs 2 + 4 = 6 bytes.
    auto* block = static_cast<uint8_t*>(SubAlloc(kZeroFill, static_cast<uint32_t>(2 + n), segment));
    if (!block) return nullptr;
    bytes::Put16(block, number);
    std::memcpy(block + 2, text, n);
    return block;
}

}  // namespace schema
