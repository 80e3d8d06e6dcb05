// The grid window through its messages on the headless display: counts,
// texts, styles, the cursor and its edit control, keys and mouse, painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "lbox.h"
#include "lbox_test_pixels.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

namespace {

using namespace lbox;

using lbox_grid_test::g_commits;
using lbox_grid_test::g_notices;
using lbox_grid_test::GridTest;

// The grid comes from the fixture, so the checks describe a window that has had no size, text or
// cursor set yet. LBM_GETSIZE answers twice: its result is the number of cells the grid can hold,
// and the record receives the current rows and columns.
TEST_F(GridTest, AFreshGridAndItsRegistration) {
    EXPECT_EQ(LboxRegister(nullptr, nullptr), 0) << "a second registration fails harmlessly";
    EXPECT_EQ(Send(LBM_GETSTYLE), 0x0D);
    // The nines are there to be overwritten. If the message left the record alone, the checks for
    // 0 rows and 0 columns would fail instead of passing on a zeroed record.
    LboxSize size{9, 9};
    EXPECT_EQ(Send(LBM_GETSIZE, 0, &size), kCellCapacity);
    EXPECT_EQ(size.rows, 0);
    EXPECT_EQ(size.cols, 0);
    EXPECT_EQ(Cursor().kind, kNoPosition);
    EXPECT_EQ(Send(LBM_GETFIXEDVALUE), 0x10032);
    EXPECT_EQ(Send(LBM_NOOP), 1);
    HDC dc = GetDC(grid_);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(grid_, dc);
    LboxPageMetrics metrics{};
    Send(LBM_GETPAGEMETRICS, 0, &metrics);
    // The grid is 200 pixels high, and the integer division counts whole rows only. With a font
    // height of 13, for example, a row takes 16 pixels and 200 / 16 gives 12 visible rows; the 8
    // pixels left over do not count as a row.
    EXPECT_EQ(metrics.visibleRows, 200 / (tm.tmHeight + 3)) << "rows are the font height + 3";
}

// A style is not stored as given: missing bits are filled in and conflicting ones dropped, so what
// is read back can differ from what was set. 0x0 comes back as 0x820 because both the mode 0x20
// and the unit 0x800 were missing, and 0x600 comes back as 0x220 because 0x400 gives way to 0x200
// and the mode 0x20 is added.
TEST_F(GridTest, StyleNormalisation) {
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0x0, 0x820},             // no mode: toggle; no headers: cells
        {0x48, 0x808},            // extended wins over single
        {0x2000, 0x2220},         // row headers without strip: rows
        {0x6000, 0x6820},         // row headers with the strip: cells
        {0x1000, 0x1420},         // column headers: columns
        {0x100, 0x900},           // nothing selectable: no mode added
        {0xA901, 0xA909 & ~0x8u}, // the variables dialog's style: reported without 0x8 as 0x80 is set
        {0x600, 0x220},           // rows win over columns
    };
    // The cases run on the same grid one after another, so each also shows that nothing filled in
    // for the style before it carries over into the next.
    for (const Case& c : cases) {
        // The style travels by value in the pointer argument of Send. Going through uintptr_t
        // first widens the 32-bit value to pointer size before it is recast.
        EXPECT_EQ(Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(static_cast<uintptr_t>(c.in))), 1);
        EXPECT_EQ(static_cast<uint32_t>(Send(LBM_GETSTYLE)), c.out) << std::hex << c.in;
    }
}

TEST_F(GridTest, CountsTextsAndRefusals) {
    Fill(4, 3, 0x820);
    EXPECT_EQ(Text(2, 1), "r2c1");
    struct Refused {
        // In a grid of 4 rows and 3 columns, row 4 and column 3 are the first ones outside. 0xFFFF
        // is the largest index the field holds: a bounds check that added 1 to it in 16 bits would
        // wrap to 0 and let it through.
        uint16_t row, col;
    } outside[] = {{4, 0}, {0, 3}, {0xFFFF, 0}, {0, 0xFFFF}};
    for (const Refused& r : outside) {
        LboxCellText cell{r.row, r.col, nullptr};
        EXPECT_EQ(Send(LBM_SETCELLTEXT, 0, &cell), 0);
        EXPECT_EQ(Text(r.row, r.col), "<refused>");
    }
    EXPECT_EQ(Send(LBM_SETCELLTEXT, 0, nullptr), 0) << "a null record is refused";
    // Division rounds down, so one more row than capacity / 3 exceeds the capacity whatever the
    // remainder. With 10,917 cells, 3,639 rows of 3 columns fill it exactly and 3,640 rows would
    // need 10,920 cells.
    LboxSize tooBig{kCellCapacity / 3 + 1, 3};
    EXPECT_EQ(Send(LBM_SETSIZE, 0, &tooBig), 0) << "more cells than the cell window holds";
    LboxSize exact{kCellCapacity / 3, 3};
    EXPECT_EQ(Send(LBM_SETSIZE, 0, &exact), 1);
    EXPECT_EQ(Text(3, 2), "r3c2") << "texts of the rows that remain are kept";
    // Shrinking cuts off both rows and columns. Cell 1,1 is the last one inside the new 2 by 2
    // grid and keeps its text, while row 2, which existed a moment ago, is now refused like any
    // other position outside.
    LboxSize shrink{2, 2};
    ASSERT_EQ(Send(LBM_SETSIZE, 0, &shrink), 1);
    EXPECT_EQ(Text(1, 1), "r1c1");
    EXPECT_EQ(Text(2, 0), "<refused>");

    // The list ends at the null entry, so "c" is not reached. Cell 0,1 held a text before and
    // reads empty afterwards: the message replaces the whole row and does not leave the columns
    // without a new text as they were.
    const char* row[] = {"a", nullptr, "c"};
    EXPECT_EQ(Send(LBM_SETROWTEXTS, 0, row), 1);
    EXPECT_EQ(Text(0, 0), "a");
    EXPECT_EQ(Text(0, 1), "") << "the null entry ends the texts";
    EXPECT_EQ(Send(LBM_SETROWTEXTS, 5, row), 0);

    // Colours have red in the low byte, so this is red text on a green background. The record for
    // reading starts with zeros in both colours, which makes the green that comes back the grid's
    // own answer.
    LboxCellColors colors{1, 1, 0x0000FF, 0x00FF00};
    EXPECT_EQ(Send(LBM_SETCELLCOLORS, 0, &colors), 1);
    LboxCellColors read{1, 1, 0, 0};
    EXPECT_EQ(Send(LBM_GETCELLCOLORS, 0, &read), 1);
    EXPECT_EQ(read.bkColor, 0x00FF00);
    // The record used for reading still holds green from the last call, so finding the default
    // colour in it afterwards proves that the second read wrote to it.
    colors = {1, 1, kDefaultColor, kDefaultColor};
    Send(LBM_SETCELLCOLORS, 0, &colors);
    Send(LBM_GETCELLCOLORS, 0, &read);
    EXPECT_EQ(read.bkColor, kDefaultColor) << "both defaults remove the node";
    colors.row = 2;
    EXPECT_EQ(Send(LBM_SETCELLCOLORS, 0, &colors), 0);
}

