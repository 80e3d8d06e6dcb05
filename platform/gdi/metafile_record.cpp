// The metafile recorder and the metafile objects (byte form in memory).
#include "metafile_record.h"

#include <cstdio>
#include <cstring>

#include "dib_convert.h"
#include "gdi_dc.h"
#include "metafile_object.h"
#include "platform/win_error.h"
#include "platform/win_metafile.h"
#include "printer_internal.h"

namespace platform::gdi {

// Collects drawing calls as 16-bit words, turns them into the byte image of a metafile, and
// creates, loads, stores and copies such images behind handles. Each record passes through
// RecordWords, which stores its size (three words plus the parameters) and keeps the largest size
// seen. Finish builds the header last, because the total, the object table size and the largest
// record are known only then. Loading runs the other way: MetaFileFromBytes steps over an optional
// 22-byte prefix, and SetMetaFileBitsEx checks the header before a handle is made.
void MetafileRecorder::RecordWords(uint16_t function, const std::vector<uint16_t>& params) {
    uint32_t size = static_cast<uint32_t>(3 + params.size());
    words_.push_back(static_cast<uint16_t>(size));
    words_.push_back(static_cast<uint16_t>(size >> 16));
    words_.push_back(function);
    words_.insert(words_.end(), params.begin(), params.end());
    maxRecord_ = std::max(maxRecord_, size);
}

// Keeps the low 16 bits of each value, so -5 is stored as 0xFFFB and reads back as -5 when taken
// as a signed word.
void MetafileRecorder::Record(uint16_t function, std::initializer_list<int> params) {
    std::vector<uint16_t> words;
    for (int p : params) words.push_back(static_cast<uint16_t>(p));
    RecordWords(function, words);
}

// Hands out the lowest free slot, since a player puts a created object in the first free entry of
// its table and the create record carries no index. With slots 0, 1 and 2 taken and 1 freed, the
// next object gets 1. The vector never shrinks, so its length is the table size that Finish
// writes.
int MetafileRecorder::AllocateSlot() {
    for (size_t i = 0; i < slotUsed_.size(); ++i)
        if (!slotUsed_[i]) {
            slotUsed_[i] = true;
            return static_cast<int>(i);
        }
    slotUsed_.push_back(true);
    return static_cast<int>(slotUsed_.size() - 1);
}

namespace {
// Low word first: 0x00CC0020 is stored as 0x0020, 0x00CC.
void PushDword(std::vector<uint16_t>& w, uint32_t v) {
    w.push_back(static_cast<uint16_t>(v));
    w.push_back(static_cast<uint16_t>(v >> 16));
}

// Packs two bytes to a word, the first in the low half. An odd count leaves the last high byte
// zero, so 1, 2, 3 become 0x0201, 0x0003 and whatever follows starts on a word boundary.
void PushBytes(std::vector<uint16_t>& w, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i += 2) w.push_back(static_cast<uint16_t>(bytes[i] | (i + 1 < n ? bytes[i + 1] << 8 : 0)));
}

// A packed DIB (header, colour table, bits) of pixels, 24-bit or 1-bit.
std::vector<uint8_t> PackDib(const std::vector<uint32_t>& pixels, int width, int height, bool mono) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    // A positive height means the rows are stored bottom row first.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = mono ? 1 : 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibRowBytes(width, h.biBitCount) * height);
    // Only the 1-bit form stores this table: index 0 is black and 1 is white. It puts the bits at
    // offset 40 + 8 = 48 instead of 40.
    RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<uint8_t> out(sizeof h + (mono ? sizeof colors : 0) + h.biSizeImage);
    std::memcpy(out.data(), &h, sizeof h);
    if (mono) std::memcpy(out.data() + sizeof h, colors, sizeof colors);
    PixelsToDib(pixels, width, height, h, colors, out.data() + sizeof h + (mono ? sizeof colors : 0));
    return out;
}
}  // namespace

