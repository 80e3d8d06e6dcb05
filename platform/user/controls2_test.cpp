// Scroll bar, list box and combo box: dragging, repeating, type-ahead,
// several columns, tab stops and the drop-down keys.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "user_test_support.h"

namespace {

// Milliseconds reported by the message clock while these tests run. It moves only when a test adds
// to it, so repeat delays and type-ahead pauses do not depend on real time.
uint64_t g_controls2Now = 0;

// One message as the parent received it. For WM_COMMAND, `code` is the notification and `value`
// holds the control's id rather than a position.
struct Controls2Heard {
    UINT message;
    int code;  // notification or scroll code, key for the *TOITEM messages
    int value; // scroll position or caret index
};

// Shared by the parent procedure, which appends, and the tests, which clear it before the step
// they want to examine. It outlives a single test, so SetUp empties it too.
std::vector<Controls2Heard>& Heards() {
    static std::vector<Controls2Heard> heard;
    return heard;
}

// Answers for the keyboard messages of list boxes that want them.
int vkeyAnswer = -1, charAnswer = -1;

// A parent that applies scroll-bar codes to the bar that sent them, as a
// program would, and remembers every notification.
LRESULT CALLBACK Controls2ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_HSCROLL: case WM_VSCROLL: {
        auto bar = reinterpret_cast<HWND>(lp);
        // The position travels as 16 bits; the cast to short keeps its sign.
        int code = LOWORD(wp), pos = static_cast<short>(HIWORD(wp));
        Heards().push_back(Controls2Heard{m, code, pos});
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(bar, SB_CTL, &si);
        // SB_THUMBTRACK, SB_TOP, SB_BOTTOM and SB_ENDSCROLL take the last branch and leave the
        // position alone, so a drag is recorded but moves nothing until SB_THUMBPOSITION. nPage is
        // unsigned and is cast so that the sums stay signed: position 4 less a page of 20 must
        // give -16.
        int to = code == SB_LINEUP ? si.nPos - 1
               : code == SB_LINEDOWN ? si.nPos + 1
               : code == SB_PAGEUP ? si.nPos - static_cast<int>(si.nPage)
               : code == SB_PAGEDOWN ? si.nPos + static_cast<int>(si.nPage)
               : code == SB_THUMBPOSITION ? pos
                                          : si.nPos;
        SetScrollPos(bar, SB_CTL, to, TRUE);
        return 0;
    }
    case WM_COMMAND: Heards().push_back(Controls2Heard{m, HIWORD(wp), LOWORD(wp)}); return 0;
    // The return value steers the list: -1 asks for its usual action, -2 says the key was handled,
    // and an index names the item to select.
    case WM_VKEYTOITEM: Heards().push_back(Controls2Heard{m, LOWORD(wp), HIWORD(wp)}); return vkeyAnswer;
    case WM_CHARTOITEM: Heards().push_back(Controls2Heard{m, LOWORD(wp), HIWORD(wp)}); return charAnswer;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// Keeps the order of arrival, so that tests can compare whole sequences and not just counts.
std::vector<int> Controls2Codes(UINT message) {
    std::vector<int> out;
    for (const Controls2Heard& h : Heards())
        if (h.message == message) out.push_back(h.code);
    return out;
}

// Gives each test a visible top-level parent that records messages, plus a clock moved by hand.
// Mouse and Key inject display events through the parent, while some tests send messages straight
// to a control to bypass that routing.
class Controls2Test : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_controls2Now = 10000;
        platform::SetMessageClock([] { return g_controls2Now; });
        WNDCLASSA wc{};
        wc.lpfnWndProc = Controls2ParentProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Controls2Parent";
        // Registration happens again for every test, so the class name must be free by then. The
        // assertion stops SetUp before it tries to create a window of a missing class.
        ASSERT_NE(RegisterClassA(&wc), 0);
        parent = CreateWindowExA(0, "Controls2Parent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        // Cleared after the window exists, so that nothing heard during creation counts in a test.
        Heards().clear();
        vkeyAnswer = charAnswer = -1;
    }
    void TearDown() override {
        platform::SetMessageClock(nullptr);
        WindowTest::TearDown();
    }
    // For a child window the menu argument carries the control id; the cast through intptr_t
    // widens the int to pointer size first.
    HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, int id = 7) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // A display event at a point of `control`'s client area.
    void Mouse(platform::display::Event::Kind kind, HWND control, int x, int y) {
        // Goes from the control's client area to the screen and then to an offset from the
        // parent's outer corner, frame included. The window rectangle is read on every call, so
        // the offset stays right after a move or resize.
        POINT p{x, y};
        ClientToScreen(control, &p);
        RECT wr;
        GetWindowRect(parent, &wr);
        platform::display::Event e{};
        e.kind = kind;
        e.button = 1;
        e.x = p.x - wr.left;
        e.y = p.y - wr.top;
        Inject(e, parent);
    }
    // The event goes to the top-level window, so a test must first give the focus to the control
    // that should receive the key.
    void Key(int vk, bool down = true) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = vk;
        Inject(e, parent);
    }
    // The clock moves before the pump, so timers that have just come due are delivered within this
    // call.
    void Tick(uint64_t ms) {
        g_controls2Now += ms;
        platform::PumpPendingMessages();
    }
    // The caller passes the message because list boxes and combo boxes use different ones,
    // LB_ADDSTRING and CB_ADDSTRING.
    void AddStrings(HWND list, UINT message, std::initializer_list<const char*> items) {
        for (const char* s : items) SendMessageA(list, message, 0, reinterpret_cast<LPARAM>(s));
    }
    int ItemHeight(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)); }
    HWND parent = nullptr;
};

