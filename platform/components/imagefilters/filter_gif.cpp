// GIF through giflib: the first image on the logical screen, interlaced or
// not, its transparent colour shown as the palette gives it.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "filters_internal.h"

namespace imgfilt {

namespace gif_filter {

// The read position over the file in memory; at never passes size, so the subtraction in Read
// cannot wrap.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int Read(GifFileType* g, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(g->UserData);
    if (n <= 0) return 0;
    // Near the end fewer bytes than asked are given, and the short count tells giflib that the
    // data has run out.
    const size_t k = std::min<size_t>(static_cast<size_t>(n), s->size - s->at);
    std::memcpy(out, s->data + s->at, k);
    s->at += k;
    return static_cast<int>(k);
}

bool Recognise(const uint8_t* h, size_t size) {
    return size >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0);
}

int Info(const uint8_t* d, size_t size, ImgInfo* out) {
    if (size < 10 || !Recognise(d, size)) return kBadImage;
    // This is the size of the logical screen, low byte first (0x40, 0x01 is 320); the first image
    // can be smaller.
    out->width = static_cast<uint32_t>(d[6] | d[7] << 8);
    out->height = static_cast<uint32_t>(d[8] | d[9] << 8);
    return kOk;
}

int Decode(const uint8_t* d, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) {
    // giflib reads through this pointer, so s must live until g is closed.
    Source s{d, size, 0};
    int error = 0;
    GifFileType* g = DGifOpen(&s, Read, &error);
    if (!g) return kBadImage;
    int status = kBadImage;
    // DGifSlurp reads the whole file, so damage in a later image fails the first one too. The
    // screen must match info because the loops below write info's width and height.
    if (DGifSlurp(g) == GIF_OK && g->ImageCount > 0 && static_cast<uint32_t>(g->SWidth) == info.width &&
        static_cast<uint32_t>(g->SHeight) == info.height) {
        const SavedImage& image = g->SavedImages[0];
        const GifImageDesc& desc = image.ImageDesc;
        // The image's own palette goes before the shared one; with neither, the picture is
        // refused.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : g->SColorMap;
        if (map && image.RasterBits) {
            // The screen starts in the background colour.
            const GifColorType back = g->SBackGroundColor < map->ColorCount ? map->Colors[g->SBackGroundColor]
                                                                              : GifColorType{0, 0, 0};
            // The whole screen is filled first because the image may cover only part of it.
            for (uint32_t y = 0; y < info.height; ++y)
                for (uint32_t x = 0; x < info.width; ++x) {
                    uint8_t* out = rows + y * rowBytes + 3 * x;
                    out[0] = back.Blue, out[1] = back.Green, out[2] = back.Red;
                }
            for (int y = 0; y < desc.Height; ++y) {
                const int sy = desc.Top + y;
                if (sy < 0 || static_cast<uint32_t>(sy) >= info.height) continue;
                for (int x = 0; x < desc.Width; ++x) {
                    const int sx = desc.Left + x;
                    // Parts outside the screen are skipped: Left 10 and Width 20 on a screen 16
                    // wide draw columns 10 to 15.
                    if (sx < 0 || static_cast<uint32_t>(sx) >= info.width) continue;
                    const int index = image.RasterBits[static_cast<size_t>(y) * desc.Width + x];
                    // An index past the palette is drawn black.
                    const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                    uint8_t* out = rows + static_cast<size_t>(sy) * rowBytes + 3 * static_cast<size_t>(sx);
                    out[0] = c.Blue, out[1] = c.Green, out[2] = c.Red;
                }
            }
            status = kOk;
        }
    }
    // This also frees the palettes and pixels, so it must follow their last use.
    DGifCloseFile(g, &error);
    return status;
}

}  // namespace gif_filter

FilterDef GifFilter() { return FilterDef{"GIF", "GIF picture", gif_filter::Recognise, gif_filter::Info, gif_filter::Decode}; }

}  // namespace imgfilt
