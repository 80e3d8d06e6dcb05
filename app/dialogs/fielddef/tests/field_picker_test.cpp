// The field picker over a view pane with the design surface installed:
// fields dragged from its list with the mouse become field objects on the
// layout; the list's own selection rules and the new-fields mode.
#include "fields_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "define_fields.h"
#include "dispatcher.h"
#include "loop_services.h"
#include "design/mouse/design_mouse.h"
#include "design/mouse/field_drop.h"
#include "drag_source_list.h"
#include "field_picker.h"
#include "browse_queries.h"
#include "command_queries.h"
#include "insert_field_dialog.h"
#include "placed_fields.h"
#include "platform/win_dialogs.h"
#include "prop_atoms.h"
#include "schema.h"
#include "table_helpers.h"
#include "view_helpers.h"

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
    EXPECT_FALSE(FldPickerShown()) << "the command puts a shown picker away";
    EXPECT_EQ(FldPickerWindow(), nullptr) << "destroyed: a hidden one would come back with its view";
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

// The views know whether the current view has a picker and whether it is
// shown (View > Field List's check mark); leaving design hides it, and a
// view window that goes takes its picker with it.
TEST_F(FieldPickerTest, ViewsSeeThePickerAndTheirWindowTakesItAlong) {
    browse::InstallBrowseCommandQueries();
    app::ViewsServices* views = app::Neighbour().views;
    EXPECT_FALSE(views->ViewDropListAttached(View()));
    EXPECT_FALSE(app::ViewHasDropList());
    EXPECT_FALSE(app::CmdQueries().FieldListVisible(View()));

    ASSERT_EQ(FldPickerCreate(1), 1);
    HWND picker = FldPickerWindow();
    EXPECT_TRUE(views->ViewDropListAttached(View()));
    EXPECT_TRUE(app::ViewHasDropList());
    EXPECT_TRUE(app::CmdQueries().FieldListVisible(View()));

    app::App().idle.fieldPicker = true;
    views->ViewHideFieldList();
    EXPECT_FALSE(IsWindowVisible(picker));
    EXPECT_FALSE(app::App().idle.fieldPicker) << "not shown again at the idle turn";
    EXPECT_FALSE(app::CmdQueries().FieldListVisible(View()));
    EXPECT_TRUE(views->ViewDropListAttached(View())) << "hidden, still the view's";

    FldPickerCreate(0);
    EXPECT_FALSE(views->ViewDropListAttached(View())) << "a destroyed picker is forgotten";
    ASSERT_EQ(FldPickerCreate(1), 1);
    picker = FldPickerWindow();
    DestroyWindow(pane_);
    EXPECT_FALSE(IsWindow(picker));
    app::InstallCommandQueries(nullptr);
}

// Edit > Replace Field Contents is offered once a field of the layout's
// main table is placed on the layout (here: dragged from the picker).
TEST_F(FieldPickerTest, ReplaceFieldContentsWaitsForAPlacedField) {
    browse::InstallBrowseCommandQueries();
    const void* layout = app::CurrentView().layout;
    EXPECT_FALSE(app::CmdQueries().FldMarkUsedOnLayout(layout)) << "nothing placed";
    ASSERT_EQ(FldPickerCreate(1), 1);
    MovePickerAside();
    DragTo(kAge, 40, 60);
    ASSERT_EQ(PlacedFields(), std::vector<uint32_t>{kAge});
    EXPECT_TRUE(app::CmdQueries().FldMarkUsedOnLayout(layout));
    EXPECT_EQ(schema::FldGetById(doc_, kAge)->remapId, 0u) << "the placed field is not marked";
    EXPECT_EQ(schema::FldGetById(doc_, kName)->remapId, kFieldNotPlacedMark);
    app::InstallCommandQueries(nullptr);
}

