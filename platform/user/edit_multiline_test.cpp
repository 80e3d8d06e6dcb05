// Multi-line edits: moving the caret between lines, scrolling the view,
// the line messages over wrapped text, and the scroll bars.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "user_test_support.h"

namespace {

// Drives edits inside one visible parent window. Messages go straight to the edit, and what the
// edit reports back is read from the parent's entries in the message log.
class MultilineEditTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        parent = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        HDC dc = GetDC(parent);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        ReleaseDC(parent, dc);
        // Measured from the parent's font. Make() and the click test turn line counts into pixels
        // with it.
        lineHeight = tm.tmHeight;
    }
    // An edit whose text area shows `lines` whole lines.
    HWND Make(DWORD style, int lines, const char* text = "", int width = 200) {
        // A horizontal scroll bar lies inside the window's height, so its height is added to keep
        // the promised number of lines. The 2 extra pixels leave one above and one below the text.
        int scrollRoom = (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
        HWND e = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, 10, 10, width,
                                 lines * lineHeight + 2 + scrollRoom, parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
        // The edit needs the focus to have a caret. Its id, 5, is what Notes() looks for.
        SetFocus(e);
        return e;
    }
    LRESULT Send(HWND e, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(e, m, wp, lp); }
    // Returns the end of the selection, which is the caret position as long as nothing is
    // selected.
    size_t Caret(HWND e) {
        DWORD start = 0, end = 0;
        Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return end;
    }
    // Ctrl is pressed before the key and released after it, so the edit finds it held while
    // handling this key and later keys are plain again.
    void Key(HWND e, int vk, bool control = false) {
        if (control) Modifier(platform::display::Event::KeyDown);
        Send(e, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
        if (control) Modifier(platform::display::Event::KeyUp);
    }
    // Goes in as a display event because a WM_KEYDOWN sent straight to a window does not change
    // the key state the edit asks for.
    void Modifier(platform::display::Event::Kind kind) {
        platform::display::Event key{};
        key.kind = kind;
        key.virtualKey = VK_LCONTROL;
        Inject(key, parent);
    }
    int First(HWND e) { return static_cast<int>(Send(e, EM_GETFIRSTVISIBLELINE)); }
    // Notification codes the parent got from the edit since the last call.
    std::vector<int> Notes() {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.window == parent && l.message == WM_COMMAND && LOWORD(l.wParam) == 5) out.push_back(HIWORD(l.wParam));
        // Empties the whole log, not only the entries returned. Tests that count notifications
        // also clear it after creating the edit, to drop what creation caused.
        Log().clear();
        return out;
    }
    HWND parent = nullptr;
    int lineHeight = 0;
};

std::string TenLines() {
    std::string text;
    for (int i = 0; i < 10; ++i) text += (i ? "\r\nline " : "line ") + std::to_string(i);
    return text;
}

TEST_F(MultilineEditTest, UpAndDownKeepThePixelColumn) {
    // The lines start at offsets 0, 10, 14 and 24. Column 6 of the third line is therefore 14 + 6
    // = 20, and the short line ends at 10 + 2 = 12.
    HWND e = Make(ES_AUTOVSCROLL, 5, "abcdefgh\r\nab\r\nabcdefgh\r\n");
    Send(e, EM_SETSEL, 6, 6);
    // The wanted column outlives lines too short for it: from the empty last line at 24, Up
    // returns to 20 and not to 14.
    struct Case {
        int key;
        size_t caret;
    } cases[] = {
        {VK_DOWN, 12},  // the short line's end
        {VK_DOWN, 20},  // back to column 6 on the long line
        {VK_DOWN, 24},  // the empty last line
        {VK_DOWN, 24},  // nothing below
        {VK_UP, 20},
        {VK_UP, 12},
        {VK_UP, 6},
        {VK_UP, 6},     // nothing above
        {VK_END, 8},
        {VK_HOME, 0},
        {VK_RIGHT, 1},
    };
    for (const Case& c : cases) {
        Key(e, c.key);
        EXPECT_EQ(Caret(e), c.caret) << c.key;
    }
    // Crossing a line end steps over CR LF as one.
    Send(e, EM_SETSEL, 10, 10);
    // From the start of the second line at 10, one step left lands at 8, before the CR, and not
    // between CR and LF.
    Key(e, VK_LEFT);
    EXPECT_EQ(Caret(e), 8u);
    Key(e, VK_RIGHT);
    EXPECT_EQ(Caret(e), 10u);
}

