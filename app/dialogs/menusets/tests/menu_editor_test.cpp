// The custom menu editor through the platform's scripted answers: a new
// set's first menu, an added and a deleted menu, the buttons that follow
// the rows, choices made in the grids' combo boxes, the name check and
// Escape.
#include "core_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "dialog_kit.h"
#include "menu_editor.h"
#include "menu_maps.h"
#include "menu_set_rules.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "VLMRES_ids.h"

using platform::DialogStep;

namespace {

// Each test queues its answers with AnswerDialog before it calls MenuEditorRun, because that call
// comes back only when the dialog has closed. The Run steps read the open window into locals, and
// the expectations then compare those locals and the edited set. sets_ holds one set, "Other", so
// that the name check has a name to collide with.
class MenuEditor : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // MFC looks up dialog templates and strings through this handle, so it is set before any
        // window is made and cleared again in TearDown.
        AfxSetResourceHandle(app::App().resources);
        // A failed ASSERT returns from SetUp, so no main window is made without the registered
        // classes.
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        auto* other = new app::AMenuList;
        other->SetName("Other");
        // From here the set is reached only through sets_, and TearDown deletes it there.
        app::MenuMapStore(&sets_, other);
    }
    void TearDown() override {
        // The map holds bare pointers, so its sets have to be deleted one by one.
        for (auto& entry : sets_) delete entry.second;
        // MFC normally drops its temporary window wrappers when a message loop goes idle; here
        // they are dropped by hand, before the base fixture is torn down.
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    // One digit for each button in the order add item, delete item, delete menu: "101" means that
    // an item can be added and a menu deleted, but no item deleted.
    static std::string Enabled(HWND d) {
        std::string states;
        for (int id : {app::kMenuEditorAddItem, app::kMenuEditorDeleteItem, app::kMenuEditorDeleteMenu})
            states += IsWindowEnabled(GetDlgItem(d, id)) ? '1' : '0';
        return states;
    }
    static int Rows(HWND d, int grid) { return static_cast<int>(SendDlgItemMessageA(d, grid, kTvgCount, 0, 0)); }
    // As the user picking an entry in the combo box of a grid's first
    // column: the cell made current, its combo given the entry whose data is
    // `data`, and the combo's selection change sent to its parent.
    static bool ChooseInGrid(HWND d, int gridId, int row, uint32_t data) {
        HWND grid = GetDlgItem(d, gridId);
        SendMessageA(grid, kTvgRow, static_cast<WPARAM>(row), 0);
        SendMessageA(grid, kTvgColumn, 0, 0);
        // As the grid tells of a move the user makes.
        SendMessageA(d, kTvgNoteCellChanged, reinterpret_cast<WPARAM>(grid), MAKELONG(0, row));
        // A current cell without a combo box gives null; the helper then returns false, which the
        // callers keeping the result report through `chosen`.
        auto combo = reinterpret_cast<HWND>(SendMessageA(grid, kTvgEditor, 0, 0));
        if (!combo) return false;
        for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
            // Entries are matched by their data, not by text or position, so the helper does not
            // depend on the combo's order or language.
            if (static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) != data) continue;
            // CB_SETCURSEL changes the selection without sending CBN_SELCHANGE, so the
            // notification has to follow as a message of its own.
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
            return true;
        }
        return false;
    }
    // The kind's name in the kinds table.
    static std::string KindName(uint32_t kind) {
        // The table is read anew on each call. A kind it does not hold, or a table that failed to
        // load, gives "?" instead of an empty name.
        std::vector<app::MenuTableEntry> kinds;
        app::MenuLoadTable(app::kMenuResKinds, &kinds);
        for (const app::MenuTableEntry& k : kinds)
            if (k.id == kind) return k.name;
        return "?";
    }
    static std::string CellText(HWND d, int gridId, int row, int column) {
        std::string text;
        // The row is in the high word and the column in the low word: row 2, column 1 is 0x20001.
        // The receiver fills the std::string through its address, which works only because the
        // message is sent within one process and handled before the call returns.
        SendDlgItemMessageA(d, gridId, kTvgGetCellText, static_cast<WPARAM>(row << 16 | column),
                            reinterpret_cast<LPARAM>(&text));
        return text;
    }
    app::MenuMap sets_;
};

