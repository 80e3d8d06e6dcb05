// Playing metafile records into a DC.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "gdi_dc.h"
#include "metafile_object.h"
#include "platform/win_error.h"
#include "platform/win_metafile.h"

using namespace platform::gdi;

namespace {
// Parameter words of a record, read without alignment assumptions.
struct Params {
    // Borrowed, not copied: the record must stay alive and unchanged while Params is in use.
    const METARECORD* record;
    // Number of 16-bit parameter words, without the three words of size and function that open a
    // record.
    size_t count;
    // Sign-extends the word, so a stored 0xFFFF reads as -1, which coordinates and a relative
    // META_RESTOREDC depend on. A word past the end reads as 0, which lets short records be
    // decoded without a check at each field.
    int16_t S(size_t i) const { return i < count ? static_cast<int16_t>(U(i)) : 0; }
    uint16_t U(size_t i) const {
        if (i >= count) return 0;
        uint16_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(record->rdParm) + i * 2, 2);
        return v;
    }
    // Low word first: the words 0x00FF and 0x0001 give 0x000100FF. Used for colours and raster
    // operations, which take two words.
    uint32_t D(size_t i) const { return U(i) | (static_cast<uint32_t>(U(i + 1)) << 16); }
    // Does no range check, unlike S and U. Callers must compare against ByteCount(i) before they
    // read through the pointer.
    const uint8_t* Bytes(size_t i) const { return reinterpret_cast<const uint8_t*>(record->rdParm) + i * 2; }
    size_t ByteCount(size_t i) const { return i < count ? (count - i) * 2 : 0; }
};

// Reads n points stored as x then y, starting at word first. A negative n gives an empty list, and
// points beyond the record's end come out as (0, 0) because S returns 0 there.
std::vector<POINT> Points(const Params& p, size_t first, int n) {
    std::vector<POINT> points;
    for (int i = 0; i < n; ++i) points.push_back(POINT{p.S(first + 2 * i), p.S(first + 2 * i + 1)});
    return points;
}

// Puts a new object into the lowest free slot. Records refer to objects by that slot number, so
// the search order must stay as it is: after slot 1 is deleted, the next object created becomes
// number 1 again.
template <class H>
void Store(HANDLETABLE* table, UINT objects, H handle) {
    HGDIOBJ object = reinterpret_cast<HGDIOBJ>(handle);
    for (UINT i = 0; i < objects; ++i)
        if (!table->objectHandle[i]) {
            table->objectHandle[i] = object;
            return;
        }
    // The table is full, so no slot will own the object; it is deleted here to avoid leaking it.
    DeleteObject(object);
}

// A packed DIB copied to aligned memory: info and bits.
struct PackedDib {
    // Owns the copy that info and bits point into, so both pointers are good only while this
    // struct lives and bytes is not resized.
    std::vector<uint8_t> bytes;
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
    // Finds the pixel bits behind the header and colour table and checks that they fit in size.
    // Returns false for a block shorter than a header, a width of zero or less, or too few bytes
    // for the rows.
    bool Load(const uint8_t* data, size_t size, UINT usage) {
        if (size < sizeof(BITMAPINFOHEADER)) return false;
        bytes.assign(data, data + size);
        info = reinterpret_cast<const BITMAPINFO*>(bytes.data());
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // Up to 8 bits a pixel, a biClrUsed of 0 means the full table: 4 bits give 16 colours.
        // Deeper formats get no table here.
        size_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
        // Three colour masks stand where the colour table would be.
        if (h.biCompression == BI_BITFIELDS) colors = 3;
        // With DIB_PAL_COLORS the table holds 2-byte palette indices instead of 4-byte colours. A
        // 40-byte header with 16 RGB colours puts the bits at 40 + 64 = 104.
        size_t offset = h.biSize + colors * (usage == DIB_PAL_COLORS ? 2 : 4);
        // DIB rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which round up to 8
        // double words, or 32 bytes.
        size_t rowBytes = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        // The height may be negative for a top-down DIB, so its absolute value counts the rows.
        if (h.biWidth <= 0 || offset + rowBytes * static_cast<size_t>(std::abs(h.biHeight)) > size) return false;
        bits = bytes.data() + offset;
        return true;
    }
};