TEST_F(GridTest, CursorKeysEditingAndNotifications) {
    Fill(3, 2, 0x2909);
    SetFocus(grid_);
    LboxPos first{kCell, 0, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &first), 1);
    // The message fills three window handles. Entry 0 is the edit control and is null while no
    // cell is being edited; entry 1 is the scroll bar that follows the rows.
    HWND children[3] = {};
    struct Step {
        WPARAM key;
        uint16_t row, col;
    } steps[] = {{VK_DOWN, 1, 0}, {VK_RIGHT, 1, 1}, {VK_RIGHT, 2, 0},  // Right wraps to the next row
                 {VK_DOWN, 2, 0}, {VK_LEFT, 1, 1},  {VK_UP, 0, 1},     // Left wraps back
                 {VK_LEFT, 0, 0}, {VK_LEFT, 0, 0},  {VK_END, 0, 1},    // nothing before the first cell
                 {VK_HOME, 0, 0}, {VK_TAB, 0, 1},   {VK_TAB, 1, 0},
                 {VK_DOWN, 2, 0}, {VK_END, 2, 1},   {VK_RIGHT, 2, 1}};  // nothing after the last
    // Every step starts where the one before it ended, so the order of the table matters. From 0,0
    // the first three keys lead to 1,0, then 1,1, then over the row's end to 2,0; Down on the last
    // row leaves the cursor there. The key goes to whichever window has the focus, which is why
    // the grid is given the focus first.
    for (const Step& s : steps) {
        SendMessageA(GetFocus(), WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(Cursor().row, s.row) << s.key;
        EXPECT_EQ(Cursor().col, s.col) << s.key;
    }
    g_notices.clear();
    SetFocus(parent_);
    SetFocus(grid_);
    // Comparing the whole list also shows that a change of focus alone reports no cursor movement,
    // and that the loss is reported before the gain.
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_KILLFOCUS, GRN_SETFOCUS}));
    LboxPos outside{kCell, 3, 0};
    EXPECT_EQ(Send(LBM_SETCURSOR, 0, &outside), 0);
    LboxPos header{kRowHeader, 0, 0};
    EXPECT_EQ(Send(LBM_SETCURSOR, 0, &header), 1) << "row headers are on";

    // 0xA909 is the earlier style 0x2909 plus the editable bit 0x8000. The cursor is on a row
    // header at this point, so it has to be set to a cell again before there is anything to edit.
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0xA909}));
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &first), 1);
    Send(LBM_GETCHILDWINDOWS, 0, children);
    ASSERT_NE(children[0], nullptr) << "an editable grid edits its cursor cell";
    EXPECT_EQ(GetFocus(), children[0]);
    EXPECT_EQ(Text(0, 0), "r0c0");
    // The caret starts at the text's beginning: Right moves it, Left leaves the cell only from there.
    SendMessageA(children[0], WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Cursor().col, 0);
    // The text "r0c0" has caret positions 0 to 4. The first Right only went from 0 to 1; End
    // brings the caret to 4, and only then has Right no character left to pass and leaves the
    // cell.
    SendMessageA(children[0], WM_KEYDOWN, VK_END, 0);
    SendMessageA(children[0], WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Cursor().col, 1) << "Right from the text's end goes to the next cell";
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &first), 1);
    // The cursor has left this cell and come back, so the handle is asked for again and not
    // assumed to be the one from before the move.
    Send(LBM_GETCHILDWINDOWS, 0, children);
    g_notices.clear();
    SetWindowTextA(children[0], "typed");
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_EDITCHANGE, GRN_EDITFIRSTCHANGE}));
    EXPECT_EQ(Text(0, 0), "typed") << "the edit cell reads from the edit control";
    char buffer[64] = {};
    // Cell 9,9 does not exist in this 3 by 2 grid, yet the call succeeds: the message takes the
    // text from the cell being edited, not from the position in the record. The result is the
    // length of the text, 5 for "typed".
    LboxCellText edit{9, 9, buffer};
    EXPECT_EQ(Send(LBM_GETEDITTEXT, 1, &edit), 5);
    EXPECT_STREQ(buffer, "typed");
    g_notices.clear();
    SendMessageA(children[0], WM_KEYDOWN, VK_DOWN, 0);
    // Only the first notice is checked. The commit has to come before whatever the move itself
    // reports, so that the parent gets the old cell's text while it is still dealing with that
    // cell.
    EXPECT_EQ(g_notices.front(), GRN_EDITCOMMIT) << "leaving a changed cell commits it";
    g_notices.clear();
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_ENTER, GRN_ESCAPE}));

    // Losing the editable style drops the edit control after committing.
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x2909}));
    Send(LBM_GETCHILDWINDOWS, 0, children);
    EXPECT_EQ(children[0], nullptr);
}

// 1163 without the focus: the edit is committed and dropped at once, the new
// cell's edit control and the selection 1164 stored come with the focus.
TEST_F(GridTest, APendingCursorWaitsForTheFocusAndTheEditMenuCommands) {
    Fill(3, 2, 0xA909);
    SetFocus(grid_);
    LboxPos first{kCell, 0, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &first), 1);
    HWND children[3] = {};
    Send(LBM_GETCHILDWINDOWS, 0, children);
    ASSERT_NE(children[0], nullptr);
    SetWindowTextA(children[0], "typed");
    // The focus has to leave before the pending message is sent. With the focus in the grid the
    // message acts like LBM_SETCURSOR and nothing would wait.
    SetFocus(parent_);
    g_notices.clear();
    LboxPos waiting{kCell, 2, 1};
    EXPECT_EQ(Send(LBM_SETCURSORPENDING, 0, &waiting), 1);
    // The order is fixed: the typed text of the old cell is committed first, then the move is
    // reported. The cursor position changes at once; just the edit control is put off.
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_EDITCOMMIT, GRN_CURSORMOVED}));
    Send(LBM_GETCHILDWINDOWS, 0, children);
    EXPECT_EQ(children[0], nullptr) << "the old cell's edit control is gone";
    EXPECT_EQ(Cursor().row, 2);
    EXPECT_EQ(Cursor().col, 1);
    const LboxEditSel part{1, 3};
    // A result of 0 means that there was no edit control to select in, not that the request was
    // lost. The range 1 to 3 is kept and shows up below, when the waiting cell gets its control.
    EXPECT_EQ(Send(LBM_SETEDITSEL, 0, &part), 0);
    EXPECT_EQ(Send(LBM_GETCLIPBOARDABILITIES), 8) << "no edit control while the cursor waits";
    EXPECT_EQ(Send(LBM_CLIPBOARD, 2), 0);

    SetFocus(grid_);
    // Queued messages are handled before the children are looked at, so the check holds even if
    // the edit control is created by a posted message and not inside SetFocus.
    platform::PumpPendingMessages();
    Send(LBM_GETCHILDWINDOWS, 0, children);
    ASSERT_NE(children[0], nullptr) << "the waiting cell is edited once the grid has the focus";
    EXPECT_EQ(GetFocus(), children[0]);
    EXPECT_EQ(Text(2, 1), "r2c1");
    LboxEditSel sel{};
    EXPECT_EQ(Send(LBM_GETEDITSEL, 0, &sel), 1);
    EXPECT_EQ(sel.start, 1);
    EXPECT_EQ(sel.end, 3) << "the stored selection";
    // The answer is a set of bits. Without an edit control only 8 is there; with one but no
    // selected text it is 12; with selected text the bits 1 and 2 join in to make 15.
    EXPECT_EQ(Send(LBM_GETCLIPBOARDABILITIES), 15);

    // Copy the whole text, then paste it over the first cell's.
    const LboxEditSel all{0, 4};
    Send(LBM_SETEDITSEL, 0, &all);
    EXPECT_EQ(Send(LBM_CLIPBOARD, 2), 1);
    EXPECT_EQ(Send(LBM_SETCURSORPENDING, 0, &first), 1) << "with the focus it is LBM_SETCURSOR";
    EXPECT_EQ(Cursor().row, 0);
    EXPECT_EQ(Send(LBM_GETCLIPBOARDABILITIES), 12) << "an empty selection cannot be cut or copied";
    Send(LBM_SETEDITSEL, 0, &all);
    EXPECT_EQ(Send(LBM_CLIPBOARD, 4), 1);
    EXPECT_EQ(Text(0, 0), "r2c1");
    EXPECT_EQ(Send(LBM_CLIPBOARD, 8), 1) << "empty the clipboard";
    EXPECT_EQ(Send(LBM_CLIPBOARD, 3), 0);
}

// Type-ahead goes to the next row below the cursor whose text begins with the key, ignoring case,
// and starts over from the top after the last row. The words are in column 1, the cursor's column;
// column 0 keeps the filled texts, which begin with "r" and match none of the keys.
TEST_F(GridTest, TypeAheadCyclesThroughTheRowsOfAnInitial) {
    Fill(6, 2, 0x820);
    LboxSize titles{1, 0};
    ASSERT_EQ(Send(LBM_SETTITLECOUNTS, 0, &titles), 1);
    // With row 0 as a title, A belongs to rows 1, 3 and 5, and B to row 2. Row 4 is empty, so the
    // search has to pass over a text that has no first character.
    std::string words[] = {"Title", "apple", "Banana", "avocado", "", "Apricot"};
    for (uint16_t r = 0; r < 6; ++r) {
        LboxCellText cell{r, 1, words[r].data()};
        ASSERT_EQ(Send(LBM_SETCELLTEXT, 0, &cell), 1);
    }
    LboxPos start{kCell, 1, 1};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &start), 1);
    struct Step {
        UINT message;
        WPARAM key;
        uint16_t row;
    } steps[] = {
        {WM_KEYDOWN, 'A', 3}, {WM_KEYDOWN, 'A', 5}, {WM_KEYDOWN, 'A', 1},  // wraps past the title row
        {WM_CHAR, 'a', 1},                                                  // the key-down already searched
        {WM_KEYDOWN, 'B', 2}, {WM_KEYDOWN, 'T', 2},                         // titles are not searched
        {WM_KEYDOWN, 'Z', 2},
    };
    // Starting from row 1, three presses of A visit rows 3, 5 and 1 in turn. T and Z find no row
    // and leave the cursor on row 2: T occurs just in the title, Z nowhere. The message goes
    // straight to the grid, as there is no edit control to hold the focus.
    for (const Step& s : steps) {
        SendMessageA(grid_, s.message, s.key, 0);
        EXPECT_EQ(Cursor().row, s.row) << static_cast<char>(s.key);
    }
    std::string punctuation = "#tag";
    LboxCellText cell{4, 1, punctuation.data()};
    Send(LBM_SETCELLTEXT, 0, &cell);
    SendMessageA(grid_, WM_CHAR, '#', 0);
    EXPECT_EQ(Cursor().row, 4) << "other characters search by their character";
    // This adds the editable bit 0x8000 to 0x820. Under the old style A would have moved the
    // cursor from row 4 to "Apricot" in row 5, so staying put shows that the search is off.
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x8820}));
    SendMessageA(grid_, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(Cursor().row, 4) << "an editable grid types into its cells instead";
}

