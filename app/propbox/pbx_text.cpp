/*
 * Reads, sets and lists the font and style properties of text, for selected objects and for text
 * being edited. Reading goes through PbxSelectionFont, which merges the fonts into one plus notes
 * on where they agree; the getter turns disagreement into a mixed answer. Setting goes through
 * PbxApplyFont, which changes just the named parts of a font. Format properties are passed to the
 * format panel's handlers and unknown ids to the common family.
 */
#include "pbx_text.h"

#include <string>

#include "app_state.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_fonts.h"
#include "pbx_format_panel.h"
#include "platform/win_resources.h"
#include "view_objects.h"

namespace pbx {

using namespace views;

namespace {

// The weight is a number in bits 7 to 10 of the style word: normal, 4, is 0x200 and bold, 7, is
// 0x380.
constexpr uint16_t kWeightBits = 0x780, kItalic = 0x2, kUnderline = 0x4, kStrikeOut = 0x8;
constexpr uint16_t kStyleBit1 = 0x4000, kStyleBit2 = 0x8000;
constexpr int kWeightShift = 7, kNormalWeight = 4, kBoldWeight = 7;
constexpr int32_t kTwipsPerPoint = 20;
constexpr uint16_t kSizeRecordMark = 255;

// A field object's label font: message 48 with the label flag carries the
// font part itself.
constexpr WPARAM kLabelFont = 0x400;

// False means the object gave no font, and callers then leave it out.
bool QueryFont(ObjSlot& s, bool label, ObjFontPart& font) {
    if (!label) return ObjQueryFont(&s, &font) != 0;
    return ObjSend(&s, OM_FONT, kOmQuery | kLabelFont, reinterpret_cast<LPARAM>(&font)) != 0;
}

// An object whose contents are being edited (target kind 32) answers the
// font of its edit selection (message 74) and takes a new one for it with
// the view's record state (message 57).
constexpr UINT kMsgEditFont = 74, kMsgSetEditFont = 57;
// Panel codes of text in edit: design mode without a format, and a field
// edited while the view shows data.
constexpr int kPanelEditPlain = 15, kPanelEditData = 12;
// The target switch's entry for text in edit (design mode, else browse).
constexpr int kStringEditDesign = 668, kStringEditData = 669, kStringTextObject = 9800;

bool InEdit() { return Target().kind == kTargetFieldInEdit; }

bool DesignMode() {
    const ViewInstance* v = CurrentViewInstance();
    return v && (v->mode & kViewModeDesign);
}

bool EditFont(ObjFontRecord* record) {
    ObjSlot* s = TargetSlot();
    if (!s) return false;
    // The object's own font goes in first, so a part that the edit message leaves unwritten still
    // holds a sensible value.
    ObjQueryFont(s, &record->font);
    return ObjSend(s, kMsgEditFont, kOmQuery, reinterpret_cast<LPARAM>(record)) != 0;
}

void SetEditFont(ObjFontRecord& record) {
    ObjSlot* s = TargetSlot();
    const ViewInstance* v = CurrentViewInstance();
    if (s) ObjSend(s, kMsgSetEditFont, reinterpret_cast<WPARAM>(v ? v->recordState : nullptr),
                   reinterpret_cast<LPARAM>(&record));
}

std::string LanguageString(int id) {
    // The buffer starts zeroed, so a string that cannot be loaded comes back empty.
    char text[256] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

int EditPanelQuery(Request& r) {
    // The common getter runs first and the panel code is answered over it, so the order must stay.
    CommonGet(r);
    Context& c = Ctx();
    c.format.noFormat = true;
    if (!DesignMode()) {
        Answer(r, kPanelEditData);
        return 0;
    }
    // The edit selection's format: none is reported by the edit windows yet.
    c.format.id = 0;
    c.format.word = 0;
    Answer(r, kPanelEditPlain);
    return 0;
}

int Weight(uint16_t style) { return (style & kWeightBits) >> kWeightShift; }

// A cleared mask bit means that the objects differ in that bit, so neither 0 nor 1 would be true
// of the selection.
void AnswerStyleBit(Request& r, const SharedFont& f, uint16_t bit) {
    if (!(f.styleMask & bit)) Mixed(r);
    else Answer(r, (f.font.style & bit) ? 1 : 0);
}

int SetStyleBits(Request& r, uint16_t bits, uint16_t mask) {
    PbxApplyFont(false, nullptr, nullptr, bits, mask);
    // Plain is worked out from the same bits as bold, italic, underline and strike-out, so setting
    // one can change what another should show; the panel has to read them again.
    RaiseRefresh();
    (void)r;
    return 0;
}

}  // namespace

SharedFont PbxSelectionFont(bool label) {
    SharedFont shared;
    if (!label && InEdit()) {
        ObjFontRecord record;
        if (EditFont(&record)) {
            shared.font = record.font;
            shared.any = true;
        } else {
            // Marked as if everything differed, so the getter answers mixed instead of showing an
            // empty font as real.
            shared.sizeAgreed = shared.faceAgreed = false, shared.styleMask = 0;
        }
        return shared;
    }
    ForSelected([&](uint16_t, ObjSlot& s) {
        ObjFontPart font;
        if (!QueryFont(s, label, font)) return;
        // The first font found is the reference that later ones are compared with.
        if (!shared.any) {
            shared.font = font;
            shared.any = true;
            return;
        }
        shared.sizeAgreed = shared.sizeAgreed && font.height == shared.font.height;
        shared.faceAgreed = shared.faceAgreed && font.face == shared.font.face;
        // Bits that differ from the reference leave the mask for good. Styles 0x202 and 0x200
        // differ in 0x2, so italic becomes mixed while the weight still agrees.
        shared.styleMask &= static_cast<uint16_t>(~(font.style ^ shared.font.style));
    });
    if (!shared.any) shared.sizeAgreed = shared.faceAgreed = false, shared.styleMask = 0;
    return shared;
}

// A null height or face means leave it as it is, and style bits outside the mask are kept too.
void PbxApplyFont(bool label, const int32_t* height, const uint16_t* face, uint16_t style, uint16_t styleMask) {
    if (!label && InEdit()) {
        // Only the named parts: the rest of the edit selection keeps its own.
        ObjFontRecord record;
        // Zeros stand in for parts that were not named; the given marks and the mask below tell
        // the object to ignore them.
        record.font = ObjFontPart{height ? *height : 0, face ? *face : uint16_t{0}, style};
        record.sizeGiven = height ? 1 : 0;
        record.faceGiven = face ? 1 : 0;
        record.styleMask = styleMask;
        SetEditFont(record);
        return;
    }
    ForSelected([&](uint16_t, ObjSlot& s) {
        // Each object's own font is read, changed and written back, so objects that differ in
        // other parts go on differing there.
        ObjFontPart font;
        if (!QueryFont(s, label, font)) return;
        if (height) font.height = *height;
        if (face) font.face = *face;
        // Underlining a bold italic text, style 0x382 with bits and mask 0x4, gives 0x386.
        font.style = static_cast<uint16_t>((font.style & ~styleMask) | (style & styleMask));
        if (label) {
            ObjSend(&s, OM_FONT, kOmSet | kLabelFont, reinterpret_cast<LPARAM>(&font));
            return;
        }
        // Everything is marked as given, because the font read above already holds the parts that
        // stay.
        ObjFontRecord record;
        record.font = font;
        record.sizeGiven = 1;
        record.faceGiven = 1;
        record.styleMask = 0xFFFF;
        ObjSend(&s, OM_FONT, kOmSet, reinterpret_cast<LPARAM>(&record));
    });
}

int PbxGetTextProperty(Request& r) {
    const uint16_t id = r.record->id;
    if (PbxIsFormatProperty(id)) return PbxGetFormatProperty(r);
    if (id == kPropPanelCode && InEdit()) return EditPanelQuery(r);
    if (id == kPropTargetSwitch) {
        CommonGet(r);
        // The answer must equal the value PbxTextChoices gives the matching entry, or the switch
        // would not find its item.
        Answer(r, InEdit() ? kTargetFieldInEdit : kTargetObject);
        return 0;
    }
    if (id == kPropPanelCode) {
        // A text object shows no display format of its own.
        CommonGet(r);
        Ctx().format.noFormat = true;
        Answer(r, Target().kind == kTargetSeveral ? 39 : 11);
        return 0;
    }
    // Ids not listed here never reach the switch below, whose default case therefore means
    // strike-out. A new font property has to be added in both places.
    if (id != kPropTextStyle && id != kPropFont && id != kPropSize && id != kPropPlain && id != kPropBold &&
        id != kPropItalic && id != kPropUnderline && id != kPropStrikeOut)
        return CommonGet(r);
    const SharedFont f = PbxSelectionFont(false);
    switch (id) {
    case kPropTextStyle:
        // Both bits must agree, since the answer depends on the pair: 1 for the first bit, 2 for
        // the second and 0 for neither.
        if ((f.styleMask & (kStyleBit1 | kStyleBit2)) != (kStyleBit1 | kStyleBit2)) Mixed(r);
        else Answer(r, (f.font.style & kStyleBit1) ? 1 : (f.font.style & kStyleBit2) ? 2 : 0);
        break;
    case kPropFont:
        // The face travels in the upper 16 bits, so face 3 is answered as 0x30000 and the setter
        // shifts it back. A face with its top bit set counts as mixed.
        if (!f.faceAgreed || static_cast<int16_t>(f.font.face) < 0) Mixed(r);
        else Answer(r, static_cast<intptr_t>(f.font.face) << 16);
        break;
    case kPropSize:
        // Heights are in twips: 240 is answered as 12 points, and a remainder is dropped.
        if (!f.sizeAgreed || f.font.height < 0) Mixed(r);
        else Answer(r, f.font.height / kTwipsPerPoint);
        r.record->size = kSizeRecordMark;
        break;
    case kPropPlain: {
        const uint16_t needed = kWeightBits | kItalic | kUnderline | kStrikeOut;
        // One differing bit is enough for a mixed answer, because plain is a statement about all
        // of these bits together.
        if ((f.styleMask & needed) != needed) Mixed(r);
        else Answer(r, Weight(f.font.style) != kBoldWeight && !(f.font.style & (kItalic | kUnderline | kStrikeOut)));
        break;
    }
    case kPropBold:
        if ((f.styleMask & kWeightBits) != kWeightBits) Mixed(r);
        else Answer(r, Weight(f.font.style) == kBoldWeight ? 1 : 0);
        break;
    case kPropItalic: AnswerStyleBit(r, f, kItalic); break;
    case kPropUnderline: AnswerStyleBit(r, f, kUnderline); break;
    default: AnswerStyleBit(r, f, kStrikeOut); break;
    }
    return 0;
}

int PbxSetTextProperty(Request& r) {
    const intptr_t value = r.record->value;
    if (PbxIsFormatProperty(r.record->id)) return PbxSetFormatProperty(r);
    switch (r.record->id) {
    case kPropTextStyle: {
        // Any value other than 1 or 2 clears both bits.
        const uint16_t bits = value == 1 ? kStyleBit1 : value == 2 ? kStyleBit2 : 0;
        PbxApplyFont(false, nullptr, nullptr, bits, kStyleBit1 | kStyleBit2);
        return 0;
    }
    case kPropFont: {
        const auto face = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
        // This value names no face, so nothing is applied.
        if (face == 0xFFFF) return 0;
        // Must be asked before the font is applied, because afterwards the objects share the new
        // face and the earlier difference can no longer be seen.
        if (!PbxSelectionFont(false).faceAgreed) RaiseRefresh();
        PbxApplyFont(false, nullptr, &face, 0, 0);
        return 0;
    }
    case kPropSize: {
        if (value < 1) return 0;
        // The twips must fit the 16-bit size: a larger size is refused
        // rather than wrapped round to a negative one.
        if (value > kLargestPointSize) return 1;
        // 12 points become 240 twips.
        const int32_t twips = static_cast<int16_t>(value * kTwipsPerPoint);
        PbxApplyFont(false, &twips, nullptr, 0, 0);
        return 0;
    }
    case kPropPlain:
        // The value is ignored: choosing plain sets the normal weight and clears the other three.
        return SetStyleBits(r, kNormalWeight << kWeightShift, kWeightBits | kItalic | kUnderline | kStrikeOut);
    case kPropBold:
        // Only 1 means bold and anything else gives the normal weight, whereas the three settings
        // below take any nonzero value as on.
        return SetStyleBits(r, static_cast<uint16_t>((value == 1 ? kBoldWeight : kNormalWeight) << kWeightShift),
                            kWeightBits);
    case kPropItalic: return SetStyleBits(r, value ? kItalic : 0, kItalic);
    case kPropUnderline: return SetStyleBits(r, value ? kUnderline : 0, kUnderline);
    case kPropStrikeOut: return SetStyleBits(r, value ? kStrikeOut : 0, kStrikeOut);
    default: return CommonSet(r);
    }
}

int PbxTextChoices(Request& r) {
    const uint16_t id = r.record->id;
    if (PbxIsFormatProperty(id)) return PbxFormatChoices(r);
    if (id == kPropFont) return PbxChoicesFromFonts(r);
    if (id == kPropTargetSwitch) {
        if (!InEdit()) {
            // The temporary string lives until the call has returned, so the pointer taken from it
            // stays good throughout.
            PbxTargetChoices(r, LanguageString(kStringTextObject).c_str(), kTargetObject);
        } else if (DesignMode()) {
            PbxTargetChoices(r, LanguageString(kStringEditDesign).c_str(), kTargetFieldInEdit);
        } else {
            // Browsing: the view cannot be switched to from here.
            const std::string text = LanguageString(kStringEditData);
            // The item keeps just a pointer to the text, so the string needs a name and must
            // outlive the write.
            const ChoiceItem item{text.c_str(), kTargetFieldInEdit};
            WriteChoices(r, &item, 1);
        }
        return 0;
    }
    return CommonChoices(r);
}

}  // namespace pbx
