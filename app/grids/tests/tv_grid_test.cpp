// The grid control under the headless backend: message tables sent to a
// real "tvGrid" window, state read back through its get messages, a test
// parent recording the notifications; typing, Tab, Escape, clicks and an
// attached combo box; bad input answered without a crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

namespace {

struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
}
LRESULT& CellAnswer() {
    static LRESULT answer = 1;
    return answer;
}
LRESULT& TabAnswer() {
    static LRESULT answer = 1;
    return answer;
}
LRESULT& RemovalAnswer() {
    static LRESULT answer = 1;
    return answer;
}
// The three values 4100 pointed at while it was sent.
std::vector<int>& DragRun() {
    static std::vector<int> run;
    return run;
}

LRESULT CALLBACK ParentProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message >= kTvgNoteCellChanged && message <= kTvgNoteTab) || message == WM_COMMAND || message == WM_NEXTDLGCTL) {
        Notes().push_back({message, wParam, lParam});
        if (message == kTvgNoteCellChanged) return CellAnswer();
        if (message == kTvgNoteTab) return TabAnswer();
        if (message == kTvgNoteRemoval) return RemovalAnswer();
        if (message == kTvgNoteSelection) {
            const auto* run = reinterpret_cast<const uint16_t*>(lParam);
            DragRun().assign(run, run + 3);
        }
        return 0;
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

class TvGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        Notes().clear();
        CellAnswer() = 1;
        TabAnswer() = 1;
        RemovalAnswer() = 1;
        DragRun().clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "TvGridTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "TvGridTestParent", "grid test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        grid = Make(kTvgRowHeaders | kTvgColumnHeaders | kTvgProtectedText);
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        platform::SetMessageClock(nullptr);
        platform::ResetWindowManager();
    }

    HWND Make(DWORD style) {
        const RECT r{10, 10, 410, 210};
        return ViewCreateSampleWindow(parent, &r, WS_CHILD | WS_VISIBLE | style);
    }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const { return SendMessageA(grid, m, w, l); }
    LRESULT SendText(UINT m, WPARAM w, const char* text) const { return Send(m, w, reinterpret_cast<LPARAM>(text)); }
    // Three columns and `rows` rows, cell (c, r) holding "c,r".
    void Fill(int rows) {
        for (const char* title : {"Name", "Type", "Size"}) SendText(kTvgAddColumn, 80, title);
        for (int r = 0; r < rows; ++r) {
            Send(kTvgAddRow);
            for (int c = 0; c < 3; ++c) {
                Send(kTvgColumn, static_cast<WPARAM>(c), 1);
                SendText(kTvgSetText, 0, (std::to_string(c) + "," + std::to_string(r)).c_str());
            }
        }
        Send(kTvgFirstCell);
    }
    std::string Cell(int c, int r) const {
        std::string text = "<missing>";
        Send(kTvgGetCellText, MAKELONG(c, r), reinterpret_cast<LPARAM>(&text));
        return text;
    }
    int Column() const { return static_cast<int>(Send(kTvgColumn, static_cast<WPARAM>(-1))); }
    int Row() const { return static_cast<int>(Send(kTvgRow, static_cast<WPARAM>(-1))); }
    std::vector<UINT> Seen() const {
        std::vector<UINT> seen;
        for (const Note& n : Notes()) seen.push_back(n.message);
        return seen;
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    tvgrid::Pane& PaneState() const { return *tvgrid::PaneOf(grid); }
    // Points of the row header: the middle of row r, the gap before row g.
    LPARAM HeaderRow(int r) const {
        const tvgrid::Pane& p = PaneState();
        const RECT body = p.BodyRect();
        return MAKELONG(body.left - p.RowHeaderWidth() / 2, body.top + (r - p.firstRow) * p.RowPixels() + p.RowPixels() / 2);
    }
    LPARAM HeaderGap(int g) const {
        const tvgrid::Pane& p = PaneState();
        const RECT body = p.BodyRect();
        return MAKELONG(body.left - p.RowHeaderWidth() / 2, body.top + (g - p.firstRow) * p.RowPixels() + 1);
    }
    void Mouse(UINT message, LPARAM at) const { SendMessageA(grid, message, message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, at); }
    // A press at `from`, moves through `via` and a release at the last point.
    void DragMouse(LPARAM from, std::initializer_list<LPARAM> via) const {
        Mouse(WM_LBUTTONDOWN, from);
        LPARAM last = from;
        for (LPARAM at : via) Mouse(WM_MOUSEMOVE, last = at);
        Mouse(WM_LBUTTONUP, last);
    }
    // Points of the column titles: the middle of column c, the boundary
    // before column g.
    LPARAM Title(int c) const { return TitlePoint(c, PaneState().ColumnPixels(c) / 2); }
    LPARAM TitleGap(int g) const { return TitlePoint(g, 1); }
    LPARAM TitlePoint(int c, int dx) const {
        const tvgrid::Pane& p = PaneState();
        const RECT body = p.BodyRect();
        int x = body.left;
        for (int i = p.firstColumn; i < c; ++i) x += p.ColumnPixels(i);
        return MAKELONG(x + dx, body.top - p.ColumnHeaderHeight() / 2);
    }
    LPARAM Inside(int c, int r) const {
        const RECT cell = PaneState().CellRect(c, r);
        return MAKELONG(cell.left + 3, cell.top + 3);
    }
    // The Shift key held or let go, as the desktop reports it.
    void Shift(bool down) const {
        platform::display::Event key{};
        key.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        key.virtualKey = VK_LSHIFT;
        key.window = platform::DisplayWindowId(parent);
        platform::display::InjectEvent(key);
        platform::PumpPendingMessages();
    }
    void ShiftClick(LPARAM at) const {
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at);
        SendMessageA(grid, WM_LBUTTONUP, MK_SHIFT, at);
    }
    // The selection as one text per row: 'x' for a selected cell.
    std::vector<std::string> Selected() const {
        std::vector<std::string> rows;
        for (int r = 0; r < Send(kTvgCount, 0); ++r) {
            std::string row;
            for (int c = 0; c < Send(kTvgCount, 1); ++c) row += tvgrid::CellSelected(PaneState(), c, r) ? 'x' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (int c = 0; c < PaneState().model.Columns(); ++c) titles.push_back(PaneState().model.ColumnAt(c).title);
        return titles;
    }
    // The colour painted at a point of the grid's client area, read from
    // the window's image once pending paints are done.
    uint32_t PixelAt(LPARAM at) const {
        UpdateWindow(grid);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!platform::GetWindowImage(parent, pixels, width, height)) return 0xFF000000u;
        const POINT p = WindowPoint(at);
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return 0xFF000000u;
        return pixels[static_cast<size_t>(p.y * width + p.x)] & 0xFFFFFFu;
    }
    // A point of the grid's client area in the parent window's pixels.
    POINT WindowPoint(LPARAM at) const {
        POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        ClientToScreen(grid, &p);
        RECT window{};
        GetWindowRect(parent, &window);
        return POINT{p.x - window.left, p.y - window.top};
    }
    // The mouse moved over a point of the grid, as the desktop reports it.
    void HoverAt(LPARAM at) const {
        const POINT p = WindowPoint(at);
        platform::display::Event move{};
        move.kind = platform::display::Event::MouseMove;
        move.window = platform::DisplayWindowId(parent);
        move.x = p.x;
        move.y = p.y;
        platform::display::InjectEvent(move);
        platform::PumpPendingMessages();
    }
    std::vector<std::string> FirstColumn() const {
        std::vector<std::string> texts;
        for (int r = 0; r < Send(kTvgCount, 0); ++r) texts.push_back(Cell(0, r));
        return texts;
    }

    HWND parent = nullptr, grid = nullptr;
};

