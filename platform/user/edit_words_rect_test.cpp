// Edits: moving and deleting by words, double-click word selection, the
// formatting rectangle, character positions, single-line edits that stop at
// their width, and scroll bars that stay while the text fits.
#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "user_test_support.h"

namespace {

// Drives real EDIT controls under a visible top-level parent and reads the outcome back through
// EM_ queries, the window text and the parent's message log. SetUp has to run first, because Make
// hangs each control on `parent` and the layout checks measure in `lineHeight`. Typing and clicks
// are sent straight to the control, while Control and Shift go in as display events, since a sent
// message leaves the key state as it was. Expected values are character offsets into the text,
// with a CR LF pair counting as two.
class EditWordsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        parent = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        // The height comes from the font a fresh DC holds. No control here is sent WM_SETFONT, so
        // the same height serves as its line height.
        HDC dc = GetDC(parent);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        ReleaseDC(parent, dc);
        lineHeight = tm.tmHeight;
    }
    HWND Make(DWORD style, const char* text, int width = 200, int height = 80) {
        // The child id 5 is what Notes looks for in WM_COMMAND, so the two numbers must change
        // together.
        HWND e = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent,
                                 reinterpret_cast<HMENU>(5), nullptr, nullptr);
        SetFocus(e);
        return e;
    }
    static LRESULT Send(HWND e, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(e, m, wp, lp); }
    static std::pair<DWORD, DWORD> Selection(HWND e) {
        DWORD start = 0, end = 0;
        // The pointer form gives full 32-bit offsets; the message's return value has room for only
        // 16 bits each.
        Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }
    static std::string Text(HWND e) {
        // Text beyond 255 characters would be cut here, so a test with longer text needs a larger
        // buffer before it compares sizes.
        char buffer[256] = {};
        GetWindowTextA(e, buffer, sizeof buffer);
        return buffer;
    }
    // Presses `vk` with the given modifier keys held down.
    void Press(HWND e, int vk, std::vector<int> modifiers) {
        for (int m : modifiers) Modifier(m, platform::display::Event::KeyDown);
        // Sent, not posted: the control has finished with the key before the modifiers are
        // released below.
        Send(e, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
        for (int m : modifiers) Modifier(m, platform::display::Event::KeyUp);
    }
    void Modifier(int vk, platform::display::Event::Kind kind) {
        platform::display::Event key{};
        key.kind = kind;
        key.virtualKey = vk;
        Inject(key, parent);
    }
    // Gives the notification codes from the child in the order they arrived and empties the log,
    // so a second call reports only what came after the first.
    std::vector<int> Notes() {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.window == parent && l.message == WM_COMMAND && LOWORD(l.wParam) == 5) out.push_back(HIWORD(l.wParam));
        Log().clear();
        return out;
    }
    HWND parent = nullptr;
    int lineHeight = 0;
};

TEST_F(EditWordsTest, ControlArrowsMoveAndSelectByWords) {
    // Offsets: "alpha" 0, "beta" 7, the comma 11, "gamma" 12, CR 17, LF 18, the second line's
    // blanks 19, "delta" 21, end 26.
    const std::string text = "alpha  beta,gamma\r\n  delta";
    HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, text.c_str());
    Send(e, EM_SETSEL, 0, 0);
    // The rows form one walk: each starts from the caret the previous row left, so a row can't be
    // moved or dropped alone. In the Shift rows the anchor stays at 17 while the caret goes to 7
    // and then 0; the last row drops that selection with the caret already at the start.
    struct Case {
        int key;
        bool shift;
        DWORD anchor, caret;
    } cases[] = {
        {VK_RIGHT, false, 7, 7},     // past the word and its blanks
        {VK_RIGHT, false, 17, 17},   // punctuation belongs to the word; stops at the line end
        {VK_RIGHT, false, 19, 19},   // the line end is a step of its own
        {VK_RIGHT, false, 21, 21},   // leading blanks skipped
        {VK_RIGHT, false, 26, 26},
        {VK_RIGHT, false, 26, 26},   // nothing after the end
        {VK_LEFT, false, 21, 21},
        {VK_LEFT, false, 19, 19},
        {VK_LEFT, false, 17, 17},
        {VK_LEFT, true, 17, 7},      // Shift extends the selection
        {VK_LEFT, true, 17, 0},
        {VK_LEFT, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> modifiers{VK_LCONTROL};
        if (c.shift) modifiers.push_back(VK_LSHIFT);
        Press(e, c.key, modifiers);
        auto [start, end] = Selection(e);
        // EM_GETSEL doesn't tell which end holds the caret, so both pairs are put in order before
        // they are compared.
        EXPECT_EQ(std::min(start, end), std::min(c.anchor, c.caret)) << c.key << " to " << c.caret;
        EXPECT_EQ(std::max(start, end), std::max(c.anchor, c.caret)) << c.key << " to " << c.caret;
    }
}

