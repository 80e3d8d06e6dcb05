// PNG through libpng: every colour type and depth, interlaced or not,
// brought to 8-bit blue-green-red (16-bit samples keep their high byte,
// transparency is dropped).
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "filters_internal.h"

namespace imgfilt {

namespace png_filter {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->size - s->at) png_error(png, "short");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

void Quiet(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

bool Recognise(const uint8_t* head, size_t size) { return size >= 8 && png_sig_cmp(head, 0, 8) == 0; }

int Info(const uint8_t* d, size_t size, ImgInfo* out) {
    // IHDR is the first chunk: width and height at 16 and 20, big-endian.
    if (size < 24 || !Recognise(d, size) || std::memcmp(d + 12, "IHDR", 4) != 0) return kBadImage;
    out->width = static_cast<uint32_t>(d[16]) << 24 | d[17] << 16 | d[18] << 8 | d[19];
    out->height = static_cast<uint32_t>(d[20]) << 24 | d[21] << 16 | d[22] << 8 | d[23];
    return kOk;
}

int Decode(const uint8_t* d, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, QuietWarning);
    if (!png) return kNoMemory;
    png_infop pi = png_create_info_struct(png);
    if (!pi) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return kNoMemory;
    }
    Source source{d, size, 0};
    std::vector<png_bytep> pointers(info.height);
    for (uint32_t y = 0; y < info.height; ++y) pointers[y] = rows + y * rowBytes;
    // Rows are one byte wider than needed when libpng still carries the
    // stripped alpha: decode into a wider buffer instead.
    std::vector<uint8_t> wide;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pi, nullptr);
        return kBadImage;
    }
    png_set_read_fn(png, &source, ReadBytes);
    png_read_info(png, pi);
    if (png_get_image_width(png, pi) != info.width || png_get_image_height(png, pi) != info.height)
        png_error(png, "size");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, pi);
    if (png_get_rowbytes(png, pi) != static_cast<size_t>(info.width) * 3) png_error(png, "layout");
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &pi, nullptr);
    return kOk;
}

}  // namespace png_filter

FilterDef PngFilter() { return FilterDef{"PNG", "Portable network graphics", png_filter::Recognise, png_filter::Info, png_filter::Decode}; }

}  // namespace imgfilt
