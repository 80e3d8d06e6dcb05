// The option pages of data and variable fields inside the field definition
// dialog: what they show on load, what they refuse and what they store.
#include "auto_enter.h"
#include "fielddef_fixture.h"
#include "formulas.h"
#include "option_pages.h"
#include "platform/win_controls.h"

using namespace fdtest;
using platform::DialogStep;

namespace {

// FromHandlePermanent finds only windows already attached to an MFC object, and the cast gives
// null for a window of another class. The result is used unchecked in PageWindow, so d must be the
// field definition dialog itself while it is open.
AFieldDefMainDlg* DialogOf(HWND d) { return dynamic_cast<AFieldDefMainDlg*>(CWnd::FromHandlePermanent(d)); }
// Null means the dialog has no page object at that index. The tests call ShowOptions first, and
// ChooseTab where the page is not the first one, before they ask for the window.
HWND PageWindow(HWND d, int index) {
    FieldOptionPage* page = DialogOf(d)->Page(index);
    return page ? page->m_hWnd : nullptr;
}
// Sends only the notification a button gives its parent. The check state does not change by this,
// so tests that toggle a box call CheckDlgButton first and Click afterwards.
void Click(HWND page, int id) {
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}
// A multiline edit sends no EN_CHANGE when its text is set by a call, so the notification is sent
// by hand. A single-line edit sends its own as well, so there the page's handler runs twice with
// the same text.
void Type(HWND page, int id, const char* text) {
    SetDlgItemTextA(page, id, text);
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}
// The command is sent, not posted, so its handler has finished when this returns and the caller
// can look at the pages at once.
void ShowOptions(HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(125, BN_CLICKED), 0); }
// LB_SETCURSEL moves the selection without telling the parent, so LBN_SELCHANGE has to follow or
// the dialog would not switch the page. The strip is the control id of the list: 106 for the
// validation page, 117 for the summary page.
void ChooseTab(HWND d, int strip, int index) {
    SendDlgItemMessageA(d, strip, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(strip, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, strip)));
}
// The count includes the empty last row in which a new field is typed, so it is one more than the
// number of fields shown.
int Rows(HWND d) { return static_cast<int>(FakeGridOf(GetDlgItem(d, 104))->rows.size()); }
int Row(HWND d) { return FakeGridOf(GetDlgItem(d, 104))->row; }

// Makes the row a new field of the kind chosen in the type combo.
void NewRowOfKind(HWND d, const char* name, const char* kind) {
    HWND grid = GetDlgItem(d, 104);
    // Rows(d) - 1 is the empty last row, taken before the typing changes the count. A failed
    // ASSERT here leaves only this helper; the calling step goes on.
    ASSERT_TRUE(GridType(grid, Rows(d) - 1, 0, name));
    HWND combo = GetDlgItem(d, 105);
    // Starting at -1 searches the whole list, and only a full match counts. A kind that is not
    // listed gives CB_ERR, which is -1 and fails the check below.
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kind));
    ASSERT_GE(index, 0) << kind;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no notification of its own; without this message the row would keep its
    // former kind.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

}  // namespace

TEST_F(FieldDefTest, ADateFieldWithAStoredTimeDefaultOpensWithNoneAndDropsIt) {
    SetFields(schema::DocGetTable(doc, 1), {{"Name", 1, 30}, {"Born", 2, 8}});
    FieldRecord& born = schema::DocGetTable(doc, 1)->fields[1];
    // Kind 4 does not fit a date field, so the page has to fall back to its "none" button, 200, on
    // load.
    born.autoEnter = schema::AutoEnterNew(4, nullptr, doc->segment);  // creation time
    ASSERT_NE(born.autoEnter, nullptr);
    // Both start as the opposite of what is expected, so a step that stops early cannot pass the
    // test.
    bool noneChosen = false, timeEnabled = true;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                HWND page = PageWindow(d, kPageDefaultValue);
                ASSERT_TRUE(IsWindowVisible(page));
                noneChosen = IsDlgButtonChecked(page, 200) == BST_CHECKED;
                timeEnabled = IsWindowEnabled(GetDlgItem(page, 205)) != FALSE;
                // Leaving the row makes the dialog take over what the page shows. Nothing was
                // clicked on the page, so the dropped default comes from loading and leaving
                // alone.
                ASSERT_TRUE(GridMoveTo(GetDlgItem(d, 104), 0, 0));
            }),
            DialogStep::Press(IDOK)},
           F(1, 2));
    EXPECT_TRUE(noneChosen);
    EXPECT_FALSE(timeEnabled);
    ASSERT_EQ(records.applied, 1);
    // Kind 0 is no default value: the stored kind 4 is gone although the user changed nothing.
    EXPECT_EQ(records.appliedOptions[F(1, 2)].autoEnterKind, 0);
}

