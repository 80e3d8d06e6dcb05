/*
 * Finds the format of a picture held in memory, opens it as a handle and turns it into a 24-bit
 * bitmap to hand out or draw. ImgOpen probes the first bytes, picks a table entry through
 * FindFilter and reads only the size; the pixels are decoded on the first ImgGetDIB or ImgDraw and
 * kept in the image until ImgClose. The stream and its bytes must therefore outlive that first
 * decode. The format table fills itself on the first lookup, and failures pass through Fail, which
 * sets the status and the error text.
 */
#include "image_filters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>

#include "filters_internal.h"
#include "platform/win_memory.h"

namespace imgfilt {

namespace {

// Lookups compare `tag`, the entry's own copy, so the string behind `def.tag` need not outlive the
// registration.
struct Entry {
    FilterDef def;
    char tag[4] = {};
};

// The table (entry 0 unused) and whether the built-in formats are in it.
struct Table {
    // One element more than kMaxFilters, because indices run from 1 to 29 and 0 means that no
    // filter was found.
    Entry entries[kMaxFilters + 1];
    int used = 0;
    bool started = false;
};

Table& Filters() {
    static Table table;
    return table;
}

thread_local int lastStatus = kOk;
// Written by Fail alone. A later success resets the status but leaves the old text, so read it
// only after a failure.
char errorText[kErrorTextSize] = "";

// The open image (the block's first bytes are its magic).
struct OpenImage {
    char magic[4] = {'I', 'M', '2', '0'};
    BITMAPINFOHEADER info{};
    uint32_t width = 0;
    uint32_t height = 0;
    int filter = -1;
    // Null until the first successful Decode. The image owns the block and ImgClose frees it.
    HGLOBAL dib = nullptr;   // packed: header, rows bottom-up
    DWORD rop = 0x00CC0020;  // SRCCOPY
    // Borrowed, not copied: Decode reads the bytes through this pointer long after ImgOpen has
    // returned.
    ImgStream* stream = nullptr;
    uint32_t start = 0;
};

// The handles ImgOpen has given out and ImgClose has not yet taken back. Locked looks here before
// it touches a block, so a closed or foreign handle is refused without being locked.
std::set<HGLOBAL>& OpenImages() {
    static std::set<HGLOBAL> images;
    return images;
}

// Returns 0 so that int functions can return the call itself; the others use the comma operator to
// return null or the status after it.
int Fail(int status, const char* detail) {
    lastStatus = status;
    static const struct {
        int status;
        const char* text;
    } texts[] = {
        {kNoFilter, "No filter recognises the picture"},
        {kShortRead, "The picture is too short"},
        {kNoStream, "No picture data"},
        {kNoMemory, "Not enough memory"},
        {kNotOpen, "Not an open picture"},
        {kSourceOutside, "The area lies outside the picture"},
        {kNoFilters, "No picture filter is installed"},
        {kNoEntry, "The filter cannot do this"},
        {kTooLarge, "The picture is too large"},
        {kBitmapFailed, "The bitmap could not be drawn"},
        {kDibFailed, "The picture could not be drawn"},
        {kMetafileFailed, "The metafile could not be played"},
        {kBadImage, "The picture's data are damaged"},
    };
    const char* what = "";
    for (const auto& t : texts)
        if (t.status == status) what = t.text;
    // Gives for example "Picture.TIF: No filter recognises the picture". A null detail becomes
    // "Invalid File", a status missing from the list leaves the detail alone, and snprintf cuts
    // the text to the buffer.
    std::snprintf(errorText, sizeof errorText, "%s%s%s", detail ? detail : "Invalid File", *what ? ": " : "", what);
    return 0;
}

// Registration order matters, since FindFilter returns the first match. RegisterFilter does not
// call this, so a format registered before the first lookup comes ahead of the built-in ones and
// keeps its tag against them.
void StartManager() {
    Table& t = Filters();
    if (t.started) return;
    t.started = true;
    for (FilterDef (*make)() : {BmpFilter, PcxFilter, JpegFilter, PngFilter, TiffFilter, GifFilter})
        RegisterFilter(make());
}

// A non-null result is locked, and the caller must pair it with GlobalUnlock; on null nothing
// stays locked.
OpenImage* Locked(HIMG image) {
    if (!image || !OpenImages().count(image)) return nullptr;
    auto* o = static_cast<OpenImage*>(GlobalLock(image));
    if (o && std::memcmp(o->magic, "IM20", 4) != 0) {
        GlobalUnlock(image);
        return nullptr;
    }
    return o;
}

// "Picture.TIF" gives "TIF". A name without a dot gives "", which matches no entry because
// RegisterFilter refuses empty tags.
const char* Extension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

// Decodes the whole image into a packed 24-bit bitmap.
int Decode(OpenImage* o) {
    // Later calls reuse the first bitmap.
    if (o->dib) return kOk;
    const Entry& e = Filters().entries[o->filter];
    if (!e.def.decode) return Fail(kNoEntry, e.tag), kNoEntry;
    const size_t rowBytes = Rows24Bytes(o->width);
    const uint64_t imageBytes = static_cast<uint64_t>(rowBytes) * o->height;
    // Checked in 64 bits and before any allocation: 65536 x 21846 pixels need 196,608 x 21,846 =
    // 2^32 + 131,072 bytes, which would pass as 131,072 in 32 bits.
    if (imageBytes > kMaxImageBytes) return Fail(kTooLarge, e.tag), kTooLarge;
    std::vector<uint8_t> rows;
    try {
        // Zero filling gives a fixed value to bytes the decoder leaves alone, such as the padding
        // at the end of a row.
        rows.assign(imageBytes, 0);
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory, e.tag), kNoMemory;
    }
    const ImgInfo info{o->width, o->height};
    const int s = e.def.decode(o->stream->data + o->start, o->stream->length - o->start, info, rows.data(), rowBytes);
    if (s != kOk) return Fail(s, e.tag), s;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + imageBytes);
    if (!block) return Fail(kNoMemory, e.tag), kNoMemory;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(p, &o->info, sizeof o->info);
    // Decoders write the top row first, but a bitmap with positive height stores the bottom row
    // first: of 3 rows, row 0 goes to place 2.
    for (uint32_t y = 0; y < o->height; ++y)
        std::memcpy(p + sizeof(BITMAPINFOHEADER) + (o->height - 1 - y) * rowBytes, rows.data() + y * rowBytes, rowBytes);
    GlobalUnlock(block);
    // Set only once the block is complete, so a failed decode leaves null and the next call tries
    // again.
    o->dib = block;
    return kOk;
}