// Word 1 holds the colour usage and the packed DIB starts at word 2. The DIB is first drawn into a
// temporary bitmap, from which the brush is made; an unreadable DIB gives a null brush.
HBRUSH PatternBrush(const Params& p) {
    PackedDib dib;
    if (!dib.Load(p.Bytes(2), p.ByteCount(2), p.U(1))) return nullptr;
    const BITMAPINFOHEADER& h = dib.info->bmiHeader;
    // A one-bit DIB goes through a monochrome bitmap, because brushes made from those are painted
    // in the DC's text and background colours. Other depths become 32-bit.
    bool mono = h.biBitCount == 1;
    HBITMAP bitmap = CreateBitmap(h.biWidth, std::abs(h.biHeight), 1, mono ? 1 : 32, nullptr);
    SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(std::abs(h.biHeight)), dib.bits, dib.info, p.U(1));
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return brush;
}

// Five words of metrics are followed by eight single-byte fields and then the face name. Starting
// from a zeroed LOGFONTA means that whatever a short record lacks stays at its default.
HFONT FontRecord(const Params& p) {
    LOGFONTA lf{};
    lf.lfHeight = p.S(0);
    lf.lfWidth = p.S(1);
    lf.lfEscapement = p.S(2);
    lf.lfOrientation = p.S(3);
    lf.lfWeight = p.S(4);
    const uint8_t* b = p.Bytes(5);
    size_t available = p.ByteCount(5);
    // Too short for the byte fields: the font is made from the metrics alone.
    if (available < 8) return CreateFontIndirectA(&lf);
    lf.lfItalic = b[0];
    lf.lfUnderline = b[1];
    lf.lfStrikeOut = b[2];
    lf.lfCharSet = b[3];
    lf.lfOutPrecision = b[4];
    lf.lfClipPrecision = b[5];
    lf.lfQuality = b[6];
    lf.lfPitchAndFamily = b[7];
    // Copies at most LF_FACESIZE - 1 characters, so the last byte of the zeroed name remains as
    // the terminator even for an overlong name.
    size_t face = std::min<size_t>(available - 8, LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, b + 8, face);
    return CreateFontIndirectA(&lf);
}

// Decodes y, x, count and options, then an optional rectangle, the text and optional character
// spacings. A negative count or text running past the record's end draws nothing.
void ExtTextOutRecord(HDC dc, const Params& p) {
    int y = p.S(0), x = p.S(1), count = p.S(2);
    UINT options = p.U(3);
    size_t at = 4;
    RECT rect{};
    // The rectangle is present in the record only when one of these flags is set; otherwise the
    // text starts four words earlier, at word 4.
    bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    if (hasRect) {
        rect = RECT{p.S(4), p.S(5), p.S(6), p.S(7)};
        at = 8;
    }
    if (count < 0 || p.ByteCount(at) < static_cast<size_t>(count)) return;
    std::string text(reinterpret_cast<const char*>(p.Bytes(at)), static_cast<size_t>(count));
    // Text is padded to a whole word, hence the rounding up: 5 characters from word 4 take 3
    // words, so the spacings start at word 7.
    size_t dxAt = at + (static_cast<size_t>(count) + 1) / 2;
    std::vector<INT> dx;
    // Spacings are used only when there is one for each character. Otherwise dx stays empty and
    // null is passed, which leaves the spacing to the font.
    if (p.count >= dxAt + static_cast<size_t>(count))
        for (int i = 0; i < count; ++i) dx.push_back(p.S(dxAt + i));
    ExtTextOutA(dc, x, y, options, hasRect ? &rect : nullptr, text.data(), static_cast<UINT>(count),
                dx.empty() ? nullptr : dx.data());
}

void StretchDibRecord(HDC dc, const Params& p, bool withUsage) {
    DWORD rop = p.D(0);
    // The form with a usage word keeps it between the raster operation and the source size, which
    // moves the later fields along by one word.
    size_t at = withUsage ? 3 : 2;
    UINT usage = withUsage ? p.U(2) : DIB_RGB_COLORS;
    int sh = p.S(at), sw = p.S(at + 1), sy = p.S(at + 2), sx = p.S(at + 3);
    int h = p.S(at + 4), w = p.S(at + 5), y = p.S(at + 6), x = p.S(at + 7);
    PackedDib dib;
    if (!dib.Load(p.Bytes(at + 8), p.ByteCount(at + 8), usage)) {
        PatBlt(dc, x, y, w, h, rop);
        return;
    }
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, dib.bits, dib.info, usage, rop);
}

