// Display formats of imported host form columns: an edit code's picture
// compiled through the language's format templates, and the measuring of
// texts in the fixed-pitch font the import lays out with.
#pragma once

#include <cstdint>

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

// Width and height of the text in a fixed-pitch font of the point size, face
// and weight, on the reference context `dc` (twips: 20 a point).
SIZE TextExtentFixedFont(HDC dc, int pointSize, const char* face, int weight, const char* text);

}  // namespace kldimport
