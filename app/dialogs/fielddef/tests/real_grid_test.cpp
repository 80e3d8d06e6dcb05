// The field definition dialog over the real grid control "tvGrid" (made by
// ViewCreateSampleWindow), driven with the clicks and keys a user gives:
// the table's fields are shown, a field is added, one renamed; OK hands
// exactly those to the records subsystem, Cancel leaves the document.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fielddef_fixture.h"
#include "display_order.h"
#include "outside_components.h"
#include "page_text.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

using namespace fdtest;
using platform::DialogStep;

namespace {

class RealGridTest : public FieldDefTest {
protected:
    void SetUp() override {
        FieldDefTest::SetUp();
        // The dialog registers the real control on first use.
        UnregisterClassA(kTvGridClassName, nullptr);
    }
    static void Click(HWND grid, int row, int column) {
        const RECT cell = tvgrid::PaneOf(grid)->CellRect(column, row);
        ASSERT_GT(cell.right, cell.left) << "row " << row << " is not shown";
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(cell.left + 3, cell.top + 3));
        SendMessageA(grid, WM_LBUTTONUP, 0, MAKELONG(cell.left + 3, cell.top + 3));
    }
    // Drags row `from` by its row header to stand before row `gap`.
    static void DragRow(HWND grid, int from, int gap) {
        const tvgrid::Pane& p = *tvgrid::PaneOf(grid);
        const RECT body = p.BodyRect();
        const int x = body.left - p.RowHeaderWidth() / 2, rowPixels = p.RowPixels();
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(x, body.top + from * rowPixels + rowPixels / 2));
        const LPARAM drop = MAKELONG(x, body.top + gap * rowPixels + 1);
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, drop);
        SendMessageA(grid, WM_LBUTTONUP, 0, drop);
    }
    static void Type(const std::string& text) {
        for (char c : text) SendMessageA(GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
    static std::string Cell(HWND grid, int row, int column) {
        std::string text = "<missing>";
        SendMessageA(grid, kTvgGetCellText, MAKELONG(column, row), reinterpret_cast<LPARAM>(&text));
        return text;
    }
    static int Rows(HWND grid) { return static_cast<int>(SendMessageA(grid, kTvgCount, 0, 0)); }
    // Shift and a click on row `row`'s header: the run from the current row.
    static void ShiftHeader(HWND grid, int row) {
        const tvgrid::Pane& p = *tvgrid::PaneOf(grid);
        const LPARAM header = MAKELONG(p.BodyRect().left - p.RowHeaderWidth() / 2,
                                       p.BodyRect().top + row * p.RowPixels() + p.RowPixels() / 2);
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, header);
        SendMessageA(grid, WM_LBUTTONUP, MK_SHIFT, header);
    }
    static std::vector<std::string> Column(HWND grid, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < Rows(grid); ++row) texts.push_back(Cell(grid, row, column));
        return texts;
    }
};

TEST_F(RealGridTest, TheGridShowsTheTablesFieldsAndOkAddsTheTypedOne) {
    std::vector<std::string> names, types, namesAfter;
    bool real = false;
    Define({Do([&](HWND d) {
                HWND grid = GridOf(d);
                real = tvgrid::PaneOf(grid) != nullptr;
                ASSERT_TRUE(real);
                names = Column(grid, 0);
                types = Column(grid, 1);
                // A new field typed into the empty last row, then Tab.
                Click(grid, Rows(grid) - 1, 0);
                Type("Notes");
                Type("\t");
                // The first field renamed: typing replaces the name.
                Click(grid, 0, 0);
                Type("FullName");
                Click(grid, 2, 0);
                namesAfter = Column(grid, 0);
            }),
            DialogStep::Press(IDOK)});
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Age", "Town", ""}));
    EXPECT_EQ(types[0], LoadedString(145));
    EXPECT_EQ(types[1], LoadedString(144));
    EXPECT_EQ(namesAfter, (std::vector<std::string>{"FullName", "Age", "Town", "Notes", ""}));
    ASSERT_EQ(records.applied, 1);
    ASSERT_EQ(records.appliedCopy.size(), 4u);
    EXPECT_EQ(records.appliedCopy[0].name, "FullName");
    EXPECT_EQ(records.appliedCopy[0].id, MakeFieldId(1, 1)) << "a rename keeps the id";
    EXPECT_EQ(records.appliedCopy[3].name, "Notes");
    EXPECT_EQ(records.appliedCopy[3].type, 1u) << "a typed field is text";
    EXPECT_EQ(records.appliedCopy[3].width, 10u);
}