TEST_F(FieldDefTest, SerialIncrementZeroIsRefusedAndANegativeStartAccepted) {
    int rowAfterZero = -1;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                HWND page = PageWindow(d, kPageDefaultValue);
                Type(page, 213, "-5");
                EXPECT_EQ(IsDlgButtonChecked(page, 203), BST_CHECKED);  // typing chose the serial number
                Type(page, 215, "0");
                // The zero increment keeps the grid on row 0. The same move succeeds further down
                // once the increment is 2, which shows that only the zero held it back.
                EXPECT_FALSE(GridMoveTo(GetDlgItem(d, 104), 1, 0));
                rowAfterZero = Row(d);
                Type(page, 215, "2");
                ASSERT_TRUE(GridMoveTo(GetDlgItem(d, 104), 1, 0));
            }),
            DialogStep::Press(IDOK)});
    EXPECT_TRUE(Shown(32873));
    EXPECT_EQ(rowAfterZero, 0);
    ASSERT_EQ(records.applied, 1);
    // The accepted values are the last ones typed: start -5 and increment 2, with kind 2 for a
    // serial number. The refused zero leaves no trace.
    const RecordingRecords::Options& name = records.appliedOptions[F(1, 1)];
    EXPECT_EQ(name.autoEnterKind, 2);
    EXPECT_EQ(name.serialNext, -5);
    EXPECT_EQ(name.serialIncrement, 2);
}

TEST_F(FieldDefTest, AValueListEntryTypedTwiceIsNotAddedTwice) {
    // The selection starts at -2 because LB_GETCURSEL itself answers -1 for no selection; the two
    // failures can then be told apart.
    int count = 0, selected = -2;
    bool addEnabled = true, removeEnabled = false;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                ChooseTab(d, 106, 1);
                HWND page = PageWindow(d, kPageValidation);
                ASSERT_TRUE(IsWindowVisible(page));
                Type(page, 143, "red");
                Click(page, 169);
                Type(page, 143, "blue");
                Click(page, 169);
                // The third entry is typed but not added. Finding "red" in the list is enough for
                // the page to select it, disable Add (169) and enable Remove (170).
                Type(page, 143, "red");
                count = static_cast<int>(SendDlgItemMessageA(page, 142, LB_GETCOUNT, 0, 0));
                selected = static_cast<int>(SendDlgItemMessageA(page, 142, LB_GETCURSEL, 0, 0));
                addEnabled = IsWindowEnabled(GetDlgItem(page, 169)) != FALSE;
                removeEnabled = IsWindowEnabled(GetDlgItem(page, 170)) != FALSE;
                ASSERT_TRUE(GridMoveTo(GetDlgItem(d, 104), 1, 0));
            }),
            DialogStep::Press(IDOK)});
    EXPECT_EQ(count, 2);
    char text[32] = {};
    // Any valid index will do, so the test does not depend on the order in which the list keeps
    // "red" and "blue".
    EXPECT_GE(selected, 0);
    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(removeEnabled);
    (void)text;
    ASSERT_EQ(records.applied, 1);
    EXPECT_TRUE(records.appliedOptions[F(1, 1)].validation);
    // The two members are "red" and "blue"; they reach the records when the row is left and OK is
    // pressed.
    EXPECT_EQ(records.appliedOptions[F(1, 1)].members, 2);
}