TEST_F(GridTest, TitleRowsAndColumnsKeepTheCursorOutUnlessAllowed) {
    Fill(5, 3, 0x820);
    // One title row and one title column make row 0 and column 0 titles. The two refused positions
    // each touch just one of them, 0,1 the row and 1,0 the column, so that each rule is tested by
    // itself.
    LboxSize titles{1, 1};
    ASSERT_EQ(Send(LBM_SETTITLECOUNTS, 0, &titles), 1);
    LboxPos title{kCell, 0, 1};
    EXPECT_EQ(Send(LBM_SETCURSOR, 0, &title), 0) << "a title row without style 0x40000";
    LboxPos titleCol{kCell, 1, 0};
    EXPECT_EQ(Send(LBM_SETCURSOR, 0, &titleCol), 0) << "a title column without style 0x80000";
    LboxPos first{kCell, 1, 1};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &first), 1);
    SendMessageA(grid_, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(grid_, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Cursor().row, 1);
    EXPECT_EQ(Cursor().col, 1);
    // 0xC0820 is 0x820 with both permission bits, 0x40000 for title rows and 0x80000 for title
    // columns. The same two keys that did nothing before now lead from 1,1 by way of 0,1 to 0,0.
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0xC0820}));
    SendMessageA(grid_, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(grid_, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Cursor().row, 0) << "with 0x40000 and 0x80000 the titles take the cursor";
    EXPECT_EQ(Cursor().col, 0);
    EXPECT_EQ(Text(0, 0), "r0c0") << "title cells are always held";
}

TEST_F(GridTest, AClickMovesTheCursorAndPaintingFollowsTheColours) {
    Fill(5, 2, 0x820);
    LboxColumnInfo wide{0, 120, 32, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
    // A run applies one record to several neighbouring columns, here two from column 0 on. Reading
    // column 1 back proves that the run went past the column named in the record.
    Send(LBM_SETCOLUMNRUN, 2, &wide);
    LboxColumnInfo info{};
    ASSERT_EQ(Send(LBM_GETCOLUMNINFO, 1, &info), 1);
    EXPECT_EQ(info.width, 120);
    const int rowHeight = RowHeight();
    // Both columns are 120 wide and there are no headers, so column 0 takes x 0 to 119 and x 130
    // falls into column 1. Three pixels below twice the row height lies just inside row 2.
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130, rowHeight * 2 + 3));
    EXPECT_EQ(Cursor().kind, kCell);
    EXPECT_EQ(Cursor().row, 2);
    EXPECT_EQ(Cursor().col, 1);
    SendMessageA(grid_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, rowHeight * 3 + 3));
    LboxPos last{};
    Send(LBM_GETLASTMOUSE, 0, &last);
    EXPECT_EQ(last.kind, kCell);
    EXPECT_EQ(last.row, 3) << "a right press is remembered where it fell";
    EXPECT_EQ(last.col, 0);

    // The same colour is written in two byte orders: the grid takes red as 0x0000FF, with red in
    // the low byte, while a pixel reads back as 0xFF0000. The sample at x 110 lies inside column
    // 0, well to the right of its short text.
    LboxCellColors colors{3, 0, kDefaultColor, 0x0000FF};
    Send(LBM_SETCELLCOLORS, 0, &colors);
    EXPECT_EQ(Pixel(110, rowHeight * 3 + rowHeight / 2), 0xFF0000u) << "the cell's own background (BGR)";
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // This swaps the low and the high byte and leaves green in the middle, turning a system colour
    // into the form Pixel returns. 0x0000FF, for example, becomes 0xFF0000.
    const uint32_t windowPixel = ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
    EXPECT_EQ(Pixel(110, rowHeight * 4 + rowHeight / 2), windowPixel) << "the grid's default background";
    // Column 0 ends at pixel 119. Both samples come from the same row, so without a line between
    // the columns they would show the same background.
    EXPECT_NE(Pixel(119, rowHeight / 2), Pixel(110, rowHeight / 2)) << "a vertical grid line at the right edge";
}

TEST_F(GridTest, RowFormatsAndColoursInRunsAndLists) {
    Fill(4, 2, 0xA909);
    LboxRowInfo info{};
    ASSERT_EQ(Send(LBM_GETROWINFO, 3, &info), 1);
    EXPECT_EQ(info.row, 3);
    EXPECT_EQ(info.dataBkColor, kDefaultColor) << "a fresh row takes the column's colours";
    EXPECT_EQ(Send(LBM_GETROWINFO, 4, &info), 0);

    LboxRowInfo red{9, 0, kDefaultColor, kDefaultColor, 0, kDefaultColor, 0x0000FF};
    EXPECT_EQ(Send(LBM_SETROWRUN, 0, &red), 1) << "no count: every row, whatever the record's row";
    // The record has a value for "leave this colour alone" but the format is replaced each time. A
    // run of 2 from row 1 therefore gives rows 1 and 2 the format 0x10, while the red background
    // set for every row stays.
    LboxRowInfo keep{1, 0, kUnchangedColor, kUnchangedColor, 0x10, kUnchangedColor, kUnchangedColor};
    EXPECT_EQ(Send(LBM_SETROWRUN, 2, &keep), 1);
    struct Row {
        uint16_t row, dataFormat;
        int32_t bk;
    } rows[] = {{0, 0, 0x0000FF}, {1, 0x10, 0x0000FF}, {2, 0x10, 0x0000FF}, {3, 0, 0x0000FF}};
    for (const Row& r : rows) {
        ASSERT_EQ(Send(LBM_GETROWINFO, r.row, &info), 1);
        EXPECT_EQ(info.dataFormat, r.dataFormat) << r.row;
        EXPECT_EQ(info.dataBkColor, r.bk) << r.row << ": -251 keeps the colour";
    }
    EXPECT_EQ(Pixel(50, RowHeight() * 3 + RowHeight() / 2), 0xFF0000u) << "the row's background (BGR)";

    keep.row = 4;
    EXPECT_EQ(Send(LBM_SETROWRUN, 1, &keep), 0) << "a row that does not exist";
    // Row 7 does not exist and stands between two valid rows on purpose, to show where the work
    // stops. The message returns 0 but does not undo the change to row 0, so a caller that gets 0
    // has to reckon with a list applied in part.
    const LboxRowInfo list[] = {{0, 0, kUnchangedColor, kUnchangedColor, 0x20, kUnchangedColor, kUnchangedColor},
                                {7, 0, kUnchangedColor, kUnchangedColor, 0x20, kUnchangedColor, kUnchangedColor},
                                {3, 0, kUnchangedColor, kUnchangedColor, 0x20, kUnchangedColor, kUnchangedColor}};
    EXPECT_EQ(Send(LBM_SETROWLIST, 3, list), 0);
    Send(LBM_GETROWINFO, 0, &info);
    EXPECT_EQ(info.dataFormat, 0x20) << "records before the bad one stay applied";
    Send(LBM_GETROWINFO, 3, &info);
    EXPECT_EQ(info.dataFormat, 0) << "records after it are not";
    // A null list is accepted with a count of 0, as nothing has to be read from it. With a count
    // of 1 the same null is refused.
    EXPECT_EQ(Send(LBM_SETROWLIST, 0, nullptr), 1);
    EXPECT_EQ(Send(LBM_SETROWLIST, 1, nullptr), 0);

    // The read-only bit of the cursor's row takes the edit control away and gives it back.
    LboxPos first{kCell, 1, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &first), 1);
    HWND children[3] = {};
    Send(LBM_GETCHILDWINDOWS, 0, children);
    ASSERT_NE(children[0], nullptr);
    // The read-only bit is part of the row's data format, so setting it replaces the 0x10 from the
    // earlier run. The change acts on an edit already open, without the cursor having to leave the
    // row and come back.
    LboxRowInfo readOnly{1, 0, kUnchangedColor, kUnchangedColor, kReadOnly, kUnchangedColor, kUnchangedColor};
    ASSERT_EQ(Send(LBM_SETROWRUN, 1, &readOnly), 1);
    Send(LBM_GETCHILDWINDOWS, 0, children);
    EXPECT_EQ(children[0], nullptr) << "a read-only row is not edited";
    EXPECT_EQ(Cursor().row, 1) << "the cursor stays";
    readOnly.dataFormat = 0;
    ASSERT_EQ(Send(LBM_SETROWRUN, 1, &readOnly), 1);
    Send(LBM_GETCHILDWINDOWS, 0, children);
    EXPECT_NE(children[0], nullptr) << "editable again";
}

