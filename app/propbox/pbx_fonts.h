// The hidden list windows that hold the data of some choice lists, and the
// font list the font properties offer.
#pragma once

#include "pbx_target.h"
#include "platform/win_types.h"

namespace pbx {

// Ids of the hidden lists (children of the main frame).
inline constexpr int kHiddenFontList = 2346;

// Creates the hidden lists that are missing; none without a main frame.
void PbxCreateHiddenLists();
// One hidden list, made when missing; null without a main frame.
HWND PbxHiddenList(int id);
// Empties the font list and fills it with the face names of the reference
// printer context (the screen's without a printer); raster faces are left
// out. Item data: font type << 16 | index in the document's face table
// (0xFFFF when absent).
void PbxFillFontList();
// The font list as a choice list (filled first when empty); an item's value
// is its data shifted left by 16 bits.
int PbxChoicesFromFonts(Request& request);

}  // namespace pbx
