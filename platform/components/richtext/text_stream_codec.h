// The control's stream (version 301): the version, the text length, the
// text (paragraphs separated by a line feed) and its NUL, then a record area
// of runs (20 bytes), fonts (61), paragraphs (66); the two kinds of 6-byte
// records and the 24-byte records are not used by this control and written
// with count 0.
//
// Run: 16-bit attributes (kBold...), 16-bit start, 16-bit length, 32-bit
// colour, 32-bit font index, 16-bit 1, 16-bit 0, two zero bytes.
// Font: 32-bit size in half points, four zero 32-bit values, 8 zero bytes,
// the face name (32 bytes, NUL-terminated), a zero byte.
// Paragraph: alignment word (0 left, 0x4000 right, 0x8000 centre, 0xC000
// justified), left, first-line and right indents (twips) and two zero
// 32-bit values, a zero 16-bit value, 14 tab stops {kind, twips}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text_document.h"

namespace rtext {

inline constexpr uint16_t kStreamVersion = 301;

// The content as one text (paragraphs joined by '\n') with a format per
// character; a paragraph break carries the format before it.
struct FlatText {
    std::string text;
    std::vector<CharFormat> formats;
    std::vector<Paragraph> paragraphs;  // indents only (no runs), one per paragraph
};

FlatText Flatten(const TextDocument& document);
TextDocument Unflatten(const FlatText& flat);

// Replaces [start, end) of the content by `text` ('\n' breaks a paragraph)
// in `format`; the new paragraphs take the indents of the one they split.
void ReplaceRange(TextDocument* document, size_t start, size_t end, const std::string& text, const CharFormat& format);
// Inserts `insert` at `at` (in place of [at, end)); with `ownParagraphs`
// its paragraphs keep their indents and alignment, else new paragraphs take
// those of the paragraph they split.
void ReplaceRangeWith(TextDocument* document, size_t at, size_t end, const TextDocument& insert, bool ownParagraphs);

// The content as a stream.
std::vector<uint8_t> WriteStream(const TextDocument& document);
// A stream of `size` bytes (the size its header gives when `size` is 0 is
// not accepted: the caller knows the block); false when it is not a
// consistent version-301 stream.
bool ReadStream(const uint8_t* bytes, size_t size, TextDocument* document);
// The byte size a stream's own header gives (0 when the header cannot be
// read within `limit` bytes).
size_t StreamSizeOf(const uint8_t* bytes, size_t limit);

}  // namespace rtext
