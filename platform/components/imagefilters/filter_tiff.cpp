// TIFF through libtiff (any compression and layout libtiff reads as RGBA;
// the first directory).
#include <tiffio.h>

#include <cstring>
#include <vector>

#include "filters_internal.h"

namespace imgfilt {

namespace tiff_filter {

// The handle libtiff passes back to the callbacks below. It borrows the bytes, and `at` may lie
// beyond `size` after a seek, which Read treats as the end.
struct Source {
    const uint8_t* data;
    size_t size;
    toff_t at;
};

tsize_t Read(thandle_t h, tdata_t out, tsize_t n) {
    auto* s = static_cast<Source*>(h);
    if (n <= 0 || s->at >= s->size) return 0;
    // The test above keeps `at` below `size`, so the subtraction cannot wrap: with 100 bytes and
    // `at` 90, a request for 16 copies 10.
    const size_t k = std::min<size_t>(static_cast<size_t>(n), s->size - s->at);
    std::memcpy(out, s->data + s->at, k);
    s->at += k;
    return static_cast<tsize_t>(k);
}
tsize_t Write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t Seek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(h);
    const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->size;
    // toff_t is unsigned, so a backward offset arrives as a huge value and the addition wraps
    // round to the right position.
    s->at = base + offset;
    return s->at;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<Source*>(h)->size; }
// Zero tells libtiff that there is no mapping, so it goes through Read and Seek.
int Map(thandle_t, tdata_t*, toff_t*) { return 0; }
void Unmap(thandle_t, tdata_t, toff_t) {}

void Quiet(const char*, const char*, va_list) {}

bool Recognise(const uint8_t* h, size_t size) {
    return size >= 4 && ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
                         (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42));
}

TIFF* Open(Source* s) {
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    return TIFFClientOpen("Picture", "rm", s, Read, Write, Seek, Close, Size, Map, Unmap);
}

// Only tags are read here, no pixels; a zero width or height passes and is refused by ImgOpen.
int Info(const uint8_t* d, size_t size, ImgInfo* out) {
    Source s{d, size, 0};
    TIFF* t = Open(&s);
    if (!t) return kBadImage;
    uint32_t w = 0, h = 0;
    const bool ok = TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(t);
    if (!ok) return kBadImage;
    out->width = w;
    out->height = h;
    return kOk;
}

int Decode(const uint8_t* d, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) {
    Source s{d, size, 0};
    TIFF* t = Open(&s);
    if (!t) return kBadImage;
    std::vector<uint32_t> raster;
    raster.resize(static_cast<size_t>(info.width) * info.height);
    // Top-left orientation makes the first raster row the picture's top row, the order FilterDef
    // asks of a decoder.
    const int ok = TIFFReadRGBAImageOriented(t, info.width, info.height, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(t);
    if (!ok) return kBadImage;
    for (uint32_t y = 0; y < info.height; ++y) {
        uint8_t* out = rows + y * rowBytes;
        const uint32_t* in = raster.data() + static_cast<size_t>(y) * info.width;
        for (uint32_t x = 0; x < info.width; ++x, out += 3) {
            // libtiff packs a pixel into a 32-bit word; the macros pick out the channels, and
            // alpha is dropped.
            out[0] = static_cast<uint8_t>(TIFFGetB(in[x]));
            out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
            out[2] = static_cast<uint8_t>(TIFFGetR(in[x]));
        }
    }
    return kOk;
}

}  // namespace tiff_filter

FilterDef TiffFilter() { return FilterDef{"TIF", "TIFF picture", tiff_filter::Recognise, tiff_filter::Info, tiff_filter::Decode}; }

}  // namespace imgfilt
