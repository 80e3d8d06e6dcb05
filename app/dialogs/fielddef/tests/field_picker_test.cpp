// The field picker over a view pane with the design surface installed:
// fields dragged from its list with the mouse become field objects on the
// layout; the list's own selection rules and the new-fields mode.
#include "fields_fixture.h"

#include <vector>

#include "VLMRES_ids.h"
#include "define_fields.h"
#include "dispatcher.h"
#include "loop_services.h"
#include "design/mouse/design_mouse.h"
#include "design/mouse/field_drop.h"
#include "drag_source_list.h"
#include "field_picker.h"

namespace fieldtest {
namespace {

class FieldPickerTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        InstallDesignSurface();
        DesignSetTool(kObjSelectTool);
        View()->mode = kViewModeDesign;
    }
    void TearDown() override {
        FldPickerCreate(0);
        DesignClearDropFeedback();
        FieldsTest::TearDown();
    }
    HWND List() { return GetDlgItem(FldPickerWindow(), IDC_PICKER_FIELDS); }
    int IndexOf(uint32_t field) {
        const LRESULT n = SendMessageA(List(), LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k)
            if (static_cast<uint32_t>(SendMessageA(List(), LB_GETITEMDATA, static_cast<WPARAM>(k), 0)) == field)
                return static_cast<int>(k);
        return -1;
    }
    // The centre of a list item in the list's client coordinates.
    POINT ItemPoint(int index) {
        RECT r{};
        SendMessageA(List(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // A pane client point in the list's client coordinates.
    POINT FromPane(int x, int y) {
        POINT p{x, y};
        ClientToScreen(pane_, &p);
        ScreenToClient(List(), &p);
        return p;
    }
    void Mouse(UINT message, POINT at, WPARAM keys = 0) {
        SendMessageA(List(), message, keys, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    }
    void Click(uint32_t field, WPARAM keys = 0) {
        const POINT at = ItemPoint(IndexOf(field));
        Mouse(WM_LBUTTONDOWN, at, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, at, keys);
    }
    // Presses on `field`, moves over the pane at (x, y) and releases there.
    void DragTo(uint32_t field, int x, int y) {
        Mouse(WM_LBUTTONDOWN, ItemPoint(IndexOf(field)), MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, FromPane(x, y), MK_LBUTTON);
        Mouse(WM_LBUTTONUP, FromPane(x, y));
    }
    // Moves the picker away from the pane's drop area (it opens at the
    // lower right of the owner, over the pane).
    void MovePickerAside() {
        RECT owner{};
        GetWindowRect(owner_, &owner);
        SetWindowPos(FldPickerWindow(), nullptr, owner.right + 20, owner.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::vector<uint32_t> PlacedFields() {
        std::vector<uint32_t> out;
        LayoutRecord* l = Layout();
        for (uint16_t k = l->current.firstObject; k && k < l->current.capacity; k = l->current.objects[k].next) {
            ObjSlot* s = &l->current.objects[k];
            if (s->proc == FieldObjProc) out.push_back(static_cast<uint32_t>(ObjSend(s, OM_GETFIELD, kOmQuery)));
        }
        return out;
    }
    std::vector<uint32_t> Listed() {
        std::vector<uint32_t> out;
        const LRESULT n = SendMessageA(List(), LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k)
            out.push_back(static_cast<uint32_t>(SendMessageA(List(), LB_GETITEMDATA, static_cast<WPARAM>(k), 0)));
        return out;
    }
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
};

// View > Field List shows the picker over the current layout's table in
// design, and hides it again; outside design it is made but not shown.
TEST_F(FieldPickerTest, CommandShowsThePickerOverTheLayoutsTable) {
    ASSERT_EQ(FldPickerCommand(), 1);
    ASSERT_NE(FldPickerWindow(), nullptr);
    EXPECT_TRUE(FldPickerShown());
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{kName, kAge, kBorn, kActive, kNotes}));
    EXPECT_FALSE(app::App().idle.fieldPicker);
    FldPickerCommand();
    EXPECT_FALSE(FldPickerShown()) << "the command hides a shown picker";
    EXPECT_NE(FldPickerWindow(), nullptr) << "hidden, not destroyed";
    FldPickerShow(1);
    EXPECT_TRUE(app::App().idle.fieldPicker) << "shown again at the next idle turn";
    FieldListHide();
    EXPECT_FALSE(app::App().idle.fieldPicker);
    FldPickerCreate(0);
    EXPECT_EQ(FldPickerWindow(), nullptr);

    View()->mode = kViewModeData;
    ASSERT_EQ(FldPickerCreate(1), 1);
    EXPECT_FALSE(FldPickerShown()) << "browse keeps it hidden";
}

// The program's View > Field List command and the idle turn that answers
// the reshow flag reach the picker once the field definition commands are
// installed.
TEST_F(FieldPickerTest, FrameCommandAndIdleTurnReachThePicker) {
    InstallFieldDefCommands();
    app::CommandNeighbours().FieldListCommand();
    EXPECT_TRUE(FldPickerShown());
    app::CommandNeighbours().FieldListCommand();
    EXPECT_FALSE(FldPickerShown());
    FldPickerCreate(0);
    FldPickerShow(1);
    ASSERT_TRUE(app::App().idle.fieldPicker);
    app::Loop().FieldPickerShow();
    EXPECT_TRUE(FldPickerShown());
    EXPECT_FALSE(app::App().idle.fieldPicker);
}

// A field dragged from the picker onto the form in design arrives once, as
// a field object bound to it; a drop on the picker itself places nothing.
TEST_F(FieldPickerTest, DragOntoTheFormPlacesTheFieldOnce) {
    ASSERT_EQ(FldPickerCreate(1), 1);
    MovePickerAside();
    ASSERT_EQ(PlacedFields().size(), 0u);
    DragTo(kAge, 40, 60);
    EXPECT_EQ(PlacedFields(), std::vector<uint32_t>{kAge});
    EXPECT_EQ(GetCapture(), nullptr) << "the drag ended";
    EXPECT_EQ(Listed().size(), 5u) << "the tables' list keeps dropped fields";

    // Dropped back on the list: not a drop target.
    const POINT onList = ItemPoint(IndexOf(kName));
    Mouse(WM_LBUTTONDOWN, ItemPoint(IndexOf(kBorn)), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, POINT{onList.x, onList.y + 40}, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, onList);
    EXPECT_EQ(PlacedFields(), std::vector<uint32_t>{kAge});
}

// Several selected fields drag together (labelled first...last); a click
// on one of them without moving selects it alone on release.
TEST_F(FieldPickerTest, SelectionRulesAndSeveralFieldsDragged) {
    ASSERT_EQ(FldPickerCreate(1), 1);
    MovePickerAside();
    Click(kName);
    Click(kBorn, MK_SHIFT);
    EXPECT_EQ(DragListSelectedIds(List()), (std::vector<uint32_t>{kName, kAge, kBorn}));
    EXPECT_EQ(DragListLabel(List()), "NAME...BORN");
    Click(kAge, MK_CONTROL);
    EXPECT_EQ(DragListSelectedIds(List()), (std::vector<uint32_t>{kName, kBorn})) << "ctrl toggles";

    Mouse(WM_LBUTTONDOWN, ItemPoint(IndexOf(kBorn)), MK_LBUTTON);
    EXPECT_EQ(DragListSelectedIds(List()), (std::vector<uint32_t>{kName, kBorn})) << "kept while pressed";
    Mouse(WM_LBUTTONUP, ItemPoint(IndexOf(kBorn)));
    EXPECT_EQ(DragListSelectedIds(List()), std::vector<uint32_t>{kBorn}) << "alone on release";

    Click(kName);
    Click(kNotes, MK_SHIFT);
    const std::vector<uint32_t> all = DragListSelectedIds(List());
    Mouse(WM_LBUTTONDOWN, ItemPoint(IndexOf(kAge)), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, FromPane(40, 60), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, FromPane(40, 60));
    EXPECT_EQ(PlacedFields(), all) << "every selected field, in list order";
}

// New fields are listed alone and leave the list as they are placed; the
// last one placed closes a picker that was not shown before.
TEST_F(FieldPickerTest, NewFieldsLeaveAsPlacedAndThePickerCloses) {
    for (const bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore);
        FldPickerCreate(1);
        FldPickerOfferNewFields({kBorn, kNotes}, shownBefore);
        ASSERT_TRUE(FldPickerInNewFieldsMode());
        MovePickerAside();
        EXPECT_EQ(Listed(), (std::vector<uint32_t>{kBorn, kNotes}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(FldPickerWindow(), IDC_PICKER_TABLES)));
        DragTo(kBorn, 40, 60);
        Pump();
        EXPECT_EQ(Listed(), std::vector<uint32_t>{kNotes});
        DragTo(kNotes, 40, 160);
        Pump();
        if (shownBefore) {
            ASSERT_NE(FldPickerWindow(), nullptr);
            EXPECT_FALSE(FldPickerInNewFieldsMode());
            EXPECT_EQ(Listed().size(), 5u) << "back to the table's fields";
        } else {
            EXPECT_EQ(FldPickerWindow(), nullptr) << "closed";
        }
        FldPickerCreate(0);
    }
}

}  // namespace
}  // namespace fieldtest
