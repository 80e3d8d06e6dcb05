// PCX files: run-length coded planes of 1 or 8 bits (two-colour, EGA
// sixteen-colour, 256-colour with the palette at the end, and three-plane
// true colour).
#include <cstring>
#include <vector>

#include "filters_internal.h"

namespace imgfilt {

namespace pcx_filter {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr size_t kHeader = 128;

bool Recognise(const uint8_t* h, size_t size) {
    // The window's corners must be in order, or the subtractions in Info would go below zero.
    // Depths 2 and 4 pass here, yet Decode refuses them.
    return size >= 12 && h[0] == 0x0A && h[1] <= 5 && h[2] == 1 &&
           (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8) && Get16(h + 8) >= Get16(h + 4) &&
           Get16(h + 10) >= Get16(h + 6);
}

int Info(const uint8_t* d, size_t size, ImgInfo* out) {
    if (size < kHeader || !Recognise(d, size)) return kBadImage;
    // Both corners belong to the picture, so 0 to 639 is 640 wide.
    out->width = static_cast<uint32_t>(Get16(d + 8) - Get16(d + 4)) + 1;
    out->height = static_cast<uint32_t>(Get16(d + 10) - Get16(d + 6)) + 1;
    return kOk;
}

int Decode(const uint8_t* d, size_t size, const ImgInfo& info, uint8_t* rows, size_t rowBytes) {
    if (size < kHeader || !Recognise(d, size)) return kBadImage;
    const unsigned bits = d[3], planes = d[65];
    const size_t lineBytes = Get16(d + 66);
    if (!(bits == 1 && planes >= 1 && planes <= 4) && !(bits == 8 && (planes == 1 || planes == 3))) return kBadImage;
    // Each plane's line must hold the full width: 640 pixels of 1 bit need 80 bytes. The reads
    // from line below rely on this.
    if (lineBytes * 8 < static_cast<size_t>(info.width) * bits) return kBadImage;
    // The 256-colour palette: 0x0C and 768 bytes at the end of the file.
    const uint8_t* palette = d + 16;
    if (bits == 8 && planes == 1) {
        if (size < kHeader + 769 || d[size - 769] != 0x0C) return kBadImage;
        palette = d + size - 768;
    }
    const uint8_t mono[6] = {0, 0, 0, 255, 255, 255};
    // Two-colour pictures are shown in black and white, whatever palette the header holds.
    if (bits == 1 && planes == 1) palette = mono;
    const size_t scan = lineBytes * planes;
    std::vector<uint8_t> line(scan);
    size_t at = kHeader;
    for (uint32_t y = 0; y < info.height; ++y) {
        // One scan line of all planes is unpacked before its pixels are made, as a pixel can need
        // bytes from several planes.
        for (size_t n = 0; n < scan;) {
            if (at >= size) return kBadImage;
            uint8_t b = d[at++];
            size_t count = 1;
            // The two top bits mark a run and the six low ones count it: 0xC5 0x07 is five bytes
            // of 7. A single byte of 0xC0 or more must therefore be stored as a run of 1.
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (at >= size) return kBadImage;
                b = d[at++];
            }
            // A run may not cross the end of a scan line; its rest is dropped.
            for (; count && n < scan; --count) line[n++] = b;
        }
        uint8_t* out = rows + y * rowBytes;
        for (uint32_t x = 0; x < info.width; ++x, out += 3) {
            // The planes follow one another in the line, lineBytes apart: red, green, blue.
            if (bits == 8 && planes == 3) {
                out[2] = line[x];
                out[1] = line[lineBytes + x];
                out[0] = line[2 * lineBytes + x];
                continue;
            }
            unsigned index = 0;
            if (bits == 8) {
                index = line[x];
            } else {
                // Each plane gives one bit of the index, plane 0 the lowest: planes 0 and 2 set
                // make 5. Pixel 10 is bit 5 of byte 1 in its plane.
                for (unsigned p = 0; p < planes; ++p)
                    index |= ((line[p * lineBytes + x / 8] >> (7 - x % 8)) & 1u) << p;
            }
            // Palette entries are red, green, blue, so they are turned round for the output.
            const uint8_t* rgb = palette + 3 * index;
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
    }
    return kOk;
}

}  // namespace pcx_filter

FilterDef PcxFilter() { return FilterDef{"PCX", "PCX picture", pcx_filter::Recognise, pcx_filter::Info, pcx_filter::Decode}; }

}  // namespace imgfilt