// A field row dragged by its header to the top: the order becomes custom
// and OK hands that order over with the fields.
TEST_F(RealGridTest, DraggingAFieldRowMakesTheCustomOrder) {
    std::vector<std::string> names;
    int orderChoice = -1, row = -1;
    Define({Do([&](HWND d) {
                HWND grid = GridOf(d);
                DragRow(grid, 2, 0);  // Town first
                names = Column(grid, 0);
                row = static_cast<int>(SendMessageA(grid, kTvgRow, static_cast<WPARAM>(-1), 0));
                orderChoice = static_cast<int>(SendDlgItemMessageA(d, 103, CB_GETCURSEL, 0, 0));
            }),
            DialogStep::Press(IDOK)});
    EXPECT_EQ(names, (std::vector<std::string>{"Town", "Name", "Age", ""}));
    EXPECT_EQ(row, 0) << "the moved row stays current";
    EXPECT_EQ(orderChoice, 3);
    ASSERT_EQ(records.applied, 1);
    EXPECT_EQ(records.appliedOrderBits, 12u);
    EXPECT_EQ(records.appliedOrder, (std::vector<uint32_t>{MakeFieldId(1, 3), MakeFieldId(1, 1), MakeFieldId(1, 2)}));
}

// Shift on a second row header selects the run of fields between; the run
// dragged by one of its headers moves as a whole and makes the custom
// order. Delete field then deletes the whole run after one question, and
// the field left keeps its place in the custom order.
TEST_F(RealGridTest, AShiftSelectedRunOfFieldsDragsAsOne) {
    std::vector<std::string> names, afterDelete;
    int row = -1;
    platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(IDOK)});
    Define({Do([&](HWND d) {
                HWND grid = GridOf(d);
                Click(grid, 1, 0);  // Age
                ShiftHeader(grid, 2);  // to Town
                DragRow(grid, 1, 0);
                names = Column(grid, 0);
                row = static_cast<int>(SendMessageA(grid, kTvgRow, static_cast<WPARAM>(-1), 0));
                SendMessageA(d, WM_COMMAND, 108, 0);
                afterDelete = Column(grid, 0);
            }),
            DialogStep::Press(IDOK)});
    EXPECT_EQ(names, (std::vector<std::string>{"Age", "Town", "Name", ""}));
    EXPECT_EQ(row, 0) << "the current field moved with the run";
    EXPECT_EQ(afterDelete, (std::vector<std::string>{"Name", ""}));
    EXPECT_TRUE(Shown(kMsgDeleteSelectedFields));
    ASSERT_EQ(records.applied, 1);
    EXPECT_EQ(records.appliedOrderBits, 12u);
    // Name, then the emptied places of the deleted Age and Town.
    EXPECT_EQ(records.appliedOrder, (std::vector<uint32_t>{MakeFieldId(1, 1), MakeFieldId(1, 2), MakeFieldId(1, 3)}));
    ASSERT_EQ(records.appliedCopy.size(), 3u);
    EXPECT_EQ(records.appliedCopy[0].name, "Name");
    EXPECT_EQ(records.appliedCopy[1].name, "") << "Age deleted";
    EXPECT_EQ(records.appliedCopy[2].name, "") << "Town deleted";
}

// Delete field over a Shift-selected run of rows: one question names how
// many fields go; OK removes every field of the run and the other rows keep
// their order, Cancel removes none. A lone field of the run is deleted as a
// single one (asked about only when the table holds its values), rows
// without a field stay, and a locked field stops the delete with its own
// message before anything is asked.
TEST_F(RealGridTest, DeleteFieldRemovesEverySelectedField) {
    struct Case {
        const char* what;
        int from, to;  // the current row, then Shift on this row's header
        int answer;
        bool lockAge;
        bool stored;  // the open table holds the fields' values
        std::vector<int> messages;       // ids shown, with the numbers given
        std::vector<std::string> names;  // the grid's name column afterwards
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {"OK", 1, 2, IDOK, false, false, {kMsgDeleteSelectedFields, 2}, {"Name", ""}, {"Name", "", ""}},
        {"a run upwards", 2, 1, IDOK, false, true, {kMsgDeleteSelectedFields, 2}, {"Name", ""}, {"Name", "", ""}},
        {"Cancel", 1, 2, IDCANCEL, false, true, {kMsgDeleteSelectedFields, 2}, {"Name", "Age", "Town", ""},
         {"Name", "Age", "Town"}},
        {"one field and the new row", 2, 3, IDOK, false, false, {}, {"Name", "Age", ""}, {"Name", "Age", ""}},
        {"one stored field and the new row", 2, 3, IDCANCEL, false, true, {kMsgDeleteStored}, {"Name", "Age", "Town", ""},
         {"Name", "Age", "Town"}},
        {"a locked field", 0, 2, IDOK, true, false, {kMsgLockedDelete}, {"Name", "Age", "Town", ""},
         {"Name", "Age", "Town"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records.applied = 0;
        FieldRecord& age = schema::DocGetTable(doc, 1)->fields[1];
        age.optionFlags = static_cast<uint16_t>(c.lockAge ? age.optionFlags | 0x20 : age.optionFlags & ~0x20);
        std::vector<int> messages;
        app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
            messages.push_back(id);
            for (const app::MsgArg& a : args)
                if (a.kind == app::MsgArg::kNumber) messages.push_back(static_cast<int>(a.number));
        });
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(c.answer)});
        TableRecord* live = schema::DocGetTable(doc, 1);
        if (c.stored) live->engineTable = reinterpret_cast<TableHandle*>(static_cast<uintptr_t>(0x1000));
        std::vector<std::string> names;
        Define({Do([&](HWND d) {
                    HWND grid = GridOf(d);
                    Click(grid, c.from, 0);
                    ShiftHeader(grid, c.to);
                    SendMessageA(d, WM_COMMAND, 108, 0);
                    names = Column(grid, 0);
                }),
                DialogStep::Press(IDOK)});
        live->engineTable = nullptr;
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(records.applied, 1);
        std::vector<std::string> applied;
        for (const auto& f : records.appliedCopy) applied.push_back(f.name);
        EXPECT_EQ(applied, c.applied);
    }
}

