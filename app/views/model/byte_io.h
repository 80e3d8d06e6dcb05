// Little-endian records: appending fields to a byte vector, and bounded
// reads from a byte span or from the document reader's current record.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doc_file.h"
#include "model/view_records.h"

namespace views {

// Formats where the stored style block changed.
inline constexpr uint32_t kFmtTextShadowColours = 0x8000001B;  // above: text and shadow colours stored
inline constexpr uint32_t kFmtLineKindU16 = 0x8000001C;        // above: line kind as u16
inline constexpr uint32_t kFmtLineKindU32 = 0x800000FF;        // above: line kind as u32
inline constexpr uint32_t kFmtStyleRef = 0x80000049;           // from: style reference stored

inline void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutRect(std::vector<uint8_t>* out, const LRect& r) {
    PutU32(out, static_cast<uint32_t>(r.left));
    PutU32(out, static_cast<uint32_t>(r.top));
    PutU32(out, static_cast<uint32_t>(r.right));
    PutU32(out, static_cast<uint32_t>(r.bottom));
}


// Bounded reads from a byte span.
struct SpanReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool Bytes(void* dest, size_t n) {
        if (n > size - pos) return false;
        if (n) std::memcpy(dest, data + pos, n);
        pos += n;
        return true;
    }
};

// Reads through the document reader's current record.
struct DocReader {
    bool Bytes(void* dest, size_t n) {
        uint32_t k = static_cast<uint32_t>(n);
        return n == 0 || (DocReadBytes(dest, &k) == 0 && k == n);
    }
};

template <typename R>
inline bool U8(R& r, uint8_t* v) {
    return r.Bytes(v, 1);
}
template <typename R>
inline bool U16(R& r, uint16_t* v) {
    uint8_t b[2];
    if (!r.Bytes(b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}
template <typename R>
inline bool U32(R& r, uint32_t* v) {
    uint8_t b[4];
    if (!r.Bytes(b, 4)) return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}
template <typename R>
inline bool Rect(R& r, LRect* out) {
    uint32_t v[4];
    for (uint32_t& x : v)
        if (!U32(r, &x)) return false;
    *out = LRect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                 static_cast<int32_t>(v[3])};
    return true;
}

template <typename R>
inline bool StyleBlock(R& r, uint32_t version, ObjStyleBlock* s) {
    if (!U32(r, &s->lineColour) || !U32(r, &s->fillColour)) return false;
    if (version > kFmtTextShadowColours) {
        if (!U32(r, &s->textColour) || !U32(r, &s->shadowColour)) return false;
    } else {
        s->textColour = s->lineColour;
        s->shadowColour = kColourNone;
    }
    if (!U16(r, &s->lineWidth)) return false;
    if (version > kFmtLineKindU32) return U32(r, &s->lineKind);
    if (version > kFmtLineKindU16) {
        uint16_t k = 0;
        if (!U16(r, &k)) return false;
        s->lineKind = k;
        return true;
    }
    s->lineKind = 0;
    if (s->lineColour == 0xDF000000) s->lineColour = 0, s->lineKind = 1;
    else if (s->lineColour == 0xBF000000) s->lineColour = 0, s->lineKind = 2;
    return true;
}


// A counted string (u16 length, bytes) into a new 257-byte block, keeping
// at most 256 characters and skipping the rest; null for length 0.
template <typename R>
inline bool CountedText(R& r, char** out) {
    *out = nullptr;
    uint16_t n = 0;
    if (!U16(r, &n)) return false;
    if (n == 0) return true;
    char* block = static_cast<char*>(std::calloc(kBlockTextSize, 1));
    if (!block) return false;
    const uint16_t keep = n < kBlockTextSize - 1 ? n : static_cast<uint16_t>(kBlockTextSize - 1);
    bool ok = r.Bytes(block, keep);
    for (uint16_t i = keep; ok && i < n; ++i) {
        uint8_t skipped;
        ok = U8(r, &skipped);
    }
    if (!ok) {
        std::free(block);
        return false;
    }
    *out = block;
    return true;
}

inline void PutCountedText(std::vector<uint8_t>* out, const char* text) {
    const uint16_t n = text ? static_cast<uint16_t>(strnlen(text, kBlockTextSize - 1)) : 0;
    PutU16(out, n);
    if (n) out->insert(out->end(), text, text + n);
}

}  // namespace views
