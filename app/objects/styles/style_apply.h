// Styles read from and applied to design objects (through their messages)
// and to the style blocks of parts and bands. Applying changes only what
// the target still shows with the old style's value.
#pragma once

#include <cstdint>
#include <string>

#include "font_choice.h"
#include "model/view_records.h"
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

AFont FontFromSpec(const objects::FontSpec& wanted);
// Fills the wanted in place; with `given` the given flags and mask follow
// what the font defines.
void FontToSpec(const AFont& font, objects::FontSpec* wanted, bool given);

AObjectStyle ObjectStyleFromObject(ObjSlot* slot);
AObjectStyle ObjectStyleFromBlock(const ObjStyleBlock& block, uint16_t borders);
void ObjectStyleApplyToObject(const AObjectStyle& now, ObjSlot* slot, const AObjectStyle& old);
// A part record's or band entry's style block and border word.
void ObjectStyleApplyToBlock(const AObjectStyle& now, ObjStyleBlock* block, uint16_t* borders,
                             const AObjectStyle& old);

AStyleSheet StyleFromObject(ObjSlot* slot);
void StyleApplyToObject(const AStyleSheet& now, ObjSlot* slot, const AStyleSheet& old);

// Message 105 of every object: wparam a style reference of the current
// document (kind in the high half), or -1 with the style in lparam; a
// reference with a style in lparam applies that style as the new form of
// the referenced one. The
// style the object names is the old one; an object naming none (or a style
// the document lacks) gives its present attributes. 0 when there is no
// such style.
intptr_t ObjApplyNamedStyle(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Applies the named style `ref` (kind << 16 | index) of the current
// document to a part record or a band entry (its style block and border
// word), changing only what still shows the target's old style, and stores
// the reference (also the reference of no style).
void StyleApplyToPart(uint32_t ref, views::PartRecord* part);
void StyleApplyToBand(uint32_t ref, views::BandEntry* band);
// Index and kind -1 and -1 make the reference of no style.
void StyleRefSet(views::StyleRef* place, int index, int kind);

// The style a part record or band entry shows: its reference as parent,
// only the part style defined (from the style block and border word).
AStyleSheet StyleFromPart(const views::PartRecord& part);
// A new document style read from an object, or from the part, band or
// area a reference of `layout` names, called `name`: 0, or the message id
// of a name error; -1 when the reference names no record.
int StyleCreateFromObject(DocumentRecord* doc, ObjSlot* slot, const std::string& name);
int StyleCreateFromPart(DocumentRecord* doc, views::LayoutRecord* layout, const views::PartRef& ref,
                        const std::string& name);

// The format painter's style: what a named style carries, picked up from
// one object (or part), with the value type of the source's field and its
// display format. A painter picked from a part matches no field type.
struct AFastFormatTempStyle : AStyleSheet {
    static constexpr uint32_t kNoFieldType = 0xFFFFFFFF;
    uint32_t fieldType = kNoFieldType;
    uint32_t displayFormat = 0;

    // Every painter style is known while it lives, so that a style handed
    // to an object (message 105 with wparam -1) can be told to be one.
    AFastFormatTempStyle();
    AFastFormatTempStyle(const AFastFormatTempStyle& o);
    AFastFormatTempStyle& operator=(const AFastFormatTempStyle& o) = default;
    ~AFastFormatTempStyle();
};
// Whether a style is a live painter style.
bool StyleIsPainter(const AStyleSheet* style);
inline constexpr UINT kMsgDisplayFormat = 46;
AFastFormatTempStyle PainterFromObject(ObjSlot* slot);
AFastFormatTempStyle PainterFromPart(const views::PartRecord& part);
// The value type of the field an object is bound to in the current
// document; kNoFieldType when none.
uint32_t ObjectFieldType(ObjSlot* slot);
// Applies the painter over `old` (the target's attributes picked up the
// same way); the display format goes along only to a field of the source
// field's value type.
void PainterApplyToObject(const AFastFormatTempStyle& now, ObjSlot* slot, const AFastFormatTempStyle& old);

// Objects apply named styles when their reference is set.
void InstallObjectStyles();
void UninstallObjectStyles();

}  // namespace styles
