// Styles read from and applied to design objects (through their messages)
// and to the style blocks of parts and bands. Applying changes only what
// the target still shows with the old style's value.
#pragma once

#include <cstdint>

#include "font_spec.h"
#include "style_classes.h"
#include "view_objects.h"

namespace styles {
using views::ObjSlot;
using views::ObjStyleBlock;
}

namespace styles {

// Object messages the styles use beyond the views' own names.
inline constexpr UINT kMsgBorders = 41;
inline constexpr UINT kMsgLabel = 42;
inline constexpr UINT kMsgFont = 48;
inline constexpr UINT kMsgFieldOption = 72;
inline constexpr UINT kMsgPicturePos = 80;
inline constexpr UINT kMsgShrink = 81;
inline constexpr UINT kMsgEnlarge = 82;
inline constexpr UINT kMsgPictureOption = 83;
inline constexpr UINT kMsgOption96 = 96;
inline constexpr UINT kMsgTextOption = 103;

AFont FontFromSpec(const objects::FontSpec& spec);
// Fills the spec in place; with `given` the given flags and mask follow
// what the font defines.
void FontToSpec(const AFont& font, objects::FontSpec* spec, bool given);

AObjectStyle ObjectStyleFromObject(ObjSlot* slot);
AObjectStyle ObjectStyleFromBlock(const ObjStyleBlock& block, uint16_t borders);
void ObjectStyleApplyToObject(const AObjectStyle& now, ObjSlot* slot, const AObjectStyle& old);
// A part record's or band entry's style block and border word.
void ObjectStyleApplyToBlock(const AObjectStyle& now, ObjStyleBlock* block, uint16_t* borders,
                             const AObjectStyle& old);

AStyleSheet StyleFromObject(ObjSlot* slot);
void StyleApplyToObject(const AStyleSheet& now, ObjSlot* slot, const AStyleSheet& old);

}  // namespace styles
