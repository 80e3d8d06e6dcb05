// The docking window: its edge by docked side, the hit codes, the child's
// place, the floating size from the layout calls, and dragging the edge
// beyond the frame's free area on the headless window system.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "dock_wnd.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"

namespace {

// RECT has no equality operator, so the sides go into a vector, in the order left, top, right,
// bottom, which EXPECT_EQ can compare and print.
std::vector<LONG> Of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(DockGeometry, TheEdgeLiesOnTheSideFacingTheFrame) {
    // With a client of 100 by 300 and a splitter of 6, a left-docked bar has its edge from 100 - 6
    // = 94 to 100, and a top-docked one from 300 - 6 = 294 to 300. Right and bottom bars have it
    // at 0 to 6.
    const RECT client{0, 0, 100, 300};
    const SIZE splitter{6, 6};
    const struct {
        DWORD style;
        RECT edge;
        int hit;
        POINT inside;
    } cases[] = {
        {CBRS_ALIGN_LEFT, {94, 0, 100, 300}, HTRIGHT, {97, 10}},
        {CBRS_ALIGN_TOP, {0, 294, 100, 300}, HTBOTTOM, {50, 296}},
        {CBRS_ALIGN_RIGHT, {0, 0, 6, 300}, HTLEFT, {2, 10}},
        {CBRS_ALIGN_BOTTOM, {0, 0, 100, 6}, HTTOP, {50, 2}},
        {CBRS_ALIGN_LEFT | kDockFloating, {0, 0, 0, 0}, HTCLIENT, {97, 10}},  // floating: no edge
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Of(DockSplitterRect(c.style, client, splitter)), Of(c.edge)) << std::hex << c.style;
        EXPECT_EQ(DockHitTest(c.style, client, splitter, c.inside), c.hit) << std::hex << c.style;
        // The point (40, 150) misses every edge in the table: 40 lies between 6 and 94, and 150
        // between 6 and 294. The answer must therefore be HTCLIENT for each style.
        EXPECT_EQ(DockHitTest(c.style, client, splitter, POINT{40, 150}), HTCLIENT) << std::hex << c.style;
    }
    // The child: less the edge, inset by the border and the frame.
    EXPECT_EQ(Of(DockChildRect(CBRS_ALIGN_LEFT, client, splitter, SIZE{8, 8}, SIZE{3, 3})),
              std::vector<LONG>({11, 11, 83, 289}));
    // Border and frame take 8 + 3 = 11 from each side. The docked child ends at 100 - 6 - 11 = 83;
    // floating, no edge is subtracted and it ends at 100 - 11 = 89.
    EXPECT_EQ(Of(DockChildRect(CBRS_ALIGN_LEFT | kDockFloating, client, splitter, SIZE{8, 8}, SIZE{3, 3})),
              std::vector<LONG>({11, 11, 89, 289}));
    // The drag limits: the free area widened to the bar, 2 inside.
    EXPECT_EQ(Of(DockTrackLimits(CBRS_ALIGN_LEFT, RECT{100, 0, 500, 400}, RECT{0, 0, 100, 400})),
              std::vector<LONG>({2, 2, 498, 398}));
    // The free area ends at y = 300 where the bar begins, so their union is (0, 0, 500, 400).
    // Moving each side in by 2 gives the same limits as for the left-docked case.
    EXPECT_EQ(Of(DockTrackLimits(CBRS_ALIGN_BOTTOM, RECT{0, 0, 500, 300}, RECT{0, 300, 500, 400})),
              std::vector<LONG>({2, 2, 498, 398}));
}

// Each test gets a visible frame and a hidden static child that belongs to it. A test then hands
// both to a dock window, which takes the child over as its own.
class DockWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        // Allocated with new and not deleted here, because a CFrameWnd deletes itself once its
        // window has been destroyed.
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Dock", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
        ASSERT_TRUE(child.CreateEx(0, "Static", "fields", WS_CHILD, 0, 0, 10, 10, frame->m_hWnd, nullptr));
    }
    void TearDown() override {
        if (frame->m_hWnd) frame->DestroyWindow();
        // Temporary CWnd objects wrap window handles, so they are dropped before the window
        // manager behind those handles is reset.
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
    }
    CFrameWnd* frame = nullptr;
    CWnd child;
};

