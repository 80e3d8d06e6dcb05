// The field panel's query: the text snapshot, then the display format the
// selected field objects share, loaded into the hosted format panel.
#include "pbx_field.h"

#include "field_values.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_apply_format.h"
#include "pbx_binding.h"
#include "pbx_fonts.h"
#include "pbx_format_panel.h"
#include "pbx_text.h"
#include "style_apply.h"

namespace pbx {
namespace {

using views::ObjSlot;

constexpr uint16_t kTableCalculated = 0x7FFF, kTablePlacedCalculated = 0x7FFD;
// The query of message 46 that answers the whole format word.
constexpr WPARAM kFormatQuery = 0x24008;
constexpr uint32_t kLastFormattableType = 6;

uint32_t BoundField(ObjSlot* s) {
    uint32_t id = 0;
    const auto answer = static_cast<uint32_t>(views::ObjSend(s, views::OM_GETFIELD, views::kOmQuery,
                                                             reinterpret_cast<LPARAM>(&id)));
    return id ? id : answer;
}

bool Calculated(uint32_t fieldId) {
    const auto table = static_cast<uint16_t>(fieldId >> 16);
    return table >= kTableCalculated || table == kTablePlacedCalculated;
}

// The format word and reference of the selected fields: the value types
// every bound field allows, the common reference (0 when they differ) and
// the kind-default mark when every field carries it.
void ReadSharedFormat(Context& c) {
    uint16_t mask = 0x7F;
    uint16_t reference = 0;
    bool first = true, allMarked = true, any = false;
    ForSelected([&](uint16_t, ObjSlot& s) {
        if (views::ObjSend(&s, views::OM_GETTYPE) != views::kObjField) return;
        const uint32_t type = styles::ObjectFieldType(&s);
        if (type == styles::AFastFormatTempStyle::kNoFieldType) return;
        mask &= PbxFieldTypeBits(type);
        const auto word = static_cast<uint16_t>(views::ObjSend(&s, kMsgDisplayFormat, kFormatQuery, 0));
        allMarked = allMarked && (word & kFormatRefKindDefault);
        const auto own = static_cast<uint16_t>(word & ~kFormatRefKindDefault);
        if (first) reference = own;
        else if (own != reference) reference = 0;
        first = false;
        any = true;
    });
    if (!any) mask = 0;
    c.format.word = static_cast<uint16_t>(kFormatWordFields | mask | (any && allMarked ? kFormatWordMark : 0));
    c.format.id = reference;
}

int FieldPanelQuery(Request& r) {
    PbxGetTextProperty(r);
    Context& c = Ctx();
    const uint16_t kind = Target().kind;
    int code = kind == kTargetSeveral ? kPanelSeveralFields : kPanelField;
    if (kind == kTargetObject)
        if (ObjSlot* s = TargetSlot(); s && Calculated(BoundField(s))) code = kPanelCalculatedField;
    if (kind != kTargetGroup) {
        ReadSharedFormat(c);
        PbxFormatPanelReload();
    }
    Answer(r, code);
    return 0;
}

// The label font's properties.
constexpr uint16_t kPropLabelPlain = 39, kPropLabelFont = 40, kPropLabelSize = 41, kPropLabelBold = 42,
                   kPropLabelItalic = 43, kPropLabelUnderline = 44, kPropLabelStrikeOut = 45, kPropLabelEffect = 46,
                   kPropLabelStyle = 52;
constexpr uint16_t kWeightBits = 0x780, kItalic = 0x2, kUnderline = 0x4, kStrikeOut = 0x8;
constexpr uint16_t kEffectBits = 0x70, kStyleBits = 0xC000;
constexpr int kWeightShift = 7, kNormalWeight = 4, kBoldWeight = 7;
constexpr int32_t kTwipsPerPoint = 20;
constexpr uint16_t kSizeRecordMark = 255;
// Message 61's request for the rectangle the object's text needs.
constexpr WPARAM kNeededRect = 10;
// Set results: applied, the object itself needs no redraw.
constexpr int kAppliedNoRedraw = 2;

bool IsLabelProperty(uint16_t id) { return (id >= kPropLabelPlain && id <= kPropLabelEffect) || id == kPropLabelStyle; }

int Weight(uint16_t style) { return (style & kWeightBits) >> kWeightShift; }

void AnswerBits(Request& r, const SharedFont& f, uint16_t bits, intptr_t value) {
    if ((f.styleMask & bits) != bits) Mixed(r);
    else Answer(r, value);
}

int GetLabel(Request& r) {
    const SharedFont f = PbxSelectionFont(true);
    const uint16_t style = f.font.style;
    switch (r.record->id) {
        case kPropLabelPlain:
            AnswerBits(r, f, kWeightBits | kItalic | kUnderline | kStrikeOut,
                       Weight(style) != kBoldWeight && !(style & (kItalic | kUnderline | kStrikeOut)));
            break;
        case kPropLabelFont:
            if (!f.faceAgreed || static_cast<int16_t>(f.font.face) < 0) Mixed(r);
            else Answer(r, static_cast<intptr_t>(f.font.face) << 16);
            break;
        case kPropLabelSize:
            if (!f.sizeAgreed || f.font.height < 0) Mixed(r);
            else Answer(r, f.font.height / kTwipsPerPoint);
            r.record->size = kSizeRecordMark;
            break;
        case kPropLabelBold: AnswerBits(r, f, kWeightBits, Weight(style) == kBoldWeight); break;
        case kPropLabelItalic: AnswerBits(r, f, kItalic, (style & kItalic) != 0); break;
        case kPropLabelUnderline: AnswerBits(r, f, kUnderline, (style & kUnderline) != 0); break;
        case kPropLabelStrikeOut: AnswerBits(r, f, kStrikeOut, (style & kStrikeOut) != 0); break;
        case kPropLabelEffect:
            AnswerBits(r, f, kEffectBits, (style & 0x20) ? 1 : (style & 0x40) ? 2 : 0);
            break;
        default: AnswerBits(r, f, kStyleBits, (style & 0x4000) ? 1 : (style & 0x8000) ? 2 : 0); break;
    }
    return 0;
}

// Every selected object whose text no longer fits grows downwards by what
// it lacks.
void FitHeightToText() {
    ForSelected([&](uint16_t, ObjSlot& s) {
        views::LRect needed{};
        if (!views::ObjSend(&s, views::OM_MINSIZE, kNeededRect, reinterpret_cast<LPARAM>(&needed))) return;
        const int32_t lacking = (needed.bottom - needed.top) - (s.rect.bottom - s.rect.top);
        if (lacking <= 0) return;
        views::LRect grown = s.rect;
        grown.bottom += lacking;
        views::ObjSend(&s, views::OM_HANDLES);
        views::ObjSend(&s, views::OM_INVALIDATE, 256);
        views::ObjSend(&s, views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&grown));
        views::ObjSend(&s, views::OM_INVALIDATE, 256);
        views::ObjSend(&s, views::OM_HANDLES);
    });
}

int SetLabelBits(uint16_t bits, uint16_t mask) {
    PbxApplyFont(true, nullptr, nullptr, bits, mask);
    RaiseRefresh();
    return kAppliedNoRedraw;
}

int SetLabel(Request& r) {
    const intptr_t value = r.record->value;
    switch (r.record->id) {
        case kPropLabelPlain:
            return SetLabelBits(kNormalWeight << kWeightShift, kWeightBits | kItalic | kUnderline | kStrikeOut);
        case kPropLabelFont: {
            const auto face = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
            if (face == 0xFFFF) return 0;
            if (!PbxSelectionFont(true).faceAgreed) RaiseRefresh();
            PbxApplyFont(true, nullptr, &face, 0, 0);
            FitHeightToText();
            return kAppliedNoRedraw;
        }
        case kPropLabelSize: {
            if (value < 1) return 0;
            // The twips must fit the 16-bit size, as for the value font.
            if (value > kLargestPointSize) {
                r.record->state = r.reply = kQruiNoValue;
                return 1;
            }
            const int32_t twips = static_cast<int32_t>(value * kTwipsPerPoint);
            PbxApplyFont(true, &twips, nullptr, 0, 0);
            FitHeightToText();
            return kAppliedNoRedraw;
        }
        case kPropLabelBold:
            return SetLabelBits(static_cast<uint16_t>((value == 1 ? kBoldWeight : kNormalWeight) << kWeightShift),
                                kWeightBits);
        case kPropLabelItalic: return SetLabelBits(value ? kItalic : 0, kItalic);
        case kPropLabelUnderline: return SetLabelBits(value ? kUnderline : 0, kUnderline);
        case kPropLabelStrikeOut: return SetLabelBits(value ? kStrikeOut : 0, kStrikeOut);
        case kPropLabelEffect:
            return SetLabelBits(value == 1 ? 0x20 : value == 2 ? 0x40 : 0x10, kEffectBits);
        default:
            return SetLabelBits(value == 1 ? 0x4000 : value == 2 ? 0x8000 : 0, kStyleBits);
    }
}

}  // namespace

uint16_t PbxFieldTypeBits(uint32_t type) {
    if (type > kLastFormattableType) return 0;
    if (type == schema::kTypeText) return 0xF;
    return static_cast<uint16_t>(1u << type);
}

int PbxGetFieldProperty(Request& r) {
    if (r.record->id == kPropPanelCode) return FieldPanelQuery(r);
    if (IsLabelProperty(r.record->id)) return GetLabel(r);
    return PbxGetTextProperty(r);
}

int PbxSetFieldProperty(Request& r) {
    const uint16_t id = r.record->id;
    if (IsLabelProperty(id)) {
        r.record->state = r.reply = kQruiValue;
        return SetLabel(r);
    }
    const int result = PbxSetTextProperty(r);
    if (id == kPropFont || id == kPropSize) FitHeightToText();
    return result;
}

int PbxFieldChoices(Request& r) {
    if (r.record->id == kPropLabelFont) return PbxChoicesFromFonts(r);
    return PbxTextChoices(r);
}

}  // namespace pbx
