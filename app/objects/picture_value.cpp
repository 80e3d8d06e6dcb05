/*
 * Builds, checks and converts picture values: memory blocks in which a fixed header is followed by
 * the bytes of an image file or a metafile. The builders allocate a moveable block, fill it
 * through WriteHeader and hand it to the caller, who frees it. The readers lock the block and pass
 * it through HeaderAt before touching the data, so the stored lengths are known to fit the block.
 * A composite value is two values end to end, a base and a drawing over it; the base's total
 * length is what locates the second one.
 */
#include "picture_value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <system_error>
#include <vector>

#include "byte_order.h"
#include "error_report.h"
#include "image_filters.h"
#include "message_box.h"
#include "msg_args.h"
#include "picture_draw.h"
#include "picture_stream.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "str_helpers.h"

namespace objects {

namespace {

constexpr uint32_t kHeader = memo_header::kSize;
constexpr uint32_t kMetaHeaderBytes = 18;
constexpr uint16_t kMetaDeleteObject = 0x01F0;

// A locked block and its size, unlocked on leaving.
struct Locked {
    // The members are set in the order they are declared, so the lock is taken before the size is
    // asked for. A null handle or a failed lock leaves null bytes and size 0, which callers test
    // through the bytes.
    explicit Locked(HGLOBAL h) : handle(h), bytes(h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr),
                                 size(bytes ? GlobalSize(h) : 0) {}
    ~Locked() {
        if (bytes) GlobalUnlock(handle);
    }
    // A copy would unlock the same block twice.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    HGLOBAL handle;
    uint8_t* bytes;
    size_t size;
};

// Fills one header in place and leaves the data behind it alone. Clearing the header first also
// ends the tag with a NUL, since at most kTagSize - 1 characters are copied. Map mode and extents
// are kept in 16 bits, which HeaderAt reads back signed.
void WriteHeader(uint8_t* out, uint32_t total, uint32_t magic, const char* tag, int mapMode, int xExt, int yExt) {
    std::memset(out, 0, kHeader);
    bytes::Put32(out, total);
    bytes::Put16(out + 4, kHeader);
    bytes::Put32(out + 6, magic);
    std::strncpy(reinterpret_cast<char*>(out + memo_header::kTagAt), tag, memo_header::kTagSize - 1);
    bytes::Put16(out + 15, static_cast<uint16_t>(mapMode));
    bytes::Put16(out + 17, static_cast<uint16_t>(xExt));
    bytes::Put16(out + 19, static_cast<uint16_t>(yExt));
}

// A metafile's bits are sound when their header's size (in words) fits in
// what is there.
bool MetafileBitsSound(const uint8_t* bits, size_t length) {
    if (length < kMetaHeaderBytes) return false;
    const uint16_t headerWords = bytes::Get16(bits + 2);
    // The size is doubled in 64 bits, because a large word count would wrap in 32 and pass the
    // test. The smallest size accepted is 9 words, the 18 bytes of the header itself; bytes beyond
    // the stated size are allowed.
    const uint64_t sizeBytes = static_cast<uint64_t>(bytes::Get32(bits + 6)) * 2;
    return headerWords == 9 && sizeBytes >= kMetaHeaderBytes && sizeBytes <= length;
}

// Checks a single header with `room` bytes from `p` on, without looking at what follows it. A
// metafile value holding no data passes, so callers that need the bits must test the length
// themselves. `out` may already be filled when the metafile check fails.
bool HeaderAt(const uint8_t* p, size_t room, PictHeader* out) {
    memo_header::MemoValueHeader h;
    if (!memo_header::ReadHeader(p, room, h)) return false;
    if (h.headerSize != kHeader || h.totalLength < kHeader || h.totalLength > room) return false;
    if (h.magic != kPictPlain && h.magic != kPictComposite && h.magic != kPictDrawing) return false;
    out->totalLength = h.totalLength;
    out->magic = h.magic;
    std::memcpy(out->tag, h.tag, sizeof out->tag);
    out->mapMode = static_cast<int16_t>(bytes::Get16(h.kindData));
    out->xExt = static_cast<int16_t>(bytes::Get16(h.kindData + 2));
    out->yExt = static_cast<int16_t>(bytes::Get16(h.kindData + 4));
    if (PictIsMetafileTag(out->tag) && out->totalLength > kHeader &&
        !MetafileBitsSound(p + kHeader, out->totalLength - kHeader))
        return false;
    return true;
}

// Makes a new metafile from the value's bits, which the caller must delete. `out` is written only
// on success; a value with another tag or without data gives null.
HMETAFILE MetafileOf(const uint8_t* p, const PictHeader& h, METAFILEPICT* out) {
    if (!PictIsMetafileTag(h.tag) || h.totalLength <= kHeader) return nullptr;
    HMETAFILE mf = SetMetaFileBitsEx(h.totalLength - kHeader, p + kHeader);
    if (mf && out) {
        out->mm = h.mapMode;
        out->xExt = h.xExt;
        out->yExt = h.yExt;
        out->hMF = mf;
    }
    return mf;
}

// An empty file and a failed read both return an empty vector; only `ok` tells them apart. The
// size limit leaves room for the value header, so that the total still fits its 32-bit field.
std::vector<uint8_t> ReadWhole(const char* path, bool* ok) {
    *ok = false;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // Files of 4 GB or more are refused.
    if (error || size >= 0xFFFFFFFFull - kHeader) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
    *ok = true;
    return bytes;
}

}  // namespace

bool PictIsMetafileTag(const char* tag) { return tag && strcasecmp(tag, kMetafileTag) == 0; }

// For a composite value `out` describes the base, and the overlay begins `out->totalLength` bytes
// into the value.
bool PictReadHeader(const uint8_t* value, size_t size, PictHeader* out) {
    if (!value || !HeaderAt(value, size, out)) return false;
    if (out->magic == kPictComposite) {
        PictHeader overlay;
        // This cannot go below zero: HeaderAt has refused a total larger than the size.
        const size_t rest = size - out->totalLength;
        if (!HeaderAt(value + out->totalLength, rest, &overlay)) return false;
        // A cleared overlay header (nothing drawn) is sound too.
        if (overlay.magic != kPictDrawing && overlay.totalLength != kHeader) return false;
    }
    return true;
}

HGLOBAL PictFromMetafile(const METAFILEPICT& picture, bool drawing) {
    // Called without a buffer, GetMetaFileBitsEx returns the number of bytes needed. The metafile
    // is only read and remains the caller's.
    const UINT size = GetMetaFileBitsEx(picture.hMF, 0, nullptr);
    if (size == 0) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + kHeader);
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    WriteHeader(p, size + kHeader, drawing ? kPictDrawing : kPictPlain, kMetafileTag, picture.mm,
                picture.xExt, picture.yExt);
    const UINT got = GetMetaFileBitsEx(picture.hMF, size, p + kHeader);
    GlobalUnlock(block);
    if (got != size) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

// Without `overlay` the result is the metafile of a plain value or of a composite's base; with it,
// that of a composite's second part or of a drawing on its own. A drawing has no base, so asking
// for one gives null. The caller deletes the metafile.
HMETAFILE PictToMetafile(HGLOBAL value, METAFILEPICT* out, bool overlay) {
    Locked v(value);
    PictHeader h;
    if (!v.bytes || !PictReadHeader(v.bytes, v.size, &h)) return nullptr;
    const uint8_t* p = v.bytes;
    if (overlay) {
        if (h.magic == kPictComposite) {
            // The pointer must move before the next call, which overwrites `h` with the overlay's
            // header.
            p += h.totalLength;
            if (!HeaderAt(p, v.size - h.totalLength, &h)) return nullptr;
        }
        if (h.magic != kPictDrawing) return nullptr;
    } else if (h.magic == kPictDrawing) {
        return nullptr;
    }
    return MetafileOf(p, h, out);
}

// Stores the bitmap as a complete BMP file behind the value header: 14-byte file header, info
// header, palette, then rows. Zero `bits` keeps the bitmap's own depth. The bitmap stays with the
// caller.
HGLOBAL PictFromBitmap(HBITMAP bitmap, DWORD compression, WORD bits) {
    BITMAP bm{};
    if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return nullptr;
    if (!bits) bits = static_cast<WORD>(bm.bmPlanes * bm.bmBitsPixel);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = bm.bmWidth;
    info.biHeight = bm.bmHeight;
    info.biPlanes = 1;
    info.biBitCount = bits;
    info.biCompression = compression;
    // The palette size depends on the bit count set above: 8 bits give 256 entries of 4 bytes,
    // 1024 in all, and 24 bits give none.
    const uint32_t palette = DibPaletteSize(&info);
    uint64_t image = info.biSizeImage;
    if (image == 0) {
        // Rows are padded to 4 bytes. At 24 bits a width of 5 takes 120 bits, rounded up to 128,
        // so 16 bytes a row and 160 for 10 rows. Compressed data gets half as much again, here
        // 240, as it can outgrow the plain rows.
        image = ((static_cast<uint64_t>(bits) * bm.bmWidth + 31) / 32) * 4 * bm.bmHeight;
        if (compression) image = image * 3 / 2;
    }
    // 37 is the value header plus the 14 bytes of the BMP file header.
    const uint64_t total = 37 + sizeof info + palette + image;
    if (total > 0x7FFFFFFF) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(total));
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    // The header sits at an odd offset in the value: the bitmap is read
    // into aligned memory and copied there.
    std::vector<uint32_t> header((sizeof info + palette + 3) / 4);
    std::vector<uint32_t> rowsOut(static_cast<size_t>((image + 3) / 4));
    std::memcpy(header.data(), &info, sizeof info);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), rowsOut.data(),
                               reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::memcpy(p + 37, header.data(), sizeof info + palette);
    std::memcpy(p + 37 + sizeof info + palette, rowsOut.data(), static_cast<size_t>(image));
    // No rows means that GetDIBits failed, so the block is given up.
    if (rows == 0) {
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    const uint32_t fileSize = static_cast<uint32_t>(14 + sizeof info + palette + image);
    uint8_t* file = p + kHeader;
    file[0] = 'B';
    file[1] = 'M';
    bytes::Put32(file + 2, fileSize);
    bytes::Put32(file + 6, 0);
    // The offset of the rows from the start of the BMP file, not of the value: 54 without a
    // palette, 1078 with 256 colours.
    bytes::Put32(file + 10, static_cast<uint32_t>(14 + sizeof info + palette));
    // GlobalSize can be more than was asked for, so the value's total may exceed the file size
    // written above. WriteHeader clears only the value header, which is why the file header can be
    // written first.
    WriteHeader(p, static_cast<uint32_t>(GlobalSize(block)), kPictPlain, kBitmapTag, 0, 0, 0);
    GlobalUnlock(block);
    return block;
}

