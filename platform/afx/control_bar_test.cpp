// Tool bars docked and floating: layout around the pane, button states from
// update handlers at idle, clicks as commands, and the saved arrangement.
#include <filesystem>
#include <string>
#include <vector>

#include "afx_test_support.h"
#include "platform/afx/afxext.h"

namespace {
// Takes a real tool bar in a frame through docking, floating, idle updates, clicks and saved
// layouts, and checks window positions, button styles and the commands that arrive. SetUp docks
// the bar at the top with bold at index 0, a separator at 1, italic at 2 and a button without a
// handler at 3. The frame's `bold` flag ties these together: the bold command flips it, and at
// idle the update handlers check bold and disable italic by it. Commands are noted in a global
// list that SetUp clears.
enum : UINT { ID_BAR_BOLD = 600, ID_BAR_ITALIC = 601, ID_BAR_ORPHAN = 602 };
std::vector<std::string> g_commands;

// The frame creates its pane from the runtime class in the create context, so the class needs a
// record that can make objects.
class PaneView : public CWnd {
    DECLARE_DYNCREATE(PaneView)
};
IMPLEMENT_DYNCREATE(PaneView, CWnd)

class BarFrame : public CFrameWnd {
public:
    void OnBold() { bold = !bold; g_commands.push_back("bold"); }
    void OnItalic() { g_commands.push_back("italic"); }
    void OnUpdateBold(CCmdUI* ui) { ui->SetCheck(bold ? 1 : 0); }
    // One click on bold therefore shows both effects at the next idle: bold checked and italic
    // disabled.
    void OnUpdateItalic(CCmdUI* ui) { ui->Enable(!bold); }
    BOOL bold = FALSE;
    CToolBar toolBar;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
    ON_COMMAND(ID_BAR_BOLD, OnBold)
    ON_COMMAND(ID_BAR_ITALIC, OnItalic)
    ON_UPDATE_COMMAND_UI(ID_BAR_BOLD, OnUpdateBold)
    ON_UPDATE_COMMAND_UI(ID_BAR_ITALIC, OnUpdateItalic)
END_MESSAGE_MAP()

class BarTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Static because TMPDIR is pointed at the test's own folder below. Asking again in the
        // next test would give that folder, already removed, as the base.
        static const std::filesystem::path base = std::filesystem::temp_directory_path();
        // The process id keeps test programs running side by side out of each other's folders.
        configDir = base / ("afx_bars_" + std::to_string(getpid()));
        std::filesystem::create_directories(configDir);
        setenv("VELLOMAR_CONFIG_DIR", configDir.c_str(), 1);
        setenv("TMPDIR", configDir.c_str(), 1);
        // On the heap because a frame deletes itself after its window is destroyed; TearDown
        // therefore calls DestroyWindow and no delete.
        frame = new BarFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(PaneView);
        ASSERT_TRUE(frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400),
                                  nullptr, nullptr, 0, &context));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(frame->toolBar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        const UINT buttons[] = {ID_BAR_BOLD, ID_SEPARATOR, ID_BAR_ITALIC, ID_BAR_ORPHAN};
        frame->toolBar.SetButtons(buttons, 4);
        // The bar and the frame both have to allow docking before DockControlBar; allowing any
        // side lets the tests use all four.
        frame->toolBar.EnableDocking(CBRS_ALIGN_ANY);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&frame->toolBar);
        // Last, so each test starts with an empty list.
        g_commands.clear();
    }
    void TearDown() override {
        if (frame->m_hWnd) frame->DestroyWindow();
        HeadlessTest::TearDown();
        std::filesystem::remove_all(configDir);
    }
    CRect PaneRect() {
        CRect r;
        ::GetWindowRect(frame->GetActiveView()->m_hWnd, r);
        // Only the corner needs converting to the frame's client coordinates, since the size is
        // the same in both.
        POINT tl{r.left, r.top};
        ::ScreenToClient(frame->m_hWnd, &tl);
        return CRect(tl, r.Size());
    }
    void Click(CToolBar& bar, int index) {
        CRect r;
        bar.GetItemRect(index, r);
        CPoint c = r.CenterPoint();
        // Press and release at the centre of the same item make a click. The point is in the bar's
        // client coordinates, as mouse messages expect.
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(c.x, c.y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELONG(c.x, c.y));
    }
    std::filesystem::path configDir;
    CWinApp app{"BarTest"};
    BarFrame* frame = nullptr;
};

TEST_F(BarTest, DockedBarTakesTheTopAndThePaneTheRest) {
    CToolBar& bar = frame->toolBar;
    EXPECT_FALSE(bar.IsFloating());
    ASSERT_NE(bar.m_pDockBar, nullptr);
    EXPECT_EQ(bar.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_EQ(bar.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_TOP));
    const CSize barSize = bar.CalcFixedLayout(FALSE, TRUE);
    // Three buttons of 23, a separator of 8 and ends of 6 and 2 make 85.
    EXPECT_EQ(barSize.cx, 6 + 23 + 8 + 23 + 23 + 2);
    CRect client;
    frame->GetClientRect(client);
    // The pane starts where the bar's height ends and takes the rest of the client area.
    EXPECT_EQ(PaneRect(), CRect(0, barSize.cy, client.right, client.bottom));
    // Docked on the left instead: the pane moves right by the bar's width.
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
    const CSize vertical = bar.CalcFixedLayout(FALSE, FALSE);
    EXPECT_EQ(PaneRect(), CRect(vertical.cx, 0, client.right, client.bottom));
    // Hidden: no room is kept for it.
    frame->ShowControlBar(&bar, FALSE, FALSE);
    // The bar is still docked on the left, so this also shows that a hidden bar's width is given
    // back.
    EXPECT_EQ(PaneRect(), client);
}