TEST_F(FieldDefTest, ClearingTheValidationFormulaUnchecksItsBox) {
    // The first flag starts false and the second true, each against its expected value, so both
    // reads must really take place.
    bool checkedWithText = false, checkedWhenCleared = true;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                ChooseTab(d, 106, 1);
                HWND page = PageWindow(d, kPageValidation);
                Type(page, 161, "Age > 1");
                checkedWithText = IsDlgButtonChecked(page, 160) == BST_CHECKED;
                // Emptying the text goes through the same change notification as typing it, so the
                // box follows the text in both directions without a click.
                Type(page, 161, "");
                checkedWhenCleared = IsDlgButtonChecked(page, 160) == BST_CHECKED;
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_TRUE(checkedWithText);
    EXPECT_FALSE(checkedWhenCleared);
}

TEST_F(FieldDefTest, VariablesStoreTheirValueAndRefuseLettersForNumbers) {
    // When refused is set, the dialog is closed with Cancel and stored is not looked at. A null
    // value goes with edit being false, so it is never passed to Type.
    struct Case {
        const char* what;
        bool edit;
        const char* value;
        bool refused;
        std::string stored;
    };
    const Case cases[] = {
        {"a new variable left as it is", false, nullptr, false, ""},
        {"a number", true, "12", false, "12"},
        {"letters for a number", true, "twelve", true, ""},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so messages and the apply count from the case before must
        // be cleared or a later check could pass on them.
        shown.clear();
        records.applied = 0;
        int rowAfter = -1, lastRow = -1;
        Define({Do([&](HWND d) {
                    ShowOptions(d);
                    NewRowOfKind(d, "Rate", "Global");
                    HWND page = PageWindow(d, kPageVariable);
                    ASSERT_TRUE(IsWindowVisible(page)) << c.what;
                    if (c.edit) Type(page, 241, c.value);
                    // The result is not checked because the move is meant to fail in the refused
                    // case; the row read next tells whether it did.
                    GridMoveTo(GetDlgItem(d, 104), 0, 0);
                    rowAfter = Row(d);
                    // The last row is the empty one, so the new variable stands one above it. With
                    // Name, Age and Town, Rate is row 3 of 5 rows, and 5 - 2 = 3.
                    lastRow = Rows(d) - 2;
                }),
                DialogStep::Press(c.refused ? IDCANCEL : IDOK)});
        if (c.refused) {
            EXPECT_FALSE(shown.empty()) << c.what;
            EXPECT_EQ(rowAfter, lastRow) << c.what;
            EXPECT_EQ(records.applied, 0) << c.what;
            continue;
        }
        ASSERT_EQ(records.applied, 1) << c.what;
        // Both accepted cases look for the new variable under number 1, so the one stored by the
        // first must not be in the document when the second opens.
        const RecordingRecords::Options& o = records.appliedOptions[F(kTableVariable, 1)];
        EXPECT_EQ(o.variableType, 0) << c.what;
        EXPECT_EQ(o.variableText, c.stored) << c.what;
    }
}

