// Character attributes of text objects in the Propbox: font, size, bold,
// italic, underline, strike-out, plain and the two-bit text style, read as
// the selected objects share them and set on every selected object; and the
// display-format properties of the hosted format panel.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "pbx_target.h"

namespace pbx {

inline constexpr uint16_t kPropTextStyle = 51, kPropFont = 1280, kPropSize = 1281, kPropPlain = 1283,
                          kPropBold = 1284, kPropItalic = 1285, kPropUnderline = 1286, kPropStrikeOut = 1303;
// Sizes in points whose twips (× 20) still fit a signed 16-bit number.
inline constexpr intptr_t kLargestPointSize = 1638;

// The font the selected objects share (their label font with `label`):
// which parts agree, the style mask bit by bit.
struct SharedFont {
    views::ObjFontPart font;
    bool any = false, sizeAgreed = true, faceAgreed = true;
    uint16_t styleMask = 0xFFFF;
};
SharedFont PbxSelectionFont(bool label);
// Each selected object's font (label font) with the given parts replaced.
void PbxApplyFont(bool label, const int32_t* height, const uint16_t* face, uint16_t style, uint16_t styleMask);

// The text family: ids it does not know go to the common family; the format
// properties go to the hosted format panel.
int PbxGetTextProperty(Request& request);
int PbxSetTextProperty(Request& request);
int PbxTextChoices(Request& request);

}  // namespace pbx
