// On-disk layout of a compound file: header fields, sector markers, directory
// entry fields, and little-endian access to them.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_order.h"

namespace platform::cfb {

inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

inline constexpr uint32_t kHeaderSize = 512;
inline constexpr uint32_t kSectorSize = 512;  // version 3, which we write
inline constexpr uint32_t kMiniSectorSize = 64;
// A stream of exactly 4096 bytes already lies in ordinary sectors; smaller ones lie in mini
// sectors.
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr uint32_t kDirEntrySize = 128;
// These entries fill the header to its end: 76 + 109 * 4 = 512.
inline constexpr uint32_t kHeaderDifatCount = 109;
// With the terminating zero this makes 32 UTF-16 units, the 64 bytes between kName and
// kNameLength.
inline constexpr uint32_t kMaxNameChars = 31;

// Values from here up are not sector numbers, so a bound at or below this one also stops a chain
// at its end marker.
inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
inline constexpr uint32_t kDifSect = 0xFFFFFFFCu;
inline constexpr uint32_t kFatSect = 0xFFFFFFFDu;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
// Same value as kFreeSect, but used for directory entry ids, where it means no sibling or child.
inline constexpr uint32_t kNoStream = 0xFFFFFFFFu;

// Header field offsets.
namespace hdr {
inline constexpr uint32_t kMinorVersion = 24;
inline constexpr uint32_t kMajorVersion = 26;
inline constexpr uint32_t kByteOrder = 28;
// Shifts are exponents: 9 means 512-byte sectors, 12 means 4096.
inline constexpr uint32_t kSectorShift = 30;
inline constexpr uint32_t kMiniSectorShift = 32;
inline constexpr uint32_t kNumDirSectors = 40;
inline constexpr uint32_t kNumFatSectors = 44;
inline constexpr uint32_t kFirstDirSector = 48;
inline constexpr uint32_t kMiniCutoff = 56;
inline constexpr uint32_t kFirstMiniFatSector = 60;
inline constexpr uint32_t kNumMiniFatSectors = 64;
inline constexpr uint32_t kFirstDifatSector = 68;
inline constexpr uint32_t kNumDifatSectors = 72;
inline constexpr uint32_t kDifat = 76;
}  // namespace hdr

// Directory entry field offsets.
namespace dir {
inline constexpr uint32_t kName = 0;
// Counted in bytes with the terminator, so a five-letter name stores 12.
inline constexpr uint32_t kNameLength = 64;
inline constexpr uint32_t kType = 66;
inline constexpr uint32_t kColor = 67;
inline constexpr uint32_t kLeft = 68;
inline constexpr uint32_t kRight = 72;
inline constexpr uint32_t kChild = 76;
inline constexpr uint32_t kClsid = 80;
inline constexpr uint32_t kStateBits = 96;
inline constexpr uint32_t kCreated = 100;
inline constexpr uint32_t kModified = 108;
inline constexpr uint32_t kStart = 116;
// Eight bytes, which end the entry at 128.
inline constexpr uint32_t kSize = 120;
}  // namespace dir

// The values are the bytes on disk, so they must not be renumbered.
enum class EntryType : uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };
enum class Color : uint8_t { Red = 0, Black = 1 };

using bytes::Get16;
using bytes::Get32;
using bytes::Get64;
using bytes::Put16;
using bytes::Put32;
using bytes::Put64;

}  // namespace platform::cfb