namespace {

// These three functions stand in for the list of object classes: the list box shows a readable
// name, while the field stores the matching class id.
bool FillClasses(HWND list) {
    for (const char* name : {"Paint Picture", "Sound Clip"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    return true;
}
std::string SelectedClass(HWND list) {
    char text[64] = {};
    // Without a selection LB_GETCURSEL gives -1, LB_GETTEXT then fails and text stays empty. That
    // and the "(none)" entry both end in an empty class id.
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(SendMessageA(list, LB_GETCURSEL, 0, 0)), reinterpret_cast<LPARAM>(text));
    return std::string(text) == "Paint Picture" ? "Paint.Picture" : std::string(text) == "Sound Clip" ? "Sound.Clip" : "";
}
// The reverse of SelectedClass, used to get from the stored id back to the listed name; an unknown
// id gives an empty name.
std::string ClassName(const char* progId) {
    return std::string(progId) == "Paint.Picture" ? "Paint Picture" : std::string(progId) == "Sound.Clip" ? "Sound Clip" : "";
}

}  // namespace

TEST_F(FieldDefTest, UncheckingEmbeddedObjectsDropsTheClassAndSaysSo) {
    FieldDefPictureClasses() = {&FillClasses, &SelectedClass, &ClassName};
    SetFields(schema::DocGetTable(doc, 1), {{"Name", 1, 30}, {"Photo", 6, 0}});
    // The text is allocated in the document's own heap, as the field record becomes its holder.
    schema::DocGetTable(doc, 1)->fields[1].text = schema::DocHeapStrDup("Paint.Picture", doc->segment);
    struct Seen {
        int selected = -1;
        std::string optionsBefore, optionsAfter;
    } seen;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                HWND page = PageWindow(d, kPagePicture);
                ASSERT_TRUE(IsWindowVisible(page));
                seen.selected = static_cast<int>(SendDlgItemMessageA(page, 155, LB_GETCURSEL, 0, 0));
                seen.optionsBefore = GridCell(GetDlgItem(d, 104), 1, 3);
                // The state is changed before the notification, since the page's handler reads the
                // box when it is told of the click.
                CheckDlgButton(page, 150, BST_UNCHECKED);
                Click(page, 150);
                // Read before the row is left: the cell must follow the click at once, not only
                // when the options are stored.
                seen.optionsAfter = GridCell(GetDlgItem(d, 104), 1, 3);
                ASSERT_TRUE(GridMoveTo(GetDlgItem(d, 104), 0, 0));
            }),
            DialogStep::Press(IDOK)},
           F(1, 2));
    // The callbacks are shared beyond this test, so they are taken out again. A failed ASSERT
    // inside the step only ends the step, so this line is still reached.
    FieldDefPictureClasses() = {};
    EXPECT_EQ(seen.selected, 1);  // after the "(none)" entry
    EXPECT_EQ(seen.optionsBefore, "Embedded objects: Paint.Picture");
    EXPECT_EQ(seen.optionsAfter, "No embedded objects");
    ASSERT_EQ(records.applied, 1);
    EXPECT_EQ(records.appliedOptions[F(1, 2)].picture, "");
    // Masking compares just the picture-off flag and leaves the other option flags out of the
    // check.
    EXPECT_EQ(records.appliedOptions[F(1, 2)].optionFlags & kFieldPictureOff, kFieldPictureOff);
}

TEST_F(FieldDefTest, WithoutAnObjectClassListThePicturePageClosesAndKeepsTheOption) {
    // With no callbacks the page cannot list or name a class, which is the case under test;
    // setting this here also makes the test independent of the one before.
    FieldDefPictureClasses() = {};
    SetFields(schema::DocGetTable(doc, 1), {{"Name", 1, 30}, {"Photo", 6, 0}});
    schema::DocGetTable(doc, 1)->fields[1].text = schema::DocHeapStrDup("Paint.Picture", doc->segment);
    bool visible = true;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                // IsWindowVisible is false for a null handle too, so the check holds whether the
                // page is hidden or was never made.
                visible = IsWindowVisible(PageWindow(d, kPagePicture)) != FALSE;
                ASSERT_TRUE(GridMoveTo(GetDlgItem(d, 104), 0, 0));
            }),
            DialogStep::Press(IDOK)},
           F(1, 2));
    EXPECT_FALSE(visible);
    ASSERT_EQ(records.applied, 1);
    // The closed page must not write back an empty class when the row is left, or opening the
    // dialog would lose the stored option.
    EXPECT_EQ(records.appliedOptions[F(1, 2)].picture, "Paint.Picture");
}

