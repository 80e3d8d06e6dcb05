// Turns a stored rich-text item (the head with the document's font table and
// the body of composite records) into a text document. Every length is
// checked against the bytes given; nothing outside them is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "text_document.h"

namespace rtext {

// The head: u16 type word, then the font table (u16 0xFF8B, u16 length,
// u16 count, 34-byte entries: face number, family, NUL-terminated name). The
// body: u16 type word, then the records. Paragraph style records set the
// indents of the paragraphs after them, paragraph records start a paragraph,
// text runs add text in the format of their font id (face number, attribute
// bits, colour index, point size from the low byte up), document links show
// their comment; other records are passed over. Null when the font table or
// a record runs past its bytes.
std::optional<TextDocument> ReadRichText(const uint8_t* head, size_t headLength, const uint8_t* body,
                                         size_t bodyLength);

}  // namespace rtext