TEST_F(MultilineEditTest, ColumnIsKeptInPixelsNotCharacters) {
    HWND e = Make(ES_AUTOVSCROLL, 5, "WWWW\r\niiiiiiiiiiii");
    Send(e, EM_SETSEL, 2, 2);
    Key(e, VK_DOWN);
    // The nearest boundary to the width of "WW" among the i's.
    HDC dc = GetDC(e);
    SIZE ww{}, is{};
    GetTextExtentPoint32A(dc, "WW", 2, &ww);
    // Tries every boundary from 0 to 12 characters and keeps the closest. The strict comparison
    // keeps the earlier one on a tie.
    size_t best = 0;
    int bestGap = 1 << 20;
    for (int n = 0; n <= 12; ++n) {
        GetTextExtentPoint32A(dc, "iiiiiiiiiiii", n, &is);
        if (std::abs(is.cx - ww.cx) < bestGap) bestGap = std::abs(is.cx - ww.cx), best = static_cast<size_t>(n);
    }
    ReleaseDC(e, dc);
    ASSERT_NE(best, 2u);  // the fonts make the two columns differ
    // The second line starts at 6: four letters plus CR LF.
    EXPECT_EQ(Caret(e), 6 + best);
    Key(e, VK_UP);
    EXPECT_EQ(Caret(e), 2u);
}

TEST_F(MultilineEditTest, CaretMovesScrollTheViewAndTheBar) {
    HWND e = Make(ES_AUTOVSCROLL | WS_VSCROLL, 4, TenLines().c_str());
    struct Case {
        int key;
        bool control;
        int line, first;
    } cases[] = {
        {VK_END, true, 9, 6},    // Ctrl+End: the end of the text
        {VK_HOME, true, 0, 0},   // Ctrl+Home
        {VK_NEXT, false, 4, 4},  // a page down moves caret and view
        {VK_NEXT, false, 8, 6},
        {VK_PRIOR, false, 4, 2},
        {VK_UP, false, 3, 2},
        {VK_UP, false, 2, 2},
        {VK_UP, false, 1, 1},
        {VK_DOWN, false, 2, 1},
    };
    for (const Case& c : cases) {
        Key(e, c.key, c.control);
        EXPECT_EQ(Send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), c.line) << c.key;
        EXPECT_EQ(First(e), c.first) << c.key;
        // The range counts lines: nMax is the index of the last one, 9, and the page is the 4
        // visible lines.
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(e, SB_VERT, &si);
        EXPECT_EQ(si.nPos, c.first);
        EXPECT_EQ(si.nMax, 9);
        EXPECT_EQ(si.nPage, 4u);
    }
}

