// ClipCursor: the rectangle kept, cut to the screen, and the cursor moved in.
#include "platform/win_cursor_clip.h"
#include "user_test_support.h"

namespace {

// Runs ClipCursor through a table of rectangles and checks both the stored rectangle and where the
// cursor ends up, then checks the unclipped state. The clip outlives a single test, so the fixture
// lifts it before the base class tears down.
class CursorClipTest : public WindowTest {
protected:
    void TearDown() override {
        ClipCursor(nullptr);
        WindowTest::TearDown();
    }
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(CursorClipTest, RectangleIsCutToTheScreenAndHoldsTheCursor) {
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The fixed numbers need a screen more than 700 wide and 500 high, but at most 5000 either
    // way.
    struct Case {
        RECT asked, kept;
        POINT cursorBefore, cursorAfter;
    } cases[] = {
        {{100, 50, 200, 150}, {100, 50, 200, 150}, {10, 10}, {100, 50}},
        {{100, 50, 200, 150}, {100, 50, 200, 150}, {120, 70}, {120, 70}},
        {{200, 150, 100, 50}, {100, 50, 200, 150}, {500, 500}, {199, 149}},  // corners swapped
        {{-50, -50, 20, 30}, {0, 0, 20, 30}, {300, 5}, {19, 5}},
        {{700, 500, 5000, 5000}, {700, 500, screen.right, screen.bottom}, {0, 0}, {700, 500}},
        {{40, 40, 40, 40}, {40, 40, 41, 41}, {0, 0}, {40, 40}},  // empty: one point
        {{5000, 5000, 6000, 6000}, {screen.right - 1, screen.bottom - 1, screen.right, screen.bottom}, {0, 0},
         {screen.right - 1, screen.bottom - 1}},  // off the screen: its last pixel
    };
    for (const Case& c : cases) {
        // Lifts the previous case's clip, so that the cursor's starting point is not judged
        // against it.
        ClipCursor(nullptr);
        SetCursorPos(c.cursorBefore.x, c.cursorBefore.y);
        // This call alone must bring the cursor inside; nothing moves it between here and
        // GetCursorPos.
        ASSERT_TRUE(ClipCursor(&c.asked));
        RECT kept;
        ASSERT_TRUE(GetClipCursor(&kept));
        EXPECT_TRUE(Same(kept, c.kept)) << kept.left << "," << kept.top << "," << kept.right << "," << kept.bottom;
        POINT at;
        GetCursorPos(&at);
        EXPECT_EQ(at.x, c.cursorAfter.x);
        EXPECT_EQ(at.y, c.cursorAfter.y);
    }
    ClipCursor(nullptr);
    RECT free;
    GetClipCursor(&free);
    // With no clip set, the whole screen is reported.
    EXPECT_TRUE(Same(free, screen));
    // Off the screen on both axes: x falls back to the last column and y rises from -3 to 0.
    POINT far{5000, -3};
    EXPECT_TRUE(platform::ClampToCursorClip(far));
    EXPECT_EQ(far.x, screen.right - 1);
    EXPECT_EQ(far.y, 0);
    EXPECT_FALSE(GetClipCursor(nullptr));
}

}  // namespace
