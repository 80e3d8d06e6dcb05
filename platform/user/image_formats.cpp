/*
 * Turns the little-endian bytes of bitmaps, icons and cursors into checked structures that the
 * loaders can use without further range tests. Bitmaps go through ReadBitmapFile, which strips the
 * file header, to ReadPackedDib, whose result still points into the caller's bytes. Icons take two
 * steps: a directory reader lists the sizes and BestEntry picks one, then ReadIconImage decodes
 * its bytes into pixels of its own. The small readers at the top do no bounds checks, so each
 * public function compares sizes before it reads.
 */
#include "image_formats.h"

#include <cstdlib>
#include <cstring>

namespace platform::user {
namespace {

constexpr size_t kInfoHeader = 40;
// 67,108,864 pixels, so 8192 x 8192 just passes. At 32 bits per pixel that is 256 MB.
constexpr int64_t kMaxPixels = int64_t{1} << 26;
constexpr int kMaxIconSide = 1024;

// Puts the value together byte by byte, so unaligned data and the host's byte order do not matter.
// The caller must have checked that at + 1 lies inside the span.
uint16_t U16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }
uint32_t U32(std::span<const uint8_t> d, size_t at) { return U16(d, at) | (static_cast<uint32_t>(U16(d, at + 2)) << 16); }
int32_t I32(std::span<const uint8_t> d, size_t at) { return static_cast<int32_t>(U32(d, at)); }

// Stored rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 words, so 16 bytes.
uint64_t RowBytes(int64_t width, int bitCount) { return static_cast<uint64_t>((width * bitCount + 31) / 32) * 4; }

// Needs kInfoHeader bytes. Copying field by field avoids casting a pointer that may be unaligned.
BITMAPINFOHEADER ReadHeader(std::span<const uint8_t> d) {
    BITMAPINFOHEADER h{};
    h.biSize = U32(d, 0);
    h.biWidth = I32(d, 4);
    h.biHeight = I32(d, 8);
    h.biPlanes = U16(d, 12);
    h.biBitCount = U16(d, 14);
    h.biCompression = U32(d, 16);
    h.biSizeImage = U32(d, 20);
    h.biXPelsPerMeter = I32(d, 24);
    h.biYPelsPerMeter = I32(d, 28);
    h.biClrUsed = U32(d, 32);
    h.biClrImportant = U32(d, 36);
    return h;
}

bool KnownDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool ValidFormat(const BITMAPINFOHEADER& h) {
    // Widened before taking the absolute value: the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t height = std::llabs(static_cast<int64_t>(h.biHeight));
    if (h.biWidth <= 0 || h.biWidth > 32767 || height == 0 || height > 32767 || h.biWidth * height > kMaxPixels)
        return false;
    if (!KnownDepth(h.biBitCount)) return false;
    switch (h.biCompression) {
    case BI_RGB: return true;
    case BI_BITFIELDS: return h.biBitCount == 16 || h.biBitCount == 32;
    // Run-length data is accepted only with a positive, bottom-up height, because the format has
    // no top-down form.
    case BI_RLE8: return h.biBitCount == 8 && h.biHeight > 0;
    case BI_RLE4: return h.biBitCount == 4 && h.biHeight > 0;
    default: return false;
    }
}

// Palette colours of a DIB with 8 or fewer bits per pixel; 0 otherwise.
bool PaletteSize(const BITMAPINFOHEADER& h, uint32_t& count) {
    count = 0;
    if (h.biBitCount > 8) return true;
    // A zero biClrUsed means the full table, so 4 bits per pixel give 16 colours. A header that
    // claims 17 is refused, since no pixel could name the last one.
    const uint32_t most = 1u << h.biBitCount;
    count = h.biClrUsed ? h.biClrUsed : most;
    return count <= most;
}

}  // namespace