TEST_F(MultilineEditTest, ScrollMessagesMoveOnlyTheView) {
    HWND e = Make(ES_AUTOVSCROLL | WS_VSCROLL, 4, TenLines().c_str());
    Log().clear();
    // The rows build on each other, each starting from the view the one before left. EM_SCROLL
    // returns the lines actually moved in its low word, so the second page down, from 5, reports
    // only 1. One wheel notch moves three lines: 2 to 5 and back. EM_LINESCROLL moves the view
    // without notifying the parent.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int first;
        bool notifies;
    } cases[] = {
        {EM_LINESCROLL, 0, 3, TRUE, 3, false},
        {EM_LINESCROLL, 0, 100, TRUE, 6, false},  // no further than the last page
        {EM_LINESCROLL, 0, -100, TRUE, 0, false},
        {EM_SCROLL, SB_PAGEDOWN, 0, MAKELRESULT(4, TRUE), 4, true},
        {EM_SCROLL, SB_LINEDOWN, 0, MAKELRESULT(1, TRUE), 5, true},
        {EM_SCROLL, SB_PAGEDOWN, 0, MAKELRESULT(1, TRUE), 6, true},
        {EM_SCROLL, SB_LINEUP, 0, MAKELRESULT(static_cast<WORD>(-1), TRUE), 5, true},
        {EM_SCROLL, SB_TOP, 0, FALSE, 5, false},  // not a code EM_SCROLL takes
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), 0, 0, 2, true},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0, 0, 5, true},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, 0, 2, true},
        {WM_VSCROLL, SB_BOTTOM, 0, 0, 6, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(e, c.message, c.wParam, c.lParam), c.result) << c.message;
        EXPECT_EQ(First(e), c.first) << c.message;
        EXPECT_EQ(GetScrollPos(e, SB_VERT), c.first) << c.message;
        EXPECT_EQ(Notes(), c.notifies ? std::vector<int>{EN_VSCROLL} : std::vector<int>{}) << c.message;
        // The caret stays at the start of the text even when its line is out of view.
        EXPECT_EQ(Caret(e), 0u);
    }
    // The caret comes back into view when asked.
    EXPECT_TRUE(Send(e, EM_SCROLLCARET));
    EXPECT_EQ(First(e), 0);
    // A single-line edit has no lines to scroll.
    HWND single = CreateWindowExA(0, "EDIT", "text", WS_CHILD | WS_VISIBLE, 0, 100, 100, 20, parent, nullptr, nullptr, nullptr);
    EXPECT_EQ(Send(single, EM_LINESCROLL, 0, 1), FALSE);
    EXPECT_EQ(Send(single, EM_SCROLL, SB_LINEDOWN), FALSE);
    EXPECT_EQ(Send(single, EM_GETLINECOUNT), 1);
}

TEST_F(MultilineEditTest, WordWrapBreaksAfterSpacesAndLineMessagesFollowIt) {
    const char* text = "the quick brown fox jumps over the lazy dog and keeps running far away\r\nend";
    HWND e = Make(ES_AUTOVSCROLL, 10, text, 120);
    int lines = static_cast<int>(Send(e, EM_GETLINECOUNT));
    // More than three lines, so that there are wrapped lines between the first and the last to
    // check.
    ASSERT_GT(lines, 3);
    HDC dc = GetDC(e);
    std::string all = text;
    for (int i = 0; i < lines; ++i) {
        auto start = static_cast<size_t>(Send(e, EM_LINEINDEX, static_cast<WPARAM>(i)));
        // EM_LINELENGTH takes a character position within the line, not a line number.
        auto length = static_cast<size_t>(Send(e, EM_LINELENGTH, start));
        EXPECT_EQ(Send(e, EM_LINEFROMCHAR, start), i);
        // The first line has nothing before it and the last starts after the hard CR LF. The
        // others must start right after a space.
        if (i > 0 && i < lines - 1) {
            EXPECT_EQ(all[start - 1], ' ') << "line " << i << " starts inside a word";
        }
        // Spaces at a wrapped end may reach past the margin, so they are cut before the width is
        // measured.
        std::string shown = all.substr(start, length);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        SIZE size{};
        GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        // The text area is 2 pixels narrower than the edit on each side.
        EXPECT_LE(size.cx, 120 - 4) << shown;
        char buffer[128] = {};
        *reinterpret_cast<WORD*>(buffer) = sizeof buffer;
        // The first WORD of the buffer tells EM_GETLINE its size. The text comes back without a
        // terminator, so the next line builds its string from the length.
        EXPECT_EQ(Send(e, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer)), static_cast<LRESULT>(length));
        EXPECT_EQ(std::string(buffer, length), all.substr(start, length));
    }
    ReleaseDC(e, dc);
    // The valid indexes end at lines - 1; one past them gives -1.
    EXPECT_EQ(Send(e, EM_LINEINDEX, static_cast<WPARAM>(lines)), -1);
    // Scrolling sideways instead: one line per hard line.
    HWND wide = Make(ES_AUTOVSCROLL | ES_AUTOHSCROLL, 10, text, 120);
    EXPECT_EQ(Send(wide, EM_GETLINECOUNT), 2);
    // The first hard line has 70 characters, and CR LF brings the next start to 72. Position 73
    // lies inside "end", so the length asked for next is 3.
    EXPECT_EQ(Send(wide, EM_LINEINDEX, 1), 72);
    EXPECT_EQ(Send(wide, EM_LINELENGTH, 73), 3);
}