TEST_F(DockWndTest, WithoutAnAlignmentItDocksOnTheLeftAndHostsItsChild) {
    ADockWnd dock;
    // The style names no side and asks for a fixed size. The checks below require Create to add
    // the left alignment and to replace the fixed size flag with the dynamic one.
    ASSERT_TRUE(dock.Create(frame, &child, "Fields", WS_VISIBLE | kDockFixedSize, 0xE900));
    EXPECT_TRUE(dock.GetBarStyle() & CBRS_ALIGN_LEFT);
    EXPECT_FALSE(dock.GetBarStyle() & kDockFixedSize);
    EXPECT_TRUE(dock.GetBarStyle() & kDockDynamicSize);
    char name[32] = {};
    GetClassNameA(dock.m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, kDockBarClass);
    EXPECT_EQ(GetParent(child.m_hWnd), dock.m_hWnd);
    // The child was created without WS_VISIBLE and without extended styles, so both its visibility
    // and its client edge must come from being docked.
    EXPECT_TRUE(IsWindowVisible(child.m_hWnd));
    EXPECT_TRUE(GetWindowLongA(child.m_hWnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    dock.MoveWindow(0, 0, 100, 300);
    RECT placed{};
    GetWindowRect(child.m_hWnd, &placed);
    // GetWindowRect answers in screen coordinates while ChildRect is relative to the dock window.
    // Passing 2 points converts both corners of the rectangle in one call.
    MapWindowPoints(nullptr, dock.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(Of(placed), Of(dock.ChildRect()));
    // Docked along a side: the stored width and the free height + 2.
    RECT client{};
    GetClientRect(frame->m_hWnd, &client);
    // The width of 100 is the one MoveWindow gave the bar. No other bar takes room in this frame,
    // so the free height is the whole client height.
    const CSize docked = dock.CalcDynamicLayout(-1, LM_VERTDOCK);
    EXPECT_EQ(docked.cx, 100);
    EXPECT_EQ(docked.cy, client.bottom + 2);
}

TEST_F(DockWndTest, DraggingTheEdgeStopsTwoPixelsInsideTheFreeArea) {
    ADockWnd dock;
    ASSERT_TRUE(dock.Create(frame, &child, "Fields", WS_VISIBLE | CBRS_ALIGN_LEFT, 0xE900));
    RECT client{};
    GetClientRect(frame->m_hWnd, &client);
    dock.MoveWindow(0, 0, 100, client.bottom);
    const RECT edge = dock.SplitterRect();
    // The middle of the edge, so the hit test does not depend on how its borders are rounded.
    POINT grab{(edge.left + edge.right) / 2, 50};
    POINT screen = grab;
    ClientToScreen(dock.m_hWnd, &screen);
    EXPECT_EQ(dock.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTRIGHT);
    // The message is sent directly with the hit code, as the system would after the hit test
    // above. It must start tracking and take the capture, so that moves outside the bar still
    // arrive.
    dock.SendMessage(WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(screen.x, screen.y));
    ASSERT_TRUE(dock.Tracking());
    EXPECT_EQ(GetCapture(), dock.m_hWnd);
    dock.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2000, 50));  // far beyond the frame
    dock.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2000, 50));
    EXPECT_FALSE(dock.Tracking());
    EXPECT_NE(GetCapture(), dock.m_hWnd);
    // The bar starts at the frame's left side and its edge is held inside limits that end at
    // client.right - 2, so that limit is also the docked width.
    EXPECT_EQ(dock.m_dockedSize.cx, client.right - 2);

    // And towards the bar's own side it stops 2 inside the frame as well.
    dock.SendMessage(WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(screen.x, screen.y));
    // MAKELPARAM keeps 16 bits of each value, so -500 arrives properly only if the receiver reads
    // the coordinate as signed.
    dock.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-500, 50));
    dock.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-500, 50));
    // The edge's left side stops at the limit of 2 and the edge is 6 wide, so the bar ends at 8.
    EXPECT_EQ(dock.m_dockedSize.cx, 2 + 6);
}

TEST_F(DockWndTest, FloatingItHasNoEdgeAndKeepsTheLayoutsSize) {
    ADockWnd dock;
    ASSERT_TRUE(dock.Create(frame, &child, "Fields", WS_VISIBLE | CBRS_ALIGN_LEFT | kDockFloating, 0xE900));
    dock.MoveWindow(0, 0, 100, 300);
    const RECT edge = dock.SplitterRect();
    EXPECT_TRUE(IsRectEmpty(&edge));
    // On a left-docked bar of width 100 this point would lie on the edge, which starts at 94.
    // Floating, it must be plain client area.
    POINT screen{97, 10};
    ClientToScreen(dock.m_hWnd, &screen);
    EXPECT_EQ(dock.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLIENT);
    // Even with an edge's hit code forced into the message, a floating bar must not begin to
    // track.
    dock.SendMessage(WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(screen.x, screen.y));
    EXPECT_FALSE(dock.Tracking());
    // The rows depend on their order, because the bar remembers its floating size between calls.
    // LM_LENGTHY sets the height to 150 and leaves the width at 200; mode 0 then sets the width to
    // 320 and keeps the 150; LM_MRUWIDTH ignores the 999 and returns the remembered 320 by 150.
    // The first 200 also shows that the 100 by 300 from MoveWindow is not taken as the floating
    // size.
    const struct {
        int length;
        DWORD mode;
        LONG cx, cy;
    } calls[] = {{150, LM_LENGTHY, 200, 150}, {320, 0, 320, 150}, {999, LM_MRUWIDTH, 320, 150}};
    for (const auto& c : calls) {
        const CSize size = dock.CalcDynamicLayout(c.length, c.mode);
        EXPECT_EQ(size.cx, c.cx) << c.length;
        EXPECT_EQ(size.cy, c.cy) << c.length;
    }
}

}  // namespace