// After a field definition the fields it created (their use mark) are
// offered for placing in a view in design when the document asks for it;
// a browsed form keeps browsing, and without the option nothing is
// offered. Every use mark is cleared either way.
TEST_F(FieldPickerTest, AfterDefineOffersTheNewFieldsInDesign) {
    struct Case {
        const char* what;
        uint16_t mode;
        bool offer;
        std::vector<uint32_t> marked;
        bool picker;
    };
    const std::vector<Case> cases = {
        {"offered in design", kViewModeDesign, true, {kBorn, kNotes}, true},
        {"a browsed form keeps browsing", kViewModeData, true, {kBorn}, false},
        {"option off", kViewModeDesign, false, {kBorn}, false},
        {"nothing new", kViewModeDesign, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View()->mode = c.mode;
        doc_->optionBits = c.offer ? (doc_->optionBits | 0x0400) : (doc_->optionBits & ~0x0400);
        for (uint32_t id : c.marked) schema::FldGetById(doc_, id)->flags |= 0x04;
        FldPickerAfterDefine(doc_, kAge);
        EXPECT_EQ(FldPickerWindow() != nullptr, c.picker);
        if (c.picker) {
            EXPECT_TRUE(FldPickerInNewFieldsMode());
            EXPECT_TRUE(FldPickerShown());
            EXPECT_EQ(Listed(), c.marked);
        }
        EXPECT_EQ(View()->mode, c.mode) << "the view's mode is left alone";
        for (uint32_t id : {kName, kAge, kBorn, kActive, kNotes})
            EXPECT_EQ(schema::FldGetById(doc_, id)->flags & 0x04, 0u) << std::hex << id;
        FldPickerCreate(0);
    }
}

// A definition with nothing new ends the new-fields work of a picker shown
// before and, once it lists its tables, selects the field given; closing a
// picker in new-fields mode that was shown before only hides it.
TEST_F(FieldPickerTest, ALaterDefinitionEndsTheNewFieldsWork) {
    ASSERT_EQ(FldPickerCreate(1), 1);
    FldPickerOfferNewFields({kBorn}, true);
    ASSERT_TRUE(FldPickerInNewFieldsMode());
    doc_->optionBits &= ~0x0400;
    FldPickerAfterDefine(doc_, kAge);
    EXPECT_FALSE(FldPickerInNewFieldsMode());
    FldPickerAfterDefine(doc_, kAge);
    EXPECT_EQ(DragListSelectedIds(List()), std::vector<uint32_t>{kAge}) << "the given field selected";

    FldPickerOfferNewFields({kBorn}, true);
    SendMessageA(FldPickerWindow(), WM_CLOSE, 0, 0);
    ASSERT_NE(FldPickerWindow(), nullptr) << "shown before: kept";
    EXPECT_FALSE(FldPickerShown());
}

// Selecting a field of another table chooses that table first; in the
// new-fields mode the combo follows the selected field's table.
TEST_F(FieldPickerTest, SelectingAFieldChoosesItsTable) {
    TableRecord* orders = schema::DocAppendTable(doc_);
    ASSERT_NE(orders, nullptr);
    std::strcpy(orders->displayName, "ORDERS");
    SetFields(orders, {{"NUMBER", schema::kTypeNumber, 6}, {"TOTAL", schema::kTypeNumber, 8}});
    const uint32_t total = MakeFieldId(2, 2);
    ASSERT_EQ(FldPickerCreate(1), 1);
    HWND combo = GetDlgItem(FldPickerWindow(), IDC_PICKER_TABLES);
    FldPickerSelectField(total);
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{MakeFieldId(2, 1), total}));
    EXPECT_EQ(DragListSelectedIds(List()), std::vector<uint32_t>{total});
    FldPickerSelectField(kBorn);
    EXPECT_EQ(DragListSelectedIds(List()), std::vector<uint32_t>{kBorn});

    FldPickerOfferNewFields({kNotes, total}, true);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), -1) << "no table while new fields are listed";
    Click(total);
    Pump();
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(at, 0);
    EXPECT_EQ(static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) >> 16, 2u);
}

// Insert Field: the chosen fields of the chosen table, in list order and
// ended by 0; pictures are not offered; OK needs a field; Cancel gives
// nothing. The frame carries the keep-edits marker while it is up.
TEST_F(FieldPickerTest, InsertFieldDialogHandsBackTheChosenIds) {
    TableRecord* orders = schema::DocAppendTable(doc_);
    ASSERT_NE(orders, nullptr);
    std::strcpy(orders->displayName, "ORDERS");
    SetFields(orders, {{"NUMBER", schema::kTypeNumber, 6}, {"PHOTO", kValuePicture, 0},
                       {"TOTAL", schema::kTypeNumber, 8}});
    HWND frame = owner_;
    app::App().mainWindow = frame;
    using platform::DialogStep;
    std::vector<uint32_t> offered;
    bool okAtFirst = true, marked = false;
    platform::AnswerDialog(IDD_INSERT_FIELD, {
        DialogStep::Select(IDC_INSERT_FIELD_TABLES, 1),
        DialogStep::Run([&](HWND d) {
            HWND list = GetDlgItem(d, IDC_INSERT_FIELD_FIELDS);
            for (LRESULT k = 0; k < SendMessageA(list, LB_GETCOUNT, 0, 0); ++k)
                offered.push_back(static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(k), 0)));
            okAtFirst = IsWindowEnabled(GetDlgItem(d, IDOK));
            marked = GetPropA(frame, app::PropName(app::kAtomKeepEdits)) != nullptr;
            SendMessageA(list, LB_SETSEL, TRUE, 1);
            SendMessageA(list, LB_SETSEL, TRUE, 0);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_INSERT_FIELD_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        }),
        DialogStep::Press(IDOK)});
    HGLOBAL chosen = InsertFieldDialogRun(doc_);
    EXPECT_EQ(offered, (std::vector<uint32_t>{MakeFieldId(2, 1), MakeFieldId(2, 3)})) << "no picture";
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(marked);
    EXPECT_EQ(GetPropA(frame, app::PropName(app::kAtomKeepEdits)), nullptr) << "removed afterwards";
    ASSERT_NE(chosen, nullptr);
    const auto* ids = static_cast<const uint32_t*>(GlobalLock(chosen));
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t>{MakeFieldId(2, 1), MakeFieldId(2, 3), 0}));
    GlobalUnlock(chosen);
    GlobalFree(chosen);

    platform::AnswerDialog(IDD_INSERT_FIELD, {DialogStep::Select(IDC_INSERT_FIELD_FIELDS, 0), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(InsertFieldDialogRun(doc_), nullptr);
    // Nothing chosen: OK does not end the dialog (the answers leave it open).
    platform::AnswerDialog(IDD_INSERT_FIELD, {DialogStep::Press(IDOK)});
    EXPECT_EQ(InsertFieldDialogRun(doc_), nullptr);
    platform::ClearDialogAnswers();
    app::App().mainWindow = nullptr;
}

}  // namespace
}  // namespace fieldtest
