// Formatted text (a text object's stored value with character and
// paragraph formatting) as a positioned rich-text frame, and as the
// publishing item of such an object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/view_records.h"

namespace views {

// The stored value: a 16-bit version (rich text only from 300), then text
// records; only the first record is converted.
inline constexpr uint16_t kFormattedTextRtfVersion = 300;

// The frame of `value` at `rect` (twips): position and size, the default
// tab width, then each paragraph with its alignment, indents, spacing and
// tab stops and each character run with its face, size, weight, italic,
// underline, strike-out, colour and raise or drop. Backslashes and braces
// of the text are escaped, tabs and line breaks become control words,
// bytes above 128 hexadecimal escapes, other control bytes are dropped.
// Empty when the version is below 300 or the value is cut short.
std::string RtfFromFormattedText(std::string_view value, const LRect& rect);

// The characters of the value's first record; empty when it has none or
// the value is cut short.
std::string FormattedTextPlain(std::string_view value);

// The publishing item of a formatted-text object for the record drawn
// now: in rich-text mode its frame (the plain text beside it for text
// pages), in HTML mode the plain text. 0 when the object is skipped.
int PublishAddFormattedTextItem(ObjSlot* slot, std::string_view value, bool html);

// A page drawn as a metafile picture (mapping mode, extents in 0.01 mm,
// the metafile's bytes from its header on), placed on `page` within
// `paper` (twips): the margins, the picture group with its extents and
// its goal size (the picture's own size, scaled with its aspect kept to
// the page's height less two inches when taller), the metafile as
// lower-case hexadecimal, then "}\par". Empty when the extents or the
// metafile are unusable.
std::string RtfPicturePage(int mapMode, int32_t xExt, int32_t yExt, std::string_view metafile, const LRect& page,
                           const LRect& paper);

}  // namespace views