using Kind = platform::display::Event::Kind;

// The bars below are 200 wide with 16-pixel arrows, range 0..100, page 20:
// the thumb is 33 pixels over a 168-pixel track, with 135 pixels of travel
// for positions 0..81.
TEST_F(Controls2Test, ThumbDragTracksThenSetsAndEscPutsItBack) {
    HWND bar = Make("SCROLLBAR", SBS_HORZ | WS_TABSTOP, 10, 10, 200, 16);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    platform::PumpPendingMessages();
    Heards().clear();
    Mouse(Kind::ButtonDown, bar, 30, 8);  // on the thumb (16..49)
    Mouse(Kind::MouseMove, bar, 57, 8);   // 27 pixels: 27 * 81 / 135 = 16.2
    Mouse(Kind::MouseMove, bar, 400, 8);  // far past the end: the last position
    SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // Read while the button is still down: the drag position is 81 although the parent has not yet
    // applied any position, since it ignores SB_THUMBTRACK.
    GetScrollInfo(bar, SB_CTL, &track);
    EXPECT_EQ(track.nTrackPos, 81);
    Mouse(Kind::ButtonUp, bar, 400, 8);
    std::vector<std::pair<int, int>> got;
    for (const Controls2Heard& h : Heards()) got.push_back({h.code, h.value});
    // Tracking reports 16 and then 81, the highest position: 100 - 20 + 1. The release repeats the
    // last one as SB_THUMBPOSITION before SB_ENDSCROLL.
    std::vector<std::pair<int, int>> want{{SB_THUMBTRACK, 16}, {SB_THUMBTRACK, 81}, {SB_THUMBPOSITION, 81}, {SB_ENDSCROLL, 0}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 81);
    EXPECT_EQ(GetCapture(), nullptr);

    // Esc during a drag reports the position the drag began from.
    SetScrollPos(bar, SB_CTL, 40, TRUE);
    Heards().clear();
    // Position 40 puts the thumb's left edge at 16 + 5400 / 81 = 82 in whole pixels; 5 more lands
    // inside the thumb, at 87.
    int thumb = 16 + 135 * 40 / 81 + 5;
    Mouse(Kind::ButtonDown, bar, thumb, 8);
    EXPECT_EQ(GetFocus(), bar);
    // 60 pixels left is 60 * 81 / 135 = 36 positions, so the tracked value falls to about 4. The
    // check below asks just for less than 40 and so does not depend on rounding.
    Mouse(Kind::MouseMove, bar, thumb - 60, 8);
    Key(VK_ESCAPE);
    Key(VK_ESCAPE, false);
    Mouse(Kind::ButtonUp, bar, thumb - 60, 8);
    // Must stop the test when messages are missing, as the checks below index into the list.
    ASSERT_GE(Heards().size(), 3u);
    EXPECT_EQ(Heards()[0].code, SB_THUMBTRACK);
    EXPECT_LT(Heards()[0].value, 40);
    // The button is released after Esc as well, yet there is a single SB_THUMBPOSITION: the
    // release must not set the dragged position after all.
    EXPECT_EQ(Controls2Codes(WM_HSCROLL), (std::vector<int>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_EQ(Heards()[1].value, 40);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
}

TEST_F(Controls2Test, HeldArrowsAndTrackRepeatOnTheClock) {
    HWND bar = Make("SCROLLBAR", SBS_HORZ, 10, 10, 200, 16);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    platform::PumpPendingMessages();
    struct Case {
        int start;
        int x;                        // where the button is held
        std::vector<uint64_t> ticks;  // clock steps while held
        std::vector<int> codes;       // what the parent hears, release included
        int pos;
    } cases[] = {
        // One step at once, the next after the first delay, then quickly.
        {0, 195, {399, 1, 50, 50}, {SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}, 4},
        {4, 5, {400, 50}, {SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}, 1},
        // Paging stops once the thumb reaches the pointer (at 180).
        {0, 180, {400, 50, 50, 50, 50}, {SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}, 80},
    };
    // In the first case the press steps once, 399 ms add nothing, the next millisecond reaches the
    // 400 ms delay, and two ticks of 50 ms bring the position to 4. In the paging case the
    // position goes 20, 40, 60, 80. At 80 the thumb starts at 16 + 135 * 80 / 81 = 149 and covers
    // x = 180, so the last two ticks send nothing.
    for (const Case& c : cases) {
        SetScrollPos(bar, SB_CTL, c.start, TRUE);
        Heards().clear();
        Mouse(Kind::ButtonDown, bar, c.x, 8);
        for (uint64_t t : c.ticks) Tick(t);
        Mouse(Kind::ButtonUp, bar, c.x, 8);
        // A full second is well past the first delay, so a timer left running would show up in the
        // codes and in the position.
        Tick(1000);  // nothing repeats after the release
        EXPECT_EQ(Controls2Codes(WM_HSCROLL), c.codes) << "held at " << c.x;
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.pos) << "held at " << c.x;
    }
}

TEST_F(Controls2Test, FocusedScrollBarTakesTheKeyboard) {
    HWND bar = Make("SCROLLBAR", SBS_VERT | WS_TABSTOP, 10, 10, 16, 200);
    SetScrollRange(bar, SB_CTL, 0, 50, TRUE);
    SetFocus(bar);
    platform::PumpPendingMessages();
    struct Case {
        int key, code;
    } cases[] = {{VK_DOWN, SB_LINEDOWN}, {VK_RIGHT, SB_LINEDOWN}, {VK_UP, SB_LINEUP}, {VK_LEFT, SB_LINEUP},
                 {VK_NEXT, SB_PAGEDOWN}, {VK_PRIOR, SB_PAGEUP}, {VK_HOME, SB_TOP}, {VK_END, SB_BOTTOM}};
    // Left and right give the same line codes as up and down even on a vertical bar. Only the
    // codes are compared: the parent does not act on SB_TOP or SB_BOTTOM, and with no page set the
    // page codes move nothing.
    for (const Case& c : cases) {
        Heards().clear();
        Key(c.key);
        Key(c.key, false);
        EXPECT_EQ(Controls2Codes(WM_VSCROLL), (std::vector<int>{c.code, SB_ENDSCROLL})) << c.key;
    }
}

TEST_F(Controls2Test, DisabledArrowsIgnorePresses) {
    HWND bar = Make("SCROLLBAR", SBS_HORZ, 10, 10, 200, 16);
    SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    struct Case {
        UINT arrows;
        int x;  // pressed (left arrow, right arrow, track)
        std::vector<int> codes;
    } cases[] = {
        {ESB_DISABLE_RTDN, 195, {}},
        {ESB_DISABLE_RTDN, 5, {SB_LINEUP, SB_ENDSCROLL}},
        {ESB_DISABLE_LTUP, 5, {}},
        {ESB_DISABLE_BOTH, 30, {}},
        {ESB_ENABLE_BOTH, 195, {SB_LINEDOWN, SB_ENDSCROLL}},
    };
    // The bar is reused, so each case replaces the arrow state left by the one before. With both
    // arrows disabled, even a press on the track at x = 30 must stay silent.
    for (const Case& c : cases) {
        EnableScrollBar(bar, SB_CTL, c.arrows);
        Heards().clear();
        // Sent straight to the bar with no button-up after it. The expected SB_ENDSCROLL must
        // therefore arrive before SendMessageA returns.
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, 8));
        EXPECT_EQ(Controls2Codes(WM_HSCROLL), c.codes) << c.arrows << " at " << c.x;
    }
}

