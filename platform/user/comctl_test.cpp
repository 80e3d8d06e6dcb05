// Common controls.
#include "platform/win_commctrl.h"
#include "user_test_support.h"

namespace {

class CommonControlTest : public WindowTest {};

TEST_F(CommonControlTest, ProgressBarKeepsItsPositionInRange) {
    HWND top = Top();
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 5, 5, 200, 16, top, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    // The rows run in order on one bar, so each starts from the state the row before left. result
    // is what the message itself returns, pos what PBM_GETPOS reports afterwards. With range 10 to
    // 50 and step 20, a step from 35 reaches 55, which is 5 past the end, so the bar restarts at
    // 10 + 5 = 15.
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int pos;
    } steps[] = {
        {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELRESULT(0, 100), 10},  // position pulled into the new range
        {PBM_SETPOS, 30, 0, 10, 30},
        {PBM_SETPOS, 99, 0, 30, 50},
        {PBM_DELTAPOS, static_cast<WPARAM>(-15), 0, 50, 35},
        {PBM_SETSTEP, 20, 0, 10, 35},
        {PBM_STEPIT, 0, 0, 35, 15},  // past the end wraps from the bottom
        {PBM_STEPIT, 0, 0, 15, 35},
        {PBM_SETRANGE32, static_cast<WPARAM>(-100), 100000, MAKELRESULT(10, 50), 35},
        {PBM_SETPOS, 70000, 0, 35, 70000},
    };
    for (const Step& s : steps) {
        // The message number is printed on failure because all rows share these two lines.
        EXPECT_EQ(SendMessageA(bar, s.message, s.wParam, s.lParam), s.result) << s.message;
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos) << s.message;
    }
    PBRANGE range{};
    // TRUE asks for the low limit as the return value; the structure receives both limits either
    // way.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), -100);
    EXPECT_EQ(range.iHigh, 100000);
}

}  // namespace

namespace {

TEST_F(CommonControlTest, StatusBarDocksAndKeepsPartTexts) {
    HWND top = Top();
    // Created with no size at all: the bar has to take its place from the parent.
    HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, "Ready", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    RECT parent, mine;
    GetClientRect(top, &parent);
    GetWindowRect(bar, &mine);
    // GetWindowRect answers in screen coordinates; the two points converted here are the corners
    // of the rectangle.
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&mine), 2);
    EXPECT_EQ(mine.bottom, parent.bottom);
    EXPECT_EQ(mine.right - mine.left, parent.right);
    char text[64];
    // The low word is the text length, the high word the drawing type.
    EXPECT_EQ(LOWORD(SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text))), 5);
    EXPECT_STREQ(text, "Ready");
    // These are right edges, so part 1 spans 100 to 150; -1 stretches the last part to the end of
    // the bar.
    int edges[] = {100, 150, -1};
    ASSERT_TRUE(SendMessageA(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    ASSERT_TRUE(SendMessageA(bar, SB_SETTEXTA, 2 | SBT_POPOUT, reinterpret_cast<LPARAM>("NUM")));
    EXPECT_EQ(SendMessageA(bar, SB_GETTEXTLENGTHA, 2, 0), MAKELRESULT(3, SBT_POPOUT));
    // Three parts have the indexes 0 to 2, so 3 must be refused.
    EXPECT_FALSE(SendMessageA(bar, SB_SETTEXTA, 3, reinterpret_cast<LPARAM>("none")));
    RECT part;
    ASSERT_TRUE(SendMessageA(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)));
    EXPECT_EQ(part.left, 100);
    EXPECT_EQ(part.right, 150);
    int back[3] = {};
    EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[1], 150);
    // Simple mode has a text of its own; the part texts must survive it.
    SendMessageA(bar, SB_SIMPLE, TRUE, 0);
    SendMessageA(bar, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("Menu help"));
    SendMessageA(bar, SB_GETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Menu help");
    SendMessageA(bar, SB_SIMPLE, FALSE, 0);
    SendMessageA(bar, SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "NUM");
    MoveWindow(top, 0, 0, 400, 300, TRUE);
    // Forwarded by hand as a parent would do it, with a zero size, so the bar must read the
    // parent's client area itself.
    SendMessageA(bar, WM_SIZE, 0, 0);
    GetClientRect(top, &parent);
    GetWindowRect(bar, &mine);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&mine), 2);
    EXPECT_EQ(mine.bottom, parent.bottom);
    EXPECT_EQ(mine.right, parent.right);
}

}  // namespace
