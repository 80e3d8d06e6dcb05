// The rich-text memo value that crosses from the groupware driver through the
// engine to the main program and the rich-text renderer: a memo header
// tagged "VRTF", the database handle and document id it was read from, the
// item's name, the document's font table and the item's composite body.
// Little-endian, no padding:
//   0  memo header (23 bytes, magic 0xABCD, tag "VRTF", kind data zero)
//   23 u32 database handle      27 u32 document id
//   31 item name, 34 bytes, NUL-terminated (bytes after the NUL unwritten)
//   65 u16 1 (fonts type word)
//   67 font table: u16 0xFF8B, u16 6 + 34 x n, u16 n, n entries of 34 bytes
//   73 + 34 x n  u16 1 (body type word), then the body to the total length
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "byte_order.h"
#include "memo_value_header.h"

namespace rich_text {

inline constexpr char kTag[] = "VRTF";
inline constexpr uint32_t kHandleAt = 23, kDocumentAt = 27, kNameAt = 31, kNameRoom = 34, kMaxName = 32;
inline constexpr uint32_t kFontsWordAt = 65, kFontTableAt = 67;
// The fixed part before the data collected from the document.
inline constexpr uint32_t kPrefixSize = kFontsWordAt;
inline constexpr uint16_t kFontTableSignature = 0xFF8B;
inline constexpr uint32_t kFontTableHeader = 6, kFontEntrySize = 34;
// Header, prefix, an empty font table and the body type word.
inline constexpr uint32_t kMinimumSize = kFontTableAt + kFontTableHeader + 2;

// A value's parts as they lie in its bytes (views into the value).
struct RichTextMemoValue {
    uint32_t database = 0;
    uint32_t documentId = 0;
    char itemName[kMaxName + 1] = {};
    const uint8_t* fontTable = nullptr;  // from its signature
    uint32_t fontTableLength = 0;        // 6 + 34 x n
    uint16_t fontCount = 0;
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
};

enum class ReadResult { kOk, kNotMemoValue, kWrongMagic, kNotRichText, kTruncated, kDamaged };

// Reads a value of `size` bytes. The header's magic must be 0xABCD, its tag
// "VRTF" (in any case), its total length at least the fixed part and at most
// `size` (bytes after the total are ignored); the font table must have its
// signature, a length that matches its count and lie inside the total.
inline ReadResult Read(const uint8_t* data, size_t size, RichTextMemoValue& out) {
    out = RichTextMemoValue{};
    memo_header::MemoValueHeader header;
    if (!memo_header::ReadHeader(data, size, header) || header.headerSize != memo_header::kSize)
        return ReadResult::kNotMemoValue;
    if (header.magic != memo_header::kMagic) return ReadResult::kWrongMagic;
    if (strcasecmp(header.tag, kTag) != 0) return ReadResult::kNotRichText;
    const uint32_t total = header.totalLength;
    if (total > size) return ReadResult::kTruncated;
    if (total < kMinimumSize) return ReadResult::kDamaged;
    if (bytes::Get16(data + kFontTableAt) != kFontTableSignature) return ReadResult::kDamaged;
    const uint32_t count = bytes::Get16(data + kFontTableAt + 4);
    const uint32_t tableLength = bytes::Get16(data + kFontTableAt + 2);
    if (tableLength != kFontTableHeader + kFontEntrySize * count) return ReadResult::kDamaged;
    const uint64_t bodyAt = uint64_t{kFontTableAt} + tableLength + 2;
    if (bodyAt > total) return ReadResult::kDamaged;
    out.database = bytes::Get32(data + kHandleAt);
    out.documentId = bytes::Get32(data + kDocumentAt);
    std::memcpy(out.itemName, data + kNameAt, kMaxName);
    out.itemName[kMaxName] = 0;
    out.fontTable = data + kFontTableAt;
    out.fontTableLength = tableLength;
    out.fontCount = static_cast<uint16_t>(count);
    out.body = data + bodyAt;
    out.bodyLength = total - static_cast<uint32_t>(bodyAt);
    return ReadResult::kOk;
}

// Writes the 65-byte prefix of a value whose whole length is `total`: the
// header, the handle, the document id and the item name (cut to 32
// characters; the bytes after its NUL are left as they are).
inline void WritePrefix(uint8_t* out, uint32_t total, uint32_t database, uint32_t documentId, const char* itemName) {
    memo_header::Write(out, total - memo_header::kSize, kTag);
    bytes::Put32(out + kHandleAt, database);
    bytes::Put32(out + kDocumentAt, documentId);
    const size_t n = itemName ? strnlen(itemName, kMaxName) : 0;
    if (n) std::memcpy(out + kNameAt, itemName, n);
    out[kNameAt + n] = 0;
}

// The bytes a whole value with `fontCount` fonts and a body of `bodyLength` takes.
inline uint32_t ValueSize(uint32_t fontCount, uint32_t bodyLength) {
    return kMinimumSize + kFontEntrySize * fontCount + bodyLength;
}

// Writes a whole value into `out` (ValueSize bytes): `fonts` holds
// `fontCount` entries of 34 bytes.
inline void Write(uint8_t* out, uint32_t database, uint32_t documentId, const char* itemName, const uint8_t* fonts,
                  uint16_t fontCount, const uint8_t* body, uint32_t bodyLength) {
    const uint32_t total = ValueSize(fontCount, bodyLength);
    std::memset(out, 0, kPrefixSize);
    WritePrefix(out, total, database, documentId, itemName);
    uint8_t* p = out + kFontsWordAt;
    bytes::Put16(p, 1);
    bytes::Put16(p + 2, kFontTableSignature);
    bytes::Put16(p + 4, kFontTableHeader + kFontEntrySize * fontCount);
    bytes::Put16(p + 6, fontCount);
    p += 8;
    if (fontCount) std::memcpy(p, fonts, kFontEntrySize * fontCount);
    p += kFontEntrySize * fontCount;
    bytes::Put16(p, 1);
    if (bodyLength) std::memcpy(p + 2, body, bodyLength);
}

}  // namespace rich_text