// Checks everything first and writes `dib` only after the last test, so a refused bitmap leaves it
// untouched. For an 8-bit 10 x 10 picture with a full palette the table ends at 40 + 1024 = 1064,
// and the bits need 10 rows of 12 bytes, 120 in all.
bool ReadPackedDib(std::span<const uint8_t> data, PackedDib& dib, size_t bitsOffset) {
    if (data.size() < kInfoHeader) return false;
    BITMAPINFOHEADER h = ReadHeader(data);
    if (h.biSize < kInfoHeader || h.biSize > data.size() || !ValidFormat(h)) return false;
    uint32_t colours = 0;
    if (!PaletteSize(h, colours)) return false;
    // Bit-field masks follow a 40-byte header and sit inside longer ones.
    size_t masksAt = h.biSize, tableAt = h.biSize;
    if (h.biCompression == BI_BITFIELDS && h.biSize == kInfoHeader) tableAt += 12;
    // A header longer than 40 bytes but shorter than 52 has no room for the three masks it should
    // contain.
    if (h.biCompression == BI_BITFIELDS && h.biSize > kInfoHeader && h.biSize < kInfoHeader + 12) return false;
    if (h.biCompression == BI_BITFIELDS && h.biSize > kInfoHeader) masksAt = kInfoHeader;
    // Deeper images may still list colours. Those are stepped over to find the bits but not
    // copied. The count comes straight from the data, so the sum is done in 64 bits to keep it
    // from wrapping.
    const uint64_t skippedTable = h.biBitCount > 8 ? uint64_t{h.biClrUsed} * 4 : 0;
    const uint64_t tableEnd = tableAt + uint64_t{colours} * 4 + skippedTable;
    if (tableEnd > data.size()) return false;
    const uint64_t bitsAt = bitsOffset ? bitsOffset : tableEnd;
    if (bitsAt > data.size()) return false;
    const uint64_t available = data.size() - bitsAt;
    const bool compressed = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    uint64_t needed = RowBytes(h.biWidth, h.biBitCount) * static_cast<uint64_t>(std::llabs(int64_t{h.biHeight}));
    // The length of run-length data does not follow from the picture size. It is the size stated
    // in the header or, if that is zero, all that remains.
    if (compressed) needed = h.biSizeImage ? h.biSizeImage : available;
    if (needed == 0 || needed > available) return false;

    // The header is rewritten to match the copy: 40 bytes, then the masks if there are any, then
    // the colours really present. Extra fields of a longer source header are dropped.
    h.biSize = kInfoHeader;
    h.biClrUsed = colours;
    h.biSizeImage = compressed ? static_cast<DWORD>(needed) : 0;
    const size_t maskBytes = h.biCompression == BI_BITFIELDS ? 12 : 0;
    dib.info.assign(kInfoHeader + maskBytes + colours * 4u, 0);
    std::memcpy(dib.info.data(), &h, kInfoHeader);
    if (maskBytes) std::memcpy(dib.info.data() + kInfoHeader, data.data() + masksAt, maskBytes);
    std::memcpy(dib.info.data() + kInfoHeader + maskBytes, data.data() + tableAt, colours * 4u);
    // A view, not a copy: the caller has to keep `data` alive for as long as it uses the bits.
    dib.bits = data.subspan(static_cast<size_t>(bitsAt), static_cast<size_t>(needed));
    return true;
}

bool ReadBitmapFile(std::span<const uint8_t> file, PackedDib& dib) {
    constexpr size_t kFileHeader = 14;
    if (file.size() < kFileHeader + kInfoHeader || file[0] != 'B' || file[1] != 'M') return false;
    const uint32_t bitsOffset = U32(file, 10);
    if (bitsOffset < kFileHeader + kInfoHeader) return false;
    // The file counts the offset from its own start and the DIB from after the 14-byte file
    // header, so 54 becomes 40. The check above keeps the result from being 0, which would mean
    // "right after the table".
    return ReadPackedDib(file.subspan(kFileHeader), dib, bitsOffset - kFileHeader);
}

