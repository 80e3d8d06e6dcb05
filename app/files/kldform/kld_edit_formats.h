// Display formats of imported host form columns: an edit code's picture
// compiled through the language's format templates, and the measuring of
// texts in the fixed-pitch font the import lays out with.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "form_column.h"
#include "form_edit_codes.h"
#include "platform/win_types.h"

namespace kldimport {

// The locale's decimal and thousands separators.
kldform::FormNumberSeparators LocaleNumberSeparators();

// Fills `blob` (kFormatBlobMax bytes) with the display format closest to the
// column's edit code; its first word is 0 when there is none (a missing
// template, a type without formats).
void FmtFromEditCode(const kldform::FormColumn& column, uint8_t* blob);

// Format ids, in the document's format list, of the locale's time format
// and of its short date format; 0 when they cannot be made.
uint16_t FmtLocaleTime(DocumentRecord* doc);
uint16_t FmtLocaleShortDate(DocumentRecord* doc);

// Width and height of the text in a fixed-pitch font of the point size, face
// and weight, on the reference context `dc` (twips: 20 a point).
SIZE TextExtentFixedFont(HDC dc, int pointSize, const char* face, int weight, const char* text);

}  // namespace kldimport
