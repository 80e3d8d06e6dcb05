// Formatted text blocks: the text control's stream after the block's 16-byte
// head, and its conversion from the stream versions older releases wrote to
// the current version 301.
//
// A stream is the version (16 bits), the text length n (32 bits), the text
// and its NUL, then a record area: a header of counts and the records. Every
// count and the size field are checked against the block before a record is
// read or copied; a stream that fails the check keeps its text only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace objects {

inline constexpr size_t kTextBlockHeadSize = 16;
inline constexpr uint16_t kTextStreamVersion = 301;

// The block's flag word (offset 2).
inline constexpr uint16_t kTextFlagManyFormats = 0x1;
inline constexpr uint16_t kTextFlagFieldRefs = 0x2;
inline constexpr uint16_t kTextFlagTab = 0x4;
inline constexpr uint16_t kTextFlagParagraphs = 0x8;
inline constexpr uint16_t kTextFlagStream = 0x10;
inline constexpr uint16_t kTextFlagAnyRefs = 0x20;
inline constexpr uint16_t kTextFlagVertical = 0x40;
// The text control's rotation for a vertical block, tenths of a degree.
inline constexpr uint32_t kVerticalRotation = 2700;

// Record sizes of the current version.
inline constexpr size_t kStreamRunSize = 20;
inline constexpr size_t kStreamFontSize = 61;
inline constexpr size_t kStreamPairSize = 6;
inline constexpr size_t kStreamParagraphSize = 66;
inline constexpr size_t kStreamWideSize = 24;
inline constexpr size_t kStreamHeaderSize = 24;

// Results of a conversion.
enum TextStreamResult : int {
    kStreamDone = 0,          // converted, or nothing to do
    kStreamNoBlock = 1,
    kStreamRefused = 2,       // a version it does not take, or sizes that do not add up
    kStreamNoMemory = 4,
    kStreamNotApplicable = 5, // not for this document version
};

// The stream layouts a conversion reads.
enum class StreamLayout {
    Old,      // versions 205 and 211
    A,        // 206 to 300 with 18-byte runs
    B,        // 206 to 300 with the current record sizes after a 22-byte header
    Current,  // 301 (runs cleaned)
};

// Documents from this format on may hold layouts A and B; from above the
// second the streams are current.
inline constexpr uint32_t kDocFormatStreamsAB = 0x80000100;
inline constexpr uint32_t kDocFormatStreamsCurrent = 0x80000122;

// Converts the text block `block` (`size` bytes) read from a document of
// format `docFormat` out of `from`. On kStreamDone `*out` holds the new
// block, or stays empty when the block is to be kept as it is.
int TextStreamConvert(const uint8_t* block, size_t size, StreamLayout from, uint32_t docFormat,
                      std::vector<uint8_t>* out);

// Whether a stream of versions 206 to 300 is in layout A: its first font
// record, read with 18-byte runs, has a face name that starts with two
// ASCII letters.
bool TextStreamIsLayoutA(const uint8_t* block, size_t size);

// The conversions on an object's type-data block: each replaces `*block`
// with the converted block (the old one freed) and answers a
// TextStreamResult; on failure the old block stays.
int TextStreamUpgradeOld(void** block);
int TextStreamUpgradeA(void** block, uint32_t docFormat);
int TextStreamUpgradeB(void** block, uint32_t docFormat);
int TextStreamRepair(void** block, uint32_t docFormat);

// Multiplies the size (the first 32-bit value) of every font record of the
// current stream in `block` by to / from; false when the block holds no
// consistent current stream.
bool TextScaleStreamFonts(uint8_t* block, size_t size, uint32_t from, uint32_t to);

// The first three read-time steps of a text block: the stream made current
// (or the block replaced by an empty text when it cannot be).
void TextStreamUpgradeOnRead(void** block, uint32_t docFormat);

}  // namespace objects