// Formats 2 and 3 are the clipboard's CF_BITMAP and CF_METAFILEPICT. With 0, `data` is itself a
// metafile handle and becomes a drawing value. Other formats give null, and `size` is then left as
// it was. The data passed in is not freed.
HGLOBAL PictFromClipboardData(HANDLE data, UINT format, uint32_t* size) {
    HGLOBAL value = nullptr;
    if (format == 3) {
        // A block too small for the record is refused, never read past.
        if (GlobalSize(static_cast<HGLOBAL>(data)) < sizeof(METAFILEPICT)) return nullptr;
        auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(static_cast<HGLOBAL>(data)));
        if (!mfp) return nullptr;
        METAFILEPICT copy = *mfp;
        GlobalUnlock(static_cast<HGLOBAL>(data));
        value = PictFromMetafile(copy, false);
    } else if (format == 0) {
        METAFILEPICT drawing{MM_ANISOTROPIC, 0, 0, static_cast<HMETAFILE>(data)};
        value = PictFromMetafile(drawing, true);
    } else if (format == 2) {
        value = PictFromBitmap(static_cast<HBITMAP>(data), 0, 0);
    }
    if (value && size) *size = static_cast<uint32_t>(GlobalSize(value));
    return value;
}

HGLOBAL PictFromBytes(const uint8_t* data, size_t size, const char* tag) {
    // Keeps header and data together within the 32-bit total. A size of 0 is accepted and gives a
    // value of the header alone.
    if (size > 0xFFFFFFFFull - kHeader) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + kHeader);
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    WriteHeader(p, static_cast<uint32_t>(size + kHeader), kPictPlain, tag, 0, 0, 0);
    if (size) std::memcpy(p + kHeader, data, size);
    GlobalUnlock(block);
    return block;
}

