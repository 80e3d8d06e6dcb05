// JPEG through libjpeg-turbo (baseline and progressive; grey, colour and
// CMYK brought to blue-green-red).
#include <cstddef>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filters_internal.h"

namespace imgfilt {

namespace jpeg_filter {

struct Errors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void Fatal(j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); }
void Silent(j_common_ptr, int) {}

bool Recognise(const uint8_t* head, size_t size) { return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF; }

// A photograph whose full-size rows would pass the decode limit is read at
// the largest of libjpeg's reduced scales (1/2, 1/4, 1/8) that keeps within
// it, so that it can still be imported; past 1/8 it stays full size and the
// manager refuses it.
void ChooseScale(jpeg_decompress_struct* c) {
    for (unsigned denominator : {1u, 2u, 4u, 8u}) {
        c->scale_num = 1;
        c->scale_denom = denominator;
        jpeg_calc_output_dimensions(c);
        if (static_cast<uint64_t>(Rows24Bytes(c->output_width)) * c->output_height <= kMaxImageBytes) return;
    }
    c->scale_denom = 1;
    jpeg_calc_output_dimensions(c);
}

// Reads the header (and, with `rows`, the image).
int Run(const uint8_t* d, size_t size, ImgInfo* out, uint8_t* rows, size_t rowBytes) {
    jpeg_decompress_struct c;
    Errors errors;
    c.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = Fatal;
    errors.manager.emit_message = Silent;
    std::vector<uint8_t> cmyk;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&c);
        return kBadImage;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, d, static_cast<unsigned long>(size));
    jpeg_read_header(&c, TRUE);
    const bool isCmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    ChooseScale(&c);
    if (!rows) {
        out->width = c.output_width;
        out->height = c.output_height;
        jpeg_destroy_decompress(&c);
        return kOk;
    }
    c.out_color_space = isCmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    if (c.output_width != out->width || c.output_height != out->height) {
        jpeg_destroy_decompress(&c);
        return kBadImage;
    }
    if (isCmyk) cmyk.resize(static_cast<size_t>(c.output_width) * 4);
    while (c.output_scanline < c.output_height) {
        uint8_t* row = rows + c.output_scanline * rowBytes;
        JSAMPROW line = isCmyk ? cmyk.data() : row;
        jpeg_read_scanlines(&c, &line, 1);
        if (isCmyk) {
            // Adobe's inverted CMYK: each channel times K.
            for (uint32_t x = 0; x < c.output_width; ++x) {
                const uint8_t* p = &cmyk[4 * x];
                row[3 * x + 2] = static_cast<uint8_t>(p[0] * p[3] / 255);
                row[3 * x + 1] = static_cast<uint8_t>(p[1] * p[3] / 255);
                row[3 * x] = static_cast<uint8_t>(p[2] * p[3] / 255);
            }
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return kOk;
}

int Info(const uint8_t* d, size_t size, ImgInfo* out) { return Run(d, size, out, nullptr, 0); }

int Decode(const uint8_t* d, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) {
    ImgInfo expected = info;
    return Run(d, size, &expected, rows, rowBytes);
}

}  // namespace jpeg_filter

FilterDef JpegFilter() { return FilterDef{"JPG", "JPEG picture", jpeg_filter::Recognise, jpeg_filter::Info, jpeg_filter::Decode}; }

}  // namespace imgfilt