// The inclusive source rectangle, checked against the image.
bool SourceRect(const OpenImage* o, const RECT* source, RECT* out) {
    *out = source ? *source : RECT{0, 0, static_cast<LONG>(o->width) - 1, static_cast<LONG>(o->height) - 1};
    // The edges are inclusive, so a 40-pixel width allows `right` up to 39. The unsigned casts
    // come after the tests that prove both edges non-negative.
    return out->left >= 0 && out->top >= 0 && out->left <= out->right && out->top <= out->bottom &&
           static_cast<uint64_t>(out->right) < o->width && static_cast<uint64_t>(out->bottom) < o->height;
}

}  // namespace

int StreamRead(ImgStream* s, void* destination, uint16_t length) {
    if (!s || s->position >= s->length) return -1;
    const uint32_t n = std::min<uint32_t>(length, s->length - s->position);
    std::memcpy(destination, s->data + s->position, n);
    s->position += n;
    return static_cast<int>(n);
}

long StreamSeek(ImgStream* s, long offset, int origin) {
    if (!s) return -1;
    // Origin 0 counts from the start, 1 from the position, and other values from the end. Landing
    // exactly on the end is allowed; the next read then gives -1.
    const long base = origin == 0 ? 0 : origin == 1 ? static_cast<long>(s->position) : static_cast<long>(s->length);
    const long target = base + offset;
    if (target < 0 || target > static_cast<long>(s->length)) return -1;
    s->position = static_cast<uint32_t>(target);
    return target;
}

int RegisterFilter(const FilterDef& filter) {
    Table& t = Filters();
    if (!filter.tag || !*filter.tag) return 0;
    for (int i = 1; i <= t.used; ++i)
        if (strcasecmp(t.entries[i].tag, filter.tag) == 0) return 0;
    if (t.used >= kMaxFilters) return 0;
    Entry& e = t.entries[++t.used];
    e.def = filter;
    // Four bytes hold three characters and the terminator; a longer tag is cut.
    std::snprintf(e.tag, sizeof e.tag, "%s", filter.tag);
    return t.used;
}

