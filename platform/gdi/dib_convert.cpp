/*
 * Converts DIB bits to an array of 0x00RRGGBB pixels and back. Reading checks the header, builds a
 * palette or channel masks, then either unpacks the rows itself or hands the stream to the
 * run-length decoder. Writing packs each row again and searches the colour table for the closest
 * entry in palette formats. Both directions take the row stride and table size from the same two
 * helpers, so they agree on the layout, and nothing is kept between calls.
 */
#include "dib_convert.h"

#include <cstdlib>
#include <cstring>

#include "rle_decode.h"

namespace platform::gdi {

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which round up to 4
// words or 16 bytes.
int DibRowBytes(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

// Counts the 4-byte entries after the header. Above 8 bits these are the three channel masks or
// nothing; otherwise a zero biClrUsed means a full table, 16 entries at 4 bits.
int DibColorCount(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8) return h.biCompression == BI_BITFIELDS ? 3 : 0;
    return h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << h.biBitCount;
}

namespace {
uint32_t QuadPixel(const RGBQUAD& q) { return (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue; }

// Position of the mask's lowest set bit: 0x7c00 gives 10. The test for zero ends the loop for an
// empty mask.
int ShiftOf(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a channel of any width to 0..255: 16 in a 5-bit channel becomes 16 * 255 / 31 = 131. An
// empty mask must return early, since max would be zero in the division.
uint8_t Channel(uint32_t value, uint32_t mask) {
    if (!mask) return 0;
    uint32_t v = (value & mask) >> ShiftOf(mask);
    uint32_t max = mask >> ShiftOf(mask);
    return static_cast<uint8_t>(v * 255 / max);
}
}  // namespace

namespace {
// Large enough for any picture the program draws, small enough that a
// damaged header cannot ask for gigabytes.
constexpr int64_t kMaxDibPixels = int64_t{1} << 26;

bool IsRle(const BITMAPINFOHEADER& h) { return h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4; }

// Run-length formats need their own depth, a positive height and a stream length, because
// biSizeImage is the only bound the decoder gets for its input.
bool SupportedFormat(const BITMAPINFOHEADER& h) {
    const int bpp = h.biBitCount;
    if (h.biCompression == BI_RLE8) return bpp == 8 && h.biHeight > 0 && h.biSizeImage > 0;
    if (h.biCompression == BI_RLE4) return bpp == 4 && h.biHeight > 0 && h.biSizeImage > 0;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Compressed bits expand to palette indexes; the decoder keeps every write
// inside the image, and a damaged stream draws what it decoded.
void RleToPixels(const BITMAPINFOHEADER& h, const void* bits, const std::vector<uint32_t>& palette,
                 std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint8_t> indexes;
    const std::span<const uint8_t> stream(static_cast<const uint8_t*>(bits), h.biSizeImage);
    DecodeRle(stream, h.biBitCount, width, height, indexes);
    for (int row = 0; row < height; ++row) {
        // The stream starts with the bottom row, so decoded row 0 lands in the last row of the
        // top-down array.
        uint32_t* dst = pixels.data() + static_cast<size_t>(height - 1 - row) * width;
        const uint8_t* src = indexes.data() + static_cast<size_t>(row) * width;
        for (int x = 0; x < width; ++x) dst[x] = palette[src[x]];
    }
}
}  // namespace

// On failure pixels is left as it was, but width and height may already have been overwritten.
bool DibToPixels(const BITMAPINFO* info, const void* bits, UINT usage, std::vector<uint32_t>& pixels, int& width,
                 int& height) {
    if (!info || !bits) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (!SupportedFormat(h)) return false;
    width = h.biWidth;
    height = std::abs(h.biHeight);
    // The product is taken in 64 bits so that large sides cannot wrap past the limit; 8192 by 8192
    // is exactly the limit and passes.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxDibPixels) return false;
    bool bottomUp = h.biHeight > 0;
    const auto* colorTable = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        for (int i = 0; i < DibColorCount(h); ++i) {
            if (usage == DIB_PAL_COLORS) {
                palette.push_back(0);  // palette-relative colours draw in true colour as black
            } else {
                RGBQUAD q;
                std::memcpy(&q, colorTable + i * 4, 4);
                palette.push_back(QuadPixel(q));
            }
        }
        // Gives every index the bit depth can express an entry. With biClrUsed 4 at 8 bits,
        // indexes 4 to 255 read as black instead of past the end.
        palette.resize(1u << bpp, 0);
    }
    uint32_t masks[3] = {0x7c00, 0x03e0, 0x001f};
    if (bpp == 32) {
        masks[0] = 0xff0000;
        masks[1] = 0xff00;
        masks[2] = 0xff;
    }
    // Must follow the defaults above, so that masks stored in the DIB replace them.
    if (h.biCompression == BI_BITFIELDS) std::memcpy(masks, colorTable, 12);
    int rowBytes = DibRowBytes(width, bpp);
    pixels.assign(static_cast<size_t>(width) * height, 0);
    if (IsRle(h)) {
        RleToPixels(h, bits, palette, pixels, width, height);
        return true;
    }
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = static_cast<const uint8_t*>(bits) + static_cast<size_t>(row) * rowBytes;
        int y = bottomUp ? height - 1 - row : row;
        uint32_t* dst = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            switch (bpp) {
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
            case 1: dst[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: dst[x] = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xf]; break;
            case 8: dst[x] = palette[src[x]]; break;
            case 16: {
                uint32_t v = src[x * 2] | (src[x * 2 + 1] << 8);
                dst[x] = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]);
                break;
            }
            case 24: dst[x] = (static_cast<uint32_t>(src[x * 3 + 2]) << 16) | (src[x * 3 + 1] << 8) | src[x * 3]; break;
            case 32: {
                uint32_t v;
                std::memcpy(&v, src + x * 4, 4);
                dst[x] = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]);
                break;
            }
            }
        }
    }
    return true;
}