TEST_F(TvGridTest, RegistersOnceAndRefusesAMissingRectangle) {
    EXPECT_EQ(TvGridRegisterClass(), 1);
    EXPECT_EQ(TvGridRegisterClass(), 1);
    EXPECT_EQ(ViewCreateSampleWindow(parent, nullptr, WS_CHILD), nullptr);
    char name[32] = {};
    GetClassNameA(grid, name, sizeof name);
    EXPECT_STREQ(name, "tvGrid");
    // One DC for every grid, kept with its drawing state between paints.
    EXPECT_EQ(GetClassLongA(grid, GCL_STYLE), static_cast<ULONG_PTR>(CS_CLASSDC | CS_DBLCLKS));
    EXPECT_EQ(Send(WM_GETDLGCODE), 131);
}

TEST_F(TvGridTest, ColumnWidthsFollowThePixelUnit) {
    const int u = PaneState().twipsPerPixel;
    SendText(kTvgAddColumn, 100, "A");
    EXPECT_EQ(PaneState().model.ColumnAt(0).widthTwips, 100 * u);
    // The rest of an empty 400-pixel grid.
    HWND other = Make(0);
    SendMessageA(other, kTvgAddColumn, 0xFFFF, reinterpret_cast<LPARAM>("B"));
    EXPECT_EQ(tvgrid::PaneOf(other)->model.ColumnAt(0).widthTwips, 378 * u);
    // A control made without the header bits has no headers.
    EXPECT_EQ(tvgrid::PaneOf(other)->RowHeaderWidth(), 0);
    EXPECT_EQ(tvgrid::PaneOf(other)->ColumnHeaderHeight(), 0);
    EXPECT_GT(PaneState().RowHeaderWidth(), 0);
    EXPECT_GT(PaneState().ColumnHeaderHeight(), 0);
}

TEST_F(TvGridTest, MessagesMoveTheCurrentCellAndAnswerCounts) {
    EXPECT_EQ(Send(kTvgColumn, static_cast<WPARAM>(-1)), -1) << "no columns yet";
    Fill(3);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int column, row;  // the current cell afterwards
    };
    const Step steps[] = {
        {kTvgCount, 0, 0, 3, 0, 0},
        {kTvgCount, 1, 0, 3, 0, 0},
        {kTvgNextCell, 0, 0, 1, 1, 0},
        {kTvgNextCell, 0, 0, 1, 2, 0},
        {kTvgNextCell, 0, 0, 1, 0, 1},            // over the end of the row
        {kTvgNextRow, 0, 0, 1, 0, 2},
        {kTvgNextRow, 0, 0, 0, 0, 2},             // the last row
        {kTvgColumn, 2, 1, 1, 2, 2},
        {kTvgNextCell, 0, 0, 0, 2, 2},            // the last cell
        {kTvgColumn, 7, 1, 2, 2, 2},              // past the end: the old index
        {kTvgRow, 9, 1, 2, 2, 2},
        {kTvgRow, static_cast<WPARAM>(-2), 0, 2, 2, 2},
        {kTvgFirstCell, 0, 0, 1, 0, 0},
        {kTvgScrollTo, 0, MAKELONG(1, 2), 1, 0, 0},
        {kTvgTopLeft, 0, 0, MAKELONG(1, 2), 0, 0},
        {kTvgScrollTo, 0, MAKELONG(0, 3), 0, 0, 0},  // no row 3
        {kTvgScrollTo, 0, MAKELONG(0, 0), 1, 0, 0},
        {kTvgDropChained, 0, 0, 1, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Send(s.message, s.wParam, s.lParam), s.result) << s.message;
        EXPECT_EQ(Column(), s.column) << s.message;
        EXPECT_EQ(Row(), s.row) << s.message;
    }
    EXPECT_TRUE(Notes().empty()) << "messages are not the user's moves";
}

TEST_F(TvGridTest, RowsAreInsertedDeletedAndCleared) {
    Fill(3);
    Send(kTvgRow, 1, 1);
    EXPECT_EQ(Send(kTvgInsertRow), 1);
    EXPECT_EQ(Send(kTvgCount), 4);
    EXPECT_EQ(Row(), 1);
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(Cell(0, 2), "0,1");
    EXPECT_EQ(Send(kTvgDeleteRows), 1);
    EXPECT_EQ(Cell(0, 1), "0,1");
    Send(kTvgRow, 2, 1);
    Send(kTvgDeleteRows);
    EXPECT_EQ(Send(kTvgCount), 2);
    EXPECT_EQ(Row(), 1) << "the current row stays inside the table";
    // A row added later has a slot for every column; the new row is current.
    Send(kTvgAddRow);
    EXPECT_EQ(Row(), 2);
    EXPECT_EQ(Cell(2, 2), "");
    EXPECT_EQ(Send(kTvgClear, 1), 1);
    EXPECT_EQ(Send(kTvgCount, 0), 0);
    EXPECT_EQ(Send(kTvgCount, 1), 3) << "1152 with 1 keeps the columns";
    EXPECT_EQ(Send(kTvgClear, 0), 1);
    EXPECT_EQ(Send(kTvgCount, 1), 0);
}

