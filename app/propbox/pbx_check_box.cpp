// Check boxes and radio buttons in the Propbox: their kind, their values
// dialog and their texts.
#include "pbx_check_box.h"

#include <string>
#include <vector>

#include "fields/field_object_data.h"
#include "app_state.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_button_values.h"
#include "pbx_field.h"
#include "pbx_new_field.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"

namespace pbx {
namespace {

using views::ObjSlot;

// The ids of the properties that get and set dispatch on; kPropValues carries no value of its own,
// since setting it opens the values dialog.
constexpr uint16_t kPropOnText = 25, kPropOffText = 26, kPropStyle = 90, kPropValues = 126;
// The two ids of the three-way appearance, and the label.
constexpr uint16_t kPropAppearance = 295, kPropAppearanceToo = 296, kPropLabel = 18688;
constexpr UINT kOmAppearance = 117;

uint16_t TypeOfSlot(ObjSlot* s) { return static_cast<uint16_t>(views::ObjSend(s, views::OM_GETTYPE)); }

// A group qualifies when at least one bit of kButtonsRadio is set in its flags. A plain group,
// another object type or another target kind, such as several selected objects, gives null, and
// PbxCheckBoxChoices turns that null into its -1 refusal.
ObjSlot* ButtonTarget() {
    if (Target().kind != kTargetObject && Target().kind != kTargetGroup) return nullptr;
    ObjSlot* s = TargetSlot();
    if (!s) return nullptr;
    const uint16_t type = TypeOfSlot(s);
    if (type == views::kObjCheckBox) return s;
    return type == views::kObjGroup && (s->flags & kButtonsRadio) ? s : nullptr;
}

// For a group, kButtonsRadio serves as a mask and kButtonsCheck as one value under it, hence the
// comparison instead of a plain bit test. A single object carries its own bit, kCheckIsBox.
bool ShowsCheckBoxes(ObjSlot* s) {
    if (TypeOfSlot(s) == views::kObjGroup) return (s->flags & kButtonsRadio) == kButtonsCheck;
    return (s->flags & views::kCheckIsBox) != 0;
}

views::CheckBoxContents Contents(ObjSlot* s) {
    return views::CheckBoxDataRead(s->typeData, views::TypeDataSize(s->typeData));
}

// The plain style is not listed and falls to 0, so PbxConvertToField then gets no list bits.
uint16_t ListBits(intptr_t style) {
    switch (style) {
        case kStyleDropDown: return views::kFldListDropDown;
        case kStyleCombo: return views::kFldListCombo;
        case kStyleInPlace: return views::kFldListInPlace;
        default: return 0;
    }
}

void Redraw() {
    RaiseRefresh();
    if (Target().window) InvalidateRect(Target().window, nullptr, TRUE);
}

// Converts between buttons and a field object. The handles message goes out first, while the slot
// still holds the old form. A style outside the six known ones converts nothing but still redraws
// and returns 1.
int SetStyle(Request& r, ObjSlot* s) {
    const intptr_t style = r.record->value;
    views::ObjSend(s, views::OM_HANDLES, 0, 0);
    if (style == kStyleRadio || style == kStyleCheck)
        PbxConvertToButtons(s, style == kStyleCheck ? kButtonsCheck : kButtonsRadio);
    else if (style == kStylePlain || style == kStyleCombo || style == kStyleDropDown || style == kStyleInPlace)
        PbxConvertToField(s, ListBits(style));
    Redraw();
    return 1;
}

// Panel codes of one check box and of one radio button.
constexpr int kPanelCheckBox = 23, kPanelRadioButton = 27;
// The target switch's object entry: one check box, a check-box group, one
// radio button, a radio group.
constexpr int kStringCheckBox = 9808, kStringCheckGroup = 9809, kStringRadioButton = 9810,
              kStringRadioGroup = 9811;

// The buffer starts zeroed, so a string that cannot be loaded gives an empty text; longer strings
// are cut to 255 characters.
std::string EntryText(int id) {
    char text[256] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// The check boxes the appearance applies to: a group's members, else
// every selected check box.
std::vector<ObjSlot*> AppearanceSlots() {
    // The result points straight into the layout's object array, so use it within the request and
    // do not keep it across a change of that array.
    std::vector<ObjSlot*> out;
    views::LayoutRecord* l = CurrentLayoutRecord();
    ObjSlot* target = ButtonTarget();
    if (l && target && TypeOfSlot(target) == views::kObjGroup) {
        views::ObjForGroupMembers(l, Target().index, [&](uint16_t i) {
            ObjSlot* m = &l->current.objects[i];
            if (TypeOfSlot(m) == views::kObjCheckBox) out.push_back(m);
        });
        return out;
    }
    ForSelected([&](uint16_t, ObjSlot& s) {
        if (TypeOfSlot(&s) == views::kObjCheckBox) out.push_back(&s);
    });
    return out;
}

// The -1 stands for no answer: an object that does not fill the value in is later treated as
// holding an invalid one.
int32_t AppearanceOf(ObjSlot* s) {
    int32_t value = -1;
    views::ObjSend(s, kOmAppearance, views::kOmQuery, reinterpret_cast<LPARAM>(&value));
    return value;
}

// The value the check boxes share; mixed when they differ or one of them
// holds no valid value.
int GetAppearance(Request& r) {
    const std::vector<ObjSlot*> slots = AppearanceSlots();
    // The -1 lets PbxCheckBoxLeadGet hand the request to the common family instead.
    if (slots.empty()) return -1;
    const int32_t first = AppearanceOf(slots.front());
    for (ObjSlot* s : slots) {
        const int32_t v = AppearanceOf(s);
        // The range is tested as well as equality: 1, 1, 2 is mixed, and so is -1, -1, although
        // those two agree.
        if (v != first || v < 0 || v > 2) {
            Mixed(r);
            return 0;
        }
    }
    Answer(r, first);
    return 0;
}

// Returns -1 with no check box to change, which PbxCheckBoxLeadSet passes on to CommonSet. A value
// outside 0 to 2 returns 1 before a message is sent, so the objects stay as they were.
int SetAppearance(Request& r) {
    const std::vector<ObjSlot*> slots = AppearanceSlots();
    if (slots.empty()) return -1;
    r.record->state = r.reply = kQruiValue;
    const intptr_t value = r.record->value;
    if (value < 0 || value > 2) return 1;
    for (ObjSlot* s : slots) views::ObjSend(s, kOmAppearance, views::kOmSet, value);
    if (views::LayoutRecord* l = CurrentLayoutRecord()) views::LayoutMarkChanged(l);
    PbxRedrawTarget();
    return 1;
}

bool IsAppearance(uint16_t id) { return id == kPropAppearance || id == kPropAppearanceToo; }

}  // namespace

bool PbxTargetIsButtons() { return ButtonTarget() != nullptr; }

void PbxAnswerCheckBoxPanel(Request& r) {
    ObjSlot* s = ButtonTarget();
    // Replaces the panel code only when the earlier query has already put a value in the record;
    // another state is left as it stands.
    if (!s || r.record->state != kQruiValue) return;
    Answer(r, ShowsCheckBoxes(s) ? kPanelCheckBox : kPanelRadioButton);
}

int PbxCheckBoxChoices(Request& r) {
    ObjSlot* s = ButtonTarget();
    if (!s || r.record->id != kPropTargetSwitch) return -1;
    const bool group = TypeOfSlot(s) == views::kObjGroup;
    const int string = ShowsCheckBoxes(s) ? (group ? kStringCheckGroup : kStringCheckBox)
                                          : (group ? kStringRadioGroup : kStringRadioButton);
    PbxTargetChoices(r, EntryText(string).c_str(), static_cast<int32_t>(Target().kind));
    return 0;
}

int PbxGetCheckBoxProperty(Request& r) {
    ObjSlot* s = ButtonTarget();
    const uint16_t id = r.record->id;
    if (s && id == kPropNewField) return PbxGetNewField(r);
    // Tested without requiring a button target, because AppearanceSlots also serves several
    // selected check boxes, for which ButtonTarget gives null.
    if (IsAppearance(id)) return GetAppearance(r);
    if (s && id == kPropLabel) {
        if (TypeOfSlot(s) != views::kObjCheckBox) return -1;
        WriteText(r, Contents(s).label.c_str());
        return 0;
    }
    if (!s || (id != kPropStyle && id != kPropValues && id != kPropOnText && id != kPropOffText)) return -1;
    const bool single = TypeOfSlot(s) == views::kObjCheckBox;
    switch (id) {
        case kPropStyle: Answer(r, ShowsCheckBoxes(s) ? kStyleCheck : kStyleRadio); return 0;
        case kPropValues: Answer(r, 0); return 0;
        default: break;
    }
    // The texts belong to one object, so a group has no value here, and a radio button has an on
    // text but no off text.
    if (!single || (id == kPropOffText && !ShowsCheckBoxes(s))) {
        NoValue(r);
        return 0;
    }
    const views::CheckBoxContents c = Contents(s);
    WriteText(r, (id == kPropOnText ? c.on : c.off).c_str());
    return 0;
}

int PbxSetCheckBoxProperty(Request& r) {
    ObjSlot* s = ButtonTarget();
    const uint16_t id = r.record->id;
    if (s && id == kPropNewField) return PbxSetNewField(r);
    if (IsAppearance(id)) return SetAppearance(r);
    // A group has no label of its own; -1 leaves the id to the caller, before the record's state
    // is touched.
    if (s && id == kPropLabel && TypeOfSlot(s) != views::kObjCheckBox) return -1;
    if (!s || (id != kPropStyle && id != kPropLabel && id != kPropValues && id != kPropOnText && id != kPropOffText)) return -1;
    r.record->state = r.reply = kQruiValue;
    if (id == kPropStyle) return SetStyle(r, s);
    // Setting this property runs the values dialog for the target; the record's value is not used.
    if (id == kPropValues) {
        PbxDefineButtonValues(s, 0, 0);
        Redraw();
        return 1;
    }
    // For a group the on and off texts are accepted but change nothing.
    if (TypeOfSlot(s) != views::kObjCheckBox) return 0;
    // CheckBoxDataReplace writes label, on text and off text together, so the two that stay are
    // read first and passed back unchanged.
    const views::CheckBoxContents c = Contents(s);
    const char* text = reinterpret_cast<const char*>(r.record->value);
    // A null pointer in the record counts as clearing the text.
    const std::string typed = text ? text : "";
    bool stored = false;
    if (id == kPropOnText)
        stored = views::CheckBoxDataReplace(&s->typeData, c.label.c_str(), typed.c_str(), c.off.c_str());
    else if (id == kPropOffText)
        stored = views::CheckBoxDataReplace(&s->typeData, c.label.c_str(), c.on.c_str(), typed.c_str());
    else
        stored = views::CheckBoxDataReplace(&s->typeData, typed.c_str(), c.on.c_str(), c.off.c_str());
    // Only a successful replacement marks the layout changed and redraws; a failure is reported by
    // message, and the function returns 0 either way.
    if (!stored) {
        app::FatalMessageBox(3);
    } else {
        if (views::LayoutRecord* l = CurrentLayoutRecord()) views::LayoutMarkChanged(l);
        PbxRedrawTarget();
    }
    return 0;
}

int PbxCheckBoxLeadGet(Request& r) {
    // A negative result means that no check box was found, and the common getter answers the id
    // instead.
    if (IsAppearance(r.record->id)) return GetAppearance(r) < 0 ? CommonGet(r) : 0;
    return CommonGet(r);
}

int PbxCheckBoxLeadSet(Request& r) {
    if (IsAppearance(r.record->id)) {
        const int result = SetAppearance(r);
        return result < 0 ? CommonSet(r) : result;
    }
    return CommonSet(r);
}

}  // namespace pbx