// The button digits follow the row counts: one menu with one item gives "100", a second menu turns
// the last digit on for "101", and deleting that menu brings back "100".
TEST_F(MenuEditor, ANewSetsMenuGetsOneSeparatorAndMenusComeAndGo) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    std::string atFirst, afterAdd, afterDelete;
    int itemRows = -1, menuRows = -1;
    platform::AnswerDialog(
        app::kMenuEditorDialog,
        {DialogStep::Run([&](HWND d) {
             atFirst = Enabled(d);
             itemRows = Rows(d, app::kMenuEditorItemsGrid);
         }),
         DialogStep::Press(app::kMenuEditorAddMenu), DialogStep::Run([&](HWND d) {
             afterAdd = Enabled(d);
             menuRows = Rows(d, app::kMenuEditorMenusGrid);
         }),
         DialogStep::Press(app::kMenuEditorDeleteMenu), DialogStep::Run([&](HWND d) { afterDelete = Enabled(d); }),
         DialogStep::SetText(app::kMenuEditorName, "  Mine"), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::MenuEditorRun(&sets_, set.get(), "Custom Menus 1", app::kMenuEditNew, nullptr), IDOK);
    EXPECT_EQ(atFirst, "100") << "one separator: no delete; one menu: no delete";
    EXPECT_EQ(itemRows, 1);
    EXPECT_EQ(afterAdd, "101");
    EXPECT_EQ(menuRows, 2);
    EXPECT_EQ(afterDelete, "100") << "the last row deleted: the first menu is current again";
    // The name was typed with two leading blanks; the set gets it without them, in place of the
    // default name passed to the editor.
    EXPECT_EQ(set->Name(), "Mine");
    ASSERT_EQ(set->Count(), 1);
    auto* first = dynamic_cast<app::ASubMenu*>(set->At(0));
    // The set hands out its entries by their base type. The cast gives null for an entry that is
    // no submenu, and the ASSERT stops the test before List() is called on it.
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->List()->Count(), 1);
    EXPECT_EQ(first->List()->At(0)->GetValue(), app::kCmdSeparator);
}

// The same set goes through every case, so each round starts with the menu the round before left
// behind. The last case therefore also shows that items are offered again when a fixed kind, 869,
// gives way to 859.
TEST_F(MenuEditor, AKindChosenInTheMenusGridReplacesTheMenuAndFixedKindsHaveNoItems) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    struct Case {
        uint32_t kind;
        bool itemsOffered;
    };
    const Case cases[] = {{799, false}, {851, false}, {867, false}, {869, false}, {859, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bool chosen = false;
        // Starts at -1, which no grid count gives, so a Run step that never ran cannot pass for an
        // empty grid.
        int itemRows = -1;
        std::string buttons, shownKind, shownName;
        platform::AnswerDialog(app::kMenuEditorDialog,
                               {DialogStep::Run([&](HWND d) {
                                    chosen = ChooseInGrid(d, app::kMenuEditorMenusGrid, 0, c.kind);
                                    itemRows = Rows(d, app::kMenuEditorItemsGrid);
                                    buttons = Enabled(d);
                                    shownKind = CellText(d, app::kMenuEditorMenusGrid, 0, 0);
                                    shownName = CellText(d, app::kMenuEditorMenusGrid, 0, 1);
                                }),
                                DialogStep::Press(IDOK)});
        EXPECT_EQ(app::MenuEditorRun(&sets_, set.get(), "Custom Menus 1", app::kMenuEditNew, nullptr), IDOK);
        EXPECT_TRUE(chosen);
        ASSERT_EQ(set->Count(), 1);
        EXPECT_EQ(set->At(0)->GetValue(), c.kind);
        // The row shows the chosen kind and the new menu's name.
        EXPECT_EQ(shownKind, KindName(c.kind));
        EXPECT_EQ(shownName, set->At(0)->Name());
        EXPECT_EQ(itemRows, c.itemsOffered ? 1 : 0);
        // Only the first digit is compared, as the two delete buttons are not what these cases are
        // about.
        EXPECT_EQ(buttons.substr(0, 1), c.itemsOffered ? "1" : "0") << "add item";
    }
}

// Row 0 of the items grid holds the new menu's separator. Choosing 1005 there replaces that item
// instead of adding one, so the list still has a single entry at the end.
TEST_F(MenuEditor, ACommandChosenInTheItemsGridBecomesTheItemWithItsName) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    bool chosen = false;
    std::string shownCommand, shownName;
    platform::AnswerDialog(app::kMenuEditorDialog, {DialogStep::Run([&](HWND d) {
                                                        chosen = ChooseInGrid(d, app::kMenuEditorItemsGrid, 0, 1005);
                                                        shownCommand = CellText(d, app::kMenuEditorItemsGrid, 0, 0);
                                                        shownName = CellText(d, app::kMenuEditorItemsGrid, 0, 1);
                                                    }),
                                                    DialogStep::Press(IDOK)});
    EXPECT_EQ(app::MenuEditorRun(&sets_, set.get(), "Custom Menus 1", app::kMenuEditNew, nullptr), IDOK);
    EXPECT_TRUE(chosen);
    // The literal is the command's text in the language bundle, so this expectation changes with
    // the bundle.
    EXPECT_EQ(shownCommand, "Open...");
    EXPECT_EQ(shownName, "Open...");
    auto* first = dynamic_cast<app::ASubMenu*>(set->At(0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->List()->Count(), 1);
    EXPECT_EQ(first->List()->At(0)->GetValue(), 1005u);
    EXPECT_EQ(first->List()->At(0)->Name(), "Open...");
}

