/*
 * Seals script source behind a 16-byte header and gives it back only when tag, length and checksum
 * agree.
 */
#include "object_code.h"

#include <cstdint>
#include <cstring>

namespace scriptengine {

namespace {

// Leaves out the literal's closing NUL: 8 tag bytes and two 4-byte words make up
// kObjectCodeHeader.
constexpr size_t kTagBytes = sizeof kObjectCodeTag - 1;

uint32_t Checksum(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    // Unsigned char keeps bytes from 0x80 up from sign-extending into the hash; the product wraps
    // modulo 2^32.
    for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
    return hash;
}

void PutWord(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Checks no bounds: at + 4 must not pass the end, which ReadObjectCode's header test ensures.
uint32_t WordAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

}  // namespace

std::string MakeObjectCode(const std::string& source) {
    std::string out(kObjectCodeTag, kTagBytes);
    PutWord(out, static_cast<uint32_t>(source.size()));
    PutWord(out, Checksum(source));
    return out + source;
}

ObjectCodeCheck ReadObjectCode(const std::string& bytes, std::string* source) {
    // A short file that starts as the tag does is a truncated one.
    const size_t compared = bytes.size() < kTagBytes ? bytes.size() : kTagBytes;
    if (bytes.empty() || std::memcmp(bytes.data(), kObjectCodeTag, compared) != 0) return ObjectCodeCheck::kNoTag;
    if (bytes.size() < kObjectCodeHeader) return ObjectCodeCheck::kTruncated;
    const uint32_t length = WordAt(bytes, kTagBytes);
    // Cannot wrap after the header test. With length 10, a 24-byte file holds 8 (truncated), a
    // 28-byte one 12 (damaged).
    const size_t held = bytes.size() - kObjectCodeHeader;
    if (held < length) return ObjectCodeCheck::kTruncated;
    if (held > length) return ObjectCodeCheck::kDamaged;
    std::string text = bytes.substr(kObjectCodeHeader);
    if (Checksum(text) != WordAt(bytes, kTagBytes + 4)) return ObjectCodeCheck::kDamaged;
    *source = std::move(text);
    return ObjectCodeCheck::kAccepted;
}

}  // namespace scriptengine
