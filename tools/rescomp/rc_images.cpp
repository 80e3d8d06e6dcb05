/*
 * Turns the contents of .bmp, .ico and .cur files into resource blobs. A bitmap only loses its
 * file header. An icon or cursor file is split up: its directory is walked entry by entry, each
 * image becomes a blob of its own, and a group directory is built alongside that refers to the
 * images by id instead of by file offset.
 */
#include "byte_io.h"
#include "rc_parse.h"

namespace rescomp {
namespace {

using platform::bundle::ByteReader;
using platform::bundle::ByteWriter;

constexpr size_t kBitmapFileHeader = 14;
constexpr size_t kIconDirEntry = 16;

struct IconDirEntry {
    uint8_t width = 0, height = 0, colors = 0, reserved = 0;
    uint16_t planesOrHotX = 0, bitsOrHotY = 0;
    uint32_t size = 0, offset = 0;
};

// Planes and bit count from the image's own BITMAPINFOHEADER, when it has one
// (PNG-compressed images keep the directory's values).
void InfoHeaderBits(std::span<const uint8_t> image, uint16_t& planes, uint16_t& bits)
{
    ByteReader r(image);
    uint32_t headerSize = 0;
    int32_t width = 0, height = 0;
    uint16_t p = 0, b = 0;
    if (r.U32(headerSize) && headerSize >= 40 && r.I32(width) && r.I32(height) && r.U16(p) && r.U16(b)) {
        planes = p;
        bits = b;
    }
}

}  // namespace

std::vector<uint8_t> BitmapResource(const Token& at, const std::vector<uint8_t>& file)
{
    if (file.size() <= kBitmapFileHeader || file[0] != 'B' || file[1] != 'M')
        Fail(at, "'" + at.text + "' is not a .bmp file");
    return std::vector<uint8_t>(file.begin() + kBitmapFileHeader, file.end());
}

ImageSet IconResource(const Token& at, const std::vector<uint8_t>& file, bool cursor, uint16_t firstId)
{
    const char* kind = cursor ? "cursor" : "icon";
    ByteReader r(file);
    uint16_t reserved = 0, type = 0, count = 0;
    if (!r.U16(reserved) || !r.U16(type) || !r.U16(count) || reserved != 0 || type != (cursor ? 2 : 1) || count == 0)
        Fail(at, "'" + at.text + "' is not " + (cursor ? "a .cur" : "an .ico") + " file");

    ImageSet set;
    ByteWriter group;
    group.U16(0);
    group.U16(type);
    group.U16(count);
    for (uint16_t i = 0; i < count; ++i) {
        IconDirEntry e;
        if (!r.U8(e.width) || !r.U8(e.height) || !r.U8(e.colors) || !r.U8(e.reserved) || !r.U16(e.planesOrHotX) ||
            !r.U16(e.bitsOrHotY) || !r.U32(e.size) || !r.U32(e.offset))
            Fail(at, std::string("truncated ") + kind + " directory in '" + at.text + "'");
        // The sum is taken in 64 bits, since two 32-bit fields could wrap round and pass. Images
        // must also start after the directory: with 2 entries, at 6 + 16 * 2 = 38 or later.
        if (uint64_t{e.offset} + e.size > file.size() || e.offset < 6 + kIconDirEntry * count)
            Fail(at, std::string(kind) + " image " + std::to_string(i) + " lies outside '" + at.text + "'");
        const std::span<const uint8_t> image(file.data() + e.offset, e.size);
        const auto id = static_cast<uint16_t>(firstId + i);

        ByteWriter blob;
        // The group entry has no field for a cursor's hot spot, so it travels in front of the
        // image data.
        if (cursor) {
            blob.U16(e.planesOrHotX);
            blob.U16(e.bitsOrHotY);
        }
        blob.Bytes(image);
        set.images.push_back(std::move(blob.Data()));

        // In a cursor file these two entry fields hold the hot spot, so they cannot supply planes
        // and bit count.
        uint16_t planes = cursor ? 1 : e.planesOrHotX;
        uint16_t bits = cursor ? 1 : e.bitsOrHotY;
        InfoHeaderBits(image, planes, bits);
        if (cursor) {
            group.U16(e.width == 0 ? 256 : e.width);
            // A stored 0 stands for 256 and is written as 512; a height of 32 becomes 64.
            group.U16(static_cast<uint16_t>((e.height == 0 ? 256 : e.height) * 2));
        } else {
            group.U8(e.width);
            group.U8(e.height);
            group.U8(e.colors);
            group.U8(0);
        }
        group.U16(planes);
        group.U16(bits);
        // Has to match the blob's length, hot spot included: a 100-byte cursor image is listed as
        // 104.
        group.U32(e.size + (cursor ? 4 : 0));
        group.U16(id);
    }
    set.group = std::move(group.Data());
    return set;
}

}  // namespace rescomp