namespace {

// Entries are stored blue, green, red, unused. An index past a shortened table gives black instead
// of reading beyond it.
uint32_t PaletteEntry(std::span<const uint8_t> table, uint32_t index) {
    if ((index + 1) * 4 > table.size()) return 0;
    return (static_cast<uint32_t>(table[index * 4 + 2]) << 16) | (table[index * 4 + 1] << 8) | table[index * 4];
}

// One pixel of a colour row, with its alpha byte (32 bits per pixel only).
uint32_t RowPixel(const uint8_t* row, int x, int bits, std::span<const uint8_t> table, uint8_t& alpha) {
    alpha = 0;
    switch (bits) {
    // The leftmost pixel is in the highest bit: x = 10 is in byte 1, shifted down by 5. With 4
    // bits the even pixel takes the high half of the byte.
    case 1: return PaletteEntry(table, (row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return PaletteEntry(table, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8: return PaletteEntry(table, row[x]);
    case 16: {
        const uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
        // Repeats the top bits at the bottom so that the full range is reached: 31 becomes 248 | 7
        // = 255, where a plain shift would stop at 248.
        auto scale = [](uint32_t five) { return (five << 3) | (five >> 2); };
        return (scale((v >> 10) & 0x1F) << 16) | (scale((v >> 5) & 0x1F) << 8) | scale(v & 0x1F);
    }
    case 24: return (static_cast<uint32_t>(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
    default:
        alpha = row[x * 4 + 3];
        return (static_cast<uint32_t>(row[x * 4 + 2]) << 16) | (row[x * 4 + 1] << 8) | row[x * 4];
    }
}

}  // namespace

// Decodes one image into top-down colours and a mask with one value per pixel. `image` is replaced
// only once the sizes have been checked, so a refusal leaves it unchanged.
bool ReadIconImage(std::span<const uint8_t> data, bool isIcon, POINT hotspot, IconImage& image) {
    static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
    if (data.size() < kInfoHeader || std::memcmp(data.data(), kPng, 4) == 0) return false;
    const BITMAPINFOHEADER h = ReadHeader(data);
    if (h.biSize < kInfoHeader || h.biSize > data.size() || h.biCompression != BI_RGB || !KnownDepth(h.biBitCount))
        return false;
    // The header counts the colour rows and the mask rows together, so a height of 64 means a
    // 32-pixel picture.
    const int width = h.biWidth, height = h.biHeight / 2;
    if (width <= 0 || width > kMaxIconSide || h.biHeight <= 0 || height <= 0 || height > kMaxIconSide) return false;
    uint32_t colours = 0;
    if (!PaletteSize(h, colours)) return false;
    const uint64_t tableEnd = h.biSize + uint64_t{colours} * 4;
    const uint64_t colourRow = RowBytes(width, h.biBitCount), maskRow = RowBytes(width, 1);
    // 32-bit images may leave out the AND mask: their alpha says it all.
    const bool hasMask = tableEnd + (colourRow + maskRow) * height <= data.size();
    if (!hasMask && (h.biBitCount != 32 || tableEnd + colourRow * height > data.size())) return false;
    const auto table = data.subspan(h.biSize, colours * 4u);
    const uint8_t* colourBits = data.data() + tableEnd;
    const uint8_t* maskBits = hasMask ? colourBits + colourRow * height : nullptr;

    image = IconImage{};
    image.isIcon = isIcon;
    image.width = width;
    image.height = height;
    image.hotspot = isIcon ? POINT{width / 2, height / 2} : hotspot;
    image.color.resize(static_cast<size_t>(width) * height);
    image.mask.resize(image.color.size());
    std::vector<uint8_t> alpha(image.color.size());
    bool hasAlpha = false;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // stored bottom-up
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            image.color[at] = RowPixel(colourBits + row * colourRow, x, h.biBitCount, table, alpha[at]);
            image.mask[at] = maskBits ? (maskBits[row * maskRow + x / 8] >> (7 - x % 8)) & 1 : 0;
            // Many 32-bit images leave all alpha bytes zero and rely on the mask. One non-zero
            // byte is enough to treat the channel as real.
            hasAlpha |= alpha[at] != 0;
        }
    }
    // Images with an alpha channel draw their transparency from it.
    if (hasAlpha || !maskBits)
        for (size_t i = 0; i < image.color.size(); ++i) {
            // Transparency is all or nothing here: alpha 127 is clear, 128 is opaque. Clear pixels
            // also lose their colour, because drawing XORs it onto the screen and would leave a
            // tint.
            image.mask[i] = alpha[i] < 128;
            if (image.mask[i]) image.color[i] = 0;
        }
    return true;
}

bool ReadGroupDirectory(std::span<const uint8_t> data, bool isIcon, std::vector<DirectoryEntry>& entries) {
    constexpr size_t kEntry = 14;
    if (data.size() < 6 || U16(data, 0) != 0 || U16(data, 2) != (isIcon ? 1 : 2)) return false;
    const size_t count = U16(data, 4);
    // Checks the whole table at once, so the reads in the loop stay inside the data.
    if (count == 0 || 6 + count * kEntry > data.size()) return false;
    entries.clear();
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + i * kEntry;
        DirectoryEntry e;
        if (isIcon) {
            // The size is stored in one byte, so 256 is written as 0.
            e.width = data[at] ? data[at] : 256;
            e.height = data[at + 1] ? data[at + 1] : 256;
        } else {
            e.width = U16(data, at);
            // Cursor entries use 16-bit sizes, and their height covers the colour and mask rows
            // together, so it is halved.
            e.height = U16(data, at + 2) / 2;
        }
        e.bitCount = U16(data, at + 6);
        e.size = U32(data, at + 8);
        e.id = U16(data, at + 12);
        entries.push_back(e);
    }
    return true;
}

bool ReadFileDirectory(std::span<const uint8_t> file, bool isIcon, std::vector<DirectoryEntry>& entries) {
    constexpr size_t kEntry = 16;
    if (file.size() < 6 || U16(file, 0) != 0 || U16(file, 2) != (isIcon ? 1 : 2)) return false;
    const size_t count = U16(file, 4);
    if (count == 0 || 6 + count * kEntry > file.size()) return false;
    entries.clear();
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + i * kEntry;
        DirectoryEntry e;
        e.width = file[at] ? file[at] : 256;
        e.height = file[at + 1] ? file[at + 1] : 256;
        // A cursor file keeps the hot spot in these two fields of its entry.
        if (!isIcon) e.hotspot = POINT{U16(file, at + 4), U16(file, at + 6)};
        e.size = U32(file, at + 8);
        e.offset = U32(file, at + 12);
        // Added in 64 bits so that a huge offset cannot wrap round to a small sum. This has to
        // come before the depth is read through the offset below, and one bad entry refuses the
        // whole file.
        if (uint64_t{e.offset} + e.size > file.size() || e.offset < 6 + count * kEntry) return false;
        // The image's own header knows its depth better than the directory.
        e.bitCount = e.size >= kInfoHeader ? U16(file, e.offset + 14) : 0;
        entries.push_back(e);
    }
    return true;
}

// The lowest score wins, and a tie goes to the entry listed first. For 32 x 32, a 16 x 16 picture
// has distance 32, doubled to 64, and a 48 x 48 one has 32; at 32 bits each they score 8224 and
// 4128, so the larger is taken.
int BestEntry(const std::vector<DirectoryEntry>& entries, int cx, int cy, bool monochrome) {
    int best = -1;
    int64_t bestScore = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& e = entries[i];
        // Size first (shrinking a larger picture beats growing a smaller
        // one), then depth: the deepest, or the shallowest for monochrome.
        int64_t distance = std::abs(e.width - cx) + std::abs(e.height - cy);
        if (e.width < cx || e.height < cy) distance *= 2;
        const int64_t depth = monochrome ? e.bitCount : 64 - e.bitCount;
        // With depths from 0 to 32 the second term stays below 128, so depth decides only between
        // entries of equal distance.
        const int64_t score = distance * 128 + depth;
        if (best < 0 || score < bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

}  // namespace platform::user