HGLOBAL PictFromMetafileBytes(const uint8_t* data, size_t size) {
    // A placeable metafile has 22 more bytes in front of the ordinary header, so the check below
    // has to start behind them.
    const bool placeable = size >= 22 && bytes::Get32(data) == platform::kPlaceableKey;
    const size_t at = placeable ? 22 : 0;
    // The metafile's own header must agree with the bytes there are.
    if (!data || size < at || !MetafileBitsSound(data + at, size - at)) return nullptr;
    RECT box{};
    WORD unitsPerInch = 0;
    // The units per inch are a divisor below, and a zero there would otherwise pass for a file
    // that is not placeable.
    if (placeable && bytes::Get16(data + 14) == 0) return nullptr;   // no units per inch
    HMETAFILE mf = platform::MetaFileFromBytes(data, size, &box, &unitsPerInch);
    if (!mf) return nullptr;
    METAFILEPICT picture{0, 0, 0, mf};
    if (unitsPerInch) {
        // Placeable: the box's size in HIMETRIC, shown anisotropic.
        const double perUnit = 2540.0 / unitsPerInch;
        picture.mm = MM_ANISOTROPIC;
        // A box 1440 units wide at 1440 units per inch gives 2540, one inch in hundredths of a
        // millimetre. The absolute value accepts boxes with swapped edges, and adding 0.5 rounds
        // to the nearest unit.
        picture.xExt = static_cast<LONG>(perUnit * std::abs(box.right - box.left) + 0.5);
        picture.yExt = static_cast<LONG>(perUnit * std::abs(box.bottom - box.top) + 0.5);
    }
    HGLOBAL value = PictFromMetafile(picture, false);
    // The value holds its own copy of the bits, so the metafile goes whether or not the value was
    // made.
    DeleteMetaFile(mf);
    return value;
}