TEST_F(Controls2Test, SizeBoxDragResizesTheTopLevelWindow) {
    RECT client;
    GetClientRect(parent, &client);
    // Sits in the bottom right corner of the client area, where dragging changes the width and
    // height but leaves the window's top left in place.
    HWND box = Make("SCROLLBAR", SBS_SIZEBOX | SBS_SIZEGRIP, client.right - 16, client.bottom - 16, 16, 16);
    platform::PumpPendingMessages();
    Heards().clear();
    Mouse(Kind::ButtonDown, box, 8, 8);
    Mouse(Kind::MouseMove, box, 38, -12);  // 30 wider, 20 lower
    Mouse(Kind::ButtonUp, box, 38, -12);
    RECT r;
    GetWindowRect(parent, &r);
    // The drag runs from (8, 8) to (38, -12), which turns the 400 by 300 window into 430 by 280.
    EXPECT_EQ(r.right - r.left, 430);
    EXPECT_EQ(r.bottom - r.top, 280);
    EXPECT_TRUE(Heards().empty());  // a size box does not scroll
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Controls2Test, ListBoxTypeAheadFollowsThePrefix) {
    // LBS_NOTIFY is needed for the LBN_SELCHANGE count at the end. Without LBS_SORT the items keep
    // the order in which they are added, and the expected indexes rely on that.
    HWND list = Make("LISTBOX", LBS_NOTIFY, 10, 10, 150, 100);
    AddStrings(list, LB_ADDSTRING, {"apple", "apricot", "banana", "Blueberry", "cherry"});
    SetFocus(list);
    struct Case {
        uint64_t pause;
        char typed;
        int selected;
    } cases[] = {
        {0, 'b', 2},     // first item starting with b
        {100, 'b', 3},   // "bb" matches nothing: the next b item (case does not matter)
        {100, 'b', 2},   // and round again
        {2000, 'a', 0},  // a pause starts a new prefix
        {100, 'p', 0},   // "ap": apple still fits, the choice stays (and is announced again)
        {100, 'r', 1},   // "apr"
        {100, 'z', 1},   // nothing starts with z
    };
    // The cases build on each other: the prefix and the selection carry over, and only a long
    // enough pause starts a new prefix.
    for (const Case& c : cases) {
        g_controls2Now += c.pause;
        SendMessageA(list, WM_CHAR, static_cast<unsigned char>(c.typed), 1);
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.selected) << c.typed;
    }
    std::vector<int> notes = Controls2Codes(WM_COMMAND);
    // Seven characters but six notifications: "ap" announces apple again although the choice
    // stays, while z finds nothing and is silent.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), LBN_SELCHANGE), 6);
}

