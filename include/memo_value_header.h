// The 23-byte header that memo, picture and rich-text values carry between
// the drivers, the main program and the rich-text renderer: the total length
// (header included), the header size, a magic word and the picture format
// tag ("OLE", "BMP", "GIF", "PCX"; empty when unknown). Little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_order.h"

namespace memo_header {

inline constexpr uint32_t kSize = 23;
inline constexpr uint32_t kMagic = 0xABCD;
inline constexpr size_t kTagAt = 10, kTagSize = 5;

// Writes the header for a value of `valueLength` bytes that follows it.
inline void Write(uint8_t* out, uint32_t valueLength, const char* tag) {
    std::memset(out, 0, kSize);
    bytes::Put32(out, valueLength + kSize);
    bytes::Put16(out + 4, kSize);
    bytes::Put32(out + 6, kMagic);
    if (tag) std::memcpy(out + kTagAt, tag, strnlen(tag, kTagSize - 1));
}

// True when `data` (of `size` bytes) starts with a header whose total length
// is exactly `size`; `tag` (kTagSize bytes, NUL-terminated) receives the format.
inline bool Parse(const uint8_t* data, size_t size, char* tag = nullptr) {
    if (size < kSize || bytes::Get16(data + 4) != kSize || bytes::Get32(data + 6) != kMagic ||
        bytes::Get32(data) != size)
        return false;
    if (tag) {
        std::memcpy(tag, data + kTagAt, kTagSize);
        tag[kTagSize - 1] = 0;
    }
    return true;
}

// The header's fields as they lie in a value (little-endian, no padding).
struct MemoValueHeader {
    uint32_t totalLength = 0;  // the whole value, header included
    uint16_t headerSize = 0;   // kSize
    uint32_t magic = 0;        // kMagic from the drivers; the main program's pictures use others
    char tag[kTagSize] = {};   // NUL-terminated, at most 4 characters
    uint8_t kindData[8] = {};
};

// Reads the header of a value of `size` bytes; false when fewer than its 23
// bytes are there (the fields are not checked).
inline bool ReadHeader(const uint8_t* data, size_t size, MemoValueHeader& out) {
    if (!data || size < kSize) return false;
    out.totalLength = bytes::Get32(data);
    out.headerSize = bytes::Get16(data + 4);
    out.magic = bytes::Get32(data + 6);
    std::memcpy(out.tag, data + kTagAt, kTagSize);
    out.tag[kTagSize - 1] = 0;
    std::memcpy(out.kindData, data + kTagAt + kTagSize, sizeof out.kindData);
    return true;
}

}  // namespace memo_header
