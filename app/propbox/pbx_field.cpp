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

}  // namespace

uint16_t PbxFieldTypeBits(uint32_t type) {
    if (type > kLastFormattableType) return 0;
    if (type == schema::kTypeText) return 0xF;
    return static_cast<uint16_t>(1u << type);
}

int PbxGetFieldProperty(Request& r) {
    if (r.record->id == kPropPanelCode) return FieldPanelQuery(r);
    return PbxGetTextProperty(r);
}

int PbxSetFieldProperty(Request& r) { return PbxSetTextProperty(r); }

int PbxFieldChoices(Request& r) { return PbxTextChoices(r); }

}  // namespace pbx
