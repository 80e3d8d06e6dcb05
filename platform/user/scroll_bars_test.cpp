// Scroll bars: when a window's bar shows, hides or is disabled, the arrow
// states EnableScrollBar keeps, the scroll-bar control's arrow pictures, and
// list boxes that keep a disabled bar.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "user_test_support.h"

namespace {

class ScrollBarsTest : public WindowTest {
protected:
    // EnableScrollBar answers FALSE when the arrows already are as asked;
    // the probe leaves them that way.
    static bool ArrowsAre(HWND w, UINT bar, UINT arrows) { return !EnableScrollBar(w, bar, arrows); }
    static bool Shown(HWND w, DWORD bit) { return GetWindowLongA(w, GWL_STYLE) & bit; }

    // Client pixels of a child of `top` as last painted.
    std::function<COLORREF(int, int)> Image(HWND top, HWND child) {
        platform::PumpPendingMessages();
        auto pixels = std::make_shared<std::vector<uint32_t>>();
        int w = 0, h = 0;
        EXPECT_TRUE(platform::GetWindowImage(top, *pixels, w, h));
        POINT origin{0, 0};
        ClientToScreen(child, &origin);
        RECT frame;
        GetWindowRect(top, &frame);
        int dx = origin.x - frame.left, dy = origin.y - frame.top;
        return [pixels, w, h, dx, dy](int x, int y) -> COLORREF {
            int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= w || py >= h) return CLR_INVALID;
            uint32_t p = (*pixels)[static_cast<size_t>(py * w + px)];
            return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        };
    }
    static int Count(const std::function<COLORREF(int, int)>& image, RECT box, COLORREF colour) {
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) n += image(x, y) == colour;
        return n;
    }
};

TEST_F(ScrollBarsTest, WindowBarShowsHidesOrIsDisabledByItsRange) {
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    struct Case {
        UINT extra;
        int min, max;
        UINT page;
        bool shown, disabled;
    } cases[] = {
        {0, 0, 99, 10, true, false},
        {0, 0, 9, 10, false, false},                   // everything fits: gone
        {SIF_DISABLENOSCROLL, 0, 9, 10, true, true},   // fits, kept greyed
        {0, 0, 99, 10, true, false},                   // room to scroll enables it again
        {SIF_DISABLENOSCROLL, 5, 5, 0, true, true},    // an empty range
        {0, 0, 9, 9, true, false},                     // one position left to scroll
        {SIF_DISABLENOSCROLL, 0, 0, 0, true, true},
        {0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | c.extra, c.min, c.max, c.page, 0, 0};
        SetScrollInfo(w, SB_VERT, &si, TRUE);
        EXPECT_EQ(Shown(w, WS_VSCROLL), c.shown) << c.max << "/" << c.page << " " << c.extra;
        if (c.shown) {
            EXPECT_TRUE(ArrowsAre(w, SB_VERT, c.disabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH)) << c.max << "/" << c.page;
        }
    }
    // A bar kept disabled still takes its room from the client area.
    SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 0};
    SetScrollInfo(w, SB_HORZ, &fits, TRUE);
    RECT client;
    GetClientRect(w, &client);
    RECT window;
    GetWindowRect(w, &window);
    EXPECT_TRUE(Shown(w, WS_HSCROLL));
    EXPECT_LT(client.bottom, window.bottom - window.top - GetSystemMetrics(SM_CYHSCROLL) + 1);
}

TEST_F(ScrollBarsTest, EnableScrollBarReportsWhetherTheArrowsChanged) {
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
    struct Case {
        UINT bar, arrows;
        BOOL result;
    } cases[] = {
        {SB_VERT, ESB_ENABLE_BOTH, FALSE},  // already enabled
        {SB_VERT, ESB_DISABLE_LTUP, TRUE},
        {SB_VERT, ESB_DISABLE_LTUP, FALSE},
        {SB_HORZ, ESB_DISABLE_LTUP, TRUE},
        {SB_BOTH, ESB_DISABLE_LTUP, FALSE},  // both already so
        {SB_BOTH, ESB_DISABLE_RTDN, TRUE},
        {SB_HORZ, ESB_DISABLE_RTDN, FALSE},
        {SB_BOTH, ESB_ENABLE_BOTH, TRUE},
        {7, ESB_DISABLE_BOTH, FALSE},  // no such bar
    };
    for (const Case& c : cases) EXPECT_EQ(EnableScrollBar(w, c.bar, c.arrows), c.result) << c.bar << " " << c.arrows;
}

TEST_F(ScrollBarsTest, ControlDrawsArrowPicturesAndGreysDisabledOnes) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 120, top, nullptr, nullptr, nullptr);
    SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
    // Inside the arrow buttons' edges, whose outer shadow is as dark as the ink.
    const RECT up{2, 2, 14, 14}, down{2, 106, 14, 118};
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_BTNSHADOW);
    auto image = Image(top, bar);
    int upInk = Count(image, up, ink), downInk = Count(image, down, ink);
    EXPECT_GT(upInk, 6);
    EXPECT_EQ(upInk, downInk);
    // The up glyph is a triangle pointing up: its rows widen downwards.
    auto rowInk = [&](int y) { return Count(image, RECT{2, y, 14, y + 1}, ink); };
    int firstRow = 2;
    while (firstRow < 14 && rowInk(firstRow) == 0) ++firstRow;
    int lastRow = 13;
    while (lastRow > 2 && rowInk(lastRow) == 0) --lastRow;
    EXPECT_LT(rowInk(firstRow), rowInk(lastRow));

    struct Case {
        UINT arrows;
        bool upGrey, downGrey;
    } cases[] = {
        {ESB_DISABLE_LTUP, true, false},
        {ESB_DISABLE_RTDN, false, true},
        {ESB_DISABLE_BOTH, true, true},
        {ESB_ENABLE_BOTH, false, false},
    };
    for (const Case& c : cases) {
        EnableScrollBar(bar, SB_CTL, c.arrows);
        image = Image(top, bar);
        for (auto [box, grey] : {std::pair{up, c.upGrey}, std::pair{down, c.downGrey}}) {
            EXPECT_EQ(Count(image, box, ink), grey ? 0 : upInk) << c.arrows;
            EXPECT_EQ(Count(image, box, shadow) > 8, grey) << c.arrows;  // the embossed glyph
        }
    }
}

TEST_F(ScrollBarsTest, ListBoxKeepsItsBarDisabledWhenAsked) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    for (DWORD keep : {0UL, static_cast<unsigned long>(LBS_DISABLENOSCROLL)}) {
        HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | keep, 0, 0, 120, 100,
                                    top, nullptr, nullptr, nullptr);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        EXPECT_EQ(Shown(list, WS_VSCROLL), keep != 0) << keep;
        if (keep) {
            EXPECT_TRUE(ArrowsAre(list, SB_VERT, ESB_DISABLE_BOTH));
        }
        for (int i = 0; i < 30; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
        EXPECT_TRUE(Shown(list, WS_VSCROLL)) << keep;
        EXPECT_TRUE(ArrowsAre(list, SB_VERT, ESB_ENABLE_BOTH)) << keep;
        DestroyWindow(list);
    }
}

}  // namespace