// Unlike a run, a list names a column in every record, and the records may come in any order. The
// count decides how many are looked at: with 2, only columns 2 and 0 change, and the records for
// columns 3 and 1 are not reached.
TEST_F(GridTest, AColumnListAppliesEachRecordToItsOwnColumn) {
    Fill(2, 3, 0x820);
    const auto width = [&](uint16_t col) {
        LboxColumnInfo info{};
        Send(LBM_GETCOLUMNINFO, col, &info);
        return info.width;
    };
    const uint16_t before = width(1);
    const LboxColumnInfo list[] = {
        {2, 70, 8, 0x11, kUnchangedColor, kUnchangedColor, 0x11, kUnchangedColor, 0x00FF00},
        {0, 40, 8, 0x11, kUnchangedColor, kUnchangedColor, 0x11, kUnchangedColor, kUnchangedColor},
        {3, 90, 8, 0x11, kUnchangedColor, kUnchangedColor, 0x11, kUnchangedColor, kUnchangedColor},
        {1, 90, 8, 0x11, kUnchangedColor, kUnchangedColor, 0x11, kUnchangedColor, kUnchangedColor}};
    EXPECT_EQ(Send(LBM_SETCOLUMNLIST, 2, list), 1);
    EXPECT_EQ(width(2), 70);
    EXPECT_EQ(width(0), 40);
    EXPECT_EQ(width(1), before);
    LboxColumnInfo info{};
    Send(LBM_GETCOLUMNINFO, 2, &info);
    EXPECT_EQ(info.dataBkColor, 0x00FF00);
    // The first two records are applied a second time with the same values, then column 3 stops
    // the list. Column 1 comes last in the list and keeps its old width.
    EXPECT_EQ(Send(LBM_SETCOLUMNLIST, 4, list), 0) << "column 3 does not exist";
    EXPECT_EQ(width(1), before) << "records after the bad one are not applied";
    EXPECT_EQ(Send(LBM_SETCOLUMNLIST, 0, nullptr), 1);
    EXPECT_EQ(Send(LBM_SETCOLUMNLIST, 1, nullptr), 0);
    // Half of column 2's width is already included here, and the width of column 1 is added where
    // the pixel is read. With a width of 100 for column 1, the column covers x 140 to 209 and the
    // sample falls on 40 + 35 + 100 = 175, its middle.
    const int left = 40 + 70 / 2;  // column 2 starts after 0 (40) and 1
    // Default colours on the cell take away any colour of its own, so the pixel has to show the
    // column's. Green has the same value in both byte orders and needs no swapping here.
    LboxCellColors none{0, 2, kDefaultColor, kDefaultColor};
    Send(LBM_SETCELLCOLORS, 0, &none);
    EXPECT_EQ(Pixel(left + before, 5), 0x00FF00u) << "the list's colour is painted in column 2";
}

TEST_F(GridTest, ARandomMessageSequenceKeepsTheGridConsistent) {
    // The fixed seed gives the same sequence of messages in each run, so a failure can be
    // repeated. The checks follow every message, which ties a failure to the message just sent.
    std::mt19937 random(52);
    std::vector<std::string> store(64, "x");
    for (int i = 0; i < 400; ++i) {
        // Rows up to 39 and columns up to 5 often lie outside the current grid, so refused
        // messages are part of the mix. As sizes, the same values include 0 and empty the grid
        // while it may have a cursor and an open edit.
        const uint16_t a = static_cast<uint16_t>(random() % 40), b = static_cast<uint16_t>(random() % 6);
        switch (random() % 8) {
        case 0: {
            LboxSize size{a, b};
            Send(LBM_SETSIZE, 0, &size);
            break;
        }
        case 1: {
            LboxCellText cell{a, b, store[random() % store.size()].data()};
            Send(LBM_SETCELLTEXT, 0, &cell);
            break;
        }
        case 2: {
            LboxPos p{kCell, a, b};
            Send(LBM_SETCURSOR, 0, &p);
            break;
        }
        // The four arrow keys have consecutive codes beginning with VK_LEFT, so adding 0 to 3
        // picks Left, Up, Right or Down.
        case 3: SendMessageA(grid_, WM_KEYDOWN, VK_LEFT + random() % 4, 0); break;
        case 4: {
            const char* texts[] = {"a", "b", nullptr};
            // Half of the inserts use 0xFFFF, which appends. The others insert at a random row,
            // which may lie past the end and be refused.
            LboxRowInsert insert{static_cast<uint16_t>(random() % 2 ? 0xFFFF : a), b, texts};
            Send(LBM_INSERTROW, 0, &insert);
            break;
        }
        case 5: Send(LBM_DELETEROW, a); break;
        case 6: {
            LboxColumnInfo info{0, 30, 8, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
            const char* texts[] = {"c", nullptr};
            LboxColumnInsert insert{static_cast<uint16_t>(random() % 2 ? 0xFFFF : b), a, texts, &info};
            random() % 2 ? Send(LBM_INSERTCOLUMN, 0, &insert) : Send(LBM_DELETECOLUMN, b);
            break;
        }
        // Only the value 7 gets here. The two styles differ in the editable bit 0x8000, so edit
        // controls come and go between the other messages.
        default: Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{random() % 2 ? 0xA909u : 0x2909u}));
        }
        LboxSize size{};
        Send(LBM_GETSIZE, 0, &size);
        const LboxPos cursor = Cursor();
        // Two things have to hold after each message: the cursor is either nowhere or inside the
        // current size, and the edit control is either null or a window that still exists.
        // Deleting rows or shrinking the grid without moving the cursor would break the first, a
        // handle kept after its window was destroyed the second.
        if (cursor.kind != kNoPosition) {
            ASSERT_LT(cursor.row, size.rows);
            ASSERT_LT(cursor.col, size.cols);
        }
        HWND children[3] = {};
        Send(LBM_GETCHILDWINDOWS, 0, children);
        if (children[0]) {
            ASSERT_TRUE(IsWindow(children[0]));
        }
    }
}

}  // namespace

