// The grid test fixtures: a grid window on the headless display under a
// parent that records the notifications, and input through the display.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lbox.h"
#include "lbox_test_pixels.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

namespace lbox_grid_test {

using namespace lbox;

// Filled by ParentProc in the order the notifications arrive, so tests can compare the whole
// sequence. Tests clear it just before the step they check.
inline std::vector<WORD> g_notices;
// The cell and text each commit (101) reported, as the parent reads them.
struct Commit {
    uint16_t row, col;
    std::string text;
    // Lets a test compare g_commits with an expected vector in one step.
    bool operator==(const Commit&) const = default;
};
inline std::vector<Commit> g_commits;

// Control id 7 is the one SetUp gives the grid, so commands from other ids are not recorded.
// Recorded commands still go on to DefWindowProcA.
inline LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && LOWORD(wp) == 7) {
        g_notices.push_back(HIWORD(wp));
        if (HIWORD(wp) == GRN_EDITCOMMIT) {
            // The text is fetched while the notification is still being handled, through the grid
            // handle in lp. The row and column start at 0 and are read back after the call.
            char text[128] = {};
            LboxCellText at{0, 0, text};
            SendMessageA(reinterpret_cast<HWND>(lp), LBM_GETEDITTEXT, 1, reinterpret_cast<LPARAM>(&at));
            g_commits.push_back({at.row, at.col, text});
        }
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Each test gets a fresh fixture with its own windows and clock, while the recorded notifications
// are global and are emptied by SetUp.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // Timers run on a clock the tests move (Wait).
        platform::SetMessageClock([this] { return now_; });
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "GridParent";
        RegisterClassA(&wc);
        LboxRegister(nullptr, nullptr);
        parent_ = CreateWindowExA(0, "GridParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        grid_ = CreateWindowExA(0, "LBOX", "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, parent_,
                                reinterpret_cast<HMENU>(7), nullptr, nullptr);
        ASSERT_NE(grid_, nullptr);
        // Cleared last, so that whatever creating the windows reported does not count in the test.
        g_notices.clear();
        g_commits.clear();
    }
    void TearDown() override {
        // Destroying the parent takes the child grid with it while the backend is still installed.
        // The clock goes too, because its lambda holds this fixture's address.
        DestroyWindow(parent_);
        platform::display::UseBackend(nullptr);
        platform::SetMessageClock(nullptr);
    }
    // Moves the clock on and runs the timers that fall due.
    void Wait(uint64_t ms) {
        // Wait(0) leaves the clock alone and only runs what is pending, such as a repaint.
        now_ += ms;
        platform::PumpPendingMessages();
    }
    LRESULT Send(UINT m, WPARAM wp = 0, const void* lp = nullptr) {
        return SendMessageA(grid_, m, wp, reinterpret_cast<LPARAM>(lp));
    }
    void Fill(uint16_t rows, uint16_t cols, uint32_t style) {
        // The style travels as the lParam value itself; the pointer type only fits Send's
        // signature.
        Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(static_cast<uintptr_t>(style)));
        LboxSize size{rows, cols};
        ASSERT_EQ(Send(LBM_SETSIZE, 0, &size), 1);
        // The cells keep the caller's pointers, so texts_ must outlive their use. It is sized
        // before the loop because growing it there would move strings already handed over. With 3
        // columns, row 2 column 1 is element 7, "r2c1".
        texts_.resize(static_cast<size_t>(rows) * cols);
        for (uint16_t r = 0; r < rows; ++r)
            for (uint16_t c = 0; c < cols; ++c) {
                std::string& t = texts_[static_cast<size_t>(r) * cols + c];
                t = "r" + std::to_string(r) + "c" + std::to_string(c);
                LboxCellText cell{r, c, t.data()};
                ASSERT_EQ(Send(LBM_SETCELLTEXT, 0, &cell), 1);
            }
    }
    std::string Text(uint16_t r, uint16_t c) {
        // An accepted call that writes nothing returns "unset", which differs from both an empty
        // cell and a refusal.
        char buffer[128] = "unset";
        LboxCellText cell{r, c, buffer};
        return Send(LBM_GETCELLTEXT, 0, &cell) ? buffer : "<refused>";
    }
    LboxPos Cursor() {
        LboxPos p{};
        Send(LBM_GETCURSOR, 0, &p);
        return p;
    }
    // The edit control after the cursor went to a cell of an editable grid.
    HWND EditAt(uint16_t row, uint16_t col) {
        LboxPos p{kCell, row, col};
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(Send(LBM_SETCURSOR, 0, &p), 1);
        HWND children[3] = {};
        Send(LBM_GETCHILDWINDOWS, 0, children);
        return children[0];
    }
    // Rows are the font's height + 3.
    int RowHeight() {
        HDC dc = GetDC(grid_);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        ReleaseDC(grid_, dc);
        return tm.tmHeight + 3;
    }
    uint32_t Pixel(int x, int y) {
        UpdateWindow(parent_);
        return LboxClientPixel(parent_, grid_, x, y);
    }
    uint64_t now_ = 1000000;
    HWND parent_ = nullptr, grid_ = nullptr;
    std::vector<std::string> texts_;
};

class GridSelectionTest : public GridTest {
protected:
    // Keys and presses through the display, as the desktop gives them.
    void Inject(platform::display::Event e) {
        // Events are addressed to the parent, so their coordinates must be relative to its window,
        // not to the grid.
        e.window = platform::DisplayWindowId(parent_);
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    }
    void Key(int vk, bool down) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = vk;
        Inject(e);
    }
    void Click(uint16_t row, int modifier = 0) {
        HDC dc = GetDC(grid_);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        ReleaseDC(grid_, dc);
        // Two pixels into the row: at a row height of 16, row 3 gives y = 50. This holds for a
        // grid without column headers that is scrolled to the top.
        POINT p{20, row * (tm.tmHeight + 3) + 2};
        ClientToScreen(grid_, &p);
        RECT frame;
        GetWindowRect(parent_, &frame);
        if (modifier) Key(modifier, true);
        platform::display::Event e{};
        e.x = p.x - frame.left;
        e.y = p.y - frame.top;
        e.button = 1;
        for (auto kind : {platform::display::Event::MouseMove, platform::display::Event::ButtonDown,
                          platform::display::Event::ButtonUp}) {
            e.kind = kind;
            Inject(e);
        }
        if (modifier) Key(modifier, false);
        // A click is reported once no double click can follow.
        Wait(GetDoubleClickTime() + 1);
    }
    // In the tests, 0 counts rows, 1 columns, 2 cells, 3 marked rows and 5 the corner's toggle.
    LRESULT Count(WPARAM what) { return Send(LBM_COUNTSELECTED, what); }
};

}  // namespace lbox_grid_test