void ResetFilters() {
    Table& t = Filters();
    // This clears `started` as well, and that is what lets StartManager register the built-in
    // formats again.
    t = Table{};
}

int FilterCount() {
    StartManager();
    return Filters().used;
}

bool TagImportable(const char* tag) {
    StartManager();
    const Table& t = Filters();
    for (int i = 1; tag && i <= t.used; ++i)
        if (strcasecmp(t.entries[i].tag, tag) == 0) return true;
    return false;
}

// The first pass wants both the tag and the recogniser to agree, the second lets the content
// decide: a PCX file tagged TIF fails the TIFF recogniser and is then found as PCX. With a null
// `head` the tag alone decides.
int FindFilter(const char* tag, const uint8_t* head, size_t size) {
    StartManager();
    const Table& t = Filters();
    auto recognises = [&](int i) { return !head || (t.entries[i].def.recognise && t.entries[i].def.recognise(head, size)); };
    for (int i = 1; tag && i <= t.used; ++i)
        if (strcasecmp(t.entries[i].tag, tag) == 0 && recognises(i)) return i;
    // Without a header `recognises` is true for every entry, so the second pass would return entry
    // 1 for an unknown tag.
    if (!head) return 0;
    for (int i = 1; i <= t.used; ++i)
        if (recognises(i)) return i;
    return 0;
}

HIMG ImgOpen(const char* tag, ImgStream* stream, uint32_t start) {
    if (FilterCount() == 0) return Fail(kNoFilters, nullptr), nullptr;
    if (!stream || !stream->data) return Fail(kNoStream, nullptr), nullptr;
    uint8_t head[kProbeSize];
    // A full kProbeSize bytes must follow `start`, so a shorter picture is refused even if its
    // format is known.
    if (StreamSeek(stream, start, 0) < 0 || StreamRead(stream, head, kProbeSize) != static_cast<int>(kProbeSize))
        return Fail(kShortRead, stream->name), nullptr;
    const char* use = tag && *tag ? tag : Extension(stream->name);
    const int filter = FindFilter(use, head, sizeof head);
    if (!filter) return Fail(kNoFilter, stream->name), nullptr;
    const Entry& e = Filters().entries[filter];
    StreamSeek(stream, start, 0);
    ImgInfo info;
    const int s = e.def.info ? e.def.info(stream->data + start, stream->length - start, &info) : kNoEntry;
    if (s != kOk) return Fail(s, e.tag), nullptr;
    // The sizes must fit a positive LONG; a negative biHeight would mean a top-down bitmap.
    if (info.width == 0 || info.height == 0 || info.width > 0x7FFFFFFF || info.height > 0x7FFFFFFF)
        return Fail(kBadImage, e.tag), nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OpenImage));
    if (!block) return Fail(kNoMemory, e.tag), nullptr;
    // Zeroed memory is not enough: the constructor sets the magic that Locked checks and the
    // default raster operation.
    auto* o = new (GlobalLock(block)) OpenImage;
    o->width = info.width;
    o->height = info.height;
    o->filter = filter;
    o->stream = stream;
    o->start = start;
    o->info.biSize = sizeof(BITMAPINFOHEADER);
    o->info.biWidth = static_cast<LONG>(info.width);
    o->info.biHeight = static_cast<LONG>(info.height);
    o->info.biPlanes = 1;
    o->info.biBitCount = 24;
    GlobalUnlock(block);
    OpenImages().insert(block);
    lastStatus = kOk;
    return block;
}

const BITMAPINFOHEADER* ImgGetInfo(HIMG image, BITMAPINFOHEADER* out) {
    OpenImage* o = Locked(image);
    if (!o) return Fail(kNotOpen, nullptr), nullptr;
    *out = o->info;
    GlobalUnlock(image);
    lastStatus = kOk;
    return out;
}