namespace {

TEST(GridCursors, TheBundleHoldsTheThreeCursorsAndTheGridShowsThemByZone) {
    // This test has no fixture, so it sets up the headless display by itself, before the first
    // window is created, and takes it down at the end.
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HMODULE bundle = LoadLibraryA("LQKLDEN.DLL");
    ASSERT_NE(bundle, nullptr);
    for (const char* name : {"RowCursor", "ColCursor", "CellCursor"})
        EXPECT_NE(LoadCursorA(bundle, name), nullptr) << name;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CursorParent";
    RegisterClassA(&wc);
    // Other tests in the same process may have registered the class already, and a second
    // registration returns 0. Removing it first makes the registration below the one that counts,
    // with the bundle its cursors come from.
    UnregisterClassA("LBOXC", nullptr);
    ASSERT_NE(LboxRegister(bundle, "LBOXC"), 0);
    HWND parent = CreateWindowExA(0, "CursorParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND grid = CreateWindowExA(0, "LBOXC", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent, nullptr, nullptr, nullptr);
    SendMessageA(grid, LBM_SETSTYLE, 0, 0x7000);
    LboxSize size{3, 2};
    SendMessageA(grid, LBM_SETSIZE, 0, reinterpret_cast<LPARAM>(&size));
    // The column headers are 20 pixels high and the row headers 40 wide, so the cells begin at
    // 40,20. That puts 10,25 in a row header, 60,10 in a column header, 43,25 in the narrow strip
    // at a cell's left edge and 80,25 inside a cell, where the arrow is shown.
    LboxHeaderMetrics header{20, 40, kDefaultColor};
    SendMessageA(grid, LBM_SETHEADERMETRICS, 0, reinterpret_cast<LPARAM>(&header));
    struct Case {
        int x, y;
        const char* cursor;
    } cases[] = {{10, 25, "RowCursor"}, {60, 10, "ColCursor"}, {43, 25, "CellCursor"}, {80, 25, nullptr}};
    for (const Case& c : cases) {
        SendMessageA(grid, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        EXPECT_EQ(GetCursor(), c.cursor ? LoadCursorA(bundle, c.cursor) : LoadCursorA(nullptr, IDC_ARROW)) << c.x;
    }
    // The added bit 0x100 makes nothing selectable. The point 43,25 gave the cell cursor a moment
    // ago and now gives the arrow.
    SendMessageA(grid, LBM_SETSTYLE, 0, 0x7100);
    SendMessageA(grid, WM_MOUSEMOVE, 0, MAKELPARAM(43, 25));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "the strip of a cell that cannot be selected";
    // The parent takes the grid with it as its child. Both have to go while the display backend is
    // still installed.
    DestroyWindow(parent);
    platform::display::UseBackend(nullptr);
}

}  // namespace

namespace {

class GridScrollTest : public GridTest {};

TEST_F(GridScrollTest, TheCursorKeepsItsRowInView) {
    Fill(50, 1, 0x2821);
    LboxPageMetrics m{};
    Send(LBM_GETPAGEMETRICS, 0, &m);
    LboxPos p{kCell, 0, 0};
    Send(LBM_SETCURSOR, 0, &p);
    // The loop limit is the page size read before the first key. If a page has 10 rows, rows 0 to
    // 9 are in view and ten presses reach row 10, the first one below; the grid then shows rows 1
    // to 10, which is what the metrics read afterwards must say.
    for (int i = 0; i < m.pageRows; ++i) SendMessageA(grid_, WM_KEYDOWN, VK_DOWN, 0);
    Send(LBM_GETPAGEMETRICS, 0, &m);
    EXPECT_EQ(m.topRow, 1) << "one row down past the page scrolls by one";
    EXPECT_EQ(m.bottomRow, Cursor().row);
    HWND children[3] = {};
    Send(LBM_GETCHILDWINDOWS, 0, children);
    EXPECT_EQ(GetScrollPos(children[1], SB_CTL), 1);
}

}  // namespace

#include "lbox_state.h"
#include "platform/win_metafile.h"

namespace {

// Collect fills this through the pointer it gets as its last argument. The function codes keep the
// order of drawing for all records, the texts just that of the text output, so the test can check
// what was drawn and when.
struct Recorded {
    std::vector<WORD> functions;
    std::vector<std::string> texts;
};

int CALLBACK Collect(HDC, HANDLETABLE*, METARECORD* record, int, LPARAM data) {
    auto* out = reinterpret_cast<Recorded*>(data);
    out->functions.push_back(record->rdFunction);
    if (record->rdFunction == META_EXTTEXTOUT) {
        const WORD* p = record->rdParm;
        const WORD count = p[2], options = p[3];
        // Four words come before the text: two for the position, then the character count and the
        // options. A rectangle of four more words follows only if the options ask for an opaque or
        // clipped one, so the text starts at word 4 or word 8. The count is needed because the
        // record does not end the text with a zero.
        const char* text = reinterpret_cast<const char*>(p + 4 + ((options & (ETO_OPAQUE | ETO_CLIPPED)) ? 4 : 0));
        out->texts.emplace_back(text, count);
    }
    // A nonzero result keeps the enumeration going; returning 0 would stop after the first record.
    return 1;
}

class GridDrawingTest : public GridTest {};

TEST_F(GridDrawingTest, DrawingOrderOnAMetafile) {
    Fill(2, 2, 0x2824);
    const char* titles[] = {"one", "two", nullptr};
    LboxTitles request{0, 2, titles};
    ASSERT_EQ(Send(LBM_SETROWTITLES, 0, &request), 1);
    HDC dc = CreateMetaFileA(nullptr);
    ASSERT_NE(dc, nullptr);
    // The drawing function is called directly with the window's state, so that its output goes
    // into the metafile and not to the screen. Recording the calls makes their order visible,
    // which pixels could not show.
    LboxDraw(*StateOf(grid_), dc);
    HMETAFILE mf = CloseMetaFile(dc);
    ASSERT_NE(mf, nullptr);
    Recorded recorded;
    HDC screen = GetDC(grid_);
    EnumMetaFile(screen, mf, Collect, reinterpret_cast<LPARAM>(&recorded));
    ReleaseDC(grid_, screen);
    DeleteMetaFile(mf);
    EXPECT_EQ(recorded.texts, (std::vector<std::string>{"one", "two", "r0c0", "r0c1", "r1c0", "r1c1"}))
        << "row headers, then the cells row by row";
    // This gives the position of the first record of a kind, or the number of records if there is
    // none. The checks below rely on that: a missing clip or a missing restore gives a position
    // too large for one of the "less than" checks, and the test fails.
    auto at = [&](WORD f) {
        return std::find(recorded.functions.begin(), recorded.functions.end(), f) - recorded.functions.begin();
    };
    auto lastText = std::find(recorded.functions.rbegin(), recorded.functions.rend(), WORD{META_EXTTEXTOUT});
    // This turns a position counted from the end into one counted from the start. With 10 records
    // and the last text at index 7, the distance to the reverse end is 8, and subtracting 1 gives
    // 7.
    const auto lastTextAt = recorded.functions.rend() - lastText - 1;
    EXPECT_LT(at(META_SAVEDC), at(META_INTERSECTCLIPRECT)) << "cells are clipped to the cell area";
    EXPECT_LT(at(META_INTERSECTCLIPRECT), lastTextAt);
    auto restore = at(META_RESTOREDC);
    EXPECT_GT(restore, lastTextAt) << "the clip ends after the last cell";
    EXPECT_LT(restore, static_cast<std::ptrdiff_t>(recorded.functions.size()) - 1)
        << "the border is drawn last, outside the cells' clip";
}

}  // namespace

namespace {

class GridRowsTest : public GridTest {};

TEST_F(GridRowsTest, InsertAndDeleteRowsMoveCellsAndTheCursor) {
    Fill(3, 2, 0x2821);
    const char* texts[] = {"new0", "new1", nullptr};
    // The record holds the row to insert at, the first column that gets a text, and the texts. The
    // result is the index of the new row; since 0 is a valid index, failure is reported as -1.
    LboxRowInsert insert{1, 0, texts};
    EXPECT_EQ(Send(LBM_INSERTROW, 0, &insert), 1);
    EXPECT_EQ(Text(1, 0), "new0");
    EXPECT_EQ(Text(2, 0), "r1c0") << "the rows below moved down";
    // 0xFFFF appends, and the result 4 is the index of the new last row. The texts begin at column
    // 1, so "new0" goes there and "new1" finds no column left in a grid of two.
    LboxRowInsert append{0xFFFF, 1, texts};
    EXPECT_EQ(Send(LBM_INSERTROW, 0, &append), 4);
    EXPECT_EQ(Text(4, 0), "") << "columns before the first text column stay empty";
    EXPECT_EQ(Text(4, 1), "new0");
    LboxRowInsert past{6, 0, texts};
    EXPECT_EQ(Send(LBM_INSERTROW, 0, &past), -1);
    EXPECT_EQ(Send(LBM_INSERTROW, 0, nullptr), -1);

    LboxPos p{kCell, 4, 1};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &p), 1);
    // Row 4 is both the last row and the cursor's, so nothing moves up into its place and the
    // cursor steps back to 3. Deleting row 0 afterwards shifts the cursor's row itself, and the
    // index follows it to 2.
    EXPECT_EQ(Send(LBM_DELETEROW, 4), 1);
    EXPECT_EQ(Cursor().row, 3) << "deleting the cursor's last row moves it up";
    EXPECT_EQ(Send(LBM_DELETEROW, 0), 1);
    EXPECT_EQ(Cursor().row, 2) << "a row above the cursor takes it up";
    EXPECT_EQ(Text(0, 0), "new0");
    EXPECT_EQ(Send(LBM_DELETEROW, 9), 0);
    LboxSize size{};
    Send(LBM_GETSIZE, 0, &size);
    EXPECT_EQ(size.rows, 3);
    EXPECT_EQ(Send(LBM_CLEARROWS), 1);
    Send(LBM_GETSIZE, 0, &size);
    EXPECT_EQ(size.rows, 0);
    EXPECT_EQ(Cursor().kind, kNoPosition);
}

TEST_F(GridRowsTest, InsertAndDeleteColumnsMoveEveryRowsCells) {
    Fill(3, 2, 0x2821);
    const char* texts[] = {"x0", "x1", nullptr};
    LboxColumnInfo info{0, 60, 10, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
    // The new column goes in at index 1 and its texts start at row 1, so row 0 stays empty and
    // rows 1 and 2 get "x0" and "x1". The cells are held row by row, so each row has to make room
    // for its own new cell.
    LboxColumnInsert insert{1, 1, texts, &info};
    LboxPos p{kCell, 2, 1};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &p), 1);
    EXPECT_EQ(Send(LBM_INSERTCOLUMN, 0, &insert), 1);
    EXPECT_EQ(Text(0, 1), "") << "rows above the first text row stay empty";
    EXPECT_EQ(Text(1, 1), "x0");
    EXPECT_EQ(Text(2, 1), "x1");
    EXPECT_EQ(Text(2, 2), "r2c1") << "the cells right of it moved";
    EXPECT_EQ(Cursor().col, 2) << "the cursor column moved with its cells";
    LboxColumnInfo read{};
    ASSERT_EQ(Send(LBM_GETCOLUMNINFO, 1, &read), 1);
    EXPECT_EQ(read.width, 60);
    // A column cannot be inserted without its column record, while a missing row text or column
    // text just leaves a cell empty.
    LboxColumnInsert noInfo{1, 0, texts, nullptr};
    EXPECT_EQ(Send(LBM_INSERTCOLUMN, 0, &noInfo), -1);
    LboxColumnInsert past{9, 0, texts, &info};
    EXPECT_EQ(Send(LBM_INSERTCOLUMN, 0, &past), -1);

    EXPECT_EQ(Send(LBM_DELETECOLUMN, 2), 1);
    EXPECT_EQ(Cursor().col, 1) << "deleting the cursor's last column moves it left";
    EXPECT_EQ(Text(2, 0), "r2c0");
    EXPECT_EQ(Text(2, 1), "x1");
    EXPECT_EQ(Send(LBM_DELETECOLUMN, 2), 0);
    LboxSize size{};
    Send(LBM_GETSIZE, 0, &size);
    EXPECT_EQ(size.cols, 2);
}

