// A new field defined from the Propbox and bound to the target.
#include "pbx_new_field.h"

#include <utility>

#include "define_fields.h"
#include "document_records.h"
#include "field_values.h"
#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_check_box.h"
#include "pbx_field.h"
#include "pbx_panel_area.h"
#include "platform/win_user.h"
#include "schema.h"

namespace pbx {
namespace {

using views::ObjSlot;

constexpr uint32_t kTypePicture = 6;
// Asks while the object has no field and none was defined: once more, so
// that a second Cancel still leaves.
constexpr int kMostAsks = 2;

NewFieldDefiner& Definer() {
    static NewFieldDefiner definer;
    return definer;
}

uint32_t Define(uint32_t field, uint16_t table) {
    if (Definer()) return Definer()(field, table);
    return DefineFieldsCommand(field, table, 0);
}

bool NoField(uint32_t field) { return field == 0 || field == kNoFieldId || FieldIdTable(field) == kTableUnused; }

bool Eligible() { return Target().kind == kTargetObject || PbxTargetIsButtons(); }

// A picture-plus object shows picture fields only; every other object any
// field but a picture.
bool Fits(ObjSlot* s, uint32_t field) {
    views::LayoutRecord* l = CurrentLayoutRecord();
    const FieldRecord* f = l && l->document ? schema::FldGetById(l->document, field) : nullptr;
    if (!f) return false;
    const bool picture = (f->dataType & 0xFFFF) == kTypePicture;
    return (views::ObjSend(s, views::OM_GETTYPE) == views::kObjPictPlus) == picture;
}

}  // namespace

void SetNewFieldDefiner(NewFieldDefiner definer) { Definer() = std::move(definer); }

int PbxGetNewField(Request& r) {
    if (Eligible()) Answer(r, 0);
    else NoValue(r);
    return 0;
}

int PbxSetNewField(Request& r) {
    r.record->state = r.reply = kQruiValue;
    RaiseRefresh();
    ObjSlot* s = Eligible() ? TargetSlot() : nullptr;
    const uint32_t bound = s ? BoundField(s) : 0;
    if (!bound) return 0;
    const uint16_t table = NoField(bound) ? 0 : FieldIdTable(bound);
    uint32_t defined = 0;
    for (int ask = 0; ask < kMostAsks; ++ask) {
        defined = Define(bound, table);
        if (!NoField(defined) || !NoField(BoundField(s))) break;
    }
    if (NoField(defined) || !Fits(s, defined)) return 0;
    // The area binds it as a choice in its field list would.
    if (HWND area = PbxFieldListArea()) SendMessageA(area, WM_COMMAND, kCmdBindField, static_cast<LPARAM>(defined));
    else PbxBindTargetField(defined);
    return 0;
}

}  // namespace pbx