TEST_F(MultilineEditTest, SidewaysScrollingFollowsTheCaretAndTheBar) {
    HWND e = Make(ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_HSCROLL, 3, "", 100);
    // Typed rather than set, so that the caret moves with each character and pulls the view along.
    for (const char* p = "a long line that does not fit in the box"; *p; ++p) Send(e, WM_CHAR, static_cast<unsigned char>(*p));
    int pos = GetScrollPos(e, SB_HORZ);
    EXPECT_GT(pos, 0);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(e, SB_HORZ, &si);
    // The page is the visible width, 100 - 4 pixels. nMax is inclusive, so showing a full page
    // from pos needs at least pos + 96 - 1.
    EXPECT_EQ(si.nPage, 96u);
    EXPECT_GE(si.nMax, pos + 95);
    Key(e, VK_HOME);
    EXPECT_EQ(GetScrollPos(e, SB_HORZ), 0);
    Log().clear();
    Send(e, WM_HSCROLL, SB_PAGEDOWN, 0);
    // One page to the right of 0.
    EXPECT_EQ(GetScrollPos(e, SB_HORZ), 96);
    EXPECT_EQ(Notes(), std::vector<int>{EN_HSCROLL});
}

TEST_F(MultilineEditTest, WithoutAutoVScrollTypingStopsAtTheLastLine) {
    // Two lines of room and no vertical scrolling style.
    HWND e = Make(0, 2);
    Log().clear();
    Send(e, WM_CHAR, 'a');
    Send(e, WM_CHAR, '\r');
    Send(e, WM_CHAR, 'b');
    std::vector<int> notes = Notes();
    // The two lines "a" and "b" fit, so nothing may be reported up to here.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), EN_MAXTEXT), 0);
    Send(e, WM_CHAR, '\r');  // a third line does not fit
    EXPECT_EQ(Notes(), std::vector<int>{EN_MAXTEXT});
    char text[16] = {};
    GetWindowTextA(e, text, sizeof text);
    // The refused Enter leaves no trace in the text.
    EXPECT_STREQ(text, "a\r\nb");
    // A program may still put in more.
    Send(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\nc"));
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 3);
    // With ES_AUTOVSCROLL the view follows instead.
    HWND grows = Make(ES_AUTOVSCROLL, 2);
    for (const char* p = "a\rb\rc\rd"; *p; ++p) Send(grows, WM_CHAR, static_cast<unsigned char>(*p));
    EXPECT_EQ(Send(grows, EM_GETLINECOUNT), 4);
    // Four lines with two visible: 4 - 2 = 2.
    EXPECT_EQ(First(grows), 2);
}

TEST_F(MultilineEditTest, ClickPlacesTheCaretOnTheLineUnderIt) {
    HWND e = Make(ES_AUTOVSCROLL | WS_VSCROLL, 4, TenLines().c_str());
    Send(e, EM_LINESCROLL, 0, 3);
    Send(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1 + lineHeight + lineHeight / 2));
    Send(e, WM_LBUTTONUP, 0, MAKELPARAM(1, 1 + lineHeight + lineHeight / 2));
    EXPECT_EQ(Send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 4);
    EXPECT_EQ(Caret(e), static_cast<size_t>(Send(e, EM_LINEINDEX, 4)));
}