TEST_F(EditWordsTest, ControlBackspaceAndDeleteTakeWholeWords) {
    HWND e = Make(ES_AUTOHSCROLL, "one two three");
    Send(e, EM_SETSEL, 8, 8);  // "one two |three"
    // Control stays down over both edits. Backspace arrives as character 8 with or without it, so
    // the held key alone turns it into a word deletion: "two " goes, the caret lands at 4, and
    // Delete then takes "three".
    Modifier(VK_LCONTROL, platform::display::Event::KeyDown);
    Send(e, WM_CHAR, 8, 1);
    EXPECT_EQ(Text(e), "one three");
    Send(e, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(Text(e), "one ");
    Modifier(VK_LCONTROL, platform::display::Event::KeyUp);
    Send(e, WM_CHAR, 8, 1);  // a plain Backspace still takes one character
    EXPECT_EQ(Text(e), "one");
    // Undo brings back just the blank taken by the plain Backspace, not the words deleted before
    // it.
    Send(e, EM_UNDO);
    EXPECT_EQ(Text(e), "one ");
    // A password reads as one word, whatever blanks it holds.
    HWND secret = Make(ES_AUTOHSCROLL | ES_PASSWORD, "pass word");
    // Offset 7 lies before "rd". Stopping at the blank would have left "pass rd"; taking
    // everything before the caret leaves "rd".
    Send(secret, EM_SETSEL, 7, 7);
    Modifier(VK_LCONTROL, platform::display::Event::KeyDown);
    Send(secret, WM_CHAR, 8, 1);
    Modifier(VK_LCONTROL, platform::display::Event::KeyUp);
    EXPECT_EQ(Text(secret), "rd");
}

// A word is selected with the blanks after it: in "alpha beta   gamma", a hit on offset 7 gives 6
// to 13, "beta" and three blanks. A hit inside the blanks, at 11, selects only their run from 10
// to 13.
TEST_F(EditWordsTest, DoubleClickSelectsTheWordUnderThePointer) {
    HWND e = Make(ES_AUTOHSCROLL, "alpha beta   gamma");
    struct Case {
        int index;  // character under the pointer
        DWORD start, end;
    } cases[] = {{2, 0, 6}, {7, 6, 13}, {11, 10, 13}, {15, 13, 18}};
    for (const Case& c : cases) {
        LRESULT pos = Send(e, EM_POSFROMCHAR, static_cast<WPARAM>(c.index));
        // One pixel right of the character's left edge puts the point inside it and not on the
        // border with its neighbour.
        LPARAM at = MAKELPARAM(LOWORD(pos) + 1, HIWORD(pos) + 2);
        // The order in which Windows delivers a double-click. The second press is sent as
        // WM_LBUTTONDBLCLK itself, so the result doesn't depend on the double-click time.
        Send(e, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(e, WM_LBUTTONUP, 0, at);
        Send(e, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        Send(e, WM_LBUTTONUP, 0, at);
        EXPECT_EQ(Selection(e), (std::pair<DWORD, DWORD>{c.start, c.end})) << c.index;
    }
}

TEST_F(EditWordsTest, PositionsAndCharactersMapBothWays) {
    HWND single = Make(ES_AUTOHSCROLL, "abcdef");
    HWND multi = Make(ES_MULTILINE | ES_AUTOVSCROLL, "one\r\ntwo\r\nthree");
    RECT r{};
    Send(multi, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    for (HWND e : {single, multi}) {
        int length = static_cast<int>(Send(e, WM_GETTEXTLENGTH));
        // Start values below the expected positions let the first character pass both comparisons.
        int previousX = -1000, previousY = -1;
        std::string text = Text(e);
        for (int i = 0; i < length; ++i) {
            if (text[static_cast<size_t>(i)] == '\n') continue;  // shares its place with the CR
            LRESULT pos = Send(e, EM_POSFROMCHAR, static_cast<WPARAM>(i));
            // The coordinates are signed 16-bit values; without the cast a position left of or
            // above the client area would read as a large positive number.
            int x = static_cast<short>(LOWORD(pos)), y = static_cast<short>(HIWORD(pos));
            // x must grow only within a line, as it starts again at the left on the next one; y
            // may stay or grow but not go back.
            if (y == previousY) {
                EXPECT_GT(x, previousX) << i;
            }
            EXPECT_GE(y, previousY) << i;
            previousX = x, previousY = y;
            if (text[static_cast<size_t>(i)] == '\r') continue;
            LRESULT back = Send(e, EM_CHARFROMPOS, 0, MAKELPARAM(x + 1, y + 1));
            EXPECT_EQ(LOWORD(back), i) << i;
        }
        // The offset just past the last character has no position, and -1 says so.
        EXPECT_EQ(Send(e, EM_POSFROMCHAR, static_cast<WPARAM>(length)), -1);
    }
    // Line numbers in the high word; a point past a line's end gives its end.
    LRESULT pos = Send(multi, EM_POSFROMCHAR, 5);  // 't' of "two"
    EXPECT_EQ(static_cast<short>(LOWORD(pos)), r.left);
    EXPECT_EQ(static_cast<short>(HIWORD(pos)), r.top + lineHeight);
    LRESULT past = Send(multi, EM_CHARFROMPOS, 0, MAKELPARAM(150, r.top + 2 * lineHeight + 1));
    EXPECT_EQ(LOWORD(past), 15);
    EXPECT_EQ(HIWORD(past), 2);
}

TEST_F(EditWordsTest, FormattingRectangleNarrowsWrappingAndResetsOnResize) {
    HWND e = Make(ES_MULTILINE, "aaaa bbbb cccc dddd eeee ffff", 400, 100);
    RECT def{};
    Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&def));
    RECT client;
    GetClientRect(e, &client);
    // The default rectangle leaves less than 8 pixels of the client width unused.
    EXPECT_GT(def.right - def.left, client.right - 8);
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 1);
    HDC dc = GetDC(e);
    SIZE word{};
    GetTextExtentPoint32A(dc, "aaaa bbbb ", 10, &word);
    ReleaseDC(e, dc);
    // Wide enough for two words with their blanks plus 2 pixels, so the six words wrap into three
    // lines.
    RECT narrow{10, 5, 10 + word.cx + 2, 90};
    // EM_SETRECTNP differs from EM_SETRECT in not redrawing; the line count read below shows that
    // the text is wrapped anew all the same.
    Send(e, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&narrow));
    RECT got{};
    Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_TRUE(EqualRect(&got, &narrow));
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 3);
    EXPECT_EQ(static_cast<short>(LOWORD(Send(e, EM_POSFROMCHAR, 0))), 10);
    EXPECT_EQ(static_cast<short>(HIWORD(Send(e, EM_POSFROMCHAR, 0))), 5);
    // Relative: each edge moves by the amounts given.
    RECT wider{0, 0, word.cx, 0};
    Send(e, EM_SETRECT, 1, reinterpret_cast<LPARAM>(&wider));
    Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.right, narrow.right + word.cx);
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 2);
    // A new size discards the rectangle set above. The left edge alone is compared with the
    // default, because the right one follows the 20 extra pixels.
    SetWindowPos(e, nullptr, 0, 0, 420, 100, SWP_NOMOVE | SWP_NOZORDER);
    Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.left, def.left);
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 1);
}