TEST_F(Controls2Test, ListBoxOwnerSeesKeysFirstWhenItWantsThem) {
    HWND list = Make("LISTBOX", LBS_WANTKEYBOARDINPUT, 10, 10, 150, 100);
    AddStrings(list, LB_ADDSTRING, {"a", "b", "c", "d", "e"});
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    struct Case {
        int key, answer, selected;
    } cases[] = {
        {VK_DOWN, -1, 2},  // the usual action
        {VK_DOWN, -2, 2},  // the owner handled it
        {VK_END, 0, 0},    // the owner names the item
    };
    // The selection carries over from one case to the next: it starts at 1, moves to 2, stays at
    // 2, and then goes to the owner's item 0 instead of the last item, which VK_END would normally
    // choose.
    for (const Case& c : cases) {
        Heards().clear();
        vkeyAnswer = c.answer;
        // Taken before the key is sent, because the owner must be told the caret as it was before
        // any move.
        int caret = static_cast<int>(SendMessageA(list, LB_GETCARETINDEX, 0, 0));
        SendMessageA(list, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1);
        // The list lacks LBS_NOTIFY, so selection changes add no WM_COMMAND and the question to
        // the owner is the sole entry.
        ASSERT_EQ(Heards().size(), 1u);
        EXPECT_EQ(Heards()[0].message, static_cast<UINT>(WM_VKEYTOITEM));
        EXPECT_EQ(Heards()[0].code, c.key);
        EXPECT_EQ(Heards()[0].value, caret);
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.selected);
    }
    // Lists with strings search typed characters themselves.
    Heards().clear();
    SendMessageA(list, WM_CHAR, 'd', 1);
    EXPECT_TRUE(Controls2Codes(WM_CHARTOITEM).empty());
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);

    // Owner-drawn lists without strings ask about characters.
    HWND drawn = Make("LISTBOX", LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWFIXED, 10, 120, 150, 100, 8);
    // Without LBS_HASSTRINGS an owner-drawn list takes the last argument as item data and not as a
    // string pointer, so plain numbers will do.
    for (LPARAM data = 1; data <= 4; ++data) SendMessageA(drawn, LB_ADDSTRING, 0, data);
    Heards().clear();
    charAnswer = 2;
    SendMessageA(drawn, WM_CHAR, 'x', 1);
    EXPECT_EQ(Controls2Codes(WM_CHARTOITEM), std::vector<int>{'x'});
    EXPECT_EQ(SendMessageA(drawn, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(Controls2Test, MultiColumnListHitsNavigatesAndScrollsByColumns) {
    // The list's height is given in rows, so a throwaway list box supplies the item height before
    // the real one is created.
    HWND probe = Make("LISTBOX", 0, 0, 0, 50, 50, 9);
    int h = ItemHeight(probe);
    DestroyWindow(probe);
    // The client area must hold exactly four rows, so the height of the horizontal bar is added on
    // top. All the expected indexes below assume four items to a column.
    HWND list = Make("LISTBOX", LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT | WS_HSCROLL, 10, 10, 200, 4 * h + GetSystemMetrics(SM_CYHSCROLL));
    SendMessageA(list, LB_SETCOLUMNWIDTH, 50, 0);
    for (int i = 0; i < 30; ++i) {
        std::string s = "item" + std::to_string(i);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
    RECT client;
    GetClientRect(list, &client);
    ASSERT_EQ(client.bottom, 4 * h);  // the horizontal bar is shown: 30 items need 8 columns
    // With columns 50 wide, x = 60 falls in column 1 and the y value in row 2: 1 * 4 + 2 = 6.
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(60, 2 * h + 1)), 6);
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 2 * h);
    EXPECT_EQ(r.right, 100);
    SendMessageA(list, LB_SETCURSEL, 6, 0);
    struct Case {
        int key, selected, top;
    } cases[] = {{VK_RIGHT, 10, 0}, {VK_LEFT, 6, 0}, {VK_DOWN, 7, 0}, {VK_UP, 6, 0},
                 {VK_END, 29, 16},   // the last column comes into view
                 {VK_LEFT, 25, 16}, {VK_HOME, 0, 0}};
    // Right and left move by a whole column, four items. Item 29 is in column 7; four columns fit
    // in 200 pixels, so column 4 becomes the first one shown and the top index is 16. Item 25 is
    // in column 6, still in view, so the top stays.
    for (const Case& c : cases) {
        SendMessageA(list, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1);
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.selected) << c.key;
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), c.top) << c.key;
    }
    SendMessageA(list, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 4);
    // The bar counts columns while the top index counts items: position 1 matches top index 4.
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 1);
    SendMessageA(list, WM_HSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 16);  // no further than the last full view
    // The hit test follows the scrolled view: column 1 on screen is now column 5, and 5 * 4 + 0 =
    // 20.
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(60, 1)), 20);
}

