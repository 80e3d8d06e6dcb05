// Resource bundle files (.vrb): one language's resources of one deliverable.
//
// All numbers are little-endian. Layout:
//
//   offset  size  field
//   0       4     magic "VRB\x1A"
//   4       2     format version (1)
//   6       2     flags (0)
//   8       4     entry count N
//   12      4     total file size in bytes, trailer included
//   16      4     string pool offset
//   20      4     string pool size
//   24      8     reserved (0)
//   32      16*N  directory, sorted by (type, name); each entry:
//                   u32 type, u32 name, u32 data offset, u32 data size
//                 a type or name below 0x10000 is a resource number (1..65535);
//                 0x80000000 | n is the name at offset n of the string pool
//   ...           string pool: NUL-terminated names, upper case (code page 1252)
//   ...           data blobs, each starting on a 4-byte boundary
//   size-4  4     CRC-32 (IEEE 802.3) of every byte before it
//
// A reader refuses a file whose magic, version, size, checksum or any offset
// is wrong, so a damaged or truncated bundle is never half-read.
//
// Blob contents by type (numbers as Win32 has them):
//   RT_STRING (6)      blocks of 16 strings as Win32 groups them: block
//                      (id >> 4) + 1 holds ids with the same high bits; each of
//                      the 16 slots is u16 length + that many 1252 bytes
//                      (no terminator; length 0 for an absent string)
//   RT_RCDATA (10) and named or numbered custom types: raw bytes
//   RT_DIALOG (5), RT_MENU (4), RT_ACCELERATOR (9): the template forms
//                      documented in platform/resource_templates.h
//   RT_BITMAP (2)      a .bmp file without its 14-byte file header
//   RT_ICON (3) / RT_CURSOR (1) and RT_GROUP_ICON (14) / RT_GROUP_CURSOR (12):
//                      the images and group directories of an .ico/.cur file,
//                      laid out as Win32 stores them
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bundle {

inline constexpr uint16_t kRtCursor = 1;
inline constexpr uint16_t kRtBitmap = 2;
inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kRtMenu = 4;
inline constexpr uint16_t kRtDialog = 5;
inline constexpr uint16_t kRtString = 6;
inline constexpr uint16_t kRtAccelerator = 9;
inline constexpr uint16_t kRtRcdata = 10;
inline constexpr uint16_t kRtGroupCursor = 12;
inline constexpr uint16_t kRtGroupIcon = 14;

inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kDirectoryEntrySize = 16;
inline constexpr size_t kTrailerSize = 4;

// A resource type or name: a number (1..65535) or an upper-case name.
struct ResId {
    uint16_t number = 0;
    std::string name;  // empty for a number

    static ResId Number(uint16_t n) { return ResId{n, {}}; }
    static ResId Name(std::string_view text);  // folds to upper case
    bool IsNumber() const { return name.empty(); }
    auto operator<=>(const ResId&) const = default;
};

// Human-readable form for messages: "26988" or "FUNCGROUP".
std::string ToString(const ResId& id);

struct Entry {
    ResId type;
    ResId name;
    std::vector<uint8_t> data;
};

// Where an entry's data lies inside a decoded file.
struct EntryView {
    ResId type;
    ResId name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Serialises entries; they are sorted and must have distinct (type, name).
std::vector<uint8_t> EncodeBundle(std::vector<Entry> entries);

// Checks a whole file and lists its entries in directory order. On failure
// returns false and says why in `why`.
bool DecodeBundle(std::span<const uint8_t> file, std::vector<EntryView>& entries, std::string& why);

// Upper case in code page 1252 (as resource names are compared).
std::string UpperName(std::string_view text);

uint32_t Crc32(std::span<const uint8_t> bytes);

// The string table block holding string `id`, and its slot in the block.
inline uint16_t StringBlockOf(uint16_t id) { return static_cast<uint16_t>((id >> 4) + 1); }
inline unsigned StringSlotOf(uint16_t id) { return id & 15u; }

// Finds slot `slot` of a string block; false if the block is malformed.
bool StringInBlock(std::span<const uint8_t> block, unsigned slot, std::string_view& text);

}  // namespace platform::bundle