TEST_F(TvGridTest, TextsAndValuesOfTheCurrentCell) {
    Fill(2);
    Send(kTvgColumn, 1, 1);
    Send(kTvgRow, 1, 1);
    char buffer[16];
    EXPECT_EQ(Send(kTvgCopyText, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 1);
    EXPECT_STREQ(buffer, "1,1");
    // A small buffer gets what fits.
    EXPECT_EQ(Send(kTvgCopyText, 3, reinterpret_cast<LPARAM>(buffer)), 1);
    EXPECT_STREQ(buffer, "1,");
    EXPECT_EQ(SendText(kTvgSetText, 0, nullptr), 1);
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(Send(kTvgValue, 0, 42), 42);
    EXPECT_EQ(Send(kTvgChoiceData), 42);
    Send(kTvgColumn, 0, 1);
    EXPECT_EQ(Send(kTvgChoiceData), 0) << "values are per cell";
    const LRESULT extent = SendText(kTvgTextExtent, 1, "WWWW");
    EXPECT_GT(LOWORD(extent), 0);
    EXPECT_GT(HIWORD(extent), 0);
    EXPECT_LT(LOWORD(SendText(kTvgTextExtent, 1, "W")), LOWORD(extent));
    EXPECT_GT(Send(kTvgVisibleRows), 0);
}

TEST_F(TvGridTest, BadInputIsRefusedWithoutHarm) {
    // Nothing to address yet.
    char buffer[8] = "x";
    EXPECT_EQ(SendText(kTvgSetText, 0, "lost"), 0);
    EXPECT_EQ(Send(kTvgCopyText, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Send(kTvgDeleteRows), 1);
    EXPECT_EQ(Send(kTvgValue, 0, 5), 0);
    Fill(1);
    EXPECT_EQ(Send(kTvgCopyText, sizeof buffer, 0), 0) << "null buffer";
    EXPECT_EQ(Send(kTvgCopyText, 0, reinterpret_cast<LPARAM>(buffer)), 0) << "empty buffer";
    EXPECT_EQ(Send(kTvgGetCellText, MAKELONG(0, 0), 0), 0) << "null string";
    std::string text = "kept";
    EXPECT_EQ(Send(kTvgGetCellText, MAKELONG(3, 0), reinterpret_cast<LPARAM>(&text)), 0);
    EXPECT_EQ(Send(kTvgGetCellText, MAKELONG(0, 1), reinterpret_cast<LPARAM>(&text)), 0);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(Send(kTvgTextExtent, 0, 0), 0);
    Send(kTvgAttachEditor, 1, 0);
    Send(kTvgAttachEditor, 1, reinterpret_cast<LPARAM>(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(Send(kTvgEditor), 0);
    EXPECT_EQ(Send(kTvgPrint, 0, reinterpret_cast<LPARAM>("title")), 0) << "no DC";
}

TEST_F(TvGridTest, TypingOpensTheEditLineWithinTheColumnsLimit) {
    Fill(2);
    Send(kTvgColumn, 0, 1);
    Send(kTvgTextLimit, 4);
    SetFocus(grid);
    for (char c : std::string("ABCDEF")) {
        HWND focus = GetFocus();
        SendMessageA(focus, WM_CHAR, static_cast<WPARAM>(c), 0);
    }
    EXPECT_EQ(Cell(0, 0), "ABCD") << "typing past the limit is refused";
    EXPECT_NE(GetFocus(), grid) << "the edit line has the focus";
    EXPECT_TRUE(IsChild(grid, GetFocus()));
    const std::vector<UINT> seen = Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kTvgNoteEditChange), 4);
    // Moving to another row closes it; the text stays in the cell.
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Row(), 1);
    EXPECT_EQ(GetFocus(), grid);
    EXPECT_EQ(Cell(0, 0), "ABCD");
    const std::vector<UINT> after = Seen();
    EXPECT_NE(std::find(after.begin(), after.end(), kTvgNoteEditDone), after.end());
    EXPECT_EQ(after.back(), kTvgNoteCellChanged);
    EXPECT_EQ(Notes().back().lParam, MAKELONG(0, 1));
}

TEST_F(TvGridTest, AParentWritingOtherCellsOfTheRowKeepsTheEditorOpen) {
    Fill(2);
    SetFocus(grid);
    SendMessageA(grid, WM_CHAR, 'A', 0);
    // As a dialog answering the first keystroke: the type cell of the row.
    Send(kTvgColumn, 1, 1);
    SendText(kTvgSetText, 0, "Text");
    Send(kTvgColumn, 0, 1);
    SendMessageA(GetFocus(), WM_CHAR, 'B', 0);
    EXPECT_EQ(Cell(0, 0), "AB");
    EXPECT_EQ(Cell(1, 0), "Text");
    // Moved elsewhere and shown, the editor closes.
    Send(kTvgRow, 1, 1);
    Send(kTvgShowCell, 1);
    EXPECT_EQ(GetFocus(), grid);
}

TEST_F(TvGridTest, PaintsWhiteCellsWithDarkText) {
    // Made and filled inside a small hidden window, as a dialog does, then
    // sized and shown: the grids' one DC follows the window's new surface.
    DestroyWindow(parent);
    parent = CreateWindowExA(0, "TvGridTestParent", "grid test", WS_OVERLAPPEDWINDOW, 0, 0, 60, 40, nullptr, nullptr,
                             nullptr, nullptr);
    grid = Make(kTvgRowHeaders | kTvgColumnHeaders);
    Fill(2);
    Pump();
    SetWindowPos(parent, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(parent, SW_SHOW);
    Pump();
    UpdateWindow(parent);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(parent, pixels, width, height));
    RECT cell = PaneState().CellRect(0, 1);
    POINT corner{cell.left, cell.top};
    MapWindowPoints(grid, parent, &corner, 1);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    RECT window{};
    GetWindowRect(parent, &window);
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    int white = 0, dark = 0;
    for (int y = corner.y; y < corner.y + (cell.bottom - cell.top); ++y)
        for (int x = corner.x; x < corner.x + (cell.right - cell.left); ++x) {
            const uint32_t p = pixels[static_cast<size_t>((y + dy) * width + x + dx)] & 0xFFFFFF;
            if (p == 0xFFFFFF) ++white;
            if (p < 0x404040) ++dark;
        }
    EXPECT_GT(white, 100) << "the cell's background";
    EXPECT_GT(dark, 3) << "the cell's text \"0,1\"";
}

TEST_F(TvGridTest, ReadOnlyAndProtectedCellsTakeNoTyping) {
    Fill(3);
    Send(kTvgColumn, 1, 1);
    Send(kTvgColumnReadOnly);
    Send(kTvgColumn, 2, 1);
    SendText(kTvgProtect, 0, "N/A");
    Send(kTvgRow, 2, 1);
    Send(kTvgRowReadOnly);
    // Two letters of the protected text are protected; two others are not.
    Send(kTvgRow, 0, 1);
    SendText(kTvgSetText, 0, "N/");
    Send(kTvgRow, 1, 1);
    SendText(kTvgSetText, 0, "AB");
    const tvgrid::Model& m = PaneState().model;
    EXPECT_FALSE(m.Editable(1, 0)) << "read-only column";
    EXPECT_FALSE(m.Editable(2, 0)) << "protected text";
    EXPECT_TRUE(m.Editable(2, 1));
    EXPECT_FALSE(m.Editable(0, 2)) << "read-only row";
    EXPECT_TRUE(m.Editable(0, 1));
    Send(kTvgColumn, 2, 1);
    Send(kTvgRow, 0, 1);
    SetFocus(grid);
    SendMessageA(grid, WM_CHAR, 'x', 0);
    EXPECT_EQ(Cell(2, 0), "N/");
    EXPECT_EQ(GetFocus(), grid);
    // Without the protected-text style 1145 makes the column read-only.
    HWND plain = Make(0);
    SendMessageA(plain, kTvgAddColumn, 50, reinterpret_cast<LPARAM>("A"));
    SendMessageA(plain, kTvgAddRow, 0, 0);
    SendMessageA(plain, kTvgProtect, 0, reinterpret_cast<LPARAM>("N/A"));
    EXPECT_FALSE(tvgrid::PaneOf(plain)->model.Editable(0, 0));
}

TEST_F(TvGridTest, TabAsksTheParentAndMovesOverRowEnds) {
    Fill(2);
    Send(kTvgColumn, 2, 1);
    SetFocus(grid);
    TabAnswer() = 0;
    SendMessageA(grid, WM_CHAR, VK_TAB, 0);
    EXPECT_EQ(Seen(), std::vector<UINT>{kTvgNoteTab});
    EXPECT_EQ(Notes()[0].lParam, MAKELONG(2, 0));
    EXPECT_EQ(Column(), 2) << "a zero answer keeps the cell";
    Notes().clear();
    TabAnswer() = 1;
    SendMessageA(grid, WM_CHAR, VK_TAB, 0);
    EXPECT_EQ(Seen(), (std::vector<UINT>{kTvgNoteTab, kTvgNoteCellChanged}));
    EXPECT_EQ(Notes()[1].lParam, MAKELONG(0, 1));
    EXPECT_EQ(Row(), 1);
    // The last cell hands the focus to the dialog's next control.
    Send(kTvgColumn, 2, 1);
    Notes().clear();
    SendMessageA(grid, WM_CHAR, VK_TAB, 0);
    EXPECT_EQ(Seen(), (std::vector<UINT>{kTvgNoteTab, WM_NEXTDLGCTL}));
    EXPECT_EQ(Notes()[1].wParam, 0u);
    EXPECT_EQ(Column(), 2);
}

TEST_F(TvGridTest, TabAsAKeyInTheEditorMovesOnceAndDialogsNeverSeeIt) {
    Fill(2);
    SetFocus(grid);
    SendMessageA(grid, WM_CHAR, 'z', 0);
    HWND edit = GetFocus();
    ASSERT_NE(edit, grid);
    EXPECT_EQ(SendMessageA(edit, WM_GETDLGCODE, 0, 0), 131);
    Notes().clear();
    // The key moves; the character that may follow it does not move again.
    SendMessageA(edit, WM_KEYDOWN, VK_TAB, 0);
    SendMessageA(GetFocus(), WM_CHAR, VK_TAB, 0);
    EXPECT_EQ(Seen(), (std::vector<UINT>{kTvgNoteTab, kTvgNoteEditDone, kTvgNoteCellChanged}));
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Cell(0, 0), "z");
    EXPECT_EQ(GetFocus(), grid);
}