TEST_F(Controls2Test, ListBoxTopIndexWheelAndScrollBarsStayInStep) {
    HWND probe = Make("LISTBOX", 0, 0, 0, 50, 50, 9);
    int h = ItemHeight(probe);
    DestroyWindow(probe);
    HWND list = Make("LISTBOX", WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 5 * h);
    AddStrings(list, LB_ADDSTRING, {"a", "b", "c"});
    // The style was requested at creation, but the bit goes away while three items fit in five
    // rows, and returns once there are twenty.
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);  // everything fits
    for (int i = 3; i < 20; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    struct Case {
        UINT message;
        WPARAM wParam;
        int top;
    } cases[] = {
        {LB_SETTOPINDEX, 3, 3},
        {LB_SETTOPINDEX, 19, 15},  // no further than a full last page
        {LB_SETCARETINDEX, 1, 1},  // the caret item comes into view
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 4},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), 0},
        {WM_VSCROLL, SB_PAGEDOWN, 5},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), 9},
        {WM_VSCROLL, SB_BOTTOM, 15},
    };
    // Each case starts from the top index the last one left. The highest is 20 - 5 = 15. One wheel
    // notch down is three lines, 1 to 4; two notches up would be six lines, which stops at 0.
    for (const Case& c : cases) {
        SendMessageA(list, c.message, c.wParam, 0);
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), c.top) << c.message;
        // Checked after every route, since the bar's position must follow the top index whichever
        // message changed it. The maximum is the last index, 19, and not the item count.
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(list, SB_VERT, &si);
        EXPECT_EQ(si.nPos, c.top);
        EXPECT_EQ(si.nMax, 19);
        EXPECT_EQ(si.nPage, 5u);
    }
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
    SendMessageA(list, LB_SETHORIZONTALEXTENT, 600, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), 600);
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
    RECT client;
    // Measured only after the horizontal extent is set, because the expected page step is the
    // client width and the last position is the extent less that width.
    GetClientRect(list, &client);
    SendMessageA(list, WM_HSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), client.right);
    SendMessageA(list, WM_HSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 600 - client.right);
}