TEST_F(MenuEditor, OkChecksTheNameAndEscapeInAGridCancels) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    // The message boxes open while the editor is still handling OK, so their answers must be
    // queued before the editor runs.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
    std::vector<int> messages;
    // The observer holds a reference to the local `messages`, so it has to be removed before the
    // test returns.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
    bool stillOpen = false;
    platform::AnswerDialog(app::kMenuEditorDialog,
                           {DialogStep::SetText(app::kMenuEditorName, "   "), DialogStep::Press(IDOK),
                            DialogStep::SetText(app::kMenuEditorName, "Other"), DialogStep::Press(IDOK),
                            DialogStep::Run([&](HWND d) {
                                // Two refused presses of OK must leave the dialog open for the
                                // next try.
                                stillOpen = IsWindow(d) != 0;
                                // With the focus in a grid, Escape reaches the grid's window
                                // first; the test wants it to cancel the whole editor all the
                                // same.
                                SetFocus(GetDlgItem(d, app::kMenuEditorMenusGrid));
                            }),
                            DialogStep::Key(VK_ESCAPE)});
    EXPECT_EQ(app::MenuEditorRun(&sets_, set.get(), "Custom Menus 1", app::kMenuEditNew, nullptr), 0);
    app::SetMessageObserver(nullptr);
    // Three blanks count as an empty name, and "Other" is taken by the set from SetUp, so the
    // messages come in this order.
    EXPECT_EQ(messages, (std::vector<int>{app::kMsgMenuSetNameEmpty, app::kMsgMenuSetNameUsed}));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(set->Name(), "Custom Menus 1") << "a refused name is not taken";
}

// The grid tells of a row drag in three steps: the run at the start, the
// gap it would land in (may it?), and the move done.
void DragRows(HWND d, int gridId, uint16_t axis, uint16_t first, uint16_t last, uint16_t gap) {
    HWND grid = GetDlgItem(d, gridId);
    // Axis 0 stands for rows and 1 for columns. `first` and `last` are both part of the run, so a
    // single row 1 is {0, 1, 1}. The array lives only as long as this helper, so the receiver has
    // to copy what it needs.
    uint16_t run[3] = {axis, first, last};
    SendMessageA(d, kTvgNoteSelection, reinterpret_cast<WPARAM>(grid), reinterpret_cast<LPARAM>(run));
    SendMessageA(d, kTvgNoteRemoval, reinterpret_cast<WPARAM>(grid), MAKELONG(first, gap));
    // This message carries neither rows nor gap: the editor has to have kept them from the two
    // messages before. It is sent whatever the removal message answered.
    SendMessageA(d, kTvgNoteEditState, reinterpret_cast<WPARAM>(grid), 0);
}

TEST_F(MenuEditor, DraggedRowsMoveTheirMenusAndItems) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    platform::AnswerDialog(app::kMenuEditorDialog,
                           {DialogStep::Press(app::kMenuEditorAddMenu), DialogStep::Press(app::kMenuEditorAddMenu),
                            DialogStep::Run([&](HWND d) {
                                ChooseInGrid(d, app::kMenuEditorMenusGrid, 1, 859);
                                ChooseInGrid(d, app::kMenuEditorMenusGrid, 2, 857);
                                // Menus 1 and 2 before menu 0; then a column drag, which moves nothing.
                                DragRows(d, app::kMenuEditorMenusGrid, 0, 1, 2, 0);
                                // Taken for a row drag, this would put menu 0 behind menu 1 and
                                // the set would start with 857; the expectation of 859 at the
                                // front rules that out.
                                DragRows(d, app::kMenuEditorMenusGrid, 1, 0, 0, 2);
                                // The last row made a new custom menu (one separator); a second
                                // item, a command, is dragged before the separator.
                                ChooseInGrid(d, app::kMenuEditorMenusGrid, 2, app::kSubMenuNew);
                                // The item goes into the menu that is current, which is row 2
                                // since the choice just made. It becomes item row 1, below the
                                // separator.
                                SendMessageA(d, WM_COMMAND, app::kMenuEditorAddItem, 0);
                                ChooseInGrid(d, app::kMenuEditorItemsGrid, 1, 1005);
                                // The run 1 to 1 goes to gap 0, turning separator, 1005 into 1005,
                                // separator.
                                DragRows(d, app::kMenuEditorItemsGrid, 0, 1, 1, 0);
                            }),
                            DialogStep::Press(IDOK)});
    EXPECT_EQ(app::MenuEditorRun(&sets_, set.get(), "Custom Menus 1", app::kMenuEditNew, nullptr), IDOK);
    ASSERT_EQ(set->Count(), 3);
    // Menus 1 and 2 were made 859 and 857 and moved as a block, so they keep their order and the
    // former menu 0 comes last.
    EXPECT_EQ(set->At(0)->GetValue(), 859u);
    EXPECT_EQ(set->At(1)->GetValue(), 857u);
    EXPECT_EQ(set->At(2)->GetValue(), app::kSubMenuNew);
    auto* custom = dynamic_cast<app::ASubMenu*>(set->At(2));
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->List()->Count(), 2);
    EXPECT_EQ(custom->List()->At(0)->GetValue(), 1005u);
    EXPECT_EQ(custom->List()->At(1)->GetValue(), app::kCmdSeparator);
}

}  // namespace