TEST_F(TvGridTest, TheParentMayVetoAClick) {
    Fill(3);
    const RECT cell = PaneState().CellRect(1, 2);
    ASSERT_GT(cell.right, cell.left);
    const LPARAM at = MAKELONG(cell.left + 3, cell.top + 3);
    CellAnswer() = 0;
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(Seen(), std::vector<UINT>{kTvgNoteCellChanged});
    EXPECT_EQ(Notes()[0].lParam, MAKELONG(1, 2));
    EXPECT_EQ(Column(), 0);
    EXPECT_EQ(Row(), 0);
    CellAnswer() = 1;
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 2);
}

TEST_F(TvGridTest, EscapeIsPostedToTheParent) {
    Fill(1);
    SetFocus(grid);
    SendMessageA(grid, WM_CHAR, 'q', 0);
    SendMessageA(GetFocus(), WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(GetFocus(), grid);
    const std::vector<UINT> sent = Seen();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kTvgNoteEscape), 0) << "posted, not sent";
    Pump();
    const std::vector<UINT> seen = Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kTvgNoteEscape), 1);
}

TEST_F(TvGridTest, AComboColumnShowsTheEntryOfItsValue) {
    Fill(2);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 120, parent,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(105)), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    for (auto [text, data] : {std::pair{"Text", 145}, std::pair{"Number", 144}}) {
        const LRESULT i = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
    }
    Send(kTvgColumn, 1, 1);
    Send(kTvgAttachEditor, 1, reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(Send(kTvgEditor), reinterpret_cast<LRESULT>(combo));
    EXPECT_EQ(GetParent(combo), grid);
    EXPECT_EQ(Send(kTvgValue, 0, 144), 144);
    EXPECT_EQ(Cell(1, 0), "Number");
    EXPECT_EQ(Send(kTvgChoiceData), 144);
    SendText(kTvgSetText, 0, "Text");
    EXPECT_EQ(Send(kTvgChoiceData), 145);
    Send(kTvgValue, 0, 99);
    EXPECT_EQ(Cell(1, 0), "") << "no entry carries the value";
    // Entering the cell shows the combo over it; its choices reach the parent.
    const RECT cell = PaneState().CellRect(1, 1);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(cell.left + 2, cell.top + 2));
    EXPECT_TRUE(IsWindowVisible(combo));
    EXPECT_EQ(GetFocus(), combo);
    Notes().clear();
    SendMessageA(grid, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    ASSERT_EQ(Seen(), std::vector<UINT>{WM_COMMAND});
    EXPECT_EQ(Notes()[0].wParam, static_cast<WPARAM>(105 | 0x10000));
    // Tab in the combo moves on to the next cell and closes it.
    SendMessageA(combo, WM_CHAR, VK_TAB, 0);
    EXPECT_EQ(Column(), 2);
    EXPECT_FALSE(IsWindowVisible(combo));
}

// A press in a row header, moves past the drag threshold and a release
// move the row to the gap under the mouse: the parent hears the row change
// (4096), the drag (4100, rows first..last), is asked (4104, row and gap;
// zero refuses) and hears that rows moved (4102).
TEST_F(TvGridTest, DraggingARowHeaderMovesTheRow) {
    struct Case {
        const char* what;
        int from, gap;
        LRESULT cellAnswer, removalAnswer;
        bool escape;
        std::vector<UINT> notes;
        std::vector<std::string> order;
        int row;  // the current row afterwards
    };
    const std::vector<UINT> moved{kTvgNoteCellChanged, kTvgNoteSelection, kTvgNoteRemoval, kTvgNoteEditState};
    const Case cases[] = {
        {"down", 1, 4, 1, 1, false, moved, {"0,0", "0,2", "0,3", "0,1", "0,4"}, 3},
        {"up to the top", 3, 0, 1, 1, false, moved, {"0,3", "0,0", "0,1", "0,2", "0,4"}, 0},
        {"the current row to the end", 0, 5, 1, 1, false, {kTvgNoteSelection, kTvgNoteRemoval, kTvgNoteEditState}, {"0,1", "0,2", "0,3", "0,4", "0,0"}, 4},
        {"the parent refuses the move", 1, 4, 1, 0, false,
         {kTvgNoteCellChanged, kTvgNoteSelection, kTvgNoteRemoval}, {"0,0", "0,1", "0,2", "0,3", "0,4"}, 1},
        {"onto its own place", 2, 3, 1, 1, false, {kTvgNoteCellChanged, kTvgNoteSelection},
         {"0,0", "0,1", "0,2", "0,3", "0,4"}, 2},
        {"the parent keeps the current row", 1, 4, 0, 1, false, {kTvgNoteCellChanged},
         {"0,0", "0,1", "0,2", "0,3", "0,4"}, 0},
        {"Escape ends the drag", 1, 4, 1, 1, true, {kTvgNoteCellChanged, kTvgNoteSelection},
         {"0,0", "0,1", "0,2", "0,3", "0,4"}, 1},
    };
    for (const Case& c : cases) {
        Send(kTvgClear, 0);
        Fill(5);
        Notes().clear();
        DragRun().clear();
        CellAnswer() = c.cellAnswer;
        RemovalAnswer() = c.removalAnswer;
        Mouse(WM_LBUTTONDOWN, HeaderRow(c.from));
        Mouse(WM_MOUSEMOVE, HeaderGap(c.gap));
        if (c.escape) SendMessageA(grid, WM_CHAR, VK_ESCAPE, 0);
        Mouse(WM_LBUTTONUP, HeaderGap(c.gap));
        Pump();
        EXPECT_EQ(Seen(), c.notes) << c.what;
        EXPECT_EQ(FirstColumn(), c.order) << c.what;
        EXPECT_EQ(Row(), c.row) << c.what;
        EXPECT_EQ(GetCapture(), nullptr) << c.what;
        const auto asked = std::find(c.notes.begin(), c.notes.end(), kTvgNoteRemoval);
        if (asked != c.notes.end()) {
            EXPECT_EQ(DragRun(), (std::vector<int>{0, c.from, c.from})) << c.what;
            EXPECT_EQ(Notes()[static_cast<size_t>(asked - c.notes.begin())].lParam, MAKELONG(c.from, c.gap)) << c.what;
        }
    }
    // A press and release without moving only makes the row current.
    Send(kTvgClear, 0);
    Fill(5);
    Notes().clear();
    CellAnswer() = 1;
    DragMouse(HeaderRow(2), {});
    EXPECT_EQ(Seen(), std::vector<UINT>{kTvgNoteCellChanged});
    EXPECT_EQ(Row(), 2);
}