// A table with a custom order opens with its fields in that order.
TEST_F(RealGridTest, TheDialogOpensWithTheCustomOrder) {
    TableRecord* table = schema::DocGetTable(doc, 1);
    ASSERT_NE(table, nullptr);
    const uint32_t custom[] = {MakeFieldId(1, 2), MakeFieldId(1, 3), MakeFieldId(1, 1)};
    table->idArrays[1] = static_cast<uint32_t*>(dallocGFixed(sizeof custom));
    ASSERT_NE(table->idArrays[1], nullptr);
    std::memcpy(table->idArrays[1], custom, sizeof custom);
    fields::DocSetFieldOrder(doc, fields::kOrderCustom);
    std::vector<std::string> names;
    int orderChoice = -1;
    Define({Do([&](HWND d) {
                names = Column(GridOf(d), 0);
                orderChoice = static_cast<int>(SendDlgItemMessageA(d, 103, CB_GETCURSEL, 0, 0));
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(names, (std::vector<std::string>{"Age", "Town", "Name", ""}));
    EXPECT_EQ(orderChoice, 3);
}

TEST_F(RealGridTest, CancelLeavesTheDocumentAsItWas) {
    const std::vector<FieldSeen> before = Snapshot(doc);
    Define({Do([&](HWND d) {
                HWND grid = GridOf(d);
                Click(grid, Rows(grid) - 1, 0);
                Type("Extra");
                Click(grid, 1, 0);
                SendMessageA(d, WM_COMMAND, 108, 0);  // delete Age
                Click(grid, 0, 0);
                Type("Renamed");
            }),
            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(records.applied, 0);
    EXPECT_EQ(Snapshot(doc), before);
}

}  // namespace

namespace {

// The font each control of the dialog and of its pages paints with, as
// GetObject reads it ("deleted" when the handle no longer names a font).
std::vector<std::string> ControlFonts(HWND dialog) {
    std::vector<std::string> seen;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        const auto font = reinterpret_cast<HFONT>(SendMessageA(c, WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        std::string what = std::string(cls) + " " + std::to_string(GetDlgCtrlID(c)) + ": ";
        if (!font) what += "none";
        else if (!GetObjectA(font, sizeof lf, &lf)) what += "deleted";
        else what += std::to_string(lf.lfHeight) + " " + std::to_string(lf.lfWeight) + " " + lf.lfFaceName;
        seen.push_back(what);
        if (std::strcmp(cls, "#32770") == 0)
            for (const std::string& inner : ControlFonts(c)) seen.push_back("  " + inner);
    }
    return seen;
}

// With the shared dialog library bound, as the program binds it: its font is
// given to every control, the pages' dialogs too. Closing the dialog must
// not delete it, or the next dialog's controls paint in the DC's bold
// system font.
TEST_F(RealGridTest, TheSecondRunShowsTheFontsOfTheFirst) {
    ASSERT_TRUE(app::AppBindDialogLibrary());
    std::vector<std::string> first, second;
    Define({Do([&](HWND d) { first = ControlFonts(d); }), DialogStep::Press(IDCANCEL)});
    Define({Do([&](HWND d) { second = ControlFonts(d); }), DialogStep::Press(IDCANCEL)});
    app::AppReleaseOutsideComponents();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::count_if(first.begin(), first.end(),
                            [](const std::string& s) { return s.find("deleted") != std::string::npos; }),
              0);
    EXPECT_EQ(second, first);
}

}  // namespace
