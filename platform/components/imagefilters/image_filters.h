// Picture import filters: a table of image formats by type tag, each with a
// recogniser and a decoder, opened over a memory stream; an open image
// (a moveable block marked "IM20") answers its information, decodes into a
// 24-bit device-independent bitmap and draws itself into a DC. JPEG, PNG,
// TIFF and GIF are decoded by the system's libraries, PCX and BMP here.
// Every operation leaves a status on the calling thread (1 success) and,
// on failure, a bounded error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_gdi.h"

namespace imgfilt {

enum Status : int {
    kOk = 1,
    kNoFilter = 2,         // no filter recognises the image
    kShortRead = 3,        // fewer than kProbeSize bytes in the stream
    kNoStream = 4,
    kNoMemory = 6,
    kNotOpen = 8,          // not an open image
    kSourceOutside = 13,   // source rectangle outside the image
    kNoFilters = 15,
    kNoEntry = 17,         // the filter lacks the operation
    kTooLarge = 18,
    kBitmapFailed = 20,
    kDibFailed = 21,
    kMetafileFailed = 22,
    kBadImage = 30,        // the filter's own: the image's data are damaged or cut short
};

inline constexpr size_t kProbeSize = 100;
inline constexpr int kMaxFilters = 29;
// The largest decoded image (bytes of rows).
inline constexpr uint64_t kMaxImageBytes = 0xF90000;
inline constexpr size_t kErrorTextSize = 200;

// A stream over bytes the caller keeps alive (a locked picture value).
struct ImgStream {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;
    char name[16] = "Picture";
};
// Bytes copied (fewer at the end), -1 when already at the end.
int StreamRead(ImgStream* stream, void* destination, uint16_t length);
// The new position; -1 and no move when it would pass either end.
long StreamSeek(ImgStream* stream, long offset, int origin);

// What a filter tells of an image before decoding it.
struct ImgInfo {
    uint32_t width = 0;
    uint32_t height = 0;
};

// One format: its tag (at most 3 characters), whether a header is of it,
// its information, and its decoder into 24-bit rows, top row first,
// blue-green-red, `rowBytes` apart.
struct FilterDef {
    const char* tag = nullptr;
    const char* description = nullptr;
    bool (*recognise)(const uint8_t* head, size_t size) = nullptr;
    int (*info)(const uint8_t* data, size_t size, ImgInfo* out) = nullptr;
    int (*decode)(const uint8_t* data, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) = nullptr;
};

// Registers a format in the first free entry; a tag already registered is
// kept by its first filter. The entry's index (1 to kMaxFilters), 0 when
// the tag was taken or the table is full.
int RegisterFilter(const FilterDef& filter);
// Forgets every registered format (the built-in ones come back on next use).
void ResetFilters();
// The number of registered formats, starting the manager when needed.
int FilterCount();
bool TagImportable(const char* tag);

// The entry that opens an image of `tag` whose first bytes are `head`: an
// entry of that tag that recognises it, else any entry that does; 0 none.
int FindFilter(const char* tag, const uint8_t* head, size_t size);

using HIMG = HGLOBAL;
// Opens the image at `start` of the stream, with `tag` or, when null, the
// extension of the stream's name. Null on failure (status set).
HIMG ImgOpen(const char* tag, ImgStream* stream, uint32_t start);
// The image's header (24 bits, width and height in pixels), null when
// `image` is not an open image.
const BITMAPINFOHEADER* ImgGetInfo(HIMG image, BITMAPINFOHEADER* out);
// The decoded bitmap: packed (header then rows, bottom-up). Without
// `subRect` mode the image keeps it (do not free); in sub-rectangle mode a
// new block of `rect` (inclusive, null the whole image) the caller frees.
HGLOBAL ImgGetDIB(HIMG image, bool subRect, const RECT* rect);
// Stretches the image (or its inclusive source rectangle) into the
// inclusive destination rectangle; 1 on success.
int ImgDraw(HIMG image, HDC dc, const RECT& destination, const RECT* source);
int ImgPrint(HIMG image, HDC dc, const RECT& destination, const RECT* source);
// 1 when the status was success.
int ImgClose(HIMG image);

int ImgStatus();
void ImgSetStatus(int status);
// The last error text (at most kErrorTextSize - 1 characters).
const char* ImgErrorText();

// The built-in formats' tags, in registration order.
std::vector<const char*> BuiltInTags();

}  // namespace imgfilt