// Held below the body, a row drag scrolls the rows on every tick of the
// auto-scroll timer and drops the row past the rows first shown.
TEST_F(TvGridTest, ARowDragScrollsWhileTheMouseIsBelowTheRows) {
    Fill(30);
    const int visible = static_cast<int>(Send(kTvgVisibleRows));
    ASSERT_LT(visible, 25);
    const RECT body = PaneState().BodyRect();
    const LPARAM below = MAKELONG(body.left - 4, body.bottom + 10);
    Mouse(WM_LBUTTONDOWN, HeaderRow(0));
    Mouse(WM_MOUSEMOVE, below);
    for (int tick = 0; tick < 5; ++tick) SendMessageA(grid, WM_TIMER, tvgrid::kAutoScrollTimer, 0);
    EXPECT_EQ(PaneState().firstRow, 5);
    Mouse(WM_LBUTTONUP, below);
    const int gap = 5 + visible;
    EXPECT_EQ(Cell(0, gap - 1), "0,0");
    EXPECT_EQ(Cell(0, 0), "0,1");
    EXPECT_EQ(Row(), gap - 1);
    // Back up: above the body the rows scroll the other way, down to row 0.
    Mouse(WM_LBUTTONDOWN, HeaderRow(gap - 1));
    Mouse(WM_MOUSEMOVE, MAKELONG(body.left - 4, body.top - 5));
    for (int tick = 0; tick < 20; ++tick) SendMessageA(grid, WM_TIMER, tvgrid::kAutoScrollTimer, 0);
    EXPECT_EQ(PaneState().firstRow, 0);
    Mouse(WM_LBUTTONUP, MAKELONG(body.left - 4, body.top - 5));
    EXPECT_EQ(Cell(0, 0), "0,0");
}

// With mouse selection a drag over cells selects their rows; 1146 with -1
// deletes every selected row, with 0 the current row only. A selected run
// dragged by a row header moves as a whole.
TEST_F(TvGridTest, DragSelectionDeletesAndMovesItsRows) {
    grid = Make(kTvgRowHeaders | kTvgColumnHeaders | kTvgMouseSelect);
    Fill(6);
    auto cellAt = [&](int c, int r) {
        const RECT cell = PaneState().CellRect(c, r);
        return MAKELONG(cell.left + 3, cell.top + 3);
    };
    DragMouse(cellAt(0, 1), {cellAt(1, 2), cellAt(1, 3)});
    int first = 0, last = 0;
    tvgrid::SelectedRows(PaneState(), &first, &last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(Row(), 1) << "the press made the current cell";
    // Dragging the selected run by one of its headers moves all three.
    DragMouse(HeaderRow(2), {HeaderGap(6)});
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"0,0", "0,4", "0,5", "0,1", "0,2", "0,3"}));
    EXPECT_EQ(DragRun(), (std::vector<int>{0, 1, 3}));
    Send(kTvgDeleteRows, static_cast<WPARAM>(-1));
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"0,0", "0,4", "0,5"}));
    // A click collapses the selection: only the current row goes.
    DragMouse(cellAt(0, 1), {});
    Send(kTvgDeleteRows, static_cast<WPARAM>(-1));
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"0,0", "0,5"}));
    Send(kTvgDeleteRows, 0);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"0,0"}));
}

TEST_F(TvGridTest, ADragSelectionScrollsBelowTheBody) {
    grid = Make(kTvgRowHeaders | kTvgColumnHeaders | kTvgMouseSelect);
    Fill(30);
    const RECT body = PaneState().BodyRect();
    const RECT cell = PaneState().CellRect(0, 2);
    Mouse(WM_LBUTTONDOWN, MAKELONG(cell.left + 3, cell.top + 3));
    Mouse(WM_MOUSEMOVE, MAKELONG(cell.left + 3, body.bottom + 20));
    for (int tick = 0; tick < 3; ++tick) SendMessageA(grid, WM_TIMER, tvgrid::kAutoScrollTimer, 0);
    Mouse(WM_LBUTTONUP, MAKELONG(cell.left + 3, body.bottom + 20));
    int first = 0, last = 0;
    tvgrid::SelectedRows(PaneState(), &first, &last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3 + static_cast<int>(Send(kTvgVisibleRows)) - 1) << "three rows scrolled in";
}

// Resting on a cell whose text the column clips shows its whole text after
// the tip's delay; a cell that shows its text whole has no tip.
TEST_F(TvGridTest, AClippedCellShowsItsWholeTextInATip) {
    uint64_t now = 1000;
    platform::SetMessageClock([&] { return now; });
    Fill(2);
    const std::string whole = "a text far wider than its eighty pixel column";
    SendText(kTvgSetText, 0, whole.c_str());
    auto over = [&](int c, int r) {
        const RECT cell = PaneState().CellRect(c, r);
        return MAKELONG(cell.left + 5, cell.top + 4);
    };
    Mouse(WM_MOUSEMOVE, over(0, 0));
    Mouse(WM_MOUSEMOVE, MAKELONG(LOWORD(over(0, 0)) + 2, HIWORD(over(0, 0))));
    HWND tip = PaneState().tip;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1) << "one tool for moves within one cell";
    const int delay = static_cast<int>(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    now += static_cast<uint64_t>(delay) - 1;
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindowVisible(tip)) << "not before the delay";
    now += 1;
    platform::PumpPendingMessages();
    EXPECT_TRUE(IsWindowVisible(tip));
    char text[128] = {};
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = grid;
    tool.uId = 1;
    tool.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(text, whole);
    // The next cell shows "1,0" whole: the tip goes and no tool is left.
    Mouse(WM_MOUSEMOVE, over(1, 0));
    now += 2000;
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    EXPECT_EQ(tvgrid::ClippedText(PaneState(), 1, 0), "");
    EXPECT_EQ(tvgrid::ClippedText(PaneState(), 0, 0), whole);
}

