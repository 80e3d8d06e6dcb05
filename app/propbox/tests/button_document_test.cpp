// A field object turned into radio buttons on a form, saved with its
// document and opened again: the group comes back with its kind and each
// button with its value, label and field.
#include "sections_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "group_object.h"
#include "list_string_table.h"
#include "objects_install.h"
#include "pbx_button_values.h"
#include "pbx_field.h"
#include "pbx_palette.h"
#include "pbx_target.h"
#include "platform/qruin22.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"

using namespace sections_test;

namespace {

// A field object keeping its data block as the program's field objects do.
intptr_t ListFieldProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    // Message codes are compared on their low 16 bits, so flags carried in the upper bits do not
    // change which branch is taken.
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjField;
    auto* d = static_cast<FldObjData*>(s->typeData);
    // The block is attached only after the object is created, so until then this request falls
    // through to the default handler.
    if (d && (m & 0xFFFF) == OM_GETFIELD) {
        // The field is stored through `l` only when `w` carries the query flag and `l` is not
        // null; the return value gives it in either case.
        if ((w & kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = d->field;
        return d->field;
    }
    // The pointer is dropped before the default handler runs, because the block is a member of the
    // fixture and not an allocation the object could release.
    if ((m & 0xFFFF) == OM_DESTROY) s->typeData = nullptr;   // the test owns the block
    return ObjDefaultProc(s, m, w, l);
}

class ButtonDocument : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        objects::InstallObjects();
        ObjRegisterProc(kObjCheckBox, CheckBoxObjProc);
    }
    void TearDown() override {
        // Registrations outlive a single test, so these types are given a null proc before the
        // base fixture is taken down.
        for (uint16_t t : {kObjPicture, kObjGroup, kObjCheckGroup, kObjColumnField, kObjCheckBox})
            ObjRegisterProc(t, nullptr);
        // Only the radio button test fills this handle, hence the check. The field object never
        // frees it, because its proc lets go of the block on destroy.
        if (data_.valueList) GlobalFree(data_.valueList);
        ViewSections::TearDown();
    }
    FldObjData data_;
};

TEST_F(ButtonDocument, RadioButtonsMadeFromAFieldComeBackWithTheirValues) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    ViewInstance view;
    view.mode = kViewModeDesign;
    // The conversion is given just a slot, so the layout and the design mode view it works in are
    // put in the current view first.
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    app::CurrentView().view = &view;

    // The list box has no sort style, so the strings keep the order they were added in, which the
    // member checks after loading depend on. The window can go once the table has been made from
    // it.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (const char* v : {"North", "South"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v));
    data_.valueList = DlgListToTable(nullptr, list);
    DestroyWindow(list);
    data_.field = MakeFieldId(1, 1);
    ObjSlot t;
    ObjInitSlot(&t);
    // The proc is put straight into the template and the object is created as unregistered, since
    // this test registers no proc for field objects.
    t.proc = ListFieldProc;
    t.rect = LRect{3200, 3200, 32000, 6400};
    const uint16_t index = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    // The block goes to the slot inside the layout, not to the template `t`, because the
    // conversion below is handed that slot.
    l->current.objects[index].typeData = &data_;
    ASSERT_NE(pbx::PbxConvertToButtons(&l->current.objects[index], pbx::kButtonsRadio), nullptr);
    // The view holds pointers to the locked layout and to a local variable, so it is emptied
    // before the layout is unlocked and saved.
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    app::CurrentView().layout = b;
    std::vector<ObjSlot*> objects;
    // Objects are chained by index and 0 ends the chain. Group members are not on it, so the
    // converted field must show up as a single entry.
    for (uint16_t i = b->current.firstObject; i; i = b->current.objects[i].next) objects.push_back(&b->current.objects[i]);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(ObjSend(objects[0], OM_GETTYPE), kObjGroup);
    // Comparing with the whole mask requires each of its bits to be set while ignoring the other
    // flags.
    EXPECT_EQ(objects[0]->flags & pbx::kButtonsRadio, pbx::kButtonsRadio) << "a radio group";
    const std::vector<uint16_t> members = objects::GroupMembers(*objects[0]);
    // One button is expected for each list value. The check is fatal because the loop below
    // indexes a two-element array by member.
    ASSERT_EQ(members.size(), 2u);
    const char* values[] = {"North", "South"};
    for (size_t k = 0; k < members.size(); ++k) {
        ObjSlot& s = b->current.objects[members[k]];
        EXPECT_EQ(ObjSend(&s, OM_GETTYPE), kObjCheckBox);
        EXPECT_EQ(s.flags & kCheckIsBox, 0) << "radio buttons";
        const CheckBoxContents c = CheckBoxDataRead(s.typeData, TypeDataSize(s.typeData));
        // The list text serves both as the value a button stands for and as its label, so both are
        // compared with the same string.
        EXPECT_EQ(c.on, values[k]);
        EXPECT_EQ(c.label, values[k]);
        EXPECT_EQ(c.fieldId, MakeFieldId(1, 1));
    }
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(DocLayoutAt(back, 0));
}

// Ruled lines (91), the label outside the frame (22) and the label colour
// (47), set through the field family on a program field object, are saved
// with the form and read back.
TEST_F(ButtonDocument, FieldObjectOptionsSetInThePropboxComeBackFromTheFile) {
    // The field proc is registered here and removed at the end of this test, as TearDown does not
    // cover this type.
    ObjRegisterProc(kObjField, FieldObjProc);
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    ViewInstance view;
    view.mode = kViewModeDesign;
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    app::CurrentView().view = &view;
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjField, &t);
    FldCreateParams params;
    params.base.rect = LRect{3200, 3200, 32000, 6400};
    params.field = MakeFieldId(1, 1);
    // The template is sent the create message by hand so that it has its field data before it is
    // copied into the layout; 1 is the success result.
    ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)), 1);
    const uint16_t index = ObjCreateFromTemplate(l, &t, 0, PartRef{kPartPanel, l->root});
    l->current.objects[index].selected = 1;
    // The property setter takes no object, so the object to change is named through the shared
    // target by kind and index.
    pbx::Target() = pbx::Tracked{};
    pbx::Target().kind = pbx::kTargetObject;
    pbx::Target().index = index;
    auto set = [](uint16_t id, intptr_t value) {
        QruiValueRecord r;
        r.id = id;
        r.state = kQruiValue;
        r.value = value;
        pbx::Request request{&r, kQruiValue};
        pbx::PbxSetFieldProperty(request);
    };
    set(91, 1);
    set(22, 0);
    set(47, 7);
    app::CurrentView() = app::CurrentViewContext{};
    pbx::Target() = pbx::Tracked{};
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    app::CurrentView().layout = b;
    std::vector<ObjSlot*> objects;
    for (uint16_t i = b->current.firstObject; i; i = b->current.objects[i].next) objects.push_back(&b->current.objects[i]);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(ObjSend(objects[0], OM_GETTYPE), kObjField);
    EXPECT_NE(objects[0]->flags & 0x10, 0) << "ruled lines";
    // This option is stored inverted: setting property 22 to 0 turns bit 0x2 on.
    EXPECT_NE(objects[0]->flags32 & 0x2, 0u) << "the label taken off the framed rectangle";
    ASSERT_NE(FldData(objects[0]), nullptr);
    // The property was given palette index 7, but the object stores the colour itself, so the
    // index is converted before comparing.
    EXPECT_EQ(FldData(objects[0])->labelStyle.textColour, pbx::PbxIndexToColor(7));
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(DocLayoutAt(back, 0));
    ObjRegisterProc(kObjField, nullptr);
}

}  // namespace