// Writes the create record only and leaves the slot to the caller. SelectObject lets through just
// the three types handled here, so one record goes out for each slot taken.
void MetafileRecorder::CreateObjectRecord(const Object& object) {
    std::vector<uint16_t> w;
    switch (object.type) {
    case OBJ_PEN: {
        auto& p = static_cast<const Pen&>(object);
        // The width is a point in the record; its y half is unused and stored as 0.
        w = {static_cast<uint16_t>(p.style), static_cast<uint16_t>(p.width), 0};
        PushDword(w, p.color);
        RecordWords(META_CREATEPENINDIRECT, w);
        return;
    }
    case OBJ_BRUSH: {
        auto& b = static_cast<const Brush&>(object);
        if (b.style == BS_PATTERN) {
            w = {5 /* BS_DIBPATTERN */, DIB_RGB_COLORS};
            std::vector<uint8_t> dib = PackDib(b.pattern, 8, 8, b.monoPattern);
            PushBytes(w, dib.data(), dib.size());
            RecordWords(META_DIBCREATEPATTERNBRUSH, w);
            return;
        }
        w = {static_cast<uint16_t>(b.style)};
        PushDword(w, b.color);
        w.push_back(static_cast<uint16_t>(b.hatch));
        RecordWords(META_CREATEBRUSHINDIRECT, w);
        return;
    }
    case OBJ_FONT: {
        const LOGFONTA& lf = static_cast<const Font&>(object).logfont;
        for (LONG v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight})
            w.push_back(static_cast<uint16_t>(v));
        uint8_t bytes[8 + LF_FACESIZE] = {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                                          lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily};
        size_t face = std::strlen(lf.lfFaceName);
        std::memcpy(bytes + 8, lf.lfFaceName, face);
        // The face name goes in with its terminator, which is already there because the rest of
        // the array is zero. "Arial" gives 8 + 5 + 1 = 14 bytes, or 7 words after the five numeric
        // ones. The name must be terminated within LF_FACESIZE for the copy to fit.
        PushBytes(w, bytes, 8 + face + 1);
        RecordWords(META_CREATEFONTINDIRECT, w);
        return;
    }
    default: return;
    }
}

void MetafileRecorder::SelectObject(HGDIOBJ handle, const Object& object) {
    if (object.type != OBJ_PEN && object.type != OBJ_BRUSH && object.type != OBJ_FONT) return;
    auto it = slots_.find(handle);
    // The first selection of a handle creates the object in the file; later ones reuse its slot
    // and write only the select record.
    if (it == slots_.end()) {
        CreateObjectRecord(object);
        it = slots_.emplace(handle, AllocateSlot()).first;
    }
    Record(META_SELECTOBJECT, {it->second});
}

void MetafileRecorder::ForgetObject(HGDIOBJ handle) {
    auto it = slots_.find(handle);
    if (it == slots_.end()) return;
    Record(META_DELETEOBJECT, {it->second});
    // Freeing the slot and dropping the handle go together with the delete record. If the handle
    // stayed in the map, a new object given the same handle value would select the deleted entry
    // instead of being created.
    slotUsed_[static_cast<size_t>(it->second)] = false;
    slots_.erase(it);
}

// Call once, after the last drawing call, because it appends the end record to the words. An empty
// recording comes to 9 + 3 = 12 words, or 24 bytes, the least that ValidMetafile accepts.
std::vector<uint8_t> MetafileRecorder::Finish() {
    Record(META_EOF, {});
    uint32_t total = static_cast<uint32_t>(9 + words_.size());
    std::vector<uint16_t> header = {1, 9, 0x0300};
    PushDword(header, total);
    header.push_back(static_cast<uint16_t>(slotUsed_.size()));
    PushDword(header, maxRecord_);
    header.push_back(0);
    std::vector<uint8_t> bytes;
    for (const auto* part : {&header, &words_})
        for (uint16_t w : *part) {
            bytes.push_back(static_cast<uint8_t>(w));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
    return bytes;
}

void RecordTextOut(MetafileRecorder& rec, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                   const INT* dx) {
    // Parameters are stored y before x. The option word tells a reader whether four rectangle
    // words follow, so it is cleared below when no rectangle is written.
    std::vector<uint16_t> w = {static_cast<uint16_t>(y), static_cast<uint16_t>(x), static_cast<uint16_t>(count),
                               static_cast<uint16_t>(options & (ETO_OPAQUE | ETO_CLIPPED))};
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
        for (LONG v : {rect->left, rect->top, rect->right, rect->bottom}) w.push_back(static_cast<uint16_t>(v));
    else
        w[3] = 0;
    PushBytes(w, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(count));
    // The spacing array holds one entry for each character and starts on a whole word, even after
    // text of odd length.
    if (dx)
        for (int i = 0; i < count; ++i) w.push_back(static_cast<uint16_t>(dx[i]));
    rec.RecordWords(META_EXTTEXTOUT, w);
}

void RecordStretchBlt(MetafileRecorder& rec, int x, int y, int w, int h, Dc* src, int sx, int sy, int sw, int sh,
                      DWORD rop) {
    auto from = src ? src->SurfaceToRead() : nullptr;
    // With no surface to read, the call is kept as a pattern blit, which carries no bitmap.
    if (!from) {
        rec.Record(META_PATBLT, {static_cast<int>(rop & 0xffff), static_cast<int>(rop >> 16), h, w, y, x});
        return;
    }
    // The source goes in as a DIB of its device pixels.
    POINT a = src->ToDevice(sx, sy), b = src->ToDevice(sx + sw, sy + sh);
    // Adding the DC's origin turns device coordinates into positions on the surface, which the
    // pixel loop indexes directly.
    RECT box = NormalizedRect(a.x + src->origin.x, a.y + src->origin.y, b.x + src->origin.x, b.y + src->origin.y);
    // At least one pixel each way, so an empty source box still gives a valid DIB.
    int width = std::max<int>(1, box.right - box.left), height = std::max<int>(1, box.bottom - box.top);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            int px = box.left + col, py = box.top + row;
            // Source pixels outside the surface keep their initial 0, which is black.
            if (px < 0 || py < 0 || px >= from->width || py >= from->height) continue;
            const uint32_t pixel = from->Pixels()[py * from->Stride() + px] & 0xffffff;
            pixels[static_cast<size_t>(row) * width + col] =
                src->printer ? DrawnColour(*src->printer, *from, px, py, pixel) : pixel;
        }
    std::vector<uint16_t> words;
    PushDword(words, rop);
    // The DIB holds just the source box, so its source offset is 0, 0 and its source size is the
    // full width and height.
    for (int v : {height, width, 0, 0, h, w, y, x}) words.push_back(static_cast<uint16_t>(v));
    std::vector<uint8_t> dib = PackDib(pixels, width, height, from->Mono());
    PushBytes(words, dib.data(), dib.size());
    rec.RecordWords(META_DIBSTRETCHBLT, words);
}