void DibBitBltRecord(HDC dc, const Params& p) {
    DWORD rop = p.D(0);
    int sy = p.S(2), sx = p.S(3), h = p.S(4), w = p.S(5), y = p.S(6), x = p.S(7);
    PackedDib dib;
    if (!dib.Load(p.Bytes(8), p.ByteCount(8), DIB_RGB_COLORS)) {
        PatBlt(dc, x, y, w, h, rop);
        return;
    }
    // This record has no separate source size, so the destination size serves for both and nothing
    // is scaled.
    StretchDIBits(dc, x, y, w, h, sx, sy, w, h, dib.bits, dib.info, DIB_RGB_COLORS, rop);
}


// Old device-dependent bitmaps (BITMAP16 after the record's own words):
// type, width, height, bytes a row, planes, bits a pixel, then the rows,
// top row first. One-bit (black and white) and 24-bit ones are drawn.
struct Bitmap16 {
    // Owns the memory behind info and bits, as in PackedDib.
    std::vector<uint8_t> bytes;   // BITMAPINFOHEADER, two colours, rows
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
    int width = 0, height = 0;
    // Rebuilds the old bitmap as a DIB, so that StretchDIBits can draw it. The ten header bytes
    // are checked first, and the row data must fit both the record and the stated width.
    bool Load(const Params& p, size_t at) {
        if (p.ByteCount(at) < 10) return false;
        const uint8_t* b = p.Bytes(at);
        width = static_cast<int16_t>(b[2] | b[3] << 8);
        height = static_cast<int16_t>(b[4] | b[5] << 8);
        const int rowBytes = static_cast<int16_t>(b[6] | b[7] << 8);
        const int planes = b[8], depth = b[9];
        if (width <= 0 || height <= 0 || rowBytes <= 0 || planes != 1 || (depth != 1 && depth != 24)) return false;
        // The subtraction cannot wrap, since at least 10 bytes were required above. The second
        // test wants each row long enough for its pixels: 9 one-bit pixels need 2 bytes.
        if (static_cast<uint64_t>(rowBytes) * height > p.ByteCount(at) - 10 ||
            static_cast<uint64_t>(width) * depth > static_cast<uint64_t>(rowBytes) * 8)
            return false;
        // The source gives its own row length, while DIB rows must be multiples of 4 bytes. A
        // one-bit row of 9 pixels may take 2 bytes in the record but takes 4 here.
        const size_t stride = ((static_cast<size_t>(width) * depth + 31) / 32) * 4;
        const size_t head = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
        // Zero filling also sets colour 0 to black and clears the row padding, so only white has
        // to be written for colour 1.
        bytes.assign(head + stride * static_cast<size_t>(height), 0);
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = width;
        h.biHeight = -height;   // top row first
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(depth);
        h.biClrUsed = depth == 1 ? 2 : 0;
        std::memcpy(bytes.data(), &h, sizeof h);
        const RGBQUAD white{255, 255, 255, 0};
        std::memcpy(bytes.data() + sizeof h + sizeof(RGBQUAD), &white, sizeof white);
        // Source rows may be shorter or longer than the DIB stride, so the smaller length keeps
        // the copy inside both.
        const size_t copy = std::min<size_t>(stride, static_cast<size_t>(rowBytes));
        for (int y = 0; y < height; ++y)
            std::memcpy(bytes.data() + (depth == 1 ? head : sizeof h) + y * stride, b + 10 + static_cast<size_t>(y) * rowBytes, copy);
        info = reinterpret_cast<const BITMAPINFO*>(bytes.data());
        // A 24-bit image has no colour table, so its rows start directly behind the header; the
        // room reserved for two colours is then left over at the end.
        bits = bytes.data() + (depth == 1 ? head : sizeof h);
        return true;
    }
};

