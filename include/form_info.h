// The form information a data source's driver delivers for one of its own
// forms (GetFormInfo, reached through the engine's XGetFormInfo): the
// caller's block and the records the driver writes into its buffer.
#pragma once

#include <cstdint>

// The caller's block: the output buffer and its size, the flags, the
// records the call wrote, and the driver's read state kept between calls.
struct FormInfoBlock {
    uint8_t* buffer;
    uint32_t size;
    uint16_t flags;
    uint32_t records;
    void* state;
};

// Flags: more records follow (set by the driver); the reading ends (set by
// the caller for a last call).
enum : uint16_t { kFormInfoMore = 0x1, kFormInfoClose = 0x2 };

// The buffer a caller gives.
inline constexpr uint32_t kFormInfoBufferSize = 8710;

// Records, one after the other: u16 type, u16 length in bytes (these four
// included), then the content.
//  1 line: u16 alignment (0 left, 1 centre, 2 right), five u16 positions in
//    twips (two line positions, the right margin, a further position, the
//    left origin), u16 n, n x u16 tab positions in twips;
//  2 fonts: u16 n, n entries of 34 bytes (family byte, face byte, 32-byte name);
//  3 field: u16 field number (from 0) of the main table;
//  4 text: font number, style flags, colour code, alignment, two spare
//    bytes, then the NUL-terminated text with tabs between its pieces.
enum : uint16_t { kFormInfoParagraph = 1, kFormInfoFonts = 2, kFormInfoField = 3, kFormInfoText = 4 };
inline constexpr uint32_t kFormInfoFontEntry = 34;