// Column of the first dark pixel in the first item's row, right of the
// item's margin.
int FirstInk(HWND top, HWND list) {
    // Pending paints have to finish first, or the image would still show the list as it was before
    // the last change.
    platform::PumpPendingMessages();
    std::vector<uint32_t> pixels;
    int width, height;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(platform::GetWindowImage(top, pixels, width, height));
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    RECT wr;
    GetWindowRect(top, &wr);
    RECT item;
    SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // Columns form the outer loop, so the first dark pixel found is the leftmost one in any row of
    // the item, not the one nearest the top.
    for (int x = 1; x < 300; ++x)
        for (int y = item.top; y < item.bottom; ++y) {
            // The image starts at the window's outer corner, so the list's client origin is moved
            // from screen to window coordinates before the row and column are added.
            uint32_t p = pixels[static_cast<size_t>(origin.y - wr.top + y) * width + (origin.x - wr.left + x)];
            if ((p & 0xff) < 0x80) return x;
        }
    return -1;
}

TEST_F(Controls2Test, TabStopsPlaceTheTextInDialogUnits) {
    HWND list = Make("LISTBOX", LBS_USETABSTOPS, 10, 10, 320, 60);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tW"));
    HDC dc = GetDC(list);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(list, dc);
    int ave = tm.tmAveCharWidth;
    ASSERT_GT(ave, 0);
    // Four dialog units make one average character, so the default stop of 32 units is 8 * ave
    // pixels. This run is the baseline for the cases below.
    int byDefault = FirstInk(parent, list);  // every 32 units: eight average characters
    ASSERT_GT(byDefault, 8 * ave);
    struct Case {
        std::vector<int> stops;
        int units;  // where "W" starts, in dialog units
    } cases[] = {{{64}, 64}, {{16, 48}, 16}, {{}, 32}};
    for (const Case& c : cases) {
        // A count of zero with a null pointer brings the default stops back, so the last case
        // expects no shift from the baseline.
        SendMessageA(list, LB_SETTABSTOPS, c.stops.size(), c.stops.empty() ? 0 : reinterpret_cast<LPARAM>(c.stops.data()));
        // Comparing with the baseline cancels the margin and the blank left edge of the "W". For
        // 64 units the shift is 32 * ave / 4 = 8 * ave; for 16 it is 4 * ave to the left. The stop
        // at 48 is not reached, since the text has one tab.
        EXPECT_EQ(FirstInk(parent, list) - byDefault, (c.units - 32) * ave / 4) << c.units;
    }
}

