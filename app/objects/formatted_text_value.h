// A text control's content in the layout publishing reads a formatted text
// in: the version, the text (paragraphs ended by a line feed) and its NUL,
// a spare word, the counts, then the character runs (20 bytes: format
// number, first position, length, raise in twips, colour), the character
// formats (61 bytes: height in twips, weight, italic, underline,
// strike-out, face), the paragraph runs (6 bytes: format number, first and
// last position) and the paragraph formats (66 bytes: alignment, indents,
// spacing, tab stops). Positions count from 1.
#pragma once

#include <string>

#include "text_document.h"

namespace objects {

// Empty when the text is too long for 16-bit positions.
std::string FormattedTextValueOf(const rtext::TextDocument& document);

}  // namespace objects
