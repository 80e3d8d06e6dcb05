/*
 * Puts a font record back to its neutral starting values, whatever the caller had in it.
 */
#include "font_spec.h"

namespace objects {

void FontSpecInit(FontSpec* spec) {
    spec->font.height = 0;
    spec->font.face = 0xFFFF;
    spec->font.style = 0;
    spec->sizeGiven = 1;
    spec->faceGiven = 1;
    spec->styleMask = kFontSpecAllStyleBits;
    spec->lineSpacing = 0;
    spec->rotation = 0;
}

}  // namespace objects