// Rows and columns going in or out before the cell being edited move it:
// its edit control and typed text go on there, and the commit that ends
// the edit names the cell the text belongs to.
TEST_F(GridRowsTest, TheEditedCellMovesWithInsertedAndDeletedRowsAndColumns) {
    Fill(5, 3, 0xA909);
    SetFocus(grid_);
    HWND edit = EditAt(2, 1);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "typed");
    const char* texts[] = {"n0", "n1", "n2", "n3", "n4", "n5", nullptr};
    LboxColumnInfo info{0, 40, 10, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
    // The message fills in the row and column of the edited cell along with its text, so one
    // string such as "3,1:typed" checks all three at once.
    const auto editedCell = [&] {
        char text[32] = {};
        LboxCellText at{0, 0, text};
        Send(LBM_GETEDITTEXT, 1, &at);
        return std::to_string(at.row) + "," + std::to_string(at.col) + ":" + text;
    };
    // The edit starts at 2,1. A row inserted at 1 and a column inserted at 0 bring it to 3,2, and
    // a row inserted at 4 lies below it and changes nothing. Deleting row 0 and column 1 brings it
    // back to 2,1, and deleting column 2, to its right, leaves it there.
    struct Step {
        const char* what;
        std::function<void()> change;
        uint16_t row, col;
    } steps[] = {
        {"a row above", [&] { LboxRowInsert r{1, 0, texts}; Send(LBM_INSERTROW, 0, &r); }, 3, 1},
        {"a column left of it", [&] { LboxColumnInsert c{0, 0, texts, &info}; Send(LBM_INSERTCOLUMN, 0, &c); }, 3, 2},
        {"a row below", [&] { LboxRowInsert r{4, 0, texts}; Send(LBM_INSERTROW, 0, &r); }, 3, 2},
        {"a row above deleted", [&] { Send(LBM_DELETEROW, 0); }, 2, 2},
        {"a column left of it deleted", [&] { Send(LBM_DELETECOLUMN, 1); }, 2, 1},
        {"a column right of it deleted", [&] { Send(LBM_DELETECOLUMN, 2); }, 2, 1},
    };
    for (const Step& step : steps) {
        step.change();
        HWND children[3] = {};
        Send(LBM_GETCHILDWINDOWS, 0, children);
        // The handle has to be the same one all the way through. Replacing the control would lose
        // the caret and could end the edit with an early commit.
        EXPECT_EQ(children[0], edit) << step.what;
        EXPECT_EQ(Cursor().row, step.row) << step.what;
        EXPECT_EQ(Cursor().col, step.col) << step.what;
        EXPECT_EQ(editedCell(), std::to_string(step.row) + "," + std::to_string(step.col) + ":typed") << step.what;
    }
    EXPECT_EQ(Text(2, 1), "typed");
    EXPECT_EQ(Text(1, 1), "r1c1") << "the cells around it kept their own texts";
    // The column inserted at 0 gave "n3" to row 3, which was the edited row at that time. Finding
    // it next to the edited cell shows that the row moved as a whole.
    EXPECT_EQ(Text(2, 0), "n3");
    // No commit may have happened up to here. The one that follows carries the cell's present
    // position, which is where the parent has to store the text.
    EXPECT_TRUE(g_commits.empty());
    SendMessageA(edit, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g_commits, (std::vector<lbox_grid_test::Commit>{{2, 1, "typed"}}));
    EXPECT_EQ(Cursor().row, 3);
}

TEST_F(GridRowsTest, TheCellThatDoesNotFitIsRefused) {
    // A single column makes the row count equal to the cell count, so the grid is exactly full and
    // one more row is one cell too many. The refused insert must leave the size as it was.
    LboxSize size{kCellCapacity, 1};
    ASSERT_EQ(Send(LBM_SETSIZE, 0, &size), 1);
    const char* texts[] = {"x", nullptr};
    LboxRowInsert append{0xFFFF, 0, texts};
    EXPECT_EQ(Send(LBM_INSERTROW, 0, &append), -1) << "the 10,918th cell";
    Send(LBM_GETSIZE, 0, &size);
    EXPECT_EQ(size.rows, kCellCapacity);
}

}  // namespace

