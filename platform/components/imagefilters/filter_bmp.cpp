// Windows and OS/2 bitmap files: 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed (16 and 32 bits also with bit-field masks).
#include <cstring>

#include "filters_internal.h"

namespace imgfilt {

namespace bmp_filter {

// The top byte is widened before the shift, as 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Layout {
    uint32_t width = 0, height = 0;
    bool topDown = false;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t colours = 0;
    // Offsets count from the start of the file. paletteAt first holds the size of separate masks,
    // then Parse adds the headers to it, so Parse needs a fresh Layout.
    size_t paletteAt = 0, entrySize = 4, bitsAt = 0;
    uint32_t masks[3] = {};
};

bool Recognise(const uint8_t* head, size_t size) { return size >= 18 && head[0] == 'B' && head[1] == 'M'; }

int Parse(const uint8_t* d, size_t size, Layout* l) {
    if (size < 26 || d[0] != 'B' || d[1] != 'M') return kBadImage;
    const uint32_t headerSize = Get32(d + 14);
    l->bitsAt = Get32(d + 10);
    if (headerSize == 12) {
        l->width = Get16(d + 18);
        l->height = Get16(d + 20);
        l->bits = Get16(d + 24);
        l->entrySize = 3;
    } else if (headerSize >= 40 && size >= 14 + 40) {
        const int32_t w = static_cast<int32_t>(Get32(d + 18)), h = static_cast<int32_t>(Get32(d + 22));
        // INT32_MIN has no positive counterpart, so negating it below would overflow.
        if (w <= 0 || h == 0 || h == INT32_MIN) return kBadImage;
        l->width = static_cast<uint32_t>(w);
        l->topDown = h < 0;
        l->height = static_cast<uint32_t>(h < 0 ? -h : h);
        l->bits = Get16(d + 28);
        l->compression = Get32(d + 30);
        l->colours = Get32(d + 46);
        if (l->compression == 3) {
            // The masks are at byte 54 either way: right behind a 40-byte header or inside a
            // longer one.
            const size_t at = headerSize == 40 ? 54 : 14 + 40;
            if (size < at + 12) return kBadImage;
            for (int i = 0; i < 3; ++i) l->masks[i] = Get32(d + at + 4 * i);
            if (headerSize == 40) l->paletteAt = 12;   // the masks come before the colour table
        }
    } else {
        return kBadImage;
    }
    // A count of 0 means the full palette: 4 bits give 16 colours.
    if (l->bits <= 8 && l->colours == 0) l->colours = 1u << l->bits;
    if (l->colours > 256) return kBadImage;
    l->paletteAt += 14 + headerSize;
    switch (l->bits) {
        case 1: case 4: case 8: case 24: break;
        case 16: case 32:
            if (l->compression == 0) {
                // Without masks in the file, 16-bit pixels have five bits for each channel and the
                // top bit is unused.
                l->masks[0] = l->bits == 16 ? 0x7C00 : 0xFF0000;
                l->masks[1] = l->bits == 16 ? 0x03E0 : 0x00FF00;
                l->masks[2] = l->bits == 16 ? 0x001F : 0x0000FF;
            }
            break;
        default: return kBadImage;
    }
    if (l->compression != 0 && !(l->compression == 3 && (l->bits == 16 || l->bits == 32))) return kBadImage;
    return kOk;
}

int Info(const uint8_t* d, size_t size, ImgInfo* out) {
    Layout l;
    if (int s = Parse(d, size, &l); s != kOk) return s;
    out->width = l.width;
    out->height = l.height;
    return kOk;
}

// A channel under `mask` scaled to 0..255.
uint8_t Channel(uint32_t v, uint32_t mask) {
    // A zero mask has no set bit for the loop below to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // For mask 0x03E0 the shift is 5 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131.
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((v & mask) >> shift) * 255 / max);
}

// info must be what Info gave for the same bytes: the bounds are worked out from the header, while
// the loops run over info's width and height.
int Decode(const uint8_t* d, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) {
    Layout l;
    if (int s = Parse(d, size, &l); s != kOk) return s;
    // Stored rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
    const uint64_t stride = ((static_cast<uint64_t>(l.width) * l.bits + 31) / 32) * 4;
    if (l.bitsAt > size || stride * l.height > size - l.bitsAt) return kBadImage;
    // Checked once here, so the pixel loop only has to compare the index with colours.
    if (l.bits <= 8 && l.paletteAt + static_cast<uint64_t>(l.colours) * l.entrySize > size) return kBadImage;
    for (uint32_t y = 0; y < info.height; ++y) {
        // Rows are stored bottom up unless the height was negative: of 3 rows, output row 0 is
        // then stored row 2.
        const uint8_t* src = d + l.bitsAt + (l.topDown ? y : info.height - 1 - y) * stride;
        uint8_t* out = rows + y * rowBytes;
        for (uint32_t x = 0; x < info.width; ++x, out += 3) {
            if (l.bits <= 8) {
                const uint32_t bit = x * l.bits;
                // The leftmost pixel has the highest bits: at 4 bits, pixel 3 starts at bit 12 and
                // is the low half of byte 1.
                const uint32_t index = (src[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
                if (index >= l.colours) {
                    out[0] = out[1] = out[2] = 0;
                    continue;
                }
                // Palette entries are already in blue, green, red order; a fourth byte is left
                // out.
                std::memcpy(out, d + l.paletteAt + index * l.entrySize, 3);
            } else if (l.bits == 24) {
                std::memcpy(out, src + 3 * x, 3);
            } else {
                const uint32_t v = l.bits == 16 ? Get16(src + 2 * x) : Get32(src + 4 * x);
                // The masks run red, green, blue, the output bytes the other way round.
                out[2] = Channel(v, l.masks[0]);
                out[1] = Channel(v, l.masks[1]);
                out[0] = Channel(v, l.masks[2]);
            }
        }
    }
    return kOk;
}

}  // namespace bmp_filter

FilterDef BmpFilter() { return FilterDef{"BMP", "Windows bitmap", bmp_filter::Recognise, bmp_filter::Info, bmp_filter::Decode}; }

}  // namespace imgfilt