namespace {
// Smallest squared RGB distance wins. The strict comparison keeps the first of equal entries, and
// -1 marks that nothing has been compared yet.
int Nearest(uint32_t pixel, const RGBQUAD* colors, int count) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        long dr = static_cast<long>((pixel >> 16) & 0xff) - colors[i].rgbRed;
        long dg = static_cast<long>((pixel >> 8) & 0xff) - colors[i].rgbGreen;
        long db = static_cast<long>(pixel & 0xff) - colors[i].rgbBlue;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
}  // namespace

// The row count comes from height; the header's own height only decides the row order. The bits
// buffer must hold height rows of DibRowBytes each.
void PixelsToDib(const std::vector<uint32_t>& pixels, int width, int height, const BITMAPINFOHEADER& h,
                 const RGBQUAD* colors, uint8_t* bits) {
    int bpp = h.biBitCount;
    int rowBytes = DibRowBytes(width, bpp);
    bool bottomUp = h.biHeight > 0;
    int count = bpp <= 8 ? DibColorCount(h) : 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * rowBytes;
        // The 1 and 4 bit cases OR pixels into shared bytes, so the row has to start at zero; this
        // also clears the padding.
        std::memset(dst, 0, static_cast<size_t>(rowBytes));
        const uint32_t* src = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            uint32_t p = src[x] & 0xffffff;
            switch (bpp) {
            case 1: dst[x / 8] |= static_cast<uint8_t>(Nearest(p, colors, count) << (7 - x % 8)); break;
            case 4: dst[x / 2] |= static_cast<uint8_t>(Nearest(p, colors, count) << (x % 2 ? 0 : 4)); break;
            case 8: dst[x] = static_cast<uint8_t>(Nearest(p, colors, count)); break;
            case 16: {
                // Keeps the top five bits of each channel: 0xFF8040 becomes 31, 16 and 8, packed
                // as 0x7E08.
                uint16_t v = static_cast<uint16_t>((((p >> 19) & 0x1f) << 10) | (((p >> 11) & 0x1f) << 5) | ((p >> 3) & 0x1f));
                dst[x * 2] = static_cast<uint8_t>(v);
                dst[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case 24:
                dst[x * 3] = static_cast<uint8_t>(p);
                dst[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
                dst[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
                break;
            case 32: std::memcpy(dst + x * 4, &p, 4); break;
            }
        }
    }
}

}  // namespace platform::gdi