class ComboKeysTest : public Controls2Test {
protected:
    // Returns a focused, closed combo with "red" selected. The list of messages is cleared last,
    // so a test sees just what its own actions cause.
    HWND MakeCombo(DWORD style) {
        HWND c = Make("COMBOBOX", style, 10, 10, 200, 150, 8);
        AddStrings(c, CB_ADDSTRING, {"red", "green", "blue", "grey"});
        SendMessageA(c, CB_SETCURSEL, 0, 0);
        SetFocus(c);
        platform::PumpPendingMessages();
        Heards().clear();
        return c;
    }
    // Presses the keys in order and releases them in reverse, as a chord is played: for Alt+Down,
    // Alt goes down first and comes up last, so it is still held while the arrow is handled.
    void Press(std::initializer_list<int> keys) {
        for (int k : keys) Key(k);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) Key(*k, false);
    }
};

TEST_F(ComboKeysTest, F4AndAltArrowsOpenAndCloseInOrder) {
    for (DWORD style : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        HWND c = MakeCombo(style);
        struct Case {
            std::initializer_list<int> keys;
            bool dropped;
            std::vector<int> notes;
        } cases[] = {
            {{VK_F4}, true, {CBN_DROPDOWN}},
            {{VK_F4}, false, {CBN_SELENDOK, CBN_CLOSEUP}},
            {{VK_LMENU, VK_DOWN}, true, {CBN_DROPDOWN}},
            {{VK_DOWN}, true, {CBN_SELCHANGE}},
            {{VK_LMENU, VK_UP}, false, {CBN_SELENDOK, CBN_CLOSEUP}},
            {{VK_LMENU, VK_UP}, true, {CBN_DROPDOWN}},
            {{VK_ESCAPE}, false, {CBN_SELENDCANCEL, CBN_CLOSEUP}},
        };
        // Each case begins with the combo open or closed as the one before left it, so the order
        // of the rows matters.
        for (const Case& k : cases) {
            Heards().clear();
            Press(k.keys);
            EXPECT_EQ(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0), k.dropped) << style;
            std::vector<int> notes = Controls2Codes(WM_COMMAND);
            // A combo with an edit field may also report edit changes. Dropping those lets both
            // styles share one table of expected notifications.
            notes.erase(std::remove_if(notes.begin(), notes.end(), [](int n) { return n == CBN_EDITCHANGE || n == CBN_EDITUPDATE; }),
                        notes.end());
            EXPECT_EQ(notes, k.notes) << style << " " << *k.keys.begin();
        }
        // The single plain Down moved the choice from 0 to 1; opening again and leaving with Esc
        // must not alter it.
        EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
        DestroyWindow(c);
    }
}

TEST_F(ComboKeysTest, TheDropDownIsATopLevelComboLBox) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST);
    std::vector<HWND> lists;
    // The callback has no captures, so that it converts to a plain function pointer; the vector
    // reaches it through the LPARAM.
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            char name[32] = {};
            GetClassNameA(w, name, sizeof name);
            if (std::string(name) == "ComboLBox") reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&lists));
    // The list window must exist before the combo is first dropped, since it is found here ahead
    // of CB_SHOWDROPDOWN.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "LISTBOX", nullptr), nullptr);
    EXPECT_GT(SendMessageA(c, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lists[0], LB_GETCOUNT, 0, 0), SendMessageA(c, CB_GETCOUNT, 0, 0));
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(IsWindowVisible(lists[0]));
    DestroyWindow(c);
}