// Shift with a click or an arrow key extends the selection from the
// current cell, which stays where it is; the row header's style decides
// whether a run of rows is whole rows or the current column's cells.
TEST_F(TvGridTest, ShiftExtendsTheSelectionFromTheCurrentCell) {
    enum Kind { kClick, kShiftClick, kHeader, kShiftHeader, kShiftKey, kKey };
    struct Step {
        Kind kind;
        int a, b;  // a cell (column, row), a header's row, or a key
    };
    struct Case {
        const char* what;
        DWORD style;
        std::vector<Step> steps;
        std::vector<std::string> selected;
        int column, row;  // the current cell afterwards
        int firstRow, lastRow;  // the rows 1146 with -1 would delete
    };
    const DWORD headers = kTvgRowHeaders | kTvgColumnHeaders;
    const Case cases[] = {
        {"shift-click below and right", headers, {{kClick, 0, 1}, {kShiftClick, 2, 3}},
         {"...", "xxx", "xxx", "xxx", "..."}, 0, 1, 1, 3},
        {"a second shift-click above and left keeps the anchor", headers,
         {{kClick, 1, 2}, {kShiftClick, 2, 4}, {kShiftClick, 0, 0}},
         {"xx.", "xx.", "xx.", "...", "..."}, 1, 2, 0, 2},
        {"shift-click with mouse selection", headers | kTvgMouseSelect, {{kClick, 2, 3}, {kShiftClick, 1, 1}},
         {"...", ".xx", ".xx", ".xx", "..."}, 2, 3, 1, 3},
        {"shift with arrow keys", headers,
         {{kClick, 1, 1}, {kShiftKey, VK_DOWN, 0}, {kShiftKey, VK_DOWN, 0}, {kShiftKey, VK_RIGHT, 0}},
         {"...", ".xx", ".xx", ".xx", "..."}, 1, 1, 1, 3},
        {"shift with up arrows stops at the first row", headers,
         {{kClick, 0, 1}, {kShiftKey, VK_UP, 0}, {kShiftKey, VK_UP, 0}, {kShiftKey, VK_LEFT, 0}},
         {"x..", "x..", "...", "...", "..."}, 0, 1, 0, 1},
        {"an arrow without shift leaves the selection, also coming back", headers,
         {{kClick, 1, 1}, {kShiftKey, VK_DOWN, 0}, {kKey, VK_DOWN, 0}, {kKey, VK_UP, 0}},
         {"...", "...", "...", "...", "..."}, 1, 1, 1, 1},
        {"shift on a row header: the current column's cells", headers, {{kClick, 1, 3}, {kShiftHeader, 1, 0}},
         {"...", ".x.", ".x.", ".x.", "..."}, 1, 3, 1, 3},
        {"shift on a row header with whole rows", headers | kTvgRowHeaderSelects,
         {{kClick, 1, 3}, {kShiftHeader, 1, 0}}, {"...", "xxx", "xxx", "xxx", "..."}, 1, 3, 1, 3},
        {"a row header with whole rows selects its row", headers | kTvgRowHeaderSelects, {{kHeader, 2, 0}},
         {"...", "...", "xxx", "...", "..."}, 0, 2, 2, 2},
        {"shift arrows keep whole rows", headers | kTvgRowHeaderSelects,
         {{kHeader, 2, 0}, {kShiftKey, VK_DOWN, 0}, {kShiftKey, VK_RIGHT, 0}},
         {"...", "...", "xxx", "xxx", "..."}, 0, 2, 2, 3},
    };
    for (const Case& c : cases) {
        grid = Make(c.style);
        Fill(5);
        SetFocus(grid);
        Notes().clear();
        for (const Step& s : c.steps) {
            const size_t heard = Notes().size();
            switch (s.kind) {
            case kClick: DragMouse(Inside(s.a, s.b), {}); break;
            case kShiftClick: ShiftClick(Inside(s.a, s.b)); break;
            case kHeader: DragMouse(HeaderRow(s.a), {}); break;
            case kShiftHeader: ShiftClick(HeaderRow(s.a)); break;
            case kShiftKey:
                Shift(true);
                SendMessageA(grid, WM_KEYDOWN, static_cast<WPARAM>(s.a), 0);
                Shift(false);
                break;
            case kKey: SendMessageA(grid, WM_KEYDOWN, static_cast<WPARAM>(s.a), 0); break;
            }
            // Extending leaves the current cell: the parent hears nothing.
            if (s.kind == kShiftClick || s.kind == kShiftHeader || s.kind == kShiftKey) {
                EXPECT_EQ(Notes().size(), heard) << c.what;
            }
        }
        EXPECT_EQ(Selected(), c.selected) << c.what;
        EXPECT_EQ(Column(), c.column) << c.what;
        EXPECT_EQ(Row(), c.row) << c.what;
        int first = -1, last = -1;
        tvgrid::SelectedRows(PaneState(), &first, &last);
        EXPECT_EQ(first, c.firstRow) << c.what;
        EXPECT_EQ(last, c.lastRow) << c.what;
        DestroyWindow(grid);
    }
}

// A run extended with Shift is deleted and dragged as a whole.
TEST_F(TvGridTest, AShiftExtendedRunIsDeletedAndDraggedWhole) {
    Fill(6);
    DragMouse(HeaderRow(1), {});
    ShiftClick(HeaderRow(3));
    DragMouse(HeaderRow(2), {HeaderGap(6)});
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"0,0", "0,4", "0,5", "0,1", "0,2", "0,3"}));
    EXPECT_EQ(DragRun(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(Row(), 3) << "the current row moved with the run";
    Send(kTvgDeleteRows, static_cast<WPARAM>(-1));
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"0,0", "0,4", "0,5"}));
}

// With the column header styles a click on a title selects the column and
// a press on the selected columns drags them: the parent hears the drag
// (4100, {1: columns, first, last}), is asked (4104, column and gap; zero
// refuses) and hears that they moved (4102); each cell goes with its column.
TEST_F(TvGridTest, DraggingAColumnTitleMovesTheColumn) {
    struct Case {
        const char* what;
        int from, gap;
        LRESULT cellAnswer, removalAnswer;
        bool escape;
        std::vector<UINT> notes;
        std::vector<std::string> titles;
        int column;  // the current column afterwards
    };
    const std::vector<UINT> moved{kTvgNoteCellChanged, kTvgNoteSelection, kTvgNoteRemoval, kTvgNoteEditState};
    const Case cases[] = {
        {"right", 1, 3, 1, 1, false, moved, {"Name", "Size", "Type"}, 2},
        {"left to the start", 2, 0, 1, 1, false, moved, {"Size", "Name", "Type"}, 0},
        {"the current column to the end", 0, 3, 1, 1, false,
         {kTvgNoteSelection, kTvgNoteRemoval, kTvgNoteEditState}, {"Type", "Size", "Name"}, 2},
        {"the parent refuses the move", 1, 3, 1, 0, false, {kTvgNoteCellChanged, kTvgNoteSelection, kTvgNoteRemoval},
         {"Name", "Type", "Size"}, 1},
        {"onto its own place", 1, 2, 1, 1, false, {kTvgNoteCellChanged, kTvgNoteSelection}, {"Name", "Type", "Size"}, 1},
        {"the parent keeps the current cell", 1, 3, 0, 1, false, {kTvgNoteCellChanged, kTvgNoteCellChanged},
         {"Name", "Type", "Size"}, 0},
        {"Escape ends the drag", 1, 3, 1, 1, true, {kTvgNoteCellChanged, kTvgNoteSelection}, {"Name", "Type", "Size"}, 1},
    };
    for (const Case& c : cases) {
        grid = Make(kTvgRowHeaders | kTvgColumnHeaders | kTvgColumnHeaderSelects | kTvgColumnsDrag);
        Fill(3);
        Notes().clear();
        DragRun().clear();
        CellAnswer() = c.cellAnswer;
        RemovalAnswer() = c.removalAnswer;
        DragMouse(Title(c.from), {});  // selects the column
        Mouse(WM_LBUTTONDOWN, Title(c.from));
        Mouse(WM_MOUSEMOVE, TitleGap(c.gap));
        if (c.escape) SendMessageA(grid, WM_CHAR, VK_ESCAPE, 0);
        Mouse(WM_LBUTTONUP, TitleGap(c.gap));
        Pump();
        EXPECT_EQ(Seen(), c.notes) << c.what;
        EXPECT_EQ(Titles(), c.titles) << c.what;
        EXPECT_EQ(Column(), c.column) << c.what;
        EXPECT_EQ(GetCapture(), nullptr) << c.what;
        // The cells went with their titles: "Size" holds "2,r" in every row.
        const int size = static_cast<int>(std::find(c.titles.begin(), c.titles.end(), "Size") - c.titles.begin());
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Cell(size, r), "2," + std::to_string(r)) << c.what;
        const auto asked = std::find(c.notes.begin(), c.notes.end(), kTvgNoteRemoval);
        if (asked != c.notes.end()) {
            EXPECT_EQ(DragRun(), (std::vector<int>{1, c.from, c.from})) << c.what;
            EXPECT_EQ(Notes()[static_cast<size_t>(asked - c.notes.begin())].lParam, MAKELONG(c.from, c.gap)) << c.what;
            if (c.removalAnswer) {
                std::string row(3, '.');
                row[static_cast<size_t>(c.column)] = 'x';
                EXPECT_EQ(Selected(), std::vector<std::string>(3, row)) << c.what << ": the moved column stays selected";
            }
        }
        DestroyWindow(grid);
    }
}

