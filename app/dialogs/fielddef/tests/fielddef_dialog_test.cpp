// The field definition dialog driven as a user would: typing into the grid
// stand-in, pressing its buttons, answering its messages. Only OK hands the
// working copy to the records subsystem.
#include <algorithm>

#include "fielddef_fixture.h"
#include "formulas.h"
#include "option_pages.h"
#include "platform/win_controls.h"

using namespace fdtest;
using platform::DialogStep;

namespace {

// The helpers read the fake grid behind control 104 directly, so they work only while the dialog
// is open. That is why the tests call them inside a step and copy what they saw into locals, to be
// checked after the dialog has closed.
int RowCount(HWND dialog) { return static_cast<int>(FakeGridOf(GetDlgItem(dialog, 104))->rows.size()); }
int CurrentRow(HWND dialog) { return FakeGridOf(GetDlgItem(dialog, 104))->row; }
int CurrentColumn(HWND dialog) { return FakeGridOf(GetDlgItem(dialog, 104))->column; }

constexpr int kMsgNoRestructureId = -9881, kMsgTypeRefusedId = -9862;

}  // namespace

TEST_F(FieldDefTest, CancelAfterAddingRenamingAndDeletingLeavesTheDocumentAsItWas) {
    const std::vector<FieldSeen> before = Snapshot(doc);
    int rowsSeen = 0;
    const uint32_t result = Define({Do([&](HWND d) {
                                        HWND grid = GridOf(d);
                                        // A failed ASSERT returns from this lambda only, not from
                                        // the test, so the checks after the dialog still run.
                                        ASSERT_TRUE(GridType(grid, 0, 0, "FullName"));
                                        ASSERT_TRUE(GridMoveTo(grid, 1, 0));
                                        // Command 108 deletes the current row, so the grid has to
                                        // be moved to Age first.
                                        SendMessageA(d, WM_COMMAND, 108, 0);  // delete Age
                                        // Three fields and the empty row make four. The delete
                                        // leaves three, and typing into the empty row puts a new
                                        // empty one below it, so four are counted again.
                                        ASSERT_TRUE(GridType(grid, RowCount(d) - 1, 0, "Notes"));
                                        ASSERT_TRUE(GridMoveTo(grid, 0, 0));
                                        rowsSeen = RowCount(d);
                                    }),
                                    DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(rowsSeen, 4);  // FullName, Town, Notes and the empty row
    EXPECT_EQ(records.applied, 0);
    EXPECT_EQ(Snapshot(doc), before);
}

TEST_F(FieldDefTest, OkHandsTheCopyWithExactlyTheEditedFieldsAndIds) {
    std::vector<std::string> names;
    const uint32_t result = Define({Do([&](HWND d) {
                                        HWND grid = GridOf(d);
                                        ASSERT_TRUE(GridType(grid, 0, 0, "FullName"));
                                        ASSERT_TRUE(GridMoveTo(grid, 1, 0));
                                        SendMessageA(d, WM_COMMAND, 108, 0);
                                        ASSERT_TRUE(GridType(grid, RowCount(d) - 1, 0, "Notes"));
                                        // After the name is typed a new empty row follows, so
                                        // Notes is no longer the last row. The current row is the
                                        // one to give the size to.
                                        ASSERT_TRUE(GridType(grid, CurrentRow(d), 2, "40"));
                                        for (int row = 0; row < RowCount(d); ++row) names.push_back(GridCell(grid, row, 0));
                                    }),
                                    DialogStep::Press(IDOK)});
    // The return value is the id of the field that was current at OK, here Notes. It gets number 4
    // and not the freed number 2.
    EXPECT_EQ(result, F(1, 4));
    ASSERT_EQ(records.applied, 1);
    // A deleted field keeps its place with an empty name, so Town stays number 3. Dropping the
    // entry instead would shift the ids of all fields behind it.
    const std::vector<FieldSeen> expected = {
        {F(1, 1), "FullName", 1, 30, -1, false, false, F(1, 1)},
        {F(1, 2), "", 0, 3, 0, false, false, F(1, 2)},
        {F(1, 3), "Town", 1, 20, -1, false, false, F(1, 3)},
        {F(1, 4), "Notes", 1, 40, -1, false, false, F(1, 4)},
    };
    EXPECT_EQ(records.appliedCopy, expected);
    EXPECT_EQ(names, (std::vector<std::string>{"FullName", "Town", "Notes", ""}));
    EXPECT_EQ(records.appliedMarked, std::vector<uint32_t>{F(1, 4)}) << "only the added field carries the use mark";
    // The live document waits for the records subsystem to apply the copy.
    EXPECT_STREQ(schema::FldGetById(doc, F(1, 1))->name, "Name");
}

TEST_F(FieldDefTest, OkWithEveryRowOfATableEmptiedShowsThatTable) {
    TableRecord* orders = schema::DocAppendTable(doc);
    ASSERT_NE(orders, nullptr);
    std::strcpy(orders->displayName, "Orders");
    SetFields(orders, {{"Number", 0, 6, 0}});
    int tableShown = -1;
    int stayedOpen = 0;
    Define({Do([&](HWND d) {
                HWND combo = GetDlgItem(d, 101);
                ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
                SendMessageA(combo, CB_SETCURSEL, 1, 0);
                // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's
                // choice would cause is sent by hand.
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                ASSERT_EQ(GridCell(GridOf(d), 0, 0), "Number");
                SendMessageA(d, WM_COMMAND, 108, 0);
                // Going back to the first table means that the table without fields is not the one
                // on show when OK is pressed, so the dialog has to switch to it by itself.
                SendMessageA(combo, CB_SETCURSEL, 0, 0);
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                ASSERT_EQ(GridCell(GridOf(d), 0, 0), "Name");
                // OK is sent from inside the step, not as a step of its own, so that the combo and
                // the window can be looked at right after the refusal. The Cancel step then closes
                // the dialog.
                SendMessageA(d, WM_COMMAND, IDOK, 0);
                tableShown = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
                stayedOpen = IsWindow(d);
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_TRUE(Shown(kMsgTableWithoutFields));
    EXPECT_EQ(shownArgs.back(), "Orders|Orders");
    EXPECT_EQ(tableShown, 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(records.applied, 0);
}

TEST_F(FieldDefTest, AnEmptyMiddleRowIsRemovedAndTheLastEmptyRowKept) {
    struct Seen {
        int afterInsert, afterLeavingInserted, afterLeavingLast;
        std::string rowOne;
    } seen{};
    Define({Do([&](HWND d) {
                HWND grid = GridOf(d);
                ASSERT_TRUE(GridMoveTo(grid, 1, 0));
                SendMessageA(d, WM_COMMAND, 109, 0);  // insert above Age
                seen.afterInsert = RowCount(d);
                // The inserted row pushes Age to row 2 and Town to row 3. Leaving the empty row 1
                // removes it, so the count goes from 5 back to 4 and Age is in row 1 again.
                ASSERT_TRUE(GridMoveTo(grid, 3, 0));  // Town, beyond the empty row
                seen.afterLeavingInserted = RowCount(d);
                seen.rowOne = GridCell(grid, 1, 0);
                // The last row is entered and left without typing. It is just as empty as the
                // inserted one, but it has to stay because new fields are typed there.
                ASSERT_TRUE(GridMoveTo(grid, RowCount(d) - 1, 0));
                ASSERT_TRUE(GridMoveTo(grid, 0, 0));
                seen.afterLeavingLast = RowCount(d);
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(seen.afterInsert, 5);
    EXPECT_EQ(seen.afterLeavingInserted, 4);
    EXPECT_EQ(seen.rowOne, "Age");
    EXPECT_EQ(seen.afterLeavingLast, 4);
}

TEST_F(FieldDefTest, TabAndShiftTabDoNotWrap) {
    struct Case {
        const char* what;
        int row;  // -1: the last row
        int column;
        bool shift;
        int wantRow, wantColumn;  // wantRow -1: the last row
    };
    // Column 0 is the name, 1 the type, 2 the size and 3 the options. Going from row to row passes
    // over column 3: Tab at row 0, column 2 lands on row 1, column 0, and Shift+Tab at row 2,
    // column 0 lands on row 1, column 2. At either end of the grid the cell stays where it is.
    const Case cases[] = {
        {"Tab in the size column of the last row", -1, 2, false, -1, 2},
        {"Tab in the options column of the last row", -1, 3, false, -1, 3},
        {"Shift+Tab in the name column of row 0", 0, 0, true, 0, 0},
        {"Tab in the size column moves to the next name", 0, 2, false, 1, 0},
        {"Shift+Tab in a name column moves to the size above", 2, 0, true, 1, 2},
    };
    for (const Case& c : cases) {
        // The start value -2 is wanted by no case, so a step that stopped early cannot pass for a
        // correct position.
        int row = -2, column = -2, last = 0;
        Define({Do([&](HWND d) {
                    HWND grid = GridOf(d);
                    last = RowCount(d) - 1;
                    // The number of the last row is known only once the dialog is filled, so -1 is
                    // resolved here, and again in the check below.
                    ASSERT_TRUE(GridMoveTo(grid, c.row < 0 ? last : c.row, c.column));
                    GridTab(grid, c.shift);
                    row = CurrentRow(d);
                    column = CurrentColumn(d);
                }),
                DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(row, c.wantRow < 0 ? last : c.wantRow) << c.what;
        EXPECT_EQ(column, c.wantColumn) << c.what;
    }
}

TEST_F(FieldDefTest, DraggingRowsStoresTheirOrderAsTheCustomOrder) {
    int orderChoice = -1;
    Define({Do([&](HWND d) {
                GridDragRow(GridOf(d), 2, 0);  // Town first
                orderChoice = static_cast<int>(SendDlgItemMessageA(d, 103, CB_GETCURSEL, 0, 0));
            }),
            DialogStep::Press(IDOK)});
    EXPECT_EQ(orderChoice, 3);
    ASSERT_EQ(records.applied, 1);
    // 12 is choice 3 shifted left by two bits, which fills the mask 0x0C that holds the order in
    // the document's flags.
    EXPECT_EQ(records.appliedOrderBits, 12u);
    // The order is a list of field ids from top to bottom. With Town dragged from row 2 to row 0
    // it reads 3, 1, 2, while the ids themselves do not change.
    EXPECT_EQ(records.appliedOrder, (std::vector<uint32_t>{F(1, 3), F(1, 1), F(1, 2)}));
}

namespace {
// A view in a given mode: ending its record state lets go of its panel rows.
struct ViewInMode : app::ViewsServices {
    uint32_t mode = 0;
    std::vector<std::string>* events = nullptr;
    uint32_t ViewModeWord(const void*) override { return mode; }
    void ViewFreePanelRows(void*) override { events->push_back("end record"); }
};
std::vector<UINT> viewCommands;
// Notes the command ids the view window receives. Everything still goes on to the default
// procedure, which the window needs in order to be created and destroyed normally.
LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) viewCommands.push_back(LOWORD(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

// Around the dialog the command ends the view's saved find state, commits
// the record being browsed before the fields change, and tells a preview
// after Cancel.
TEST_F(FieldDefTest, TheCommandPreparesAndRestoresTheCurrentView) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ViewWindowProc;
    wc.lpszClassName = "FieldDefTestView";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "FieldDefTestView", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* what;
        uint32_t mode;
        int button;
        std::vector<std::string> events;
        std::vector<UINT> commands;
    };
    // Ending the record comes before the apply, and only in browse mode after OK. Command 4324
    // reaches the view window only for a preview after Cancel. The find state is restored in all
    // four cases.
    const Case cases[] = {
        {"browse, OK", 0x02, IDOK, {"restore", "end record", "apply"}, {}},
        {"design, OK", 0x01, IDOK, {"restore", "apply"}, {}},
        {"preview, Cancel", 0x40, IDCANCEL, {"restore"}, {4324}},
        {"browse, Cancel", 0x02, IDCANCEL, {"restore"}, {}},
    };
    ViewInMode views;
    views.events = &records.events;
    // Works on a copy of the installed set, so only the views entry is replaced and the other
    // services stay as they are.
    app::Neighbours n = app::Neighbour();
    n.views = &views;
    app::InstallNeighbours(n);
    int token = 0;
    for (const Case& c : cases) {
        views.mode = c.mode;
        // Both lists are emptied before each run, because the checks compare them as a whole.
        records.events.clear();
        viewCommands.clear();
        app::CurrentView().view = &token;
        app::CurrentView().window = window;
        Define({DialogStep::Press(c.button)});
        EXPECT_EQ(records.events, c.events) << c.what;
        EXPECT_EQ(viewCommands, c.commands) << c.what;
    }
    // The current view and the neighbours are global, while the token and the views object live in
    // this function. They have to be taken out before it returns, or later tests would be left
    // with pointers to dead objects.
    app::CurrentView() = app::CurrentViewContext{};
    n.views = nullptr;
    app::InstallNeighbours(n);
    DestroyWindow(window);
}

namespace {
// Holds the flags of each print call, so its length also tells how often printing was asked for.
// Both print hooks write to it, so each test clears it first.
std::vector<int> printed;
void NotePrint(HWND, int flags) { printed.push_back(flags); }
// What the print job does with the window it prints: message 1224 with the
// printer's DC, then what the grid was handed.
constexpr WPARAM kPrinterDc = 0x5150;
WPARAM answeredDc = 0;
std::string answeredTable;  // the table's id and first field, while the dialog shows it
// A plain function, since the printer hook is a function pointer and cannot capture. What it sees
// therefore goes into the globals above.
void PrintPages(HWND window, int flags) {
    printed.push_back(flags);
    // SendMessage returns only after the dialog has handled the message, so the grid's record of
    // what it was handed can be read on the next lines.
    SendMessageA(window, 1224, kPrinterDc, 0);
    const FakeGrid* g = FakeGridOf(GetDlgItem(window, 104));
    const auto* table = g ? reinterpret_cast<const TableRecord*>(g->tableAnswerTable) : nullptr;
    answeredDc = g ? g->tableAnswerWord : 0;
    // The id and the name are copied into a string at once, because the pointer is good only while
    // the dialog shows the table. For the first table the text is "1 Name".
    if (table) answeredTable = std::to_string(table->tableId) + " " + table->fields[0].name;
}
}  // namespace

TEST_F(FieldDefTest, PrintingHandsTheGridThePrinterDcAndTheTableShown) {
    printed.clear();
    answeredDc = 0;
    answeredTable.clear();
    FieldDefSetPrinter(&PrintPages);
    platform::AnswerDialog(32691, {Do([](HWND) {})});
    EXPECT_EQ(DefineFieldsFor(doc, 0, 1, kFieldDefPrint), 0u);
    // The printer hook is global, so it is taken out again before the checks.
    FieldDefSetPrinter(nullptr);
    // A single entry means the print job was started exactly once, with flags 14.
    EXPECT_EQ(printed, (std::vector<int>{14}));
    EXPECT_EQ(answeredDc, kPrinterDc) << "the grid prints on the job's DC";
    EXPECT_EQ(answeredTable, std::string("1 ") + schema::DocGetTable(doc, 1)->fields[0].name);
    EXPECT_EQ(records.applied, 0);
}

TEST_F(FieldDefTest, PrintModePrintsAndAppliesNothing) {
    printed.clear();
    FieldDefSetPrinter(&NotePrint);
    const std::vector<FieldSeen> before = Snapshot(doc);
    platform::ClearDialogAnswers();
    // An OK is kept ready for both kinds of message box, so one that comes up is closed and the
    // run can end.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
    // No steps: the dialog prints and closes itself.
    platform::AnswerDialog(32691, {Do([](HWND) {})});
    EXPECT_EQ(DefineFieldsFor(doc, 0, 1, kFieldDefPrint), 0u);
    FieldDefSetPrinter(nullptr);
    EXPECT_EQ(printed, (std::vector<int>{14}));
    EXPECT_EQ(records.applied, 0);
    EXPECT_EQ(Snapshot(doc), before);
}

TEST_F(FieldDefTest, DefineFieldsReturnsTheFieldCurrentAtOk) {
    struct Case {
        const char* what;
        uint32_t given;
        bool toEmptyRow;
        uint32_t want;
    };
    // Cases differ in the field passed in and in where the grid stands at OK. With 0 given, the
    // first row becomes current and its id, F(1, 1), comes back. The empty row has no field yet,
    // so leaving the dialog there yields kNoFieldId even though a field was given.
    const Case cases[] = {
        {"the given field", F(1, 2), false, F(1, 2)},
        {"no field given: the first row", 0, false, F(1, 1)},
        {"the empty row current: none", F(1, 3), true, kNoFieldId},
    };
    for (const Case& c : cases) {
        const uint32_t result = Define({Do([&](HWND d) {
                                            if (c.toEmptyRow) GridMoveTo(GridOf(d), RowCount(d) - 1, 0);
                                        }),
                                        DialogStep::Press(IDOK)},
                                       c.given);
        EXPECT_EQ(result, c.want) << c.what;
    }
}

TEST_F(FieldDefTest, WithoutATableTheDialogShowsTheCurrentViewsTable) {
    // The two tables are appended after People and so get the ids 2 and 3.
    for (const char* name : {"Orders", "Orders:2"}) std::strcpy(schema::DocAppendTable(doc)->displayName, name);
    for (uint16_t t : {uint16_t(2), uint16_t(3)}) {
        SetFields(schema::DocGetTable(doc, t), {{"Item", 1, 20}, {"Qty", 0, 5, 0}});
        schema::DocGetTable(doc, t)->tableFlags |= 1u << 8;  // one alias group
    }
    DocumentRecord* other = schema::DocCreate("other", 0);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        DocumentRecord* viewDocument;
        uint16_t viewTable;
        uint32_t given;
        std::string firstRow;
    };
    // The table is chosen in this order: that of a given field, then that of the current view if
    // the view shows this document, then the first table. An alias such as table 3 is replaced by
    // the first table of its group, table 2.
    const Case cases[] = {
        {"the view's table", doc, 2, 0, "Item"},
        {"an alias: its group's first table", doc, 3, 0, "Item"},
        {"a given field's table comes first", doc, 2, F(1, 2), "Name"},
        {"a view of another document", other, 2, 0, "Name"},
        {"no view", nullptr, 0, 0, "Name"},
    };
    int token = 0;
    for (const Case& c : cases) {
        app::CurrentView().view = c.viewDocument ? &token : nullptr;
        app::CurrentView().document = c.viewDocument;
        records.viewMainTable = c.viewTable;
        std::string firstRow;
        LPARAM tableChosen = 0;
        Define({Do([&](HWND d) {
                    firstRow = GridCell(GridOf(d), 0, 0);
                    HWND tables = GetDlgItem(d, 101);
                    // The item data is read as well as the first row, because tables 2 and 3 have
                    // the same fields and "Item" alone would not tell which of them is shown.
                    tableChosen = SendMessageA(tables, CB_GETITEMDATA, SendMessageA(tables, CB_GETCURSEL, 0, 0), 0);
                }),
                DialogStep::Press(IDCANCEL)},
               c.given, 0);
        EXPECT_EQ(firstRow, c.firstRow) << c.what;
        // The item data carries the table id in its high word: 2 << 16 is 131072 for Orders, 1 <<
        // 16 is 65536 for People.
        EXPECT_EQ(tableChosen, (c.firstRow == "Item" ? 2 : 1) << 16) << c.what;  // the table list shows it
    }
    // The global view context is cleared before the other document is destroyed, so that it refers
    // neither to that document nor to the local token.
    app::CurrentView() = app::CurrentViewContext{};
    schema::DocDestroy(other, 1);
}

TEST_F(FieldDefTest, RefusedNamesKeepTheRow) {
    struct Case {
        const char* name;
        int message;
    };
    const Case cases[] = {
        {"town", fields::kMsgNameClash},   // the same name as another field, by the source's rule
        {"Bad!", kMsgNameRefused},         // the source refuses the name
    };
    for (const Case& c : cases) {
        shown.clear();
        int row = -1;
        Define({Do([&](HWND d) {
                    HWND grid = GridOf(d);
                    ASSERT_TRUE(GridType(grid, 0, 0, c.name));
                    // Typing the name is accepted; the check comes when the row is left. A refused
                    // move returns false and leaves the grid on the same row.
                    EXPECT_FALSE(GridMoveTo(grid, 1, 0));
                    row = CurrentRow(d);
                }),
                DialogStep::Press(IDCANCEL)});
        EXPECT_TRUE(Shown(c.message)) << c.name;
        EXPECT_EQ(row, 0) << c.name;
    }
}

TEST_F(FieldDefTest, AnExistingFieldWhoseNameWasEmptiedCannotBeLeft) {
    int row = -1;
    Define({Do([&](HWND d) {
                HWND grid = GridOf(d);
                // An inserted row without a name is simply dropped when it is left. This row
                // belongs to the existing field Age, so emptying its name must not delete the
                // field, and the move is refused with a message.
                ASSERT_TRUE(GridType(grid, 1, 0, ""));
                EXPECT_FALSE(GridMoveTo(grid, 2, 0));
                row = CurrentRow(d);
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_TRUE(Shown(kMsgEmptyName));
    EXPECT_EQ(row, 1);
}

TEST_F(FieldDefTest, ANewTableTakesTheFieldsOfTheChosenTemplate) {
    struct Seen {
        std::string title;
        // The start values are the opposite of what is expected, so the test cannot pass if the
        // step does not run.
        bool tableComboShown = true, templateComboShown = false;
        int templates = 0;
        std::vector<std::string> names;
    } seen;
    // The new table starts without fields, so the rows seen later can only come from the template.
    SetFields(schema::DocGetTable(doc, 1), {});
    uint32_t current = 0;
    char templateName[80] = {};
    FieldDefArgs args;
    args.document = doc;
    // The current field is passed by address. It is 0 here because the table has no fields yet,
    // and the run answers with the first field of the template.
    args.fieldId = &current;
    args.tableId = 1;
    args.mode = kFieldDefNewTable;
    args.initialTemplate = 2;
    // The dialog writes the name of the chosen template into this buffer, which therefore has to
    // outlive the run.
    args.templateName = templateName;
    platform::AnswerDialog(32691, {Do([&](HWND d) {
                                       char title[128] = {};
                                       GetWindowTextA(d, title, sizeof title);
                                       seen.title = title;
                                       seen.tableComboShown = IsWindowVisible(GetDlgItem(d, 101)) != FALSE;
                                       seen.templateComboShown = IsWindowVisible(GetDlgItem(d, 124)) != FALSE;
                                       seen.templates = static_cast<int>(SendDlgItemMessageA(d, 124, CB_GETCOUNT, 0, 0));
                                       HWND grid = GridOf(d);
                                       for (const FakeGridRow& row : FakeGridOf(grid)->rows) seen.names.push_back(row.cells[0].text);
                                   }),
                                   DialogStep::Press(IDOK)});
    EXPECT_EQ(FieldDefDialogRun(&args), MakeFieldId(1, 1));
    EXPECT_EQ(seen.title, "Define Fields for People");
    EXPECT_FALSE(seen.tableComboShown);
    EXPECT_TRUE(seen.templateComboShown);
    EXPECT_GE(seen.templates, 2);
    // Stops the test before the first and last names are read from a list that may be too short.
    ASSERT_GE(seen.names.size(), 3u);
    EXPECT_EQ(seen.names[0], "First name");
    EXPECT_EQ(seen.names.back(), "");
    EXPECT_STREQ(templateName, "Contacts");
    EXPECT_FALSE(Shown(kMsgReplaceFields));  // the first template needs no question
}

TEST_F(FieldDefTest, DeletingALockedFieldIsRefused) {
    struct Case {
        const char* what;
        uint16_t options;
        bool deleted;
    };
    const Case cases[] = {{"locked", kFieldLocked, false}, {"not locked", 0, true}};
    for (const Case& c : cases) {
        shown.clear();
        schema::DocGetTable(doc, 1)->fields[1].optionFlags = c.options;
        int rows = 0;
        Define({Do([&](HWND d) {
                    ASSERT_TRUE(GridMoveTo(GridOf(d), 1, 0));
                    SendMessageA(d, WM_COMMAND, 108, 0);
                    rows = RowCount(d);
                }),
                DialogStep::Press(IDOK)});
        EXPECT_EQ(Shown(kMsgLockedDelete), !c.deleted) << c.what;
        EXPECT_EQ(rows, c.deleted ? 3 : 4) << c.what;
        // The copy has three fields in both cases: a deleted field stays in its place with an
        // empty name, and only the grid loses the row.
        ASSERT_EQ(records.appliedCopy.size(), 3u) << c.what;
        EXPECT_EQ(records.appliedCopy[1].name, c.deleted ? "" : "Age") << c.what;
    }
}

TEST_F(FieldDefTest, TheOrderChoiceReordersTheRows) {
    struct Case {
        int choice;
        std::vector<std::string> names;
    };
    // The choices are made one after the other in the same open dialog. Creation order comes last,
    // so it has to be recovered from rows that are already sorted. The empty row stays at the
    // bottom in each order.
    const Case cases[] = {
        {1, {"Age", "Name", "Town", ""}},   // alphabetical
        {2, {"Age", "Name", "Town", ""}},   // by type: the number first, then the texts by name
        {0, {"Name", "Age", "Town", ""}},   // creation order
    };
    std::vector<std::vector<std::string>> seen;
    Define({Do([&](HWND d) {
                HWND combo = GetDlgItem(d, 103);
                for (const Case& c : cases) {
                    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(c.choice), 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(103, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                    std::vector<std::string> names;
                    for (int row = 0; row < RowCount(d); ++row) names.push_back(GridCell(GridOf(d), row, 0));
                    seen.push_back(names);
                }
            }),
            DialogStep::Press(IDCANCEL)});
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].names) << cases[i].choice;
    EXPECT_EQ(doc->flags & 0x0C, 0u);  // the live document keeps its order
}

TEST_F(FieldDefTest, EscapeInTheGridCancelsTheDialog) {
    LRESULT answered = 0;
    const uint32_t result = Define({Do([&](HWND d) {
        // The grid's notes are sent to the dialog directly. The first has to be answered with 1,
        // and the second closes the dialog, so no Cancel step follows.
        answered = SendMessageA(d, kGridNoteAnswerOne, 0, 0);
        SendMessageA(d, kGridNoteEscape, 0, 0);
    })});
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(records.applied, 0);
}

namespace {
// The key test is a plain function pointer and cannot capture, so each case sets its answer here.
bool keyField = false;
bool IsKey(TableRecord*, const FieldRecord*) { return keyField; }
}  // namespace

TEST_F(FieldDefTest, ShrinkingAStoredFieldAsksFirst) {
    struct Case {
        const char* what;
        const char* size;
        bool key;
        int answer;   // the OK/Cancel box's button
        int message;  // 0: nothing asked
        bool changed;
    };
    // Age has size 3, so 2 shrinks it and 5 lets it grow. Shrinking asks, and the answer decides.
    // An index key gets a different message, and the OK kept ready for it does not let the change
    // through.
    const Case cases[] = {
        {"shrinking, OK", "2", false, IDOK, 32885, true},
        {"shrinking, Cancel keeps it", "2", false, IDCANCEL, 32885, false},
        {"shrinking an index key", "2", true, IDOK, 32880, false},
        {"growing", "5", false, IDOK, 0, true},
    };
    TableRecord* live = schema::DocGetTable(doc, 1);
    FieldDefSource().isKey = &IsKey;
    for (const Case& c : cases) {
        shown.clear();
        records.applied = 0;
        keyField = c.key;
        live->engineTable = reinterpret_cast<TableHandle*>(static_cast<uintptr_t>(0x1000));  // open, as far as the dialog asks
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(c.answer)});
        int row = -1;
        Define({Do([&](HWND d) {
                    ASSERT_TRUE(GridType(GridOf(d), 1, 2, c.size));
                    // The move is what triggers the question, and it may be refused, so its result
                    // is not asserted. The row afterwards tells: 0 if the size was taken, 1 if the
                    // grid stayed on Age.
                    GridMoveTo(GridOf(d), 0, 0);
                    row = CurrentRow(d);
                }),
                DialogStep::Press(IDCANCEL)});
        // The made-up handle points at nothing, so it is removed as soon as the dialog is closed,
        // before other code could take the table for an open one.
        live->engineTable = nullptr;
        if (c.message) EXPECT_TRUE(Shown(c.message)) << c.what;
        else EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_EQ(row, c.changed ? 0 : 1) << c.what;
    }
    FieldDefSource().isKey = nullptr;
}

TEST_F(FieldDefTest, DeletingAFieldTheOpenTableHoldsAsksFirst) {
    TableRecord* live = schema::DocGetTable(doc, 1);
    // Both runs end with Cancel, so the document still has Age for the second one. Answering
    // Cancel to the question keeps the four rows; answering OK leaves three.
    for (int answer : {IDCANCEL, IDOK}) {
        shown.clear();
        live->engineTable = reinterpret_cast<TableHandle*>(static_cast<uintptr_t>(0x1000));
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(answer)});
        int rows = 0;
        Define({Do([&](HWND d) {
                    ASSERT_TRUE(GridMoveTo(GridOf(d), 1, 0));
                    SendMessageA(d, WM_COMMAND, 108, 0);
                    rows = RowCount(d);
                }),
                DialogStep::Press(IDCANCEL)});
        live->engineTable = nullptr;
        EXPECT_TRUE(Shown(kMsgDeleteStored)) << answer;
        EXPECT_EQ(rows, answer == IDOK ? 3 : 4) << answer;
    }
}

TEST_F(FieldDefTest, CtrlTabGoesFromTheGridToOkAndFromElsewhereToTheGrid) {
    HWND fromGrid = nullptr, fromOk = nullptr, fromPage = nullptr, grid = nullptr, ok = nullptr;
    Define({Do([&](HWND d) {
                grid = GridOf(d);
                ok = GetDlgItem(d, IDOK);
                // The Tab message built below carries no Ctrl state, so the key is pressed through
                // the display first and held during all three checks.
                platform::display::Event e{};
                e.kind = platform::display::Event::KeyDown;
                e.virtualKey = VK_CONTROL;
                e.window = platform::DisplayWindowId(d);
                platform::display::InjectEvent(e);
                MSG pending;
                // Takes the injected key messages out of the queue, so that only the hand-made Tab
                // messages reach the dialog.
                while (PeekMessageA(&pending, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
                // PreTranslateMessage is called on the dialog object itself, so the window handle
                // has to be turned back into the C++ object attached to it.
                auto* dialog = dynamic_cast<AFieldDefMainDlg*>(CWnd::FromHandlePermanent(d));
                ASSERT_NE(dialog, nullptr);
                MSG tab{};
                tab.message = WM_KEYDOWN;
                tab.wParam = VK_TAB;
                tab.hwnd = grid;
                EXPECT_TRUE(dialog->PreTranslateMessage(&tab));
                fromGrid = GetFocus();
                tab.hwnd = ok;
                EXPECT_TRUE(dialog->PreTranslateMessage(&tab));
                fromOk = GetFocus();
                // From a control of the shown option page: back to the grid.
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(125, BN_CLICKED), 0);
                FieldOptionPage* page = dialog->Page(0);
                ASSERT_NE(page, nullptr);
                tab.hwnd = GetWindow(page->m_hWnd, GW_CHILD);
                ASSERT_NE(tab.hwnd, nullptr);
                // The check before this one left the focus on the grid. Moving it to OK first
                // makes sure that finding it on the grid again is the work of this Tab.
                SetFocus(ok);
                EXPECT_TRUE(dialog->PreTranslateMessage(&tab));
                fromPage = GetFocus();
                // Ctrl is released again and the queue emptied, or the key would still count as
                // pressed afterwards.
                e.kind = platform::display::Event::KeyUp;
                platform::display::InjectEvent(e);
                while (PeekMessageA(&pending, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(fromGrid, ok);
    EXPECT_EQ(fromOk, grid);
    EXPECT_EQ(fromPage, grid);
}

TEST_F(FieldDefTest, TypeChangesOfLockedFieldsAreRefused) {
    TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
    SetFields(calc, {{"Double", 0, 0, -1}});
    uint8_t* formula = nullptr;
    // The formula is compiled against table 1, where Age lives, although the calculated field
    // itself is kept in a separate table.
    ASSERT_EQ(schema::FormulaCompile("Age * 2", doc, 1, 0, &formula), 0);
    calc->fields[0].formula = formula;
    calc->fields[0].optionFlags = 0x0002 | kFieldLocked;
    schema::DocGetTable(doc, 1)->fields[1].optionFlags = kFieldLocked;  // Age
    struct Case {
        const char* what;
        uint32_t field;
        const char* to;
        int message;
        const char* typeAfter;
    };
    // A lock does not refuse every change: the locked number Age may become text but not memo,
    // while the locked calculated field may not become a number.
    const Case cases[] = {
        {"a locked calculated field", MakeFieldId(kTableCalculated, 1), "Number", kMsgCalcLocked, "Calculation"},
        {"a locked number to memo", MakeFieldId(1, 2), "Memo", kMsgLockedKind, "Number"},
        {"a locked number to text", MakeFieldId(1, 2), "Text", 0, "Text"},
    };
    for (const Case& c : cases) {
        shown.clear();
        std::string typeAfter, comboAfter;
        Define({Do([&](HWND d) {
                    HWND combo = GetDlgItem(d, 105);
                    // The type is looked up by its text, searching from the top, so the test does
                    // not depend on the order of the list.
                    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.to));
                    ASSERT_GE(index, 0);
                    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                    typeAfter = GridCell(GridOf(d), CurrentRow(d), 1);
                    char text[64] = {};
                    // The test has already moved the combo to the new type, so after a refusal the
                    // dialog must set it back. Otherwise the combo and the grid's type cell would
                    // show different types.
                    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageA(combo, CB_GETCURSEL, 0, 0)),
                                 reinterpret_cast<LPARAM>(text));
                    comboAfter = text;
                }),
                DialogStep::Press(IDCANCEL)},
               c.field);
        if (c.message) EXPECT_TRUE(Shown(c.message)) << c.what;
        else EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_EQ(typeAfter, c.typeAfter) << c.what;
        EXPECT_EQ(comboAfter, c.typeAfter) << c.what;
    }
}

TEST_F(FieldDefTest, ATableWithAsManyFieldsAsItsSourceAllowsTakesNoMore) {
    // The table already has three fields, so the limit is reached before anything is typed.
    FieldDefSource().maxFields = 3;
    FieldDefSource().sourceName = "dBASE IV";
    int row = -1;
    Define({Do([&](HWND d) {
                // The fourth name can be typed; the limit is enforced when the row is left, which
                // is why the move below fails and the grid stays on row 3.
                ASSERT_TRUE(GridType(GridOf(d), RowCount(d) - 1, 0, "Fourth"));
                EXPECT_FALSE(GridMoveTo(GridOf(d), 0, 0));
                row = CurrentRow(d);
                // A calculated field does not count.
                HWND combo = GetDlgItem(d, 105);
                SendMessageA(combo, CB_SETCURSEL, 0, 0);  // Calculation
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                // The formula page is fetched only after the type has become Calculation, and its
                // edit field is then filled as a user would do it.
                HWND page = dynamic_cast<AFieldDefMainDlg*>(CWnd::FromHandlePermanent(d))->Page(kPageFormula)->m_hWnd;
                SetDlgItemTextA(page, 274, "Age * 2");
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(274, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, 274)));
                EXPECT_TRUE(GridMoveTo(GridOf(d), 0, 0));
            }),
            DialogStep::Press(IDOK)});
    EXPECT_TRUE(Shown(kMsgTooManyFields));
    EXPECT_EQ(shownArgs.front(), "dBASE IV");
    EXPECT_EQ(row, 3);
    ASSERT_EQ(records.applied, 1);
    // The former fourth row ends up as the last field of the copy and carries a formula, which is
    // how it got past the limit of three.
    EXPECT_EQ(records.appliedCopy.back().name, "Fourth");
    EXPECT_TRUE(records.appliedCopy.back().formula);
}

namespace {
bool restructures = true;
bool RestructuresHook(int) { return restructures; }
uint32_t refusedType = 99;  // a type the data source does not take for a change
// Refuses just one combination, mode 2 together with the chosen type. Other modes accept that type
// too, so text stays available for added fields.
bool TypeAcceptedHook(int, int mode, uint32_t type) { return !(mode == 2 && type == refusedType); }
}  // namespace

// What the table's data source and protection allow: a type change, a
// delete and an added field, each refused with its message and the table's
// or type's name, or let through; no cell is made read-only (the grid
// protects whole rows, and names stay editable).
TEST_F(FieldDefTest, TheDataSourceAndTheTablesProtectionDecideTypeChangesDeletesAndAdds) {
    struct Case {
        const char* what;
        bool restructures;
        uint32_t refusedType;
        uint16_t accessMarks;
        int typeMessage;  // Age (number) to text
        int deleteMessage;
        int addMessage;
        const char* args;  // of the type change's message
    };
    // Without restructuring, and for a read-only table, all three actions are refused. A type the
    // source does not take stops only the type change: Age to text fails, while deleting Town and
    // adding Street go through.
    const Case cases[] = {
        {"everything allowed", true, 99, 0, 0, 0, 0, ""},
        {"no restructuring", false, 99, 0, kMsgNoRestructureId, kMsgNoRestructureId, kMsgNoRestructureId, "People"},
        {"text refused for a change", true, 1, 0, kMsgTypeRefusedId, 0, 0, "Text"},
        {"a read-only table", true, 99, 0x8000, kMsgProtectedTable, kMsgProtectedTable, kMsgProtectedTable, "People"},
    };
    FieldDefSource().restructures = &RestructuresHook;
    FieldDefSource().typeAccepted = &TypeAcceptedHook;
    TableRecord* table = schema::DocGetTable(doc, 1);
    for (const Case& c : cases) {
        restructures = c.restructures;
        refusedType = c.refusedType;
        table->accessMarks = c.accessMarks;
        std::vector<int> typeShown, deleteShown, addShown;
        std::string typeArgs, typeAfter;
        bool calcReadOnly = true;
        int rowsAfterDelete = 0;
        shown.clear();
        shownArgs.clear();
        Define({Do([&](HWND d) {
                    FakeGrid* g = FakeGridOf(GridOf(d));
                    // Starts as true so that a step that did not run fails the check. It is
                    // cleared here and set again if a single cell turns out to be read-only.
                    calcReadOnly = false;
                    for (const FakeGridRow& row : g->rows)
                        for (const FakeGridCell& cell : row.cells) calcReadOnly = calcReadOnly || cell.readOnly;
                    ASSERT_TRUE(GridMoveTo(GridOf(d), 1, 0));
                    HWND combo = GetDlgItem(d, 105);
                    SendMessageA(combo, CB_SETCURSEL,
                                 static_cast<WPARAM>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                  reinterpret_cast<LPARAM>("Text"))),
                                 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                    typeAfter = GridCell(GridOf(d), 1, 1);
                    // The messages are copied and cleared after each action, so that every message
                    // can be tied to the action that caused it.
                    typeShown = shown;
                    typeArgs = shownArgs.empty() ? "" : shownArgs.front();
                    shown.clear();
                    ASSERT_TRUE(GridMoveTo(GridOf(d), 2, 0));
                    SendMessageA(d, WM_COMMAND, 108, 0);  // delete Town
                    rowsAfterDelete = RowCount(d);
                    deleteShown = shown;
                    shown.clear();
                    // The last row is looked up again, because it is row 3 after a refused delete
                    // but row 2 after Town is gone.
                    ASSERT_TRUE(GridType(GridOf(d), RowCount(d) - 1, 0, "Street"));
                    // The added field is checked when its row is left. The move may be refused, so
                    // only the messages are looked at.
                    GridMoveTo(GridOf(d), 0, 0);
                    addShown = shown;
                }),
                DialogStep::Press(IDCANCEL)});
        // Turns an expected message into a whole list, with 0 giving an empty one, so that the
        // comparison also catches extra messages.
        auto only = [](int message) { return message ? std::vector<int>{message} : std::vector<int>{}; };
        EXPECT_FALSE(calcReadOnly) << c.what << ": no cell is read-only";
        EXPECT_EQ(typeShown, only(c.typeMessage)) << c.what;
        EXPECT_EQ(typeArgs, c.args) << c.what;
        EXPECT_EQ(typeAfter, c.typeMessage ? "Number" : "Text") << c.what;
        EXPECT_EQ(deleteShown, only(c.deleteMessage)) << c.what;
        EXPECT_EQ(rowsAfterDelete, c.deleteMessage ? 4 : 3) << c.what;
        EXPECT_EQ(addShown, only(c.addMessage)) << c.what;
        EXPECT_EQ(records.applied, 0) << c.what;
        EXPECT_EQ(Snapshot(doc).size(), 3u) << c.what;
    }
    table->accessMarks = 0;
}

// The size cell after the type combo changes Town's kind: the kind's default,
// or the no-size text where the data source gives numbers no size.
TEST_F(FieldDefTest, ATypeChangeGivesTheSizeCellItsKindsDefault) {
    struct Case {
        const char* what;
        const char* to;
        uint16_t numberMaxSize, numberMaxDecimals;
        bool groupware;
        const char* size;
    };
    // The full default is size 10 with 2 decimals, shown as "10.2". No limit for decimals leaves
    // "10", and no limit for the size gives "-" even though decimals are allowed. Dates show "-"
    // with the same limits, and so does text when the source is groupware.
    const Case cases[] = {
        {"number with decimals", "Number", 20, 15, false, "10.2"},
        {"number without decimals", "Number", 20, fields::kNoLimit, false, "10"},
        {"number without a size", "Number", fields::kNoLimit, 15, false, "-"},
        {"date", "Date", 20, 15, false, "-"},
        {"text on a groupware source", "Text", 20, 15, true, "-"},
    };
    for (const Case& c : cases) {
        // The limits are set before the dialog opens, so that they are in force while it runs.
        // Each case writes all three values, so nothing carries over from the case before.
        FieldDefSource().limits.numberMaxSize = c.numberMaxSize;
        FieldDefSource().limits.maxDecimals[0] = c.numberMaxDecimals;
        FieldDefSource().groupware = c.groupware;
        std::string size;
        Define({Do([&](HWND d) {
                    ASSERT_TRUE(GridMoveTo(GridOf(d), 2, 0));
                    HWND combo = GetDlgItem(d, 105);
                    if (c.groupware) {  // Town is text already: go through number first
                        SendMessageA(combo, CB_SETCURSEL,
                                     static_cast<WPARAM>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                      reinterpret_cast<LPARAM>("Number"))),
                                     0);
                        SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                    }
                    SendMessageA(combo, CB_SETCURSEL,
                                 static_cast<WPARAM>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                  reinterpret_cast<LPARAM>(c.to))),
                                 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                    size = GridCell(GridOf(d), 2, 2);
                }),
                DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(size, c.size) << c.what;
    }
    // The data source description is shared by the tests, so it is put back to its defaults as a
    // whole.
    FieldDefSource() = FieldDefDataSource{};
}