bool PictTypeImportable(const char* tag) { return PictIsMetafileTag(tag) || imgfilt::TagImportable(tag); }

HGLOBAL PictFromFile(const char* path) {
    if (!path) return nullptr;
    // The extension alone picks the format and becomes the value's tag. It must leave room for the
    // NUL in the tag field, or it would be stored cut.
    const std::string tag = app::UtilFileExtensionText(path);
    if (tag.empty() || tag.size() >= memo_header::kTagSize || !PictTypeImportable(tag.c_str())) return nullptr;
    bool ok = false;
    const std::vector<uint8_t> bytes = ReadWhole(path, &ok);
    if (!ok) return nullptr;
    HGLOBAL value = PictIsMetafileTag(tag.c_str()) ? PictFromMetafileBytes(bytes.data(), bytes.size())
                                                    : PictFromBytes(bytes.data(), bytes.size(), tag.c_str());
    SIZE size{};
    // Asking for the size makes the filter open the data, so a file whose content it cannot read
    // is dropped here rather than stored.
    if (value && !PictGetSize(value, &size)) {
        GlobalFree(value);
        value = nullptr;
    }
    return value;
}

// Returns 0, or the id of the message it has already shown, so callers need not report again. Of a
// composite value only the base is written, since `h` describes that part.
int PictWriteFile(const char* path, HGLOBAL value) {
    Locked v(value);
    PictHeader h;
    if (!v.bytes || !PictReadHeader(v.bytes, v.size, &h)) {
        app::ShowMessageId(kMsgValueUnreadable, MB_ICONSTOP, app::MsgArgs{});
        return kMsgValueUnreadable;
    }
    // An existing target is deleted first; one held open elsewhere stays.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(path)) {
        // The error code is taken at once, before another call can replace it.
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            app::ShowMessageId(kMsgTargetInUse, MB_ICONSTOP, app::MsgArgs{app::MsgArg::Text(path)});
            return kMsgTargetInUse;
        }
        app::ErrorReportRecord report;
        report.status = static_cast<int32_t>(error);
        report.messageId = kMsgCannotDelete;
        report.msgArg1 = app::MsgArg::Text(path);
        app::ReportError(&report);
        return kMsgCannotDelete;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        app::ShowMessageId(kMsgCannotCreate, MB_ICONSTOP, app::MsgArgs{path});
        return kMsgCannotCreate;
    }
    if (PictIsMetafileTag(h.tag)) {
        // The value header is not written, so a metafile's size would be lost. A placeable header
        // carries it instead, with a box in 1440ths of an inch: 2880 wide means two inches.
        METAFILEPICT picture{h.mapMode, h.xExt, h.yExt, nullptr};
        SIZE size{};
        MetafileDisplaySize(&size, picture, kDefaultPictureTwips, kDefaultPictureTwips);
        const std::vector<uint8_t> placeable =
            platform::PlaceableHeader(RECT{0, 0, size.cx, size.cy}, 1440);
        out.write(reinterpret_cast<const char*>(placeable.data()), static_cast<std::streamsize>(placeable.size()));
    }
    out.write(reinterpret_cast<const char*>(v.bytes + kHeader), static_cast<std::streamsize>(h.totalLength - kHeader));
    // Closing flushes the last bytes, so a full disk can show up only now; the test has to come
    // after it.
    out.close();
    if (!out) {
        app::ShowMessageId(kMsgCannotCreate, MB_ICONSTOP, app::MsgArgs{path});
        return kMsgCannotCreate;
    }
    return 0;
}

