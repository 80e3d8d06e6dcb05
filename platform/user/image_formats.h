// Stored forms of bitmaps, icons and cursors: packed DIBs (bitmap
// resources, .bmp files after their file header), icon and cursor images
// (a DIB of twice the height: colour rows, then the AND mask) and the
// directories that list the sizes of one icon (group resources, .ico/.cur).
// Every reader checks the sizes it is given; damaged data is refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "icon_objects.h"

namespace platform::user {

// A checked packed DIB: the header and colour table copied out (so that the
// colours can be remapped) and the pixel bits left where they are.
struct PackedDib {
    std::vector<uint8_t> info;  // BITMAPINFOHEADER + colour table
    std::span<const uint8_t> bits;
    const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(info.data()); }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    int ColourCount() const { return static_cast<int>((info.size() - sizeof(BITMAPINFOHEADER)) / 4); }
    RGBQUAD* Colours() { return reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER)); }
};

// `data` is a packed DIB; `bitsOffset` (from a .bmp file header) places the
// bits, 0: right after the colour table.
bool ReadPackedDib(std::span<const uint8_t> data, PackedDib& dib, size_t bitsOffset = 0);
// The bits of a .bmp file; false when it is not one.
bool ReadBitmapFile(std::span<const uint8_t> file, PackedDib& dib);

// One icon or cursor image (PNG-compressed images are refused).
bool ReadIconImage(std::span<const uint8_t> data, bool isIcon, POINT hotspot, IconImage& image);

struct DirectoryEntry {
    int width = 0, height = 0, bitCount = 0;
    uint16_t id = 0;                 // group resources: the image's resource id
    uint32_t offset = 0, size = 0;   // files: where the image lies
    POINT hotspot{0, 0};             // .cur files
};
// A group resource (RT_GROUP_ICON / RT_GROUP_CURSOR).
bool ReadGroupDirectory(std::span<const uint8_t> data, bool isIcon, std::vector<DirectoryEntry>& entries);
// An .ico or .cur file's directory (entries lying outside the file refused).
bool ReadFileDirectory(std::span<const uint8_t> file, bool isIcon, std::vector<DirectoryEntry>& entries);
// The entry that fits `cx` x `cy` best; -1 for an empty list.
int BestEntry(const std::vector<DirectoryEntry>& entries, int cx, int cy, bool monochrome);

}  // namespace platform::user
