// The main frame's docking window: made by the dialog kit's dockable bar
// around a child window, docked on the side its style names, one per
// frame, and sized from the area the frame's own bars leave.
#include <gtest/gtest.h>

#include "dock_wnd.h"
#include "frame_fixture.h"
#include "platform/afx/afxext.h"

namespace {

class FrameDock : public commands_test::FrameFixture {
protected:
    void TearDown() override {
        app::InstallDockWindowMaker(nullptr);
        FrameFixture::TearDown();
    }
    bool MakeChild(CWnd& child) {
        return child.CreateEx(0, "Static", "fields", WS_CHILD, 0, 0, 10, 10, frame->m_hWnd, nullptr) != FALSE;
    }
    RECT InFrame(HWND window) const {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    CWnd child, other;
};

TEST_F(FrameDock, TheFramesDockingWindowHostsItsChildOnTheSideItNames) {
    ASSERT_NE(MakeFrame(), nullptr);
    frame->MoveWindow(0, 0, 800, 600);
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(MakeChild(child));
    ASSERT_TRUE(MakeChild(other));
    EXPECT_EQ(frame->HostDocked(&child, "Fields", WS_VISIBLE | CBRS_ALIGN_RIGHT, 0xE900), nullptr)
        << "no docking window without the dialog kit";
    InstallFrameDocking();
    CControlBar* bar = frame->HostDocked(&child, "Fields", WS_VISIBLE | CBRS_ALIGN_RIGHT, 0xE900);
    ASSERT_NE(bar, nullptr);
    auto* dock = dynamic_cast<ADockWnd*>(bar);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(frame->DockWindow(), bar);
    EXPECT_EQ(GetParent(child.m_hWnd), bar->m_hWnd);
    EXPECT_TRUE(IsWindowVisible(child.m_hWnd));
    EXPECT_TRUE(IsWindowVisible(bar->m_hWnd));
    EXPECT_EQ(frame->HostDocked(&other, "Other", WS_VISIBLE, 0xE901), bar) << "one docking window per frame";
    EXPECT_NE(GetParent(other.m_hWnd), bar->m_hWnd);

    // Docked on the right: the documents' area ends where the bar begins.
    const RECT placed = InFrame(bar->m_hWnd);
    const RECT documents = InFrame(frame->m_hWndMDIClient);
    RECT client{};
    GetClientRect(frame->m_hWnd, &client);
    EXPECT_GT(placed.right - placed.left, 0);
    EXPECT_LE(documents.right, placed.left);
    EXPECT_GE(placed.right, client.right - 2);
    // Its docked height is the frame's free height (the frame answers the
    // layout request) + 2.
    RECT free = client;
    SendMessageA(frame->m_hWnd, kMsgFrameFreeArea, 0, reinterpret_cast<LPARAM>(&free));
    const CSize size = dock->CalcDynamicLayout(-1, LM_VERTDOCK);
    EXPECT_EQ(size.cx, dock->m_dockedSize.cx);
    EXPECT_LE(size.cy, free.bottom - free.top + 2);
    EXPECT_GT(size.cy, 0);
}

}  // namespace