// Returns a new block, or `base` itself when a value is unreadable, the base already has an
// overlay or memory runs out. Neither input is freed, so the caller must compare the result with
// `base` before freeing anything.
HGLOBAL PictAppendOverlay(HGLOBAL base, HGLOBAL overlay, uint32_t* size) {
    Locked b(base), o(overlay);
    PictHeader bh, oh;
    if (!b.bytes || !o.bytes || !PictReadHeader(b.bytes, b.size, &bh) || !PictReadHeader(o.bytes, o.size, &oh) ||
        bh.magic == kPictComposite) {
        if (size) *size = b.bytes ? static_cast<uint32_t>(b.size) : 0;
        return base;
    }
    // The overlay is empty when its metafile holds no GDI objects.
    const bool empty = oh.totalLength < kHeader + kMetaHeaderBytes || bytes::Get16(o.bytes + kHeader + 10) == 0;
    // An empty overlay adds only its header. A base of 500 bytes and an overlay of 200 give 700
    // bytes marked composite; an empty overlay gives 500 plus one header, marked plain, and
    // PictReadHeader then stops at the base.
    const uint32_t overlayBytes = empty ? kHeader : oh.totalLength;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bh.totalLength + overlayBytes);
    if (!block) {
        if (size) *size = bh.totalLength;
        return base;
    }
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(p, b.bytes, bh.totalLength);
    bytes::Put32(p + 6, empty ? kPictPlain : kPictComposite);
    std::memcpy(p + bh.totalLength, o.bytes, overlayBytes);
    if (empty) {
        p[bh.totalLength + memo_header::kTagAt] = 0;
        bytes::Put32(p + bh.totalLength + 6, 0);
    }
    GlobalUnlock(block);
    if (size) *size = bh.totalLength + overlayBytes;
    return block;
}

