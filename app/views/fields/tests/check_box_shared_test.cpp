// Check boxes hand the messages of field-bound objects they do not answer
// themselves to the field objects' shared handling, as the program installs
// it: their own block (not a field object's) gives the field, the stale
// test, the object script and the stored size, and goes with the box.
#include "fields_fixture.h"

#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"

namespace fieldtest {
namespace {

uint32_t g_checkBoxStaleField = 0;
int CheckBoxStaleOnly(uint32_t field, const void*, int) { return field == g_checkBoxStaleField ? 1 : 0; }

class CheckBoxSharedTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        ObjRegisterProc(kObjCheckBox, CheckBoxObjProc);
        InstallCheckBoxFallback(&FldObjProcCommon);
        InstallFieldRefreshTest(&CheckBoxStaleOnly);
    }
    void TearDown() override {
        InstallFieldRefreshTest(nullptr);
        InstallCheckBoxFallback(nullptr);
        FieldsTest::TearDown();
    }
    // A check box of the body bound to `field`, labelled "Active".
    uint16_t AddBox(uint32_t field) {
        CheckBoxCreateParams p;
        p.base.rect = LRect{Px(20), Px(80), Px(140), Px(100)};
        p.flags = kCheckIsBox | kCheckHasLabel | 0xC0;
        p.fieldId = field;
        p.label = "Active";
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjCheckBox, &t);
        if (ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)) != 1) return 0;
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, PartRef{kPartPanel, Layout()->root});
    }
    static CheckBoxContents Contents(const ObjSlot* s) { return CheckBoxDataRead(s->typeData, TypeDataSize(s->typeData)); }
};

TEST_F(CheckBoxSharedTest, TheBoxsOwnBlockAnswersTheSharedMessages) {
    const uint16_t name = AddField(kName, Px(20), Px(20));
    const uint16_t box = AddBox(kActive);
    ASSERT_NE(name, 0);
    ASSERT_NE(box, 0);
    ObjSlot* s = Slot(box);
    const CheckBoxContents before = Contents(s);

    // The bound field, asked and changed.
    uint32_t asked = 0;
    EXPECT_EQ(ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&asked)), static_cast<intptr_t>(kActive));
    EXPECT_EQ(asked, kActive);
    ObjSend(s, OM_GETFIELD, kOmSet, static_cast<LPARAM>(kAge));
    EXPECT_EQ(Contents(s).fieldId, kAge);
    EXPECT_EQ(Contents(s).on, before.on) << "the texts stay";
    ObjSend(s, OM_GETFIELD, kOmSet, static_cast<LPARAM>(kActive));

    // Stale when its own field is, never for another field.
    struct Case {
        uint32_t stale;
        intptr_t expected;
    } cases[] = {{kActive, 1}, {kName, 0}, {kAge, 0}};
    FldRefreshQuery q{&row_, -1};
    for (const Case& c : cases) {
        g_checkBoxStaleField = c.stale;
        EXPECT_EQ(ObjSend(s, kFldMsgShowsChange, 0, reinterpret_cast<LPARAM>(&q)), c.expected) << std::hex << c.stale;
    }
    // The label bits of its flags word; the mouse message is a field
    // editor's business.
    uint16_t bits = 0;
    ObjSend(s, kFldMsgLabelBits, kOmQuery, reinterpret_cast<LPARAM>(&bits));
    EXPECT_EQ(bits, kCheckHasLabel | 0xC0);
    EXPECT_EQ(ObjSend(s, kFldMsgMouse, WM_LBUTTONDOWN, 0), 0);

    // The stored size is the common record and the box's own block.
    const intptr_t size = ObjSend(s, OM_WRITESIZE);
    InstallCheckBoxFallback(nullptr);
    EXPECT_EQ(size, ObjSend(s, OM_WRITESIZE));
    InstallCheckBoxFallback(&FldObjProcCommon);

    // The object script carries the box's block, read back whole.
    MemBuf buf;
    ASSERT_EQ(ObjSend(s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&buf)), 1);
    ObjSlot copy;
    ObjInitSlot(&copy);
    ObjGetProc(kObjCheckBox, &copy);
    ASSERT_EQ(ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&buf)), 1);
    EXPECT_EQ(buf.readPos, buf.bytes.size());
    const CheckBoxContents loaded = Contents(&copy);
    EXPECT_EQ(loaded.fieldId, kActive);
    EXPECT_EQ(loaded.label, "Active");
    EXPECT_EQ(loaded.on, before.on);
    EXPECT_EQ(loaded.off, before.off);
    ObjSend(&copy, OM_DESTROY);
    EXPECT_EQ(copy.typeData, nullptr);

    // Removed from the layout, the box takes only its own block along.
    ObjRemoveFromLayout(Layout(), box, false, true);
    const FldObjData* d = FldData(Slot(name));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->field, kName);
    uint32_t nameField = 0;
    ObjSend(Slot(name), OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&nameField));
    EXPECT_EQ(nameField, kName);
}

}  // namespace
}  // namespace fieldtest