// META_BITBLT and META_STRETCHBLT: without a bitmap they are pattern blits.
void OldBlitRecord(HDC dc, const Params& p, bool stretch) {
    const DWORD rop = p.D(0);
    const size_t plain = stretch ? 11 : 9;   // words of the form without a bitmap
    if (p.count <= plain) {
        const size_t d = stretch ? 6 : 4;
        PatBlt(dc, p.S(d + 3), p.S(d + 2), p.S(d + 1), p.S(d), rop);
        return;
    }
    // The fields are stored in the reverse of the call's argument order. META_BITBLT carries no
    // source size, so its bitmap starts at word 8 instead of 10 and the source size is copied from
    // the destination.
    int sh, sw, sy, sx, h, w, y, x;
    size_t at;
    if (stretch) {
        sh = p.S(2), sw = p.S(3), sy = p.S(4), sx = p.S(5), h = p.S(6), w = p.S(7), y = p.S(8), x = p.S(9), at = 10;
    } else {
        sy = p.S(2), sx = p.S(3), h = p.S(4), w = p.S(5), y = p.S(6), x = p.S(7), at = 8;
        sh = h, sw = w;
    }
    Bitmap16 bitmap;
    if (!bitmap.Load(p, at)) {
        PatBlt(dc, x, y, w, h, rop);
        return;
    }
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bitmap.bits, bitmap.info, DIB_RGB_COLORS, rop);
}

// META_SETDIBTODEV: a DIB's scans drawn unscaled.
void SetDibToDevRecord(HDC dc, const Params& p) {
    const UINT usage = p.U(0);
    PackedDib dib;
    if (!dib.Load(p.Bytes(9), p.ByteCount(9), usage)) return;
    SetDIBitsToDevice(dc, p.S(8), p.S(7), static_cast<DWORD>(p.S(6)), static_cast<DWORD>(p.S(5)), p.S(4), p.S(3),
                      p.U(2), p.U(1), dib.bits, dib.info, usage);
}

// Word 1 is the entry count, and four bytes for each entry follow from word 2. Returns null for no
// entries, more than 1024, or a record too short to hold them.
HPALETTE PaletteRecord(const Params& p) {
    const size_t entries = p.U(1);
    if (entries == 0 || entries > 1024 || p.ByteCount(2) < entries * 4) return nullptr;
    // LOGPALETTE already includes one entry, so the block has room for one more than needed.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries);
    std::memcpy(log->palPalEntry, p.Bytes(2), entries * 4);
    return CreatePalette(log);
}

// META_CREATEREGION: the union of its scans' rectangles.
HRGN RegionRecord(const Params& p) {
    const int scans = p.S(5);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    size_t at = 11;
    for (int k = 0; k < scans && at + 3 <= p.count; ++k) {
        const size_t xs = p.U(at);
        const int top = p.S(at + 1), bottom = p.S(at + 2);
        // An odd count cannot form pairs, and a scan past the end cannot be read. Either one stops
        // the loop, and the region keeps the scans joined so far.
        if (xs % 2 || at + 3 + xs + 1 > p.count) break;
        for (size_t i = 0; i + 1 < xs; i += 2) {
            HRGN part = CreateRectRgn(p.S(at + 3 + i), top, p.S(at + 4 + i), bottom);
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
        // Steps over three leading words, the x values and the closing count: a scan with 4 values
        // at word 11 is followed by the next at word 19.
        at += 3 + xs + 1;
    }
    return region;
}

// Gives null for a missing table, an index out of range or an empty slot, so callers need a single
// test.
HGDIOBJ TableObject(const HANDLETABLE* table, UINT objects, UINT i) {
    return table && i < objects ? table->objectHandle[i] : nullptr;
}

// Multiplies the current window or viewport extents by the record's fractions. An extent of 1440
// with 1/2 becomes 720. A zero denominator leaves both axes unchanged.
void ScaleExtents(HDC dc, const Params& p, bool window) {
    SIZE extent{};
    if (window) GetWindowExtEx(dc, &extent);
    else GetViewportExtEx(dc, &extent);
    const int yDenom = p.S(0), yNum = p.S(1), xDenom = p.S(2), xNum = p.S(3);
    if (!xDenom || !yDenom) return;
    // The product is formed in 64 bits because an extent times a 16-bit factor can exceed 32 bits;
    // the division truncates towards zero.
    const int x = static_cast<int>(static_cast<int64_t>(extent.cx) * xNum / xDenom);
    const int y = static_cast<int>(static_cast<int64_t>(extent.cy) * yNum / yDenom);
    if (window) SetWindowExtEx(dc, x, y, nullptr);
    else SetViewportExtEx(dc, x, y, nullptr);
}

// Walks the records behind the 18-byte header and hands each to fn as a private copy. Returns true
// at META_EOF or when fewer than 6 bytes remain, and false for a bad record size or when fn asks
// to stop.
bool ForEachRecord(const std::vector<uint8_t>& bytes, const std::function<bool(std::vector<uint16_t>&)>& fn) {
    size_t offset = 18;
    while (offset + 6 <= bytes.size()) {
        uint32_t words = bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
        // The size counts 16-bit words and includes the record's own three leading words. Refusing
        // smaller values also keeps a size of 0 from looping forever.
        if (words < 3 || offset + words * 2 > bytes.size()) return false;
        // Copied into aligned storage: records sit at even, not 4-byte, offsets.
        std::vector<uint16_t> record(words);
        std::memcpy(record.data(), bytes.data() + offset, words * 2);
        if (record[2] == META_EOF) return true;
        if (!fn(record)) return false;
        offset += words * 2;
    }
    return true;
}

UINT ObjectCount(const std::vector<uint8_t>& bytes) { return bytes[12] | (bytes[13] << 8); }
}  // namespace