namespace {

using lbox_grid_test::GridSelectionTest;

TEST_F(GridSelectionTest, ExtendedClicksOnRows) {
    Fill(6, 2, 0x0208);
    Click(1);
    // The number given to Count picks what is counted: 0 for selected rows, 2 for selected cells,
    // 3 for row marks, 4 for column marks and 5 for the corner.
    EXPECT_EQ(Count(0), 1);
    EXPECT_NE(std::find(g_notices.begin(), g_notices.end(), GRN_ROWSELECTION), g_notices.end());
    // The click on row 1 set the anchor, so Shift on row 4 selects rows 1 to 4. That makes 4 rows,
    // or 8 cells in two columns. Ctrl on row 2 then takes one of them out again.
    Click(4, VK_SHIFT);
    EXPECT_EQ(Count(0), 4) << "Shift extends from the anchor";
    EXPECT_EQ(Count(2), 8) << "rows times columns";
    Click(2, VK_CONTROL);
    EXPECT_EQ(Count(0), 3) << "Ctrl toggles one row";
    Click(5);
    EXPECT_EQ(Count(0), 1) << "a plain click keeps only the target";
    LboxSize smaller{3, 2};
    Send(LBM_SETSIZE, 0, &smaller);
    EXPECT_EQ(Count(0), 0) << "dropped rows take their selection with them";
}

// In the edit control Left and Right move the caret one character and leave
// the cell only from the text's ends, on a fresh press without Shift. Left
// into another cell puts the caret at the end of its text, so that holding
// Left walks back through the texts: a held key stops at a text's start.
// The keys come as the desktop gives them, to the focused edit control.
TEST_F(GridSelectionTest, LeftWalksBackThroughTheTextsOfAnEditableGrid) {
    for (const uint32_t style : {0xA909u, 0x8820u}) {  // editable: cells unit with row headers, or toggle
        Fill(3, 3, style);
        SetFocus(grid_);
        HWND edit = EditAt(1, 1);
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(GetFocus(), edit);
        // Each step: the key (down, or held on), the cursor cell and the caret after it.
        struct Step {
            int key;
            bool held;
            uint16_t row, col, caret;
        } steps[] = {
            {VK_END, false, 1, 1, 4},  {VK_LEFT, false, 1, 1, 3}, {VK_RIGHT, false, 1, 1, 4},
            {VK_HOME, false, 1, 1, 0}, {VK_LEFT, false, 1, 0, 4}, {VK_LEFT, false, 1, 0, 3},
            {VK_LEFT, true, 1, 0, 2},  {VK_LEFT, true, 1, 0, 1},  {VK_LEFT, true, 1, 0, 0},
            {VK_LEFT, true, 1, 0, 0},  {VK_LEFT, false, 0, 2, 4}, {VK_RIGHT, false, 1, 0, 0},
        };
        bool down = false;
        for (const Step& step : steps) {
            // Left stays down after its step, since the next one may be a held key. It is released
            // only before a step that needs a fresh press; another key-down without a release
            // counts as the key repeating. The other keys are let go at once.
            if (down && !step.held) Key(VK_LEFT, false);
            Key(step.key, true);
            down = step.key == VK_LEFT;
            if (!down) Key(step.key, false);
            LboxEditSel sel{};
            Send(LBM_GETEDITSEL, 0, &sel);
            const LboxPos at = Cursor();
            // Comparing five numbers together shows the whole state when a step fails. Start and
            // end of the selection are equal when nothing is selected, so both have to match the
            // caret.
            EXPECT_EQ(std::vector<int>({at.kind, at.row, at.col, sel.start, sel.end}),
                      std::vector<int>({kCell, step.row, step.col, step.caret, step.caret}))
                << std::hex << style << std::dec << " key " << step.key << " to " << step.row << "," << step.col;
        }
        if (down) Key(VK_LEFT, false);

        // Shift+Left at the text's start extends nothing in the grid.
        Key(VK_HOME, true);
        Key(VK_HOME, false);
        Key(VK_SHIFT, true);
        Key(VK_LEFT, true);
        Key(VK_LEFT, false);
        Key(VK_SHIFT, false);
        EXPECT_EQ(Cursor().row, 1);
        EXPECT_EQ(Cursor().col, 0);
        char text[16] = {};
        GetWindowTextA(GetFocus(), text, sizeof text);
        EXPECT_STREQ(text, "r1c0") << "the keys typed nothing";
    }
}

TEST_F(GridSelectionTest, ToggleModeAndTheSelectMessage) {
    Fill(4, 2, 0x2220);
    Click(2);
    EXPECT_EQ(Count(0), 1);
    Click(2);
    EXPECT_EQ(Count(0), 0) << "selecting the selected row again deselects it";
    // The record starts with 1 to select or 0 to deselect, then the kind: 0 for rows, 1 for
    // columns, 2 for cells, 3 for row marks. Position and extent follow. Selecting an item also
    // moves the cursor to it, unlike selecting a block.
    LboxSelRequest request{1, 0, 3, 0, 0, 0, nullptr};
    EXPECT_EQ(Send(LBM_SELECTITEM, 0, &request), 1);
    EXPECT_EQ(Count(0), 1);
    EXPECT_EQ(Cursor().row, 3);
    request = {1, 1, 0, 1, 0, 0, nullptr};
    EXPECT_EQ(Send(LBM_SELECTITEM, 0, &request), 0) << "columns in the rows unit are refused";
    request = {1, 3, 1, 0, 0, 0, nullptr};
    EXPECT_EQ(Send(LBM_SELECTITEM, 0, &request), 1) << "a row mark with row headers on";
    EXPECT_EQ(Count(3), 1);
    request = {1, 0, 9, 0, 0, 0, nullptr};
    EXPECT_EQ(Send(LBM_SELECTITEM, 0, &request), 0);
    EXPECT_EQ(Send(LBM_DELETEROW, 1), 1);
    EXPECT_EQ(Count(3), 0) << "the marked row went";
}

TEST_F(GridSelectionTest, SelectAllDeselectAllAndAddMode) {
    Fill(6, 3, 0x3208);  // extended, rows unit, row and column headers
    LboxSize titles{1, 0};
    ASSERT_EQ(Send(LBM_SETTITLECOUNTS, 0, &titles), 1);
    // Ctrl has to be down while the grid handles the message, as a key message does not itself
    // carry the state of Ctrl. Releasing it at once keeps it from affecting the next case.
    const auto withCtrl = [&](WPARAM key) {
        Key(VK_CONTROL, true);
        SendMessageA(grid_, WM_KEYDOWN, key, 0);
        Key(VK_CONTROL, false);
    };
    // The state carries over from case to case. The marks set from a row header are still there
    // when the column header case adds its three, and the corner case clears both kinds. With one
    // title row, 5 of the 6 rows can be selected.
    struct Case {
        uint16_t kind, row, col;
        WPARAM key;
        WORD notice;
        LRESULT rows, marks, colMarks, corner;
    } cases[] = {
        {kCell, 2, 1, 0xBF, GRN_ROWSELECTION, 5, 0, 0, 0},  // the title row stays out
        {kCell, 2, 1, 0xE2, GRN_ROWSELECTION, 0, 0, 0, 0},
        {kRowHeader, 2, 0, 0xBF, 113, 0, 5, 0, 0},
        {kColHeader, 0, 1, 0xBF, 114, 0, 5, 3, 0},
        {kCorner, 0, 0, 0xE2, 115, 0, 0, 0, 0},             // clears marks of both
        {kCell, 2, 1, 0x42, 0, 0, 0, 0, 0},                 // "/" without Ctrl: nothing
    };
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x443208}));  // the corner, which sits in the title row, usable
    for (const Case& c : cases) {
        LboxPos p{c.kind, c.row, c.col};
        ASSERT_EQ(Send(LBM_SETCURSOR, 0, &p), 1) << c.kind;
        g_notices.clear();
        // A case without a notice sends 0xBF without Ctrl, whatever its key field holds, and
        // expects an empty list of notices.
        if (c.notice) withCtrl(c.key);
        else SendMessageA(grid_, WM_KEYDOWN, 0xBF, 0);
        EXPECT_EQ(g_notices, c.notice ? std::vector<WORD>{c.notice} : std::vector<WORD>{}) << c.kind;
        EXPECT_EQ(Count(0), c.rows) << c.kind;
        EXPECT_EQ(Count(3), c.marks) << c.kind;
        EXPECT_EQ(Count(4), c.colMarks) << c.kind;
        EXPECT_EQ(Count(5), c.corner) << c.kind;
    }
    LboxPos cell{kCell, 1, 0};
    Send(LBM_SETCURSOR, 0, &cell);
    Key(VK_SHIFT, true);
    SendMessageA(grid_, WM_KEYDOWN, VK_F8, 0);
    Key(VK_SHIFT, false);
    // In add mode the cursor moves from row 1 to row 3 without selecting anything, and Space then
    // selects the row it has reached. Outside add mode each of these moves would select its row.
    SendMessageA(grid_, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(grid_, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Count(0), 0) << "Shift+F8 turned add mode on: moves do not select";
    SendMessageA(grid_, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(Count(0), 1) << "Space does";
    Click(5);
    SendMessageA(grid_, WM_KEYDOWN, VK_DOWN, 0);
    LboxNextRequest first{2, 0, 0, 0};
    EXPECT_EQ(Send(LBM_GETNEXTSELECTED, 0, &first), 0xFFFF0000 | Cursor().row)
        << "a press ended add mode: the move selects its row alone";
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x3220}));
    SendMessageA(grid_, WM_KEYDOWN, VK_F8, 0);
    EXPECT_GT(Cursor().row, 5 - 1) << "without extended selection F8 pages down";
}

// Blocks, lists and the read-back of rows and columns (1170, 1168, 1169, 1167).
TEST_F(GridSelectionTest, BlocksListsAndTheSelectionReadBack) {
    Fill(8, 3, 0x3208);  // extended, rows unit, row and column headers
    LboxSize titles{2, 0};
    ASSERT_EQ(Send(LBM_SETTITLECOUNTS, 0, &titles), 1);
    const auto rowsListed = [&](WPARAM what) {
        // The buffer has one element more than the count, filled with a value that is no row here.
        // If the grid wrote too much, this last element would change. A negative count is raised
        // to 0 first, as it would turn into a huge size otherwise.
        std::vector<uint16_t> out(static_cast<size_t>(std::max<LRESULT>(Count(what), 0)) + 1, 0xEEEE);
        EXPECT_EQ(Send(LBM_LISTSELECTED, what, out.data()), 1);
        EXPECT_EQ(out.back(), 0xEEEE) << "no more than the count is written";
        out.pop_back();
        return out;
    };
    // The result packs a row into the low word and a column into the high word, with 0xFFFF for a
    // part that does not apply. The cast cuts the wider result type down to these 32 bits so that
    // it compares with the constants.
    const auto next = [&](uint16_t mode, uint16_t row, uint16_t col) {
        LboxNextRequest request{2, mode, row, col};
        return static_cast<uint32_t>(Send(LBM_GETNEXTSELECTED, 0, &request));
    };
    struct Block {
        uint8_t select;
        uint16_t kind, row, col, rows, cols;
        LRESULT result;
        std::vector<uint16_t> selected;  // rows listed with what 0 afterwards
    } blocks[] = {
        {1, 0, 0, 0, 5, 0, 1, {2, 3, 4}},     // title rows 0 and 1 are cut off
        {0, 0, 3, 0, 1, 0, 1, {2, 4}},        // a block deselects
        {1, 0, 6, 0, 9, 0, 1, {2, 4, 6, 7}},  // cut at the last row
        {1, 0, 0, 0, 2, 0, 0, {2, 4, 6, 7}},  // wholly in the titles: refused
        {1, 0, 8, 0, 1, 0, 0, {2, 4, 6, 7}},  // past the rows
        {1, 1, 0, 0, 0, 2, 0, {2, 4, 6, 7}},  // columns in the rows unit
        {1, 2, 2, 0, 1, 1, 0, {2, 4, 6, 7}},  // cells in the rows unit
    };
    // The blocks build on each other: 0 to 4 is cut to rows 2, 3 and 4, then row 3 is taken out,
    // then 6 to 14 is cut to rows 6 and 7. A refused block must leave that list unchanged, which
    // is why the list is checked after refusals too.
    for (const Block& b : blocks) {
        LboxSelRequest request{b.select, b.kind, b.row, b.col, b.rows, b.cols, nullptr};
        EXPECT_EQ(Send(LBM_SELECTBLOCK, 0, &request), b.result) << b.kind << " " << b.row;
        EXPECT_EQ(rowsListed(0), b.selected) << b.kind << " " << b.row;
    }
    EXPECT_EQ(Cursor().kind, kNoPosition) << "blocks leave the cursor alone";
    EXPECT_EQ(next(0, 0, 0), 0xFFFF0002u);
    EXPECT_EQ(next(0, 5, 0), 0xFFFF0006u);
    EXPECT_EQ(next(2, 3, 1), 0x00010004u) << "the cell's column with the next selected row";
    EXPECT_EQ(next(1, 0, 1), 0x0001FFFFu) << "a column at or after 1 while rows are selected";
    EXPECT_EQ(next(2, 8, 0), 0xFFFFFFFFu) << "a cell outside the grid";
    // Four selected rows with three columns each make 12 cells. Entries 0 to 3 are rows 2, 4, 6
    // and 7 of column 0, so entry 4 is the first one of column 1, at row 2.
    std::vector<uint32_t> cells(static_cast<size_t>(Count(2)));
    ASSERT_EQ(cells.size(), 12u);
    ASSERT_EQ(Send(LBM_LISTSELECTED, 2, cells.data()), 1);
    EXPECT_EQ(cells.front(), 0x00000002u);
    EXPECT_EQ(cells[4], 0x00010002u) << "column by column";
    EXPECT_EQ(Send(LBM_LISTSELECTED, 0, nullptr), 0);

    // Row marks through a list replace the marks; the selection stays.
    const uint16_t marks[] = {5, 3, 99};
    LboxSelRequest request{1, 3, 0, 0, 0, 0, marks};
    EXPECT_EQ(Send(LBM_SELECTLIST, 3, &request), 1);
    EXPECT_EQ(rowsListed(3), (std::vector<uint16_t>{3, 5})) << "ascending; the row that does not exist is skipped";
    EXPECT_EQ(next(3, 4, 0), 0xFFFF0005u);
    const uint16_t one[] = {2};
    request = {1, 0, 0, 0, 0, 0, one};
    EXPECT_EQ(Send(LBM_SELECTLIST, 1, &request), 1);
    EXPECT_EQ(rowsListed(0), (std::vector<uint16_t>{2}));
    request.list = nullptr;
    EXPECT_EQ(Send(LBM_SELECTLIST, 1, &request), 0);
    EXPECT_EQ(Send(LBM_SELECTLIST, 0, nullptr), 1) << "no entries clear everything";
    EXPECT_EQ(Count(0) + Count(3), 0);
    EXPECT_EQ(next(0, 0, 0), 0xFFFFFFFFu) << "nothing selected";

    // The single modes clear first and take one row at a time.
    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x3240}));
    request = {1, 0, 3, 0, 1, 0, nullptr};
    ASSERT_EQ(Send(LBM_SELECTBLOCK, 0, &request), 1);
    // Two rows are too many for the single mode, so the block is refused, but only after the old
    // selection has been cleared. A result of 0 therefore does not mean that nothing changed in
    // this mode.
    request = {1, 0, 4, 0, 2, 0, nullptr};
    EXPECT_EQ(Send(LBM_SELECTBLOCK, 0, &request), 0);
    EXPECT_EQ(Count(0), 0) << "a refused block of a single-selection grid has cleared the selection";
    const uint16_t two[] = {3, 4};
    request = {1, 0, 0, 0, 0, 0, two};
    EXPECT_EQ(Send(LBM_SELECTLIST, 2, &request), 0);
}

}  // namespace

