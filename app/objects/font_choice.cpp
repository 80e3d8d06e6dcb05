/*
 * Overwrites a caller's font record with neutral starting values, whatever it held before; face
 * 0xFFFF stands for none.
 */
#include "font_choice.h"

namespace objects {

void FontSpecInit(FontSpec* fontSpec) {
    fontSpec->font.height = 0;
    fontSpec->font.face = 0xFFFF;
    fontSpec->font.style = 0;
    fontSpec->sizeGiven = 1;
    fontSpec->faceGiven = 1;
    fontSpec->styleMask = kFontSpecAllStyleBits;
    fontSpec->lineSpacing = 0;
    fontSpec->rotation = 0;
}

}  // namespace objects