// Shift on a second title selects the run between; the run drags as a
// whole. Without the drag style a press on selected columns does nothing,
// and without the header style a title is not even selected.
TEST_F(TvGridTest, ColumnRunsAndTheStylesThatAllowThem) {
    grid = Make(kTvgRowHeaders | kTvgColumnHeaders | kTvgColumnHeaderSelects | kTvgColumnsDrag);
    Fill(2);
    SendText(kTvgAddColumn, 80, "Note");
    DragMouse(Title(0), {});
    ShiftClick(Title(1));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"xx..", "xx.."}));
    DragMouse(Title(1), {TitleGap(4)});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Size", "Note", "Name", "Type"}));
    EXPECT_EQ(DragRun(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(Column(), 2) << "the current column moved with the run";
    EXPECT_EQ(Selected(), (std::vector<std::string>{"..xx", "..xx"}));
    // A click on one of the selected columns selects it alone.
    DragMouse(Title(3), {});
    EXPECT_EQ(Selected(), (std::vector<std::string>{"...x", "...x"}));
    EXPECT_EQ(Column(), 3);
    DestroyWindow(grid);

    grid = Make(kTvgRowHeaders | kTvgColumnHeaders | kTvgColumnHeaderSelects);
    Fill(2);
    DragMouse(Title(1), {});
    Notes().clear();
    DragMouse(Title(1), {TitleGap(3)});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Name", "Type", "Size"}));
    EXPECT_TRUE(Notes().empty());
    DestroyWindow(grid);

    grid = Make(kTvgRowHeaders | kTvgColumnHeaders);
    Fill(2);
    Notes().clear();
    DragMouse(Title(1), {TitleGap(3)});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Name", "Type", "Size"}));
    EXPECT_EQ(Column(), 0);
    EXPECT_TRUE(Notes().empty());
}

// Held beyond the body's right side, a column drag scrolls the columns on
// every tick of the auto-scroll timer.
TEST_F(TvGridTest, AColumnDragScrollsWhileTheMouseIsBeyondTheColumns) {
    grid = Make(kTvgColumnHeaders | kTvgColumnHeaderSelects | kTvgColumnsDrag);
    Fill(2);
    for (const char* title : {"D", "E", "F", "G"}) SendText(kTvgAddColumn, 80, title);
    const RECT body = PaneState().BodyRect();
    const LPARAM beyond = MAKELONG(body.right + 10, HIWORD(Title(0)));
    DragMouse(Title(0), {});
    Mouse(WM_LBUTTONDOWN, Title(0));
    Mouse(WM_MOUSEMOVE, beyond);
    for (int tick = 0; tick < 5; ++tick) SendMessageA(grid, WM_TIMER, tvgrid::kAutoScrollTimer, 0);
    EXPECT_EQ(PaneState().firstColumn, 2) << "until the last column shows: C to G fill the 400 pixels";
    Mouse(WM_LBUTTONUP, beyond);
    EXPECT_EQ(Titles().back(), "Name");
}

// A pop-up menu attached to a column (1138 with 2) is that column's
// editor: a click on a cell opens it below the cell; the chosen item's
// text becomes the cell's and the parent hears the menu's command
// (id | 0x10000, the menu). Dismissed, it changes nothing.
TEST_F(TvGridTest, AMenuColumnWritesTheChosenItemsText) {
    Fill(3);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "Text");
    AppendMenuA(menu, MF_STRING, 102, "Number");
    AppendMenuA(menu, MF_STRING, 103, "Date");
    Send(kTvgColumn, 1, 1);
    Send(kTvgAttachEditor, 2, reinterpret_cast<LPARAM>(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(Send(kTvgEditor), 0) << "not a menu";
    Send(kTvgAttachEditor, 2, reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(Send(kTvgEditor), reinterpret_cast<LRESULT>(menu));
    struct Case {
        const char* what;
        std::vector<WPARAM> keys;  // what the user presses in the open menu
        int row;
        std::string text;
        std::vector<UINT> notes;
    };
    const Case cases[] = {
        {"the second item", {VK_DOWN, VK_DOWN, VK_RETURN}, 1, "Number", {kTvgNoteCellChanged, WM_COMMAND}},
        {"the first item", {VK_DOWN, VK_RETURN}, 2, "Text", {kTvgNoteCellChanged, WM_COMMAND}},
        {"dismissed", {VK_ESCAPE}, 0, "1,0", {kTvgNoteCellChanged}},
    };
    for (const Case& c : cases) {
        Notes().clear();
        for (WPARAM key : c.keys) PostMessageA(grid, WM_KEYDOWN, key, 1);
        DragMouse(Inside(1, c.row), {});
        Pump();
        EXPECT_EQ(Cell(1, c.row), c.text) << c.what;
        EXPECT_EQ(Seen(), c.notes) << c.what;
        if (c.notes.back() == WM_COMMAND) {
            EXPECT_EQ(Notes().back().wParam, static_cast<WPARAM>(c.text == "Number" ? 102 : 101) | 0x10000) << c.what;
            EXPECT_EQ(Notes().back().lParam, reinterpret_cast<LPARAM>(menu)) << c.what;
        }
        EXPECT_FALSE(PaneState().menuEditing) << c.what;
    }
    // A read-only row opens no menu.
    Send(kTvgRow, 0, 1);
    Send(kTvgRowReadOnly);
    Send(kTvgRow, 2, 1);
    Notes().clear();
    PostMessageA(grid, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageA(grid, WM_KEYDOWN, VK_RETURN, 1);
    DragMouse(Inside(1, 0), {});
    Pump();
    EXPECT_EQ(Cell(1, 0), "1,0");
    // No menu took the keys: the grid itself moved down with them.
    EXPECT_EQ(Seen(), (std::vector<UINT>{kTvgNoteCellChanged, kTvgNoteCellChanged}));
    EXPECT_EQ(Row(), 1);
    DestroyMenu(menu);
}

// The headers mark the run of the selection on their axis by inverting
// it: the current cell's title and row header, a rectangle's columns and
// rows, whole rows in the row header only, whole columns in the titles
// only. The marks follow the current cell as the user or the parent moves it.
TEST_F(TvGridTest, TheHeadersMarkTheCurrentCellAndTheSelection) {
    const DWORD headers = kTvgRowHeaders | kTvgColumnHeaders;
    struct Case {
        const char* what;
        DWORD style;
        std::function<void()> act;
        std::string columns, rows;  // 'x' for a marked title or row header
    };
    const Case cases[] = {
        {"a clicked cell", headers, [&] { DragMouse(Inside(1, 2), {}); }, ".x.", "..x."},
        {"then a key", headers,
         [&] {
             DragMouse(Inside(1, 2), {});
             SendMessageA(grid, WM_KEYDOWN, VK_RIGHT, 0);
         },
         "..x", "..x."},
        {"then the parent's move", headers,
         [&] {
             DragMouse(Inside(1, 2), {});
             Send(kTvgRow, 3, 0);
         },
         ".x.", "...x"},
        {"a rectangle", headers,
         [&] {
             DragMouse(Inside(0, 1), {});
             ShiftClick(Inside(2, 3));
         },
         "xxx", ".xxx"},
        {"whole rows", headers | kTvgRowHeaderSelects,
         [&] {
             DragMouse(HeaderRow(1), {});
             ShiftClick(HeaderRow(2));
         },
         "...", ".xx."},
        {"whole columns", headers | kTvgColumnHeaderSelects,
         [&] {
             DragMouse(Title(1), {});
             ShiftClick(Title(2));
         },
         ".xx", "...."},
    };
    const uint32_t face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFFu, inverted = ~face & 0xFFFFFFu;
    DestroyWindow(grid);  // each case makes its own in the same place
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid = Make(c.style);
        Fill(4);
        UpdateWindow(grid);
        c.act();
        std::string columns, rows;
        for (int col = 0; col < 3; ++col) {
            const uint32_t pixel = PixelAt(TitlePoint(col, 4));
            EXPECT_TRUE(pixel == face || pixel == inverted) << "title " << col << ": " << std::hex << pixel;
            columns += pixel == inverted ? 'x' : '.';
        }
        const tvgrid::Pane& p = PaneState();
        for (int r = 0; r < 4; ++r) {
            const uint32_t pixel = PixelAt(MAKELONG(p.BodyRect().left - p.RowHeaderWidth() + 3,
                                                    p.BodyRect().top + r * p.RowPixels() + 3));
            EXPECT_TRUE(pixel == face || pixel == inverted) << "row header " << r << ": " << std::hex << pixel;
            rows += pixel == inverted ? 'x' : '.';
        }
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        DestroyWindow(grid);
    }
}

// With style 0x0040 a title's right edge (within 5 pixels) shows the sizing
// cursor, and dragging it sets the column's width on release: a dotted line
// follows the mouse meanwhile, kept where the edge was grabbed; no column
// gets narrower than 5 pixels nor reaches past the body; a selected run of
// whole columns takes the width together; Escape keeps the width; an open
// editor closes with its text kept. The parent hears nothing of it.
TEST_F(TvGridTest, DraggingATitlesEdgeResizesTheColumn) {
    const DWORD resize = kTvgRowHeaders | kTvgColumnHeaders | kTvgColumnsResize;
    const RECT body = PaneState().BodyRect();
    const int toTheEnd = body.right - (body.left + 160);  // column 2 reaching the body's right
    struct Case {
        const char* what;
        DWORD style;
        bool run;  // columns 0 and 1 selected first
        int column, grab, dx;
        bool escape;
        std::vector<int> widths;  // pixels afterwards
    };
    const Case cases[] = {
        {"wider", resize, false, 0, 2, 30, false, {110, 80, 80}},
        {"narrower", resize, false, 1, 5, -50, false, {80, 30, 80}},
        {"not below 5 pixels", resize, false, 1, 1, -200, false, {80, 5, 80}},
        {"not past the body", resize, false, 2, 1, 400, false, {80, 80, toTheEnd}},
        {"a selected run", resize | kTvgColumnHeaderSelects, true, 1, 2, 20, false, {100, 100, 80}},
        {"Escape keeps the width", resize, false, 0, 2, 30, true, {80, 80, 80}},
        {"grabbed too far from the edge", resize, false, 0, 7, 30, false, {80, 80, 80}},
        {"without the style", kTvgRowHeaders | kTvgColumnHeaders, false, 0, 2, 30, false, {80, 80, 80}},
    };
    const HCURSOR sizing = LoadCursorA(nullptr, IDC_SIZEWE);
    DestroyWindow(grid);  // each case makes its own in the same place
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid = Make(c.style);
        Fill(3);
        if (c.run) {
            DragMouse(Title(0), {});
            ShiftClick(Title(1));
        }
        const bool resizes = (c.style & kTvgColumnsResize) && c.grab <= 5;
        // Resting on the edge shows the sizing cursor; the middle of a title does not.
        SetCursor(nullptr);
        HoverAt(TitlePoint(c.column, PaneState().ColumnPixels(c.column) - c.grab));
        EXPECT_EQ(GetCursor() == sizing, resizes);
        SetCursor(nullptr);
        HoverAt(Title(c.column));
        EXPECT_NE(GetCursor(), sizing);
        Send(kTvgKey, 'A');  // an editor open in cell (0, 0)
        Notes().clear();
        const LPARAM from = TitlePoint(c.column, PaneState().ColumnPixels(c.column) - c.grab);
        const LPARAM to = MAKELONG(LOWORD(from) + c.dx, HIWORD(from));
        Mouse(WM_LBUTTONDOWN, from);
        Mouse(WM_MOUSEMOVE, to);
        EXPECT_EQ(GetCapture() == grid, resizes);
        // The dotted line over the empty body below the rows: dark and light pixels in turn.
        const int line = PaneState().resizeRight - 1;
        const LPARAM below = MAKELONG(line, PaneState().BodyRect().bottom - 6);
        const LPARAM next = MAKELONG(line, PaneState().BodyRect().bottom - 5);
        if (resizes) {
            EXPECT_EQ(GetCursor(), sizing);
            EXPECT_EQ(PixelAt(below) ^ PixelAt(next), 0xFFFFFFu) << "one pixel of two inverted";
        }
        if (c.escape) SendMessageA(grid, WM_CHAR, VK_ESCAPE, 0);
        Mouse(WM_LBUTTONUP, to);
        std::vector<int> widths;
        for (int col = 0; col < 3; ++col) widths.push_back(PaneState().ColumnPixels(col));
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(GetCapture(), nullptr);
        if (resizes) {
            EXPECT_EQ(PixelAt(below), 0xFFFFFFu) << "the line is gone";
            EXPECT_EQ(PixelAt(next), 0xFFFFFFu) << "the line is gone";
        }
        for (const Note& n : Notes()) EXPECT_NE(n.message, kTvgNoteCellChanged) << "the current cell stayed";
        if (resizes && !c.escape) {
            EXPECT_EQ(PaneState().activeEditor, nullptr) << "the editor closed";
            EXPECT_EQ(Cell(0, 0), "A");
        }
        DestroyWindow(grid);
    }
}

}  // namespace

