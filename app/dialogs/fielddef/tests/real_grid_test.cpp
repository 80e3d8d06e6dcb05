// The field definition dialog over the real grid control "tvGrid" (made by
// ViewCreateSampleWindow), driven with the clicks and keys a user gives:
// the table's fields are shown, a field is added, one renamed; OK hands
// exactly those to the records subsystem, Cancel leaves the document.
#include <string>
#include <vector>

#include "fielddef_fixture.h"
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
    static void Type(const std::string& text) {
        for (char c : text) SendMessageA(GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
    static std::string Cell(HWND grid, int row, int column) {
        std::string text = "<missing>";
        SendMessageA(grid, kTvgGetCellText, MAKELONG(column, row), reinterpret_cast<LPARAM>(&text));
        return text;
    }
    static int Rows(HWND grid) { return static_cast<int>(SendMessageA(grid, kTvgCount, 0, 0)); }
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