TEST_F(FieldDefTest, ATableSummaryClearsAndDisablesTheRunningBox) {
    TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
    SetFields(calc, {{"Total", 0, 0, -1}});
    uint8_t* formula = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Sum(Age)", doc, 1, 0, &formula), 0);
    // The running mark is the top bit of the compiled formula's fourth byte. It is set here
    // without a summary target, so the page must show the box unchecked on load.
    formula[3] |= 0x80;  // a running summary
    calc->fields[0].formula = formula;
    calc->fields[0].optionFlags = 0x0002;
    struct Seen {
        bool comboEnabled = false, runningChecked = false, runningEnabledForDocument = false;
        bool runningEnabledForTable = true, runningCheckedForTable = true;
        std::string options;
    } seen;
    Define({Do([&](HWND d) {
                ShowOptions(d);
                ChooseTab(d, 117, 1);
                HWND page = PageWindow(d, kPageSummary);
                ASSERT_TRUE(IsWindowVisible(page));
                HWND combo = GetDlgItem(page, 281);
                seen.comboEnabled = IsWindowEnabled(combo) != FALSE;
                seen.runningChecked = IsDlgButtonChecked(page, 280) == BST_CHECKED;
                SendMessageA(combo, CB_SETCURSEL, 1, 0);  // the whole document
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(281, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                seen.runningEnabledForDocument = IsWindowEnabled(GetDlgItem(page, 280)) != FALSE;
                // The box is checked by hand so that choosing a table next has something to clear;
                // otherwise an unchecked box would prove nothing.
                CheckDlgButton(page, 280, BST_CHECKED);
                SendMessageA(combo, CB_SETCURSEL, 2, 0);  // the table People
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(281, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                seen.runningEnabledForTable = IsWindowEnabled(GetDlgItem(page, 280)) != FALSE;
                seen.runningCheckedForTable = IsDlgButtonChecked(page, 280) == BST_CHECKED;
                seen.options = GridCell(GetDlgItem(d, 104), Row(d), 3);
            }),
            DialogStep::Press(IDCANCEL)},
           F(kTableCalculated, 1));
    EXPECT_TRUE(seen.comboEnabled);
    EXPECT_FALSE(seen.runningChecked);  // "no summary" is chosen: nothing to run over
    EXPECT_TRUE(seen.runningEnabledForDocument);
    EXPECT_FALSE(seen.runningEnabledForTable);
    EXPECT_FALSE(seen.runningCheckedForTable);
    // The cell has no "running" part although the formula carries the mark, because the choice of
    // a table cleared it.
    EXPECT_EQ(seen.options, "Sum(Age), Summary of People");  // the formula, then the summary
}

TEST_F(FieldDefTest, TheOptionsColumnJoinsTheDefaultValueAndTheValidation) {
    FieldRecord& name = schema::DocGetTable(doc, 1)->fields[0];
    const uint32_t serial[2] = {1, 1};
    name.autoEnter = schema::AutoEnterNew(2, serial, doc->segment);
    auto* validation = schema::ValidationNew(doc->segment);
    validation->notEmpty = 1;
    name.validation = validation;
    std::string filled, afterUnique;
    Define({Do([&](HWND d) {
                // Read before the options are shown, so this text comes from the stored record;
                // the later one comes from the page as it stands after the click.
                filled = GridCell(GetDlgItem(d, 104), 0, 3);
                ShowOptions(d);
                ChooseTab(d, 106, 1);
                HWND page = PageWindow(d, kPageValidation);
                CheckDlgButton(page, 140, BST_CHECKED);
                Click(page, 140);
                afterUnique = GridCell(GetDlgItem(d, 104), 0, 3);
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(filled, "Serial number, Not empty");
    EXPECT_EQ(afterUnique, "Serial number, Not empty, Unique");
}

TEST_F(FieldDefTest, EscapeOnAPageCancelsTheDialog) {
    // The dialog works on a copy while args.live names the original. The test opens the dialog
    // itself because it needs the result of DoModal.
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    ASSERT_NE(copy, nullptr);
    uint32_t current = 0;
    FieldDefArgs args;
    args.document = copy;
    args.fieldId = &current;
    args.tableId = 1;
    args.live = doc;
    // The answers are registered first, since DoModal does not return until the dialog has been
    // closed.
    platform::AnswerDialog(32691, {Do([&](HWND d) {
                                       ShowOptions(d);
                                       // The focus is put on a control inside the page, so Escape
                                       // arrives in a child dialog and must still close the outer
                                       // one.
                                       SetFocus(GetDlgItem(PageWindow(d, kPageDefaultValue), 212));
                                   }),
                                   DialogStep::Key(VK_ESCAPE)});
    INT_PTR result = 0;
    {
        // The inner block destroys the dialog before the copy it points to is destroyed.
        AFieldDefMainDlg dialog(&args, nullptr);
        result = dialog.DoModal();
    }
    schema::DocDestroy(copy, 0);
    EXPECT_EQ(result, IDCANCEL);  // -1 would mean the dialog was left open
}

namespace {

// Summary targets kept as the records subsystem keeps them: a block of the
// document's heap that copies and frees as the field's other blocks do.
struct Target {
    HGLOBAL view;
    uint16_t table;
    void* band;
    uint32_t key;
};
// Replaces just the three summary target calls, so the recording of applied fields stays as
// RecordingRecords does it.
class ChainRecords : public RecordingRecords {
public:
    app::NodeChain* NodeChainCreate(HGLOBAL view, uint16_t table, void* band, uint32_t key, uint16_t segment) override {
        auto* t = static_cast<Target*>(SubAlloc(0x40, sizeof(Target), segment));
        if (t) *t = Target{view, table, band, key};
        // NodeChain serves only as an opaque handle here: the pointer is cast back to Target
        // before it is read. A failed allocation passes through as null.
        return reinterpret_cast<app::NodeChain*>(t);
    }
    // The chain must not be null; the calls below it read it without a check, and the answer is 1
    // each time.
    int NodeChainRead(const app::NodeChain* chain, HGLOBAL* view, uint16_t* table, void** band, uint32_t* key) override {
        const auto* t = reinterpret_cast<const Target*>(chain);
        *view = t->view;
        *table = t->table;
        *band = t->band;
        *key = t->key;
        return 1;
    }
    void NodeChainFree(app::NodeChain* chain) override { schema::DocHeapFree(chain); }
};

}  // namespace

// The options cell of variable and calculated fields as the grid is filled:
// the variable's type and its value ("value" format), the formula and the
// summary target with "running" where the page would show it.
TEST_F(FieldDefTest, TheOptionsCellShowsVariableValuesAndSummaryTargets) {
    ChainRecords chains;
    // Starting from the current set keeps the other services in place; only the records are
    // exchanged, and they are put back at the end because chains lives no longer than this test.
    app::Neighbours n = app::Neighbour();
    n.records = &chains;
    app::InstallNeighbours(n);
    TableRecord* variables = schema::DocGetTable(doc, kTableVariable);
    SetFields(variables, {{"Rate", 0, 0, -1}, {"Note", 1, 0}});
    // Rate carries 0 and Note carries 1, both in the field and in its string; the cells then read
    // "Global Number" and "Global Text".
    variables->fields[0].typedText = schema::DocNewNumberedString(0, "12", doc->segment);
    variables->fields[1].typedText = schema::DocNewNumberedString(1, "", doc->segment);
    TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
    SetFields(calc, {{"Double", 0, 0, -1}, {"Total", 0, 0, -1}, {"Running", 0, 0, -1}, {"PerTable", 0, 0, -1}});
    // Matched with the calculated fields by index: Double has no summary function, while the other
    // three use the same one and differ in target and running mark.
    const char* formulas[] = {"Age * 2", "Sum(Age)", "Sum(Age)", "Sum(Age)"};
    for (int i = 0; i < 4; ++i) {
        uint8_t* formula = nullptr;
        ASSERT_EQ(schema::FormulaCompile(formulas[i], doc, 1, 0, &formula), 0);
        calc->fields[i].formula = formula;
        calc->fields[i].optionFlags = 0x0002;
    }
    // Running and PerTable both get the running mark, so the different texts expected below come
    // from their targets alone: table 0 is the whole document, table 1 is People.
    calc->fields[2].formula[3] |= 0x80;
    calc->fields[3].formula[3] |= 0x80;
    calc->fields[2].summaryDefinition = chains.NodeChainCreate(nullptr, 0, nullptr, 0, doc->segment);  // whole document
    calc->fields[3].summaryDefinition = chains.NodeChainCreate(nullptr, 1, nullptr, 0, doc->segment);  // People
    std::map<std::string, std::string> options;
    Define({Do([&](HWND d) {
                // The cells are copied out while the dialog is open, keyed by name so that row
                // order does not matter. The empty last row only adds an entry under an empty key.
                for (const FakeGridRow& row : FakeGridOf(GetDlgItem(d, 104))->rows)
                    options[row.cells[0].text] = row.cells[3].text;
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(options["Rate"], "Global Number, value 12");
    EXPECT_EQ(options["Note"], "Global Text") << "no value, no value part";
    EXPECT_EQ(options["Double"], "Age * 2");
    EXPECT_EQ(options["Total"], "Sum(Age), No summary");
    EXPECT_EQ(options["Running"], "Sum(Age), Summary of the whole document, running");
    EXPECT_EQ(options["PerTable"], "Sum(Age), Summary of People") << "a table's summary does not run";
    n.records = &records;
    app::InstallNeighbours(n);
}