TEST_F(ComboKeysTest, ExtendedUiOpensWithDownAndIgnoresF4) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(c, CB_GETEXTENDEDUI, 0, 0), 0);
    SendMessageA(c, CB_SETEXTENDEDUI, TRUE, 0);
    EXPECT_EQ(SendMessageA(c, CB_GETEXTENDEDUI, 0, 0), 1);
    Press({VK_F4});
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    Press({VK_DOWN});
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0);  // opening does not move the choice
    Press({VK_DOWN});
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
    // The sequence also proves that F4 sent nothing: the first Down opens the list and the second
    // one changes the choice.
    EXPECT_EQ(Controls2Codes(WM_COMMAND), (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0), TRUE);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboKeysTest, DropDownListTypeAheadChoosesByPrefix) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST);
    struct Case {
        uint64_t pause;
        char typed;
        const char* shown;
    } cases[] = {{0, 'g', "green"}, {100, 'r', "green"}, {100, 'e', "green"}, {100, 'y', "grey"},
                 {2000, 'r', "red"}, {100, 'b', "blue"}, {100, 'q', "blue"}};
    // "g", "gr" and "gre" all keep green, and "grey" moves on to grey. After the pause "r" starts
    // afresh; "rb" fits nothing, so b alone finds blue, and q leaves the choice as it is.
    for (const Case& k : cases) {
        g_controls2Now += k.pause;
        SendMessageA(c, WM_CHAR, static_cast<unsigned char>(k.typed), 1);
        char text[32] = {};
        GetWindowTextA(c, text, sizeof text);
        EXPECT_STREQ(text, k.shown) << k.typed;
    }
    std::vector<int> notes = Controls2Codes(WM_COMMAND);
    // Green, grey, red and blue make four. Unlike the plain list box above, a character that keeps
    // the same item is not announced again.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), CBN_SELCHANGE), 4);
}

TEST_F(ComboKeysTest, DroppedWidthWidensTheList) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(c, CB_GETDROPPEDWIDTH, 0, 0), 200);
    EXPECT_EQ(SendMessageA(c, CB_SETDROPPEDWIDTH, 300, 0), 300);
    EXPECT_EQ(SendMessageA(c, CB_GETDROPPEDWIDTH, 0, 0), 300);
    RECT r;
    SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.right - r.left, 300);
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = FindWindowExA(nullptr, nullptr, "ComboLBox", nullptr);
    ASSERT_NE(list, nullptr);
    RECT lr;
    GetWindowRect(list, &lr);
    EXPECT_EQ(lr.right - lr.left, 300);
    SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
    // The combo is 200 wide, so asking for 50 yields 200, and the message returns the width in
    // effect.
    EXPECT_EQ(SendMessageA(c, CB_SETDROPPEDWIDTH, 50, 0), 200);  // never narrower than the combo
}

// A tool bar places its combo with the face and the list's height together,
// as it did at creation: the combo stays as high as its face and its list
// drops right below it, as high as the rest.
TEST_F(ComboKeysTest, AHeightGivenLaterIsTheFaceAndTheDroppedList) {
    for (DWORD style : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        HWND c = MakeCombo(style);
        RECT face;
        GetWindowRect(c, &face);
        const int faceHeight = face.bottom - face.top;
        ASSERT_LT(faceHeight, 60) << style;
        // Both heights differ from the 150 given at creation, and the second is smaller than the
        // first, so the list must be able to shrink as well as grow.
        for (int height : {300, 160}) {
            SetWindowPos(c, nullptr, 20, 12, 220, height, SWP_NOZORDER | SWP_NOACTIVATE);
            RECT r;
            GetWindowRect(c, &r);
            EXPECT_EQ(r.bottom - r.top, faceHeight) << style << " " << height;
            EXPECT_EQ(r.right - r.left, 220) << style;
            SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
            HWND list = FindWindowExA(nullptr, nullptr, "ComboLBox", nullptr);
            ASSERT_NE(list, nullptr);
            RECT lr;
            GetWindowRect(list, &lr);
            EXPECT_EQ(lr.top, r.bottom) << style << " " << height;
            // The given height is split between the two: with a face of 24, for example, 300 would
            // leave 276 for the list.
            EXPECT_EQ(lr.bottom - lr.top, height - faceHeight) << style << " " << height;
            SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
        }
        // The lookup by class name takes the first ComboLBox it finds, so this combo and its list
        // must be gone before the next style is tried.
        DestroyWindow(c);
    }
}

}  // namespace