// Cuts the run of DeleteObject records that stands right before the end record. With a 5-word
// record at word 9, deletes at 14 and 18 and the end at 22, the end record moves to 14 and the
// size drops from 25 to 17 words. Nothing is changed until the end record is found, so false means
// the bits are as they were.
bool PictTrimMetafileDeletes(uint8_t* bits, uint32_t length) {
    if (!MetafileBitsSound(bits, length)) return false;
    const uint32_t words = bytes::Get32(bits + 6);
    uint32_t at = 9;   // in words
    // Zero can stand for "no run", because the first record is at word 9.
    uint32_t runStart = 0;
    while (at + 3 <= words) {
        const uint32_t recordWords = bytes::Get32(bits + 2 * at);
        const uint16_t function = bytes::Get16(bits + 2 * at + 4);
        // A record has at least 3 words, size and function; a size of 0 would keep the loop on one
        // spot, and one too large would lead past the end.
        if (recordWords < 3 || recordWords > words - at) return false;
        if (function == 0) {
            if (!runStart) return false;
            // The run's first record becomes the end record.
            bytes::Put32(bits + 2 * runStart, 3);
            bytes::Put16(bits + 2 * runStart + 4, 0);
            bytes::Put32(bits + 6, runStart + 3);
            return true;
        }
        // Another kind of record ends the run, so deletes in the middle of the picture are kept.
        runStart = function == kMetaDeleteObject ? (runStart ? runStart : at) : 0;
        at += recordWords;
    }
    return false;
}

// Works in place on the base's metafile. The value's total length and the block keep their size;
// MetafileBitsSound accepts the spare bytes left at the end.
bool PictTrimValue(HGLOBAL value) {
    Locked v(value);
    PictHeader h;
    if (!v.bytes || !PictReadHeader(v.bytes, v.size, &h) || !PictIsMetafileTag(h.tag)) return false;
    return PictTrimMetafileDeletes(v.bytes + kHeader, h.totalLength - kHeader);
}

// Looks at the first header only and needs more than 4 bytes of data behind it.
bool PictIsOleItem(const uint8_t* value, size_t size) {
    PictHeader h;
    return value && HeaderAt(value, size, &h) && strcasecmp(h.tag, kOleTag) == 0 && h.totalLength > kHeader + 4;
}

// The units depend on the kind: pixels for an image, and for a metafile the display size that
// PictWriteFile also uses. For a composite it is the base's size.
bool PictGetSize(HGLOBAL value, SIZE* out) {
    Locked v(value);
    PictHeader h;
    if (!v.bytes || !PictReadHeader(v.bytes, v.size, &h)) return false;
    if (PictIsMetafileTag(h.tag)) {
        if (h.totalLength <= kHeader) return false;
        METAFILEPICT picture{h.mapMode, h.xExt, h.yExt, nullptr};
        MetafileDisplaySize(out, picture, kDefaultPictureTwips, kDefaultPictureTwips);
        return true;
    }
    PictStream stream(v.bytes, h);
    imgfilt::HIMG image = imgfilt::ImgOpen(h.tag, &stream.stream, 0);
    if (!image) return false;
    BITMAPINFOHEADER info{};
    const bool ok = imgfilt::ImgGetInfo(image, &info) != nullptr;
    // The stream points into the locked block, so the image is closed before `v` unlocks it.
    imgfilt::ImgClose(image);
    out->cx = info.biWidth;
    out->cy = info.biHeight;
    return ok;
}

uint32_t DibColorCount(const void* header) {
    uint32_t size = 0;
    std::memcpy(&size, header, 4);
    // A 12-byte header is the old core header, with its bit count at offset 10 and no count of
    // colours used.
    if (size == 12) {
        const uint16_t bits = bytes::Get16(static_cast<const uint8_t*>(header) + 10);
        return bits <= 8 ? 1u << bits : 0;
    }
    const auto* h = static_cast<const BITMAPINFOHEADER*>(header);
    // A stated count wins over the depth: an 8-bit image that uses 16 colours has 16 entries, not
    // 256.
    if (h->biClrUsed) return h->biClrUsed;
    switch (h->biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

uint32_t DibPaletteSize(const void* header) {
    uint32_t size = 0;
    std::memcpy(&size, header, 4);
    // Core headers use 3-byte palette entries, later ones 4: 256 colours take 768 or 1024 bytes.
    return DibColorCount(header) * (size == 12 ? 3 : 4);
}

}  // namespace objects