TEST_F(MultilineEditTest, TabStopsInDialogUnitsPlaceTheCaret) {
    HWND e = Make(ES_AUTOVSCROLL, 3, "\tX");
    HDC dc = GetDC(e);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(e, dc);
    // A horizontal dialog unit is a quarter of the average character width, hence the division by
    // 4 below.
    int ave = tm.tmAveCharWidth;
    // With no stops a tab goes to 32 units, or eight average characters. A list uses its first
    // stop for this first tab. The last row repeats the empty list to show that it brings the
    // default back after others were set.
    struct Case {
        std::vector<int> stops;
        int units;  // where the text after the tab starts
    } cases[] = {{{}, 32}, {{64}, 64}, {{12, 40}, 12}, {{}, 32}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Send(e, EM_SETTABSTOPS, c.stops.size(), c.stops.empty() ? 0 : reinterpret_cast<LPARAM>(c.stops.data())));
        Send(e, EM_SETSEL, 1, 1);
        // Lets pending work finish before the caret position is read.
        platform::PumpPendingMessages();
        POINT caret{};
        GetCaretPos(&caret);
        // The 2 is the left margin of the text area.
        EXPECT_EQ(caret.x, 2 + c.units * ave / 4) << c.units;
    }
    HWND single = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 100, 100, 20, parent, nullptr, nullptr, nullptr);
    EXPECT_FALSE(Send(single, EM_SETTABSTOPS, 0, 0));
}

TEST_F(MultilineEditTest, FormattedLinesMarkWrappedEndsWhenRead) {
    const char* text = "one two three four five six seven eight nine ten\r\nlast";
    HWND e = Make(ES_AUTOVSCROLL, 10, text, 80);
    int lines = static_cast<int>(Send(e, EM_GETLINECOUNT));
    // With the hard break giving two lines, a third means that at least one line was wrapped.
    ASSERT_GT(lines, 2);
    EXPECT_EQ(Send(e, EM_FMTLINES, TRUE), TRUE);
    char buffer[256] = {};
    GetWindowTextA(e, buffer, sizeof buffer);
    std::string read = buffer;
    EXPECT_EQ(Send(e, WM_GETTEXTLENGTH), static_cast<LRESULT>(read.size()));
    size_t soft = 0;
    for (size_t at = read.find("\r\r\n"); at != std::string::npos; at = read.find("\r\r\n", at + 3)) ++soft;
    // There are lines - 1 line ends in all, and one of them is the hard CR LF, which does not
    // match the search.
    EXPECT_EQ(soft, static_cast<size_t>(lines - 2));  // every line end but the hard one
    std::string back;
    // Drops each CR CR LF and copies the rest, so that what remains can be compared with the text
    // put in.
    for (size_t i = 0; i < read.size(); ++i)
        if (read.compare(i, 3, "\r\r\n") == 0) i += 2;
        else back += read[i];
    EXPECT_EQ(back, text);  // the breaks are only in what is read
    Send(e, EM_FMTLINES, FALSE);
    GetWindowTextA(e, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, text);
}

TEST_F(MultilineEditTest, OemConvertKeepsOnlyWhatTheOemPageHolds) {
    // Runs the same input without and with ES_OEMCONVERT, so the plain edit shows what the style
    // changes.
    for (DWORD style : {0UL, static_cast<unsigned long>(ES_OEMCONVERT)}) {
        HWND e = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | style, 0, 100, 150, 20, parent,
                                 nullptr, nullptr, nullptr);
        Send(e, WM_CHAR, 0xE9);  // e acute: in the OEM page
        Send(e, WM_CHAR, 0xC0);  // A grave: not in it
        char text[8] = {};
        GetWindowTextA(e, text, sizeof text);
        EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xE9);
        // With the style, a typed character must have a match in the OEM page to stay what it is.
        // The test fixes only that 0xC0 is changed, not what it becomes.
        if (style) {
            EXPECT_NE(static_cast<unsigned char>(text[1]), 0xC0);
        } else {
            EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xC0);
        }
        // Text a program sets is taken as it is.
        SetWindowTextA(e, "\xC0");
        GetWindowTextA(e, text, sizeof text);
        EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xC0);
    }
}

}  // namespace