HGLOBAL ImgGetDIB(HIMG image, bool subRect, const RECT* rect) {
    OpenImage* o = Locked(image);
    if (!o) return Fail(kNotOpen, nullptr), nullptr;
    struct Unlock {
        HIMG h;
        ~Unlock() { GlobalUnlock(h); }
    } unlock{image};
    RECT r;
    // The rectangle is checked even when `subRect` is false and it is not otherwise used.
    if (!SourceRect(o, rect, &r)) return Fail(kSourceOutside, nullptr), nullptr;
    if (!subRect) return Decode(o) == kOk ? (lastStatus = kOk, o->dib) : nullptr;
    const uint32_t w = static_cast<uint32_t>(r.right - r.left + 1), h = static_cast<uint32_t>(r.bottom - r.top + 1);
    const size_t rowBytes = Rows24Bytes(w);
    if (static_cast<uint64_t>(rowBytes) * h > kMaxImageBytes) return Fail(kTooLarge, nullptr), nullptr;
    if (Decode(o) != kOk) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + rowBytes * h);
    if (!block) return Fail(kNoMemory, nullptr), nullptr;
    auto* d = static_cast<uint8_t*>(GlobalLock(block));
    const auto* s = static_cast<const uint8_t*>(GlobalLock(o->dib));
    BITMAPINFOHEADER header = o->info;
    header.biWidth = static_cast<LONG>(w);
    header.biHeight = static_cast<LONG>(h);
    header.biSizeImage = 0;
    std::memcpy(d, &header, sizeof header);
    const size_t sourceRow = Rows24Bytes(o->width);
    // Bottom-up: the rectangle's bottom row is the copy's first row.
    for (uint32_t k = 0; k < h; ++k) {
        const uint32_t fromTop = static_cast<uint32_t>(r.bottom) - k;
        // With height 30 and bottom edge 29, k = 0 reads stored row 0; k = 24 is row 5 from the
        // top, stored as row 24. A left edge of 10 skips 30 bytes.
        const uint8_t* from = s + sizeof(BITMAPINFOHEADER) + (o->height - 1 - fromTop) * sourceRow + r.left * 3;
        std::memcpy(d + sizeof header + k * rowBytes, from, w * 3);
    }
    GlobalUnlock(o->dib);
    GlobalUnlock(block);
    lastStatus = kOk;
    return block;
}

int ImgDraw(HIMG image, HDC dc, const RECT& destination, const RECT* source) {
    OpenImage* o = Locked(image);
    if (!o) return Fail(kNotOpen, nullptr);
    struct Unlock {
        HIMG h;
        ~Unlock() { GlobalUnlock(h); }
    } unlock{image};
    RECT r;
    if (!SourceRect(o, source, &r)) return Fail(kSourceOutside, nullptr);
    if (Decode(o) != kOk) return 0;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(o->dib));
    const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
    const int sw = r.right - r.left + 1, sh = r.bottom - r.top + 1;
    // The source y counts from the bottom of the bitmap: with height 4 and bottom edge 2 it is 4 -
    // 1 - 2 = 1. Inclusive edges add one to each extent, so 12 to 19 is 8 pixels.
    const int drawn = StretchDIBits(dc, destination.left, destination.top, destination.right - destination.left + 1,
                                    destination.bottom - destination.top + 1, r.left,
                                    static_cast<int>(o->height) - 1 - r.bottom, sw, sh, p + sizeof(BITMAPINFOHEADER),
                                    info, DIB_RGB_COLORS, o->rop);
    GlobalUnlock(o->dib);
    if (!drawn) return Fail(kDibFailed, nullptr);
    lastStatus = kOk;
    return 1;
}

int ImgPrint(HIMG image, HDC dc, const RECT& destination, const RECT* source) {
    return ImgDraw(image, dc, destination, source);
}

// Closing leaves the status as it was, so the result tells of the operation before: after a failed
// decode it is 0, although the image is freed. The bitmap goes first because its handle lives in
// the image's block.
int ImgClose(HIMG image) {
    OpenImage* o = Locked(image);
    if (!o) return Fail(kNotOpen, nullptr);
    if (o->dib) GlobalFree(o->dib);
    o->~OpenImage();
    GlobalUnlock(image);
    OpenImages().erase(image);
    GlobalFree(image);
    return lastStatus == kOk ? 1 : 0;
}

int ImgStatus() { return lastStatus; }
void ImgSetStatus(int status) { lastStatus = status; }
const char* ImgErrorText() { return errorText; }

// Listed separately from the makers in StartManager; a format added there needs its tag here, in
// the same place.
std::vector<const char*> BuiltInTags() { return {"BMP", "PCX", "JPG", "PNG", "TIF", "GIF"}; }

}  // namespace imgfilt
