// The display style (90) and value list (126) of one field object: the
// value-list styles of the flags word and the object's own list, edited in
// the value-list dialog.
#include <cstring>

#include "VLMRES_ids.h"
#include "design/selection_attributes.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "locale_settings.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_button_values.h"
#include "pbx_field.h"
#include "pbx_target.h"
#include "pbx_value_list.h"
#include "platform/win_memory.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"

namespace pbx {
namespace {

using views::ObjSlot;

constexpr uint32_t kTypePicture = 6;

// The one field object the Propbox targets, or null.
ObjSlot* OneFieldObject() {
    // A slot is returned only when its field data exists, so callers may use FldData on the result
    // without testing it again.
    if (Target().kind != kTargetObject) return nullptr;
    ObjSlot* s = TargetSlot();
    return s && views::ObjSend(s, views::OM_GETTYPE) == views::kObjField && views::FldData(s) ? s : nullptr;
}

DocumentRecord* Document() {
    views::LayoutRecord* l = CurrentLayoutRecord();
    return l ? l->document : nullptr;
}

// A field of a table, not calculated and not a picture.
bool RealValueField(uint32_t id) {
    // The id must also be found in the current document. The data type is compared by its low 16
    // bits, so anything above them does not hide a picture.
    const auto table = static_cast<uint16_t>(id >> 16);
    if (id == kNoFieldId || table >= ::kTableCalculated || table == ::kTablePlacedCalc) return false;
    const FieldRecord* field = schema::FldGetById(Document(), id);
    return field && (field->dataType & 0xFFFF) != kTypePicture;
}

// The two kinds of list are custom lines in a memory block or a lookup whose first word names a
// field; either one is enough.
bool HasValueList(const views::FldObjData* d) { return d->valueList || d->lookup[0] != kNoFieldId; }

// The masked bits are compared as a whole, so a combination that is none of the three list styles
// reads as plain. BitsOf turns the same pairs round.
intptr_t StyleOf(uint16_t flags) {
    switch (flags & views::kFldListMask) {
        case views::kFldListDropDown: return kStyleDropDown;
        case views::kFldListCombo: return kStyleCombo;
        case views::kFldListInPlace: return kStyleInPlace;
        default: return kStylePlain;
    }
}

uint16_t BitsOf(intptr_t style) {
    switch (style) {
        case kStyleDropDown: return views::kFldListDropDown;
        case kStyleCombo: return views::kFldListCombo;
        case kStyleInPlace: return views::kFldListInPlace;
        default: return 0;
    }
}

// The caller owns the copy and must free it or pass it on. A null or empty block and a failed
// allocation all give null.
HGLOBAL CopyBlock(HGLOBAL block) {
    const SIZE_T size = block ? GlobalSize(block) : 0;
    HGLOBAL copy = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (!copy) return nullptr;
    const void* from = GlobalLock(block);
    void* to = GlobalLock(copy);
    if (from && to) std::memcpy(to, from, size);
    GlobalUnlock(copy);
    GlobalUnlock(block);
    return copy;
}

// Runs the value-list dialog over the object's list; on OK the object
// keeps the custom lines or the value and display fields. 1 on OK.
int EditValueList(ObjSlot* s) {
    views::FldObjData* d = views::FldData(s);
    FieldValueListRequest request;
    request.document = Document();
    request.field = d->field;
    request.titleKind = 1;
    request.titleVariant = 2;
    request.hideOption = 1;
    if (d->valueList) {
        request.kind = kValueListCustom;
        // The dialog works on a copy, so cancelling leaves the object's own block as it was.
        // Custom lines are looked at first and win over a lookup if both are present.
        request.custom = CopyBlock(d->valueList);
    } else if (d->lookup[0] != kNoFieldId) {
        request.kind = kValueListFromField;
        request.valueField = d->lookup[0];
        request.displayField = d->lookup[1];
        request.matchField = d->lookup[2];
        request.compareField = d->lookup[3];
    }
    // Kept across the edit and put back after the lookup message, so that setting a list does not
    // alter this flag.
    const uint32_t dropButton = s->flags32 & views::kFld32DropButton;
    if (!FieldValueListDialogRun(&request)) {
        if (request.custom) GlobalFree(request.custom);
        return 0;
    }
    // The old block is freed only after OK. The request holds its own copy, so this does not touch
    // the lines about to be stored.
    if (d->valueList) GlobalFree(d->valueList);
    d->valueList = nullptr;
    // All four words start as no field. Choosing custom lines thus removes an earlier lookup, and
    // choosing neither kind leaves the object without a list.
    uint32_t words[views::kFldObjLookupWords] = {kNoFieldId, kNoFieldId, kNoFieldId,
                                                 kNoFieldId};
    if (request.kind == kValueListCustom) {
        d->valueList = request.custom;
        // The object owns the block from here on; without the null the release below would free
        // the lines it has just received.
        request.custom = nullptr;
    } else if (request.kind == kValueListFromField) {
        words[0] = request.valueField;
        words[1] = request.displayField;
        words[2] = request.matchField;
        words[3] = request.compareField;
    }
    // Reached with a block when the user changed from custom lines to another kind, so that the
    // unused copy is not leaked.
    if (request.custom) GlobalFree(request.custom);
    views::ObjSend(s, views::kFldMsgLookup, views::kOmSet | 0x40, reinterpret_cast<LPARAM>(words));
    s->flags32 = (s->flags32 & ~views::kFld32DropButton) | dropButton;
    views::LayoutRecord* l = CurrentLayoutRecord();
    if (l) views::LayoutMarkChanged(l);
    return 1;
}

void ShowValueListNeeded() {
    char text[260] = {};
    // When the text can't be loaded, no empty box is shown.
    if (app::LoadStringLocalized(IDS_VALUE_LIST_NEEDED, text, sizeof text) <= 0) return;
    app::DlgMessageBox(app::AppGetOwnerWindow(), text, nullptr, MB_OK | MB_ICONSTOP, 0);
}

// Radio buttons or check boxes from the field's values; without values the
// dialog asks for them when the field is a real one.
void ConvertToButtons(ObjSlot* s, bool check) {
    views::ObjSend(s, views::OM_HANDLES, 0, 0);
    // The field id is read before the conversion, while the slot surely still holds field data.
    const uint32_t field = views::FldData(s)->field;
    // The value dialog is the second try: it runs only if the conversion failed and the field is a
    // real one, and it gets the table from the id's high word.
    if (!PbxConvertToButtons(s, check ? kButtonsCheck : kButtonsRadio) && RealValueField(field))
        PbxDefineButtonValues(s, static_cast<uint16_t>(field >> 16), check ? 1 : 2);
    RaiseRefresh();
    if (Target().window) InvalidateRect(Target().window, nullptr, TRUE);
}

}  // namespace

int PbxGetFieldStyle(Request& r) {
    ObjSlot* s = OneFieldObject();
    if (!s || !RealValueField(views::FldData(s)->field)) NoValue(r);
    else Answer(r, StyleOf(s->flags));
    return 0;
}

// A list style needs a list: the editor runs until the object has one or
// the user cancels, which leaves the field plain.
int PbxSetFieldStyle(Request& r) {
    r.record->state = r.reply = kQruiValue;
    ObjSlot* s = OneFieldObject();
    const intptr_t style = r.record->value;
    // Buttons are dealt with first because they replace the display by another kind of object and
    // have no list bits; the record's value is then 1, not the style.
    if (s && (style == kStyleRadio || style == kStyleCheck)) {
        ConvertToButtons(s, style == kStyleCheck);
        r.record->value = 1;
        return 0;
    }
    if (!s || (style != kStylePlain && style != kStyleCombo && style != kStyleDropDown && style != kStyleInPlace))
        return 0;
    uint16_t bits = BitsOf(style);
    // Plain has no bits and skips the loop. After OK with still no list the user sees the message
    // and the dialog opens again, so a list style is never set on an object without a list.
    while (bits && !HasValueList(views::FldData(s))) {
        if (!EditValueList(s)) {
            bits = 0;
            break;
        }
        if (!HasValueList(views::FldData(s))) ShowValueListNeeded();
    }
    // The mask clears the former list style together with setting the new one. Going back to plain
    // changes only these bits and leaves the list in the object.
    views::SelSetFlags(CurrentLayoutRecord(), bits, views::kFldListMask);
    RaiseRefresh();
    return 0;
}

int PbxGetFieldValueList(Request& r) {
    ObjSlot* s = OneFieldObject();
    if (!s) {
        NoValue(r);
        return 0;
    }
    const FieldRecord* field = schema::FldGetById(Document(), views::FldData(s)->field);
    // Only pictures are refused here. A calculated field, which has no display style to report,
    // still gets an answer about its list.
    if (field && (field->dataType & 0xFFFF) == kTypePicture) {
        NoValue(r);
        return 0;
    }
    r.record->value = 0;
    // The state, not the value, tells whether a list exists: the value is 0 and the reply says
    // value in both cases.
    r.record->state = HasValueList(views::FldData(s)) ? kQruiValue : kQruiNoValue;
    r.reply = kQruiValue;
    return 0;
}

int PbxSetFieldValueList(Request& r) {
    r.record->state = r.reply = kQruiValue;
    ObjSlot* s = OneFieldObject();
    // The result is 1 only after OK; cancelling and having no single field object both give 0, and
    // the dialog is not opened without an object.
    r.record->value = s && EditValueList(s) ? 1 : 0;
    RaiseRefresh();
    return 0;
}

}  // namespace pbx