// Joins header, colour table and bits, which the caller may hold apart, into one packed DIB. The
// whole image is copied even if only part is drawn, so the source rectangle is recorded unchanged.
// Both pointers must cover the sizes computed here.
void RecordStretchDib(MetafileRecorder& rec, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                      const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Palette usage stores 2-byte indexes in the colour table; otherwise each entry is a 4-byte
    // RGBQUAD.
    size_t headerBytes = header.biSize + DibColorCount(header) * (usage == DIB_PAL_COLORS ? 2u : 4u);
    // The height is negative for a top-down DIB, hence the absolute value.
    size_t bitBytes = static_cast<size_t>(DibRowBytes(header.biWidth, header.biBitCount)) * std::abs(header.biHeight);
    std::vector<uint16_t> words;
    PushDword(words, rop);
    for (int v : {static_cast<int>(usage), sh, sw, sy, sx, h, w, y, x}) words.push_back(static_cast<uint16_t>(v));
    std::vector<uint8_t> dib(reinterpret_cast<const uint8_t*>(info), reinterpret_cast<const uint8_t*>(info) + headerBytes);
    dib.insert(dib.end(), static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + bitBytes);
    PushBytes(words, dib.data(), dib.size());
    rec.RecordWords(META_STRETCHDIB, words);
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {
// The recorder lives inside the DC, so its words go away with the DC. A file name that is not
// empty makes CloseMetaFile write the result to disk.
struct MetaDc : Dc {
    MetafileRecorder own;
    std::string fileName;
};

// Looks at the header and the length, not at the records. The minimum is 18 header bytes plus the
// 6-byte end record. A header declaring 60 words needs 120 bytes, so a 100-byte buffer is refused;
// extra bytes at the end are allowed.
bool ValidMetafile(const uint8_t* data, size_t size) {
    if (!data || size < 18 + 6) return false;
    uint16_t type = data[0] | (data[1] << 8), headerWords = data[2] | (data[3] << 8);
    uint32_t words = data[6] | (data[7] << 8) | (data[8] << 16) | (static_cast<uint32_t>(data[9]) << 24);
    return (type == 1 || type == 2) && headerWords == 9 && words * 2 <= size && words >= 12;
}
}  // namespace

extern "C" {

PLATFORM_API HDC CreateMetaFileA(LPCSTR fileName) {
    auto dc = std::make_shared<MetaDc>();
    dc->type = OBJ_METADC;
    // Points into the same heap object, so it stays valid for as long as the DC does.
    dc->recorder = &dc->own;
    // The name is only stored here; the file is opened in CloseMetaFile, so a bad path shows up
    // there.
    if (fileName) dc->fileName = fileName;
    SelectDefaults(*dc);
    return AddDc(dc);
}

// Uses up the DC: it is deleted on success and also when the file can't be written. Finish must
// run before DeleteDC because the recorder is part of the DC.
PLATFORM_API HMETAFILE CloseMetaFile(HDC dc) {
    auto object = FindObject(reinterpret_cast<HGDIOBJ>(dc));
    if (!object || object->type != OBJ_METADC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto& meta = static_cast<MetaDc&>(*object);
    std::vector<uint8_t> bytes = meta.own.Finish();
    if (!meta.fileName.empty()) {
        bytes[0] = 2;  // disk metafile
        FILE* f = std::fopen(meta.fileName.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            if (f) std::fclose(f);
            platform::SetLastErrorFromErrno(errno);
            DeleteDC(dc);
            return nullptr;
        }
        std::fclose(f);
    }
    DeleteDC(dc);
    return MakeMetafile(std::move(bytes));
}

PLATFORM_API BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (!FindMetafile(metafile)) return FALSE;
    return RemoveObject(reinterpret_cast<HGDIOBJ>(metafile)) ? TRUE : FALSE;
}

// Call first with null data to learn the size, then with a buffer of at least that size. A smaller
// buffer gets nothing and the result is 0.
PLATFORM_API UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data) {
    auto m = FindMetafile(metafile);
    if (!m) return 0;
    UINT total = static_cast<UINT>(m->bytes.size());
    if (!data) return total;
    if (size < total) return 0;
    std::memcpy(data, m->bytes.data(), total);
    return total;
}

PLATFORM_API HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    if (!ValidMetafile(data, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint32_t words = data[6] | (data[7] << 8) | (data[8] << 16) | (static_cast<uint32_t>(data[9]) << 24);
    // Takes only the length the header declares, leaving out trailing bytes. The type then becomes
    // 1, since the copy is a memory metafile even if the data came from disk.
    std::vector<uint8_t> bytes(data, data + words * 2);
    bytes[0] = 1;
    return MakeMetafile(std::move(bytes));
}

PLATFORM_API HMETAFILE GetMetaFileA(LPCSTR fileName) {
    FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!f) {
        platform::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    // Accepts files with or without the placeable prefix; its box and units are not passed on. An
    // empty file fails the length check and gives null.
    return platform::MetaFileFromBytes(bytes.data(), bytes.size(), nullptr, nullptr);
}

PLATFORM_API HMETAFILE CopyMetaFileA(HMETAFILE metafile, LPCSTR fileName) {
    auto m = FindMetafile(metafile);
    if (!m) return nullptr;
    if (fileName) {
        FILE* f = std::fopen(fileName, "wb");
        if (!f) return nullptr;
        std::vector<uint8_t> bytes = m->bytes;
        bytes[0] = 2;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first in the expression so the file is closed even after a failed write,
        // and a failure while flushing counts too.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) return nullptr;
    }
    return MakeMetafile(m->bytes);
}

}  // extern "C"

namespace platform {
PLATFORM_API std::vector<uint8_t> PlaceableHeader(const RECT& box, WORD unitsPerInch) {
    uint16_t words[11] = {static_cast<uint16_t>(kPlaceableKey), static_cast<uint16_t>(kPlaceableKey >> 16), 0,
                          static_cast<uint16_t>(box.left), static_cast<uint16_t>(box.top),
                          static_cast<uint16_t>(box.right), static_cast<uint16_t>(box.bottom), unitsPerInch, 0, 0, 0};
    // The last word is the XOR of the ten before it.
    for (int i = 0; i < 10; ++i) words[10] ^= words[i];
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

// The outputs are zeroed first, so they stay zero when the data has no placeable prefix.
PLATFORM_API HMETAFILE MetaFileFromBytes(const uint8_t* data, size_t size, RECT* box, WORD* unitsPerInch) {
    if (box) *box = RECT{0, 0, 0, 0};
    if (unitsPerInch) *unitsPerInch = 0;
    if (data && size >= 22) {
        uint32_t key = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
        if (key == kPlaceableKey) {
            // Words are read as signed, so a box may have negative edges. Word 3, the left edge,
            // is at bytes 6 and 7.
            auto word = [&](int i) { return static_cast<int16_t>(data[i * 2] | (data[i * 2 + 1] << 8)); };
            if (box) *box = RECT{word(3), word(4), word(5), word(6)};
            if (unitsPerInch) *unitsPerInch = static_cast<WORD>(word(7));
            data += 22;
            size -= 22;
        }
    }
    return SetMetaFileBitsEx(static_cast<UINT>(size), data);
}
}  // namespace platform
