/*
 * Copies the input to a heap block, runs rich_text::Read on it and, when that succeeds,
 * bounds-checks and reads through the parts it returned.
 */
#include "rich_text_fuzz_entry.h"

#include <cstdlib>
#include <cstring>

#include "rich_text_value.h"

int FuzzRichTextValue(const uint8_t* data, size_t size) {
    // A block of exactly the input's size, so that a read past it is caught.
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    rich_text::RichTextMemoValue parts;
    if (rich_text::Read(copy, size, parts) == rich_text::ReadResult::kOk) {
        const uint8_t* end = copy + size;
        if (parts.fontTable + parts.fontTableLength > end || parts.body + parts.bodyLength > end) std::abort();
        // The volatile sink keeps the compiler from dropping the loops, so each byte of both parts
        // is really read.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < parts.fontTableLength; ++i) sink = sink + parts.fontTable[i];
        for (uint32_t i = 0; i < parts.bodyLength; ++i) sink = sink + parts.body[i];
        if (std::strlen(parts.itemName) > rich_text::kMaxName) std::abort();
    }
    std::free(copy);
    return 0;
}