namespace {

// The resize tests send mouse events through the display, the way real input arrives, and not as
// messages to the grid. Capture and positions outside the window then work as they do for a user.
class GridResizeTest : public GridSelectionTest {
protected:
    void Press(UINT message, int x, int y) {
        // The point is given in the grid's client coordinates, but an event is placed relative to
        // the parent window's corner. It goes through screen coordinates to get from one to the
        // other; negative values pass through and stand for points left of the grid.
        POINT p{x, y};
        ClientToScreen(grid_, &p);
        RECT frame;
        GetWindowRect(parent_, &frame);
        platform::display::Event e{};
        e.x = p.x - frame.left;
        e.y = p.y - frame.top;
        e.button = 1;
        e.kind = message == WM_MOUSEMOVE     ? platform::display::Event::MouseMove
                 : message == WM_LBUTTONDOWN ? platform::display::Event::ButtonDown
                                             : platform::display::Event::ButtonUp;
        Inject(e);
    }
    uint16_t Width(uint16_t col) {
        LboxColumnInfo info{};
        Send(LBM_GETCOLUMNINFO, col, &info);
        return info.width;
    }
};

TEST_F(GridResizeTest, DraggingAHeaderBorderChangesTheWidth) {
    // 0x801000 is column headers, 0x1000, plus movable borders, 0x800000. The columns are 100
    // wide, so the border of column 0 is its last pixel, x 99, and y 5 lies inside the header,
    // which is 20 high.
    Fill(3, 3, 0x801000);
    LboxHeaderMetrics header{20, 10, kDefaultColor};
    Send(LBM_SETHEADERMETRICS, 0, &header);
    g_notices.clear();
    Press(WM_MOUSEMOVE, 99, 5);
    Press(WM_LBUTTONDOWN, 99, 5);
    EXPECT_EQ(GetCapture(), grid_) << "the drag holds the mouse";
    Press(WM_MOUSEMOVE, 60, 5);
    Press(WM_MOUSEMOVE, -40, 5);
    Press(WM_LBUTTONUP, -40, 5);
    EXPECT_EQ(Width(0), 5) << "no column becomes narrower than 5 pixels";
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_FALSE(g_notices.empty());
    EXPECT_EQ(g_notices.back(), 130) << "the new width is reported at the release";
    LboxResizeInfo info{};
    ASSERT_EQ(Send(LBM_GETRESIZEINFO, 0, &info), 1);
    EXPECT_EQ(info.column, 0);
    EXPECT_EQ(info.width, 5);

    // With Ctrl the next column's left edge moves: column 1 grows as its edge goes left.
    const int border = 5 - 1;
    Key(VK_CONTROL, true);
    Press(WM_MOUSEMOVE, border, 5);
    Press(WM_LBUTTONDOWN, border, 5);
    // Ctrl counts at the press, which decides which edge moves. It is released before the drag
    // goes on, and the left edge of column 1 still follows the mouse.
    Key(VK_CONTROL, false);
    Press(WM_MOUSEMOVE, -30, 5);
    Press(WM_LBUTTONUP, -30, 5);
    // Column 1 began at 5 and its edge can go no further left than the cell area, so dragging from
    // x 4 to -30 gives just 4 more pixels: 104. Column 0 keeps its width; it is not narrowed to
    // make room.
    EXPECT_EQ(Width(1), 100 + border) << "the left edge stops at the cell area";
    EXPECT_EQ(Width(0), 5);
    const int right = 5 + Width(1) - 1;
    Press(WM_MOUSEMOVE, right, 5);
    Press(WM_LBUTTONDOWN, right, 5);
    Press(WM_MOUSEMOVE, right + 30, 5);
    Press(WM_LBUTTONUP, right + 30, 5);
    EXPECT_EQ(Width(1), 100 + border + 30);

    Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x1000}));
    // Column 1 is now 134 wide and begins at 5, so its border really is at right + 30, which is x
    // 138. The press hits a border and is ignored only because the style is gone.
    Press(WM_LBUTTONDOWN, right + 30, 5);
    Press(WM_MOUSEMOVE, right + 60, 5);
    Press(WM_LBUTTONUP, right + 60, 5);
    EXPECT_EQ(Width(1), 100 + border + 30) << "without the style borders do not move";
}

// Columns the parent deletes during a resize: one to the left moves the
// resized column with it; the resized column itself ends the resize.
TEST_F(GridResizeTest, AColumnDeletedDuringAResize) {
    Fill(3, 3, 0x801000);
    LboxHeaderMetrics header{20, 10, kDefaultColor};
    Send(LBM_SETHEADERMETRICS, 0, &header);
    // x 199 is the last pixel of column 1. After column 0 is deleted the resized column covers 0
    // to 99, yet moving from 199 to 229 makes it 130 wide: the distance moved counts, not the
    // mouse's position over the shifted columns.
    Press(WM_MOUSEMOVE, 199, 5);
    Press(WM_LBUTTONDOWN, 199, 5);
    ASSERT_EQ(GetCapture(), grid_);
    ASSERT_EQ(Send(LBM_DELETECOLUMN, 0), 1);
    Press(WM_MOUSEMOVE, 229, 5);
    Press(WM_LBUTTONUP, 229, 5);
    EXPECT_EQ(Width(0), 130) << "the column being resized, now the first";
    EXPECT_EQ(Width(1), 100);
    LboxResizeInfo info{};
    ASSERT_EQ(Send(LBM_GETRESIZEINFO, 0, &info), 1);
    EXPECT_EQ(info.column, 0);

    // The columns are now 130 and 100 wide, so x 229 is the border of the second. Deleting that
    // column takes away what is being resized, and the capture has to be given up at once and not
    // at the release of the button.
    Press(WM_MOUSEMOVE, 229, 5);
    Press(WM_LBUTTONDOWN, 229, 5);
    ASSERT_EQ(GetCapture(), grid_);
    ASSERT_EQ(Send(LBM_DELETECOLUMN, 1), 1);
    EXPECT_EQ(GetCapture(), nullptr) << "the resize ended with its column";
    g_notices.clear();
    Press(WM_MOUSEMOVE, 260, 5);
    Press(WM_LBUTTONUP, 260, 5);
    EXPECT_EQ(Width(0), 130);
    // The 130 counted here is the code of the notice that reports a new width, not the width of
    // column 0, which happens to be the same number.
    EXPECT_EQ(std::count(g_notices.begin(), g_notices.end(), WORD{130}), 0) << "no width to report";
    LboxSize size{};
    Send(LBM_GETSIZE, 0, &size);
    EXPECT_EQ(size.cols, 1);
}

}  // namespace
