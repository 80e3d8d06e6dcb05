/*
 * Moves styles between three forms: the style classes, the messages design objects answer, and the
 * style blocks of parts and bands. Applying takes a new and an old style and changes an attribute
 * where the target still shows the old value, so settings made on the target itself survive.
 * ObjApplyNamedStyle serves objects: it finds both styles and hands them to StyleApplyToObject.
 * Parts and bands go through ApplyToBlock. Format painter styles take the object path and add a
 * display format; a shared list of living painters tells them from ordinary styles.
 */
#include "style_apply.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <utility>

#include "design/mouse/format_painter.h"
#include "design/parts.h"
#include "document_records.h"
#include "field_info.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "model/view_records.h"
#include "schema.h"
#include "style_defaults.h"
#include "style_painter.h"
#include "style_stream.h"
#include "view_context.h"

namespace styles {
namespace {

using views::kOmQuery;
using views::kOmSet;
using views::ObjSend;

struct ColourMessage {
    uint16_t flag;
    uint32_t AObjectStyle::*value;
    WPARAM which;
};
// The label text selector 0x0404 is the text selector with 0x0400 added, the bit that also picks
// the label font in kMsgFont. A colour without a row here is neither read from objects nor applied
// to them.
constexpr ColourMessage kColourMessages[] = {
    {kDefFill, &AObjectStyle::fill, 0x0001},      {kDefLineColour, &AObjectStyle::lineColour, 0x0002},
    {kDefShadow, &AObjectStyle::shadow, 0x0008},  {kDefText, &AObjectStyle::text, 0x0004},
    {kDefLabelText, &AObjectStyle::labelText, 0x0404},
};

constexpr uint32_t kFollowsPart = 0x4000;
constexpr uint32_t kNoStyleWord = 0xFFFFFFFF;

// The style a reference word names in the current document; bit 0x4000 of
// the kind (the object follows its part) does not take part.
const AStyleSheet* NamedStyle(uint32_t word) {
    // Nothing is created here: a document without style arrays yields null, and both callers then
    // fall back on what the target shows.
    const AStyleArrayArray* arrays = StyleArraysOf(app::CurrentView().document);
    // The low half is the index, the high half the kind: 0x40010003 is index 3 of kind 1 once
    // 0x4000 is masked off.
    const StyleRef raw{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
    if (!arrays || raw.None()) return nullptr;
    return arrays->StyleAt(StyleRef{raw.index, static_cast<uint16_t>(raw.kind & ~kFollowsPart)});
}

// The style a reference word names, the document's arrays made when
// missing.
const AStyleSheet* NamedStyleMade(uint32_t word) {
    const StyleRef raw{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
    // Turned away before StyleGetArray, so that a reference that names nothing does not make
    // arrays.
    if (raw.None() || (raw.index & 0x8000)) return nullptr;
    const int kind = raw.kind & ~kFollowsPart;
    const AStyleArray* array = StyleGetArray(kind, app::CurrentView().document, true);
    return array ? array->StyleAt(raw.index) : nullptr;
}

// A part's or band's style block under the style `word`; the old style is
// the one the target names, else the one its record shows.
void ApplyToBlock(uint32_t word, views::ObjStyleBlock* block, uint16_t* borders, views::StyleRef* ref) {
    if (const AStyleSheet* now = NamedStyleMade(word)) {
        // The reference still names the target's old style here; storing the new word first would
        // make old and new the same style.
        const AStyleSheet* named = ref->kind < 0 ? nullptr : NamedStyle(views::StyleRefWord(*ref));
        // Without a named old style the block stands in for it, so its colours, line and borders
        // match and take what the new style defines.
        const AObjectStyle old = named ? named->partStyle : ObjectStyleFromBlock(*block, *borders);
        ObjectStyleApplyToBlock(now->partStyle, block, borders, old);
    }
    *ref = views::StyleRefFromWord(word);
}

// Each option has its own answer for on, such as 2 for kMsgOption96 or 2048 for kMsgFieldOption;
// any other answer counts as off, not as undetermined.
ThreeState OnWhen(intptr_t answer, intptr_t on) { return ThreeState(answer == on ? 1 : 0); }

// A yes/no option exchanged by one message: changed when the object shows
// old's state.
void ApplyOption(ObjSlot* slot, UINT message, ThreeState now, ThreeState old, intptr_t on) {
    // Undetermined means nothing to give on the new side and nothing to compare with on the old
    // one.
    if (now.Undetermined() || old.Undetermined()) return;
    const ThreeState shown = OnWhen(ObjSend(slot, message, kOmQuery, 0), on);
    if (shown == old) ObjSend(slot, message, kOmSet, now.On() ? 1 : 0);
}

}  // namespace

// Reads a font with gaps: face or size become -1 when not given, the rest undetermined or
// undefined, so a gap can be told from a value. Height counts twentieths of the size, so 240 gives
// 12.
AFont FontFromSpec(const objects::FontSpec& wanted) {
    AFont f;
    f.strike = 0;
    f.underline = 0;
    f.style = AFontStyle(0, 400);
    f.face = wanted.faceGiven ? static_cast<int16_t>(wanted.font.face) : -1;
    f.size = wanted.sizeGiven ? wanted.font.height / 20 : -1;
    const uint32_t bits = wanted.font.style;
    // Mask bit 0x01 covers italic and weight together. The weight is a count of hundreds in bits 7
    // to 10: 0x0380 holds 7 and gives 700.
    if (wanted.styleMask & 0x01) {
        f.style = AFontStyle((bits & 0x02) ? 1 : 0, 400);
        f.style.SetWeight(static_cast<int>(((bits >> 7) & 0x0F) * 100));
    } else {
        f.style.flags = 0;
    }
    f.underline = (wanted.styleMask & 0x04) ? ThreeState((bits & 0x04) ? 1 : 0) : ThreeState(-1);
    f.strike = (wanted.styleMask & 0x08) ? ThreeState((bits & 0x08) ? 1 : 0) : ThreeState(-1);
    f.align = (wanted.styleMask & 0x2070) ? AFlagged::AlignFromBits(bits) : AFlagged{};
    f.effect = (wanted.styleMask & 0xC000) ? AFlagged::EffectFromBits(bits) : AFlagged{};
    return f;
}

// Writes over an existing spec, so attributes the font leaves open keep their bits. Size 12
// becomes height 240 and -1 keeps the height. A face of -1 is stored as 0xFFFF; faceGiven tells
// that it is no choice.
void FontToSpec(const AFont& font, objects::FontSpec* wanted, bool given) {
    uint32_t bits = wanted->font.style;
    wanted->font.face = static_cast<uint16_t>(font.face);
    if (font.size >= 0) wanted->font.height = font.size * 20;
    if (font.style.Defined()) {
        // Bit 0x01 is cleared and not set again, because the weight in bits 7 to 10 says it all:
        // 700 becomes 0x0380.
        bits &= ~(0x0001u | 0x0002u | 0x0780u);
        bits |= (font.style.Italic() ? 0x02u : 0u) | (((font.style.weight / 100u) & 0x0F) << 7);
    }
    if (!font.strike.Undetermined()) bits = font.strike.On() ? bits | 0x08 : bits & ~0x08u;
    if (!font.underline.Undetermined()) bits = font.underline.On() ? bits | 0x04 : bits & ~0x04u;
    if (font.align.Defined()) {
        // Indexed by the codes of AFlagged::AlignFromBits, so the two must stay in step; a code
        // above 3 falls back to 0x10.
        static constexpr uint32_t kAlign[4] = {0x10, 0x20, 0x40, 0x2000};
        bits &= ~0x2070u;
        bits |= font.align.value < 4 ? kAlign[font.align.value] : 0x10;
    }
    if (font.effect.Defined()) {
        bits &= ~0xC000u;
        bits |= font.effect.value == 1 ? 0x4000u : font.effect.value == 2 ? 0x8000u : 0u;
    }
    wanted->font.style = static_cast<uint16_t>(bits);
    if (!given) return;
    wanted->faceGiven = font.face != -1;
    wanted->sizeGiven = font.size != -1;
    uint16_t mask = wanted->styleMask & 0xD800;
    if (font.style.Defined()) mask |= 0x03;
    if (!font.underline.Undetermined()) mask |= 0x04;
    if (!font.strike.Undetermined()) mask |= 0x08;
    if (font.align.Defined()) mask |= 0x2070;
    if (font.effect.Defined()) mask |= 0xC000;
    wanted->styleMask = mask;
}

// A flag is set just for what the object answers, so the apply functions can pass over a colour or
// line it does not have.
AObjectStyle ObjectStyleFromObject(ObjSlot* slot) {
    AObjectStyle s;
    s.option96 = 0;
    s.textOption = 0;
    uint16_t bits = 0;
    if (ObjSend(slot, kMsgBorders, kOmQuery, reinterpret_cast<LPARAM>(&bits)) != 0) {
        s.borders.bits = bits & 0x1F;
        s.flags |= kDefBorders;
    }
    ObjStyleBlock block{};
    // The line is copied below whatever the answer; kDefLine alone tells whether its values count.
    if (ObjSend(slot, views::OM_LINE, kOmQuery, reinterpret_cast<LPARAM>(&block)) == 1) s.flags |= kDefLine;
    s.line = ABorderWidth{block.lineKind, block.lineWidth};
    for (const ColourMessage& c : kColourMessages) {
        uint32_t colour = 0;
        if (ObjSend(slot, views::OM_COLORS, kOmQuery | c.which, reinterpret_cast<LPARAM>(&colour)) == 1) {
            s.*c.value = colour;
            s.flags |= c.flag;
        }
    }
    s.option96 = OnWhen(ObjSend(slot, kMsgOption96, kOmQuery, 0), 2);
    // Any answer but 0 means on here, so OnWhen with its single value does not fit.
    s.textOption = ThreeState(ObjSend(slot, kMsgTextOption, kOmQuery, 0) != 0 ? 1 : 0);
    return s;
}

// A block holds no text colours, so kDefText and kDefLabelText stay out of the flags.
AObjectStyle ObjectStyleFromBlock(const ObjStyleBlock& block, uint16_t borders) {
    AObjectStyle s;
    s.flags = kDefFill | kDefLineColour | kDefShadow | kDefLine | kDefBorders;
    s.fill = block.fillColour;
    s.lineColour = block.lineColour;
    s.shadow = block.shadowColour;
    s.line = ABorderWidth{block.lineKind, block.lineWidth};
    s.borders.bits = borders & 0x1F;
    return s;
}

// Each attribute is judged alone: with an old fill of 5 and a new one of 9, an object showing 5
// gets 9 and one showing 7 keeps it.
void ObjectStyleApplyToObject(const AObjectStyle& now, ObjSlot* slot, const AObjectStyle& old) {
    for (const ColourMessage& c : kColourMessages) {
        if (!(now.flags & c.flag) || !(old.flags & c.flag)) continue;
        uint32_t shown = 0;
        if (ObjSend(slot, views::OM_COLORS, kOmQuery | c.which, reinterpret_cast<LPARAM>(&shown)) != 1) continue;
        if (shown == old.*c.value) ObjSend(slot, views::OM_COLORS, kOmSet | c.which, static_cast<LPARAM>(now.*c.value));
    }
    if ((now.flags & kDefLine) && (old.flags & kDefLine)) {
        ObjStyleBlock block{};
        // The block is read first so that the set message carries the object's own values in the
        // other fields. It goes back unchanged when its line differs from the old one.
        if (ObjSend(slot, views::OM_LINE, kOmQuery, reinterpret_cast<LPARAM>(&block)) == 1) {
            if (ABorderWidth{block.lineKind, block.lineWidth}.Equals(old.line)) {
                block.lineKind = now.line.style;
                block.lineWidth = now.line.width;
            }
            ObjSend(slot, views::OM_LINE, kOmSet, reinterpret_cast<LPARAM>(&block));
        }
    }
    if ((now.flags & kDefBorders) == (old.flags & kDefBorders)) {
        uint16_t bits = 0;
        ObjSend(slot, kMsgBorders, kOmQuery, reinterpret_cast<LPARAM>(&bits));
        // The five border bits count as one value: a single differing bit keeps them all as they
        // are.
        if ((bits & 0x1F) == (old.borders.bits & 0x1F)) {
            ObjSend(slot, kMsgBorders, kOmSet, static_cast<LPARAM>(now.borders.bits & 0x1F));
        }
    }
    ApplyOption(slot, kMsgOption96, now.option96, old.option96, 2);
    if (!now.textOption.Undetermined() && !old.textOption.Undetermined()) {
        const ThreeState shown(ObjSend(slot, kMsgTextOption, kOmQuery, 0) != 0 ? 1 : 0);
        if (shown == old.textOption) ObjSend(slot, kMsgTextOption, kOmSet, now.textOption.On() ? 1 : 0);
    }
}

// The rule for objects, worked on the block directly. Text colours and the two options have no
// place in a block and are passed over; a null `borders` skips the border word.
void ObjectStyleApplyToBlock(const AObjectStyle& now, ObjStyleBlock* block, uint16_t* borders,
                             const AObjectStyle& old) {
    struct Target {
        uint16_t flag;
        uint32_t AObjectStyle::*value;
        uint32_t ObjStyleBlock::*place;
    };
    static constexpr Target kTargets[] = {
        {kDefFill, &AObjectStyle::fill, &ObjStyleBlock::fillColour},
        {kDefLineColour, &AObjectStyle::lineColour, &ObjStyleBlock::lineColour},
        {kDefShadow, &AObjectStyle::shadow, &ObjStyleBlock::shadowColour},
    };
    for (const Target& t : kTargets)
        if ((now.flags & t.flag) && (old.flags & t.flag) && block->*t.place == old.*t.value)
            block->*t.place = now.*t.value;
    if ((now.flags & kDefLine) && (old.flags & kDefLine) &&
        ABorderWidth{block->lineKind, block->lineWidth}.Equals(old.line)) {
        block->lineKind = now.line.style;
        block->lineWidth = now.line.width;
    }
    if (borders && (now.flags & kDefBorders) == (old.flags & kDefBorders) &&
        (*borders & 0x1F) == (old.borders.bits & 0x1F))
        *borders = now.borders.bits & 0x1F;
}

// The style the object names becomes the parent of the result. partStyle is not filled here;
// StyleFromPart is its source.
AStyleSheet StyleFromObject(ObjSlot* slot) {
    AStyleSheet s;
    const intptr_t ref = ObjSend(slot, views::OM_STYLEREF, kOmQuery, 0);
    s.parent = StyleRef{static_cast<uint16_t>(ref & 0xFFFF), static_cast<uint16_t>((ref >> 16) & 0xFFFF)};
    s.fieldOption = OnWhen(ObjSend(slot, kMsgFieldOption, kOmQuery, 0), 2048);
    uint32_t label = 0;
    if (ObjSend(slot, kMsgLabel, kOmQuery, reinterpret_cast<LPARAM>(&label)) != 0) {
        s.label = ALabelPos::FromBits(label);
        s.flags |= kDefLabel;
    } else {
        // The position is a mere filler; the undetermined `shown` is what makes StyleApplyToObject
        // leave labels alone.
        s.label = ALabelPos::FromBits(0);
        s.label.shown = -1;
    }
    for (auto [which, font] : {std::pair{WPARAM{0x4000}, &AStyleSheet::font}, std::pair{WPARAM{0x4400}, &AStyleSheet::labelFont}}) {
        objects::FontSpec wanted;
        objects::FontSpecInit(&wanted);
        // Face and size stay open at -1, but bits of 0 still define an upright style of weight
        // 400, so an object without a font reads as plain.
        s.*font = AFont(-1, -1, 0);
        if (ObjSend(slot, kMsgFont, which, reinterpret_cast<LPARAM>(&wanted)) != 0) s.*font = FontFromSpec(wanted);
    }
    uint32_t picture = 0;
    if (ObjSend(slot, kMsgPicturePos, kOmQuery, reinterpret_cast<LPARAM>(&picture)) != 0) {
        s.picturePos = APicturePos::FromBits(picture);
        s.flags |= kDefPicturePos;
    }
    struct PictureOption {
        UINT message;
        ThreeState AStyleSheet::*state;
        uint16_t on;
    };
    // Each option answers on with its own value: 4, 8 or 1. When the message itself returns 0 the
    // option becomes undetermined, and applying skips it.
    for (const PictureOption& p : {PictureOption{kMsgShrink, &AStyleSheet::shrinkPicture, 4},
                                   PictureOption{kMsgEnlarge, &AStyleSheet::enlargePicture, 8},
                                   PictureOption{kMsgPictureOption, &AStyleSheet::pictureOption, 1}}) {
        uint32_t answer = 0;
        if (ObjSend(slot, p.message, kOmQuery, reinterpret_cast<LPARAM>(&answer)) != 0)
            s.*p.state = ThreeState(static_cast<uint16_t>(answer) == p.on ? 1 : 0);
        else
            s.*p.state = -1;
    }
    s.objectStyle = ObjectStyleFromObject(slot);
    return s;
}

// Writes an attribute only where the object still agrees with `old`. The object's style reference
// is not changed here, and partStyle takes no part.
void StyleApplyToObject(const AStyleSheet& now, ObjSlot* slot, const AStyleSheet& old) {
    if ((now.flags & kDefPicturePos) && (old.flags & kDefPicturePos)) {
        uint32_t picture = 0;
        if (ObjSend(slot, kMsgPicturePos, kOmQuery, reinterpret_cast<LPARAM>(&picture)) != 0 &&
            APicturePos::FromBits(picture) == old.picturePos)
            ObjSend(slot, kMsgPicturePos, kOmSet, static_cast<LPARAM>(now.picturePos.Bits()));
    }
    struct PictureOption {
        UINT message;
        ThreeState AStyleSheet::*state;
    };
    for (const PictureOption& p : {PictureOption{kMsgShrink, &AStyleSheet::shrinkPicture},
                                   PictureOption{kMsgEnlarge, &AStyleSheet::enlargePicture},
                                   PictureOption{kMsgPictureOption, &AStyleSheet::pictureOption}}) {
        const ThreeState n = now.*p.state, o = old.*p.state;
        if (n.Undetermined() || o.Undetermined()) continue;
        uint32_t answer = 0;
        // Without this test `answer` would still be its starting 0 and pass for an option that is
        // off.
        if (ObjSend(slot, p.message, kOmQuery, reinterpret_cast<LPARAM>(&answer)) == 0) continue;
        if (ThreeState(answer != 0 ? 1 : 0) == o) ObjSend(slot, p.message, kOmSet, n.On() ? 1 : 0);
    }
    ApplyOption(slot, kMsgFieldOption, now.fieldOption, old.fieldOption, 2048);
    // The label is replaced as a whole, so one that was only moved keeps its shown state too.
    uint32_t label = 0;
    if (ObjSend(slot, kMsgLabel, kOmQuery, reinterpret_cast<LPARAM>(&label)) != 0 && !now.label.shown.Undetermined() &&
        ALabelPos::FromBits(label).Equals(old.label))
        ObjSend(slot, kMsgLabel, kOmSet, static_cast<LPARAM>(now.label.Bits()));
    ObjectStyleApplyToObject(now.objectStyle, slot, old.objectStyle);
    for (auto [get, font] : {std::pair{WPARAM{0x4000}, &AStyleSheet::font}, std::pair{WPARAM{0x4400}, &AStyleSheet::labelFont}}) {
        objects::FontSpec wanted;
        objects::FontSpecInit(&wanted);
        if (ObjSend(slot, kMsgFont, get, reinterpret_cast<LPARAM>(&wanted)) == 0) continue;
        const AFont shown = FontFromSpec(wanted);
        AFont result(-1, -1, 0);
        // Settles each font attribute alone: with size 10 in the old style and 12 in the new one,
        // an object showing 10 gets 12 and one showing 14 keeps 14.
        result.Merge3(old.*font, now.*font, shown);
        FontToSpec(result, &wanted, true);
        ObjSend(slot, kMsgFont, (get & 0x0400) | kOmSet, reinterpret_cast<LPARAM>(&wanted));
    }
}

intptr_t ObjApplyNamedStyle(ObjSlot* slot, WPARAM w, LPARAM l) {
    // The cast makes a wparam of -1 match at either width: 64 one bits cut to 32 equal 0xFFFFFFFF.
    const bool given = static_cast<uint32_t>(w) == kNoStyleWord;
    // With a reference and a style, the style is the new form of the one
    // the reference names (the document still holds the old form). A
    // reference alone is looked up with the document's styles made on first
    // use: a new object in a document that never had styles takes the
    // default style, not the cleared style block (black fill, no line).
    const AStyleSheet* now =
        given || l ? reinterpret_cast<const AStyleSheet*>(l) : NamedStyleMade(static_cast<uint32_t>(w));
    if (!now) return 0;
    // The downcast is valid only for an address in the live list, so that test comes first. The
    // old side is picked up from the object itself, so its local settings do not hold the painter
    // back.
    if (given && StyleIsPainter(now)) {
        PainterApplyToObject(*static_cast<const AFastFormatTempStyle*>(now), slot, PainterFromObject(slot));
        return 1;
    }
    // A style handed over by itself has no older form to compare with, so the object's present
    // attributes serve as the old ones.
    const AStyleSheet* named = given ? nullptr : NamedStyle(static_cast<uint32_t>(ObjSend(slot, views::OM_STYLEREF, kOmQuery, 0)));
    const AStyleSheet old = named ? *named : StyleFromObject(slot);
    StyleApplyToObject(*now, slot, old);
    return 1;
}

// The reference, colours, line and borders come from the record, the rest are fixed values. Face
// and size -1 make AFont::Merge3 keep the target's own.
AStyleSheet StyleFromPart(const views::PartRecord& part) {
    AStyleSheet s;
    s.parent = StyleRef{static_cast<uint16_t>(part.styleRef.index), static_cast<uint16_t>(part.styleRef.kind)};
    s.fieldOption = s.shrinkPicture = s.enlargePicture = s.pictureOption = 0;
    s.picturePos = APicturePos::FromBits(0);
    s.label = ALabelPos::FromBits(0x20);
    s.font = s.labelFont = AFont(-1, -1, 0);
    s.partStyle = ObjectStyleFromBlock(part.style, part.frameFlags);
    return s;
}

namespace {

// The name is checked before the style is stored, so a name error returns its message id with no
// style added. `style` is a copy, free to be renamed here.
int AddNamedStyle(DocumentRecord* doc, AStyleSheet style, const std::string& name) {
    AStyleArray* own = StyleGetArray(1, doc, true);
    if (!own) return -1;
    if (int status = own->CheckNewName(name)) return status;
    style.name = name;
    own->AddStyle(style);
    return 0;
}

}  // namespace

int StyleCreateFromObject(DocumentRecord* doc, ObjSlot* slot, const std::string& name) {
    if (!slot) return -1;
    return AddNamedStyle(doc, StyleFromObject(slot), name);
}

int StyleCreateFromPart(DocumentRecord* doc, views::LayoutRecord* layout, const views::PartRef& ref,
                        const std::string& name) {
    views::PartRecord part;
    views::PartInit(&part);
    if (!layout || !views::PartGetStyle(layout, ref, &part)) return -1;
    return AddNamedStyle(doc, StyleFromPart(part), name);
}

namespace {

// Made on first use, so a painter constructed during static start-up finds the list ready.
std::vector<const AStyleSheet*>& LivePainters() {
    static std::vector<const AStyleSheet*> painters;
    return painters;
}

}  // namespace

AFastFormatTempStyle::AFastFormatTempStyle() { LivePainters().push_back(this); }

// The default copy would skip the registration and the new address would not be known as a
// painter. Assignment needs no such step, as both addresses are already listed.
AFastFormatTempStyle::AFastFormatTempStyle(const AFastFormatTempStyle& o)
    : AStyleSheet(o), fieldType(o.fieldType), displayFormat(o.displayFormat) {
    LivePainters().push_back(this);
}

// If the address stayed listed, an ordinary style placed there later would pass for a painter and
// be cast to one.
AFastFormatTempStyle::~AFastFormatTempStyle() {
    auto& live = LivePainters();
    live.erase(std::remove(live.begin(), live.end(), static_cast<const AStyleSheet*>(this)), live.end());
}

// Compares addresses only; the style itself is not read.
bool StyleIsPainter(const AStyleSheet* style) {
    const auto& live = LivePainters();
    return style && std::find(live.begin(), live.end(), style) != live.end();
}

uint32_t ObjectFieldType(ObjSlot* slot) {
    const auto id = static_cast<uint32_t>(ObjSend(slot, views::OM_GETFIELD, kOmQuery, 0));
    DocumentRecord* doc = app::CurrentView().document;
    const FieldRecord* field = id && doc ? schema::FldGetById(doc, id) : nullptr;
    if (!field) return AFastFormatTempStyle::kNoFieldType;
    schema::FieldInfo info{};
    schema::FldGetInfo(doc, id, &info);
    return info.type;
}

AFastFormatTempStyle PainterFromObject(ObjSlot* slot) {
    AFastFormatTempStyle p;
    // Assigns just the AStyleSheet part, leaving the painter's own two fields to the lines below.
    static_cast<AStyleSheet&>(p) = StyleFromObject(slot);
    p.fieldType = ObjectFieldType(slot);
    p.displayFormat = static_cast<uint32_t>(ObjSend(slot, kMsgDisplayFormat, 0x24008, 0));
    return p;
}

// fieldType keeps its default kNoFieldType, which later stops PainterApplyToObject from sending a
// display format.
AFastFormatTempStyle PainterFromPart(const views::PartRecord& part) {
    AFastFormatTempStyle p;
    static_cast<AStyleSheet&>(p) = StyleFromPart(part);
    return p;
}

void PainterApplyToObject(const AFastFormatTempStyle& now, ObjSlot* slot, const AFastFormatTempStyle& old) {
    StyleApplyToObject(now, slot, old);
    // kNoFieldType is ruled out first, because an unbound source and an unbound target would
    // otherwise compare equal. The format goes out without a comparison with the old one.
    if (now.fieldType != AFastFormatTempStyle::kNoFieldType && ObjectFieldType(slot) == now.fieldType)
        ObjSend(slot, kMsgDisplayFormat, kOmSet, static_cast<LPARAM>(now.displayFormat));
}

// Parts and bands carry the same three pieces, style block, border word and reference, so both
// hand them to ApplyToBlock. A null record is ignored.
void StyleApplyToPart(uint32_t ref, views::PartRecord* part) {
    if (part) ApplyToBlock(ref, &part->style, &part->frameFlags, &part->styleRef);
}

void StyleApplyToBand(uint32_t ref, views::BandEntry* band) {
    if (band) ApplyToBlock(ref, &band->style, &band->frameFlags, &band->styleRef);
}

// Cut to signed 16 bits, so a kind of -1 stays negative, which ApplyToBlock reads as no named
// style.
void StyleRefSet(views::StyleRef* place, int index, int kind) {
    if (place) *place = views::StyleRef{static_cast<int16_t>(index), static_cast<int16_t>(kind)};
}

// Hands ObjApplyNamedStyle to the views as a callback; UninstallObjectStyles puts null in its
// place.
void InstallObjectStyles() {
    views::ObjSetStyleApplier(&ObjApplyNamedStyle);
    InstallPainterStyles();
}

void UninstallObjectStyles() {
    views::ObjSetStyleApplier(nullptr);
    views::InstallPainterServices(views::PainterServices{});
}

}  // namespace styles