extern "C" {

// Carries out one record. Parameters are mostly stored last argument first, which is why the
// indices below run downwards. TRUE means the record was recognised, not that drawing succeeded,
// since most results of the GDI calls are ignored.
PLATFORM_API BOOL PlayMetaFileRecord(HDC dc, LPHANDLETABLE table, LPMETARECORD record, UINT objects) {
    if (!record || !FindDc(dc)) return FALSE;
    // rdSize is unsigned, so subtracting 3 from a smaller value would wrap to a huge count; such a
    // record gets no parameters instead.
    Params p{record, record->rdSize >= 3 ? record->rdSize - 3 : 0};
    switch (record->rdFunction) {
    case META_SETBKCOLOR: SetBkColor(dc, p.D(0)); break;
    case META_SETTEXTCOLOR: SetTextColor(dc, p.D(0)); break;
    case META_SETBKMODE: SetBkMode(dc, p.S(0)); break;
    case META_SETMAPMODE: SetMapMode(dc, p.S(0)); break;
    case META_SETROP2: SetROP2(dc, p.S(0)); break;
    case META_SETPOLYFILLMODE: SetPolyFillMode(dc, p.S(0)); break;
    case META_SETSTRETCHBLTMODE: SetStretchBltMode(dc, p.S(0)); break;
    case META_SETTEXTCHAREXTRA: SetTextCharacterExtra(dc, p.S(0)); break;
    case META_SETTEXTALIGN: SetTextAlign(dc, p.U(0)); break;
    case META_SETWINDOWORG: SetWindowOrgEx(dc, p.S(1), p.S(0), nullptr); break;
    case META_SETWINDOWEXT: SetWindowExtEx(dc, p.S(1), p.S(0), nullptr); break;
    case META_SETVIEWPORTORG: SetViewportOrgEx(dc, p.S(1), p.S(0), nullptr); break;
    case META_SETVIEWPORTEXT: SetViewportExtEx(dc, p.S(1), p.S(0), nullptr); break;
    case META_SAVEDC: SaveDC(dc); break;
    // The signed reading matters: -1 means the most recently saved state.
    case META_RESTOREDC: RestoreDC(dc, p.S(0)); break;
    case META_MOVETO: MoveToEx(dc, p.S(1), p.S(0), nullptr); break;
    case META_LINETO: LineTo(dc, p.S(1), p.S(0)); break;
    case META_RECTANGLE: Rectangle(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_ELLIPSE: Ellipse(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_ROUNDRECT: RoundRect(dc, p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_ARC: Arc(dc, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_PIE: Pie(dc, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_CHORD: Chord(dc, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_SETPIXEL: SetPixel(dc, p.S(3), p.S(2), p.D(0)); break;
    case META_PATBLT: PatBlt(dc, p.S(5), p.S(4), p.S(3), p.S(2), p.D(0)); break;
    case META_INTERSECTCLIPRECT: IntersectClipRect(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_EXCLUDECLIPRECT: ExcludeClipRect(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_OFFSETCLIPRGN: OffsetClipRgn(dc, p.S(1), p.S(0)); break;
    // Both records hold the point count in word 0 and the points from word 1, and differ only in
    // the final call.
    case META_POLYGON: case META_POLYLINE: {
        std::vector<POINT> points = Points(p, 1, p.S(0));
        if (record->rdFunction == META_POLYGON)
            Polygon(dc, points.data(), static_cast<int>(points.size()));
        else
            Polyline(dc, points.data(), static_cast<int>(points.size()));
        break;
    }
    // Word 0 is the number of polygons, followed by one point count for each and then the points
    // of them all in one run. Two polygons therefore have their points from word 3.
    case META_POLYPOLYGON: {
        int polygons = p.S(0), total = 0;
        std::vector<INT> counts;
        for (int i = 0; i < polygons; ++i) {
            counts.push_back(p.S(1 + i));
            total += counts.back();
        }
        std::vector<POINT> points = Points(p, 1 + polygons, total);
        PolyPolygon(dc, points.data(), counts.data(), polygons);
        break;
    }
    case META_TEXTOUT: {
        int count = p.S(0);
        if (count < 0 || p.ByteCount(1) < static_cast<size_t>(count)) return FALSE;
        std::string text(reinterpret_cast<const char*>(p.Bytes(1)), static_cast<size_t>(count));
        // The position follows the text, which is padded to a whole word: 5 characters fill words
        // 1 to 3, leaving y in word 4 and x in word 5.
        size_t at = 1 + (static_cast<size_t>(count) + 1) / 2;
        TextOutA(dc, p.S(at + 1), p.S(at), text.data(), count);
        break;
    }
    case META_EXTTEXTOUT: ExtTextOutRecord(dc, p); break;
    case META_STRETCHDIB: StretchDibRecord(dc, p, true); break;
    case META_DIBSTRETCHBLT: StretchDibRecord(dc, p, false); break;
    case META_DIBBITBLT: DibBitBltRecord(dc, p); break;
    case META_SELECTOBJECT: {
        UINT i = p.U(0);
        if (!table || i >= objects || !table->objectHandle[i]) return FALSE;
        SelectObject(dc, table->objectHandle[i]);
        break;
    }
    // Frees the slot as well as the object, so that the next object Store receives can take over
    // the number.
    case META_DELETEOBJECT: {
        UINT i = p.U(0);
        if (!table || i >= objects) return FALSE;
        // Deselect by selecting the stock object of its kind first.
        HGDIOBJ object = table->objectHandle[i];
        DWORD type = GetObjectType(object);
        if (type == OBJ_PEN && GetCurrentObject(dc, OBJ_PEN) == object) SelectObject(dc, GetStockObject(BLACK_PEN));
        if (type == OBJ_BRUSH && GetCurrentObject(dc, OBJ_BRUSH) == object) SelectObject(dc, GetStockObject(WHITE_BRUSH));
        if (type == OBJ_FONT && GetCurrentObject(dc, OBJ_FONT) == object) SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(object);
        table->objectHandle[i] = nullptr;
        break;
    }
    case META_CREATEPENINDIRECT:
        // The width is stored as a point whose y in word 2 is not used, so the colour starts at
        // word 3.
        if (table) Store(table, objects, CreatePen(p.S(0), p.S(1), p.D(3)));
        break;
    case META_CREATEBRUSHINDIRECT: {
        LOGBRUSH lb{p.U(0), p.D(1), p.U(3)};
        if (lb.lbStyle == BS_PATTERN) lb.lbStyle = BS_SOLID;  // no bitmap travels with this record
        if (table) Store(table, objects, CreateBrushIndirect(&lb));
        break;
    }
    case META_CREATEFONTINDIRECT:
        if (table) Store(table, objects, FontRecord(p));
        break;
    case META_DIBCREATEPATTERNBRUSH:
        if (table) Store(table, objects, PatternBrush(p));
        break;
    case 0x020F: OffsetWindowOrgEx(dc, p.S(1), p.S(0), nullptr); break;     // META_OFFSETWINDOWORG
    case 0x0211: OffsetViewportOrgEx(dc, p.S(1), p.S(0), nullptr); break;   // META_OFFSETVIEWPORTORG
    case 0x0410: ScaleExtents(dc, p, true); break;                          // META_SCALEWINDOWEXT
    case 0x0412: ScaleExtents(dc, p, false); break;                         // META_SCALEVIEWPORTEXT
    case 0x0626: break;                                                     // META_ESCAPE: nothing to draw
    case 0x0922: OldBlitRecord(dc, p, false); break;                        // META_BITBLT
    case 0x0B23: OldBlitRecord(dc, p, true); break;                         // META_STRETCHBLT
    case 0x0D33: SetDibToDevRecord(dc, p); break;                           // META_SETDIBTODEV
    case 0x00F7:                                                            // META_CREATEPALETTE
        if (table) {
            // Store would leave a null handle's slot free and the next object would take its
            // number. The empty region fills the slot instead, and META_SELECTPALETTE passes over
            // it by checking the type.
            if (HPALETTE palette = PaletteRecord(p)) Store(table, objects, palette);
            else Store(table, objects, CreateRectRgn(0, 0, 0, 0));   // keeps the object numbering
        }
        break;
    case 0x0234:                                                            // META_SELECTPALETTE
        if (HGDIOBJ palette = TableObject(table, objects, p.U(0)); palette && GetObjectType(palette) == OBJ_PAL)
            SelectPalette(dc, reinterpret_cast<HPALETTE>(palette), FALSE);
        break;
    case 0x0035: RealizePalette(dc); break;                                 // META_REALIZEPALETTE
    case 0x0037: case 0x0436: case 0x0139: break;                           // palette entries: the colours drawn carry their own
    case 0x06FF:                                                            // META_CREATEREGION
        if (table) Store(table, objects, RegionRecord(p));
        break;
    case 0x012C: {                                                          // META_SELECTCLIPREGION
        HGDIOBJ region = TableObject(table, objects, p.U(0));
        // An index that does not name a region selects null, which removes the clip region.
        SelectClipRgn(dc, region && GetObjectType(region) == OBJ_REGION ? reinterpret_cast<HRGN>(region) : nullptr);
        break;
    }
    case 0x0228: {                                                          // META_FILLREGION
        HGDIOBJ region = TableObject(table, objects, p.U(0)), brush = TableObject(table, objects, p.U(1));
        if (region && brush) FillRgn(dc, reinterpret_cast<HRGN>(region), reinterpret_cast<HBRUSH>(brush));
        break;
    }
    case 0x0429: {                                                          // META_FRAMEREGION
        HGDIOBJ region = TableObject(table, objects, p.U(0)), brush = TableObject(table, objects, p.U(1));
        if (region && brush) FrameRgn(dc, reinterpret_cast<HRGN>(region), reinterpret_cast<HBRUSH>(brush), p.S(3), p.S(2));
        break;
    }
    case 0x012A:                                                            // META_INVERTREGION
        if (HGDIOBJ region = TableObject(table, objects, p.U(0))) InvertRgn(dc, reinterpret_cast<HRGN>(region));
        break;
    case 0x012B:                                                            // META_PAINTREGION
        if (HGDIOBJ region = TableObject(table, objects, p.U(0))) PaintRgn(dc, reinterpret_cast<HRGN>(region));
        break;
    default: return FALSE;  // records this player does not draw
    }
    return TRUE;
}

// Calls proc for each record with a handle table shared by the whole run. A null DC is accepted
// and is neither saved nor restored. Returns FALSE for an unknown metafile, a null proc, a
// malformed record or a proc that returned 0.
PLATFORM_API BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data) {
    auto m = FindMetafile(metafile);
    if (!m || !proc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    UINT objects = ObjectCount(m->bytes);
    // HANDLETABLE is an open-ended array of handles, so this vector can stand in for it. At least
    // one slot is kept so that data() points at real storage.
    std::vector<HGDIOBJ> handles(std::max<UINT>(1, objects), nullptr);
    auto* table = reinterpret_cast<HANDLETABLE*>(handles.data());
    int saved = dc ? SaveDC(dc) : 0;
    bool completed = true;
    bool ok = ForEachRecord(m->bytes, [&](std::vector<uint16_t>& record) {
        if (!proc(dc, table, reinterpret_cast<METARECORD*>(record.data()), static_cast<int>(objects), data)) {
            completed = false;
            return false;
        }
        return true;
    });
    // Restoring comes before the deletions so that the DC goes back to its earlier objects and no
    // longer has the metafile's own ones selected.
    if (dc) RestoreDC(dc, saved);
    // Deletes what the metafile created but did not delete itself; META_DELETEOBJECT has already
    // cleared the other slots.
    for (HGDIOBJ h : handles)
        if (h) DeleteObject(h);
    return ok && completed ? TRUE : FALSE;
}

PLATFORM_API BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
    // Returns 1 whatever PlayMetaFileRecord reports, so a record that cannot be drawn is skipped
    // and the rest still plays. The lambda captures nothing, which lets it convert to a plain
    // callback pointer.
    auto play = [](HDC d, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) -> int {
        PlayMetaFileRecord(d, table, record, static_cast<UINT>(objects));
        return 1;
    };
    return EnumMetaFile(dc, metafile, play, 0);
}

}  // extern "C"