TEST_F(EditWordsTest, SingleLineWithoutAutoScrollStopsAtItsWidth) {
    for (DWORD style : {0UL, static_cast<unsigned long>(ES_AUTOHSCROLL)}) {
        HWND e = Make(style, "", 60, 24);
        // Creating and focusing the control may notify the parent too; only codes caused by typing
        // should count.
        Log().clear();
        for (int i = 0; i < 40; ++i) Send(e, WM_CHAR, 'w');
        size_t typed = Text(e).size();
        std::vector<int> notes = Notes();
        bool refused = std::find(notes.begin(), notes.end(), EN_MAXTEXT) != notes.end();
        if (style) {
            EXPECT_EQ(typed, 40u);
            EXPECT_FALSE(refused);
        } else {
            // How many letters fit in 60 pixels depends on the font, so only the bounds are fixed:
            // some were taken and some refused.
            EXPECT_GT(typed, 0u);
            EXPECT_LT(typed, 40u);
            EXPECT_TRUE(refused);
            // A program still sets any text.
            SetWindowTextA(e, std::string(40, 'w').c_str());
            EXPECT_EQ(Text(e).size(), 40u);
        }
        // The next round's control has the same id, and Notes couldn't tell the two apart.
        DestroyWindow(e);
    }
}

TEST_F(EditWordsTest, ScrollBarsStayDisabledWhileTheTextFitsAndWrapSettles) {
    // Room for four whole lines and 2 spare pixels, which is where the page size of 4 below comes
    // from.
    HWND e = Make(ES_MULTILINE | WS_VSCROLL, "short", 200, 4 * lineHeight + 2);
    RECT before;
    GetClientRect(e, &before);
    EXPECT_TRUE(GetWindowLongA(e, GWL_STYLE) & WS_VSCROLL);
    // EnableScrollBar returns FALSE when the bar is already in the requested state, so the call
    // serves as a query here and again after the overflow.
    EXPECT_FALSE(EnableScrollBar(e, SB_VERT, ESB_DISABLE_BOTH));  // already disabled
    std::string many;
    for (int i = 0; i < 40; ++i) many += "word ";
    SetWindowTextA(e, many.c_str());
    EXPECT_GT(Send(e, EM_GETLINECOUNT), 4);
    EXPECT_FALSE(EnableScrollBar(e, SB_VERT, ESB_ENABLE_BOTH));  // enabled by the overflow
    RECT after;
    GetClientRect(e, &after);
    // The bar keeps its place whether enabled or not, so the wrapping width is the same before and
    // after the text overflows.
    EXPECT_TRUE(EqualRect(&before, &after));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(e, SB_VERT, &si);
    // The range counts lines from 0, so its maximum is the last line's index.
    EXPECT_EQ(si.nMax, Send(e, EM_GETLINECOUNT) - 1);
    EXPECT_EQ(si.nPage, 4u);
    // Hiding the bar from outside re-wraps once to the wider client.
    int wrapped = static_cast<int>(Send(e, EM_GETLINECOUNT));
    ShowScrollBar(e, SB_VERT, FALSE);
    // The wider client may or may not save a line, hence "at most" and not "fewer".
    EXPECT_LE(Send(e, EM_GETLINECOUNT), wrapped);
}

}  // namespace