TEST_F(BarTest, IdleUpdateSetsButtonStatesAndClicksSendCommands) {
    CToolBar& bar = frame->toolBar;
    // Button styles follow the handlers only when idle runs, so every check of a style needs a
    // call like this first.
    app.OnIdle(0);
    EXPECT_EQ(bar.GetButtonStyle(0) & (TBBS_CHECKED | TBBS_DISABLED), 0u);
    EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u);
    EXPECT_EQ(bar.GetButtonStyle(3) & TBBS_DISABLED, static_cast<UINT>(TBBS_DISABLED));  // nobody handles it
    Click(bar, 0);
    app.OnIdle(0);
    EXPECT_EQ(g_commands, std::vector<std::string>{"bold"});
    EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_CHECKED, static_cast<UINT>(TBBS_CHECKED));
    EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_DISABLED, static_cast<UINT>(TBBS_DISABLED));
    Click(bar, 2);  // disabled: no command
    Click(bar, 1);  // separator
    // Still the single entry from the first click, so neither of the two clicks sent a command.
    EXPECT_EQ(g_commands, std::vector<std::string>{"bold"});
    // A press released off the button is no click.
    CRect r;
    bar.GetItemRect(0, r);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(r.left + 2, r.top + 2));
    // The press was 2 pixels inside the enabled bold button and the release is 40 past its right
    // edge, so only the place of release can hold the command back.
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELONG(r.right + 40, r.top + 2));
    EXPECT_EQ(g_commands, std::vector<std::string>{"bold"});
}

TEST_F(BarTest, FloatingBarLeavesThePaneTheWholeClientAndStillUpdates) {
    CToolBar& bar = frame->toolBar;
    frame->FloatControlBar(&bar, CPoint(200, 150));
    ASSERT_TRUE(bar.IsFloating());
    // A floating bar sits in a dock bar of its own, whose parent is the small frame window.
    CWnd* mini = bar.m_pDockBar->GetParent();
    EXPECT_TRUE(mini->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)));
    CRect client, miniClient;
    frame->GetClientRect(client);
    EXPECT_EQ(PaneRect(), client);
    mini->GetClientRect(miniClient);
    // The small frame fits its client area exactly round the bar's horizontal layout.
    EXPECT_EQ(miniClient.Size(), bar.CalcFixedLayout(FALSE, TRUE));
    // Set directly, without a command, so the list stays empty and the click below accounts for
    // its one entry.
    frame->bold = TRUE;
    app.OnIdle(0);
    EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_CHECKED, static_cast<UINT>(TBBS_CHECKED));
    Click(bar, 0);
    EXPECT_EQ(g_commands, std::vector<std::string>{"bold"});  // floating commands reach the dock site
    // Taken before docking, because the small frame may be deleted along with its window and
    // `mini` could then no longer be read.
    HWND miniWindow = mini->m_hWnd;
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_FALSE(IsWindow(miniWindow));  // the emptied floating frame is gone
    // Docked at the bottom, the bar takes its height off the pane's lower edge.
    EXPECT_EQ(PaneRect().bottom, client.bottom - bar.CalcFixedLayout(FALSE, TRUE).cy);
}

TEST_F(BarTest, SavedArrangementIsRestored) {
    CToolBar& bar = frame->toolBar;
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
    frame->SaveBarState("Layout");
    // Moved away after saving, so that loading has something to put back.
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    frame->LoadBarState("Layout");
    EXPECT_EQ(bar.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_RIGHT);

    frame->FloatControlBar(&bar, CPoint(120, 90));
    frame->ShowControlBar(&bar, FALSE, FALSE);
    frame->SaveBarState("Layout");
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    // Docked and shown again, so the load must bring back both the floating place and the hidden
    // state.
    frame->ShowControlBar(&bar, TRUE, FALSE);
    frame->LoadBarState("Layout");
    // Stops here on failure, because the position below is read from the floating frame.
    ASSERT_TRUE(bar.IsFloating());
    EXPECT_FALSE(bar.IsWindowVisible());
    CRect r;
    bar.m_pDockBar->GetParent()->GetWindowRect(r);
    // The point given to FloatControlBar is the top left of the floating frame's window, not of
    // the bar.
    EXPECT_EQ(r.TopLeft(), CPoint(120, 90));
    // An arrangement that was never saved changes nothing.
    frame->LoadBarState("Missing");
    EXPECT_TRUE(bar.IsFloating());
}
}  // namespace
