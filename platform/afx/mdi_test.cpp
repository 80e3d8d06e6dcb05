// Multiple-document frames: children made through the client, the menu bar
// following the active child, titles, the window commands, and commands
// routed view, child, frame, application.
#include <string>
#include <vector>

#include "afx_test_support.h"
#include "platform/afx/afxmdi.h"
#include "platform/afx/afxmenu.h"
#include "platform/testing/test_paths.h"
#include "testdata/AFXTEST_ids.h"

namespace {
// Drives a real frame, its MDI client and its child sheets through menus, titles, routing and
// keys. The handlers append a name to g_handled, and g_answers decides which of the four targets
// may take ID_SHEET_SUM, so a test reads off who answered. The fixture builds the frame from the
// test resources and resets both globals; NewSheet adds a child with a view, and Idle settles
// whatever waits for idle time. Both must be in place before a title or a menu state is checked.
std::vector<std::string> g_handled;

// Which targets answer which command, so one table drives the routing test.
struct Answers {
    bool view, child, frame, app;
};
Answers g_answers{};

class MdiSheetView : public CWnd {
    // The view is created from its runtime class, which NewSheet puts into the create context, so
    // it must support dynamic creation.
    DECLARE_DYNCREATE(MdiSheetView)
public:
    void OnSum() { g_handled.push_back("view"); }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
        // With its flag off the view declines every command, not just the sum.
        return g_answers.view && CWnd::OnCmdMsg(id, code, extra, info);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(MdiSheetView, CWnd)
BEGIN_MESSAGE_MAP(MdiSheetView, CWnd)
    ON_COMMAND(ID_SHEET_SUM, OnSum)
END_MESSAGE_MAP()

class MdiSheet : public CMDIChildWnd {
public:
    void OnSum() { g_handled.push_back(Name() + " child"); }
    void OnCopy() { g_handled.push_back(Name() + " copy"); }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
        if (id == ID_SHEET_SUM && !g_answers.child) {
            // Only the sheet's own handler is left out; its view is still asked, as it would be in
            // the normal route.
            if (CWnd* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, info)) return TRUE;
            return FALSE;
        }
        return CMDIChildWnd::OnCmdMsg(id, code, extra, info);
    }
    std::string Name() {
        CString t;
        // Handlers put the caption in front of their entry, so a result such as "Two child" also
        // shows which sheet answered.
        GetWindowText(t);
        return t.str();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MdiSheet, CMDIChildWnd)
    ON_COMMAND(ID_SHEET_SUM, OnSum)
    ON_COMMAND(ID_EDIT_COPY, OnCopy)
END_MESSAGE_MAP()

class MdiFrame : public CMDIFrameWnd {
public:
    void OnSum() {
        if (g_answers.frame) g_handled.push_back("frame");
    }
    void OnCopy() { g_handled.push_back("frame copy"); }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
        if (id == ID_SHEET_SUM && !g_answers.frame) {
            // This repeats the normal route, child first and then application, without the frame's
            // own message map.
            if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, extra, info)) return TRUE;
            CWinApp* app = AfxGetApp();
            return app->OnCmdMsg(id, code, extra, info);
        }
        return CMDIFrameWnd::OnCmdMsg(id, code, extra, info);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MdiFrame, CMDIFrameWnd)
    ON_COMMAND(ID_SHEET_SUM, OnSum)
    ON_COMMAND(ID_EDIT_COPY, OnCopy)
END_MESSAGE_MAP()

class MdiApp : public CWinApp {
public:
    MdiApp() : CWinApp("MdiTest") {}
    void OnSum() { g_handled.push_back("app"); }
    void OnOnlyApp() { g_handled.push_back("app only"); }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
        // Only the sum is held back here, so ID_SHEET_ONLY_APP reaches the application whatever
        // the flags say.
        if (id == ID_SHEET_SUM && !g_answers.app) return FALSE;
        return CWinApp::OnCmdMsg(id, code, extra, info);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MdiApp, CWinApp)
    ON_COMMAND(ID_SHEET_SUM, OnSum)
    ON_COMMAND(ID_SHEET_ONLY_APP, OnOnlyApp)
END_MESSAGE_MAP()

std::string MenuText(HMENU menu, int position) {
    // Zeroed, so an item that cannot be read gives an empty string.
    char text[64] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

std::string WindowText(HWND window) {
    char text[128] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

class MdiTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("AFX_TESTDATA_DIR").c_str(), "AFXTEST", "EN");
        ASSERT_NE(bundle, nullptr);
        // Must come before LoadFrame, which takes its resources through this handle.
        AfxSetResourceHandle(bundle);
        frame = new MdiFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MDIFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        frame->ShowWindow(SW_SHOW);
        // Creation without a parent finds the MDI frame through the application's main window, so
        // it is set here.
        app.m_pMainWnd = frame;
        g_handled.clear();
        // All four targets answer unless a test says otherwise.
        g_answers = {true, true, true, true};
    }
    void TearDown() override {
        // The frame is destroyed only while the application still names a main window, and before
        // the resource handle is taken away.
        if (app.m_pMainWnd) frame->DestroyWindow();
        AfxSetResourceHandle(nullptr);
        HeadlessTest::TearDown();
    }
    MdiSheet* NewSheet(const char* title) {
        auto* sheet = new MdiSheet;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(MdiSheetView);
        if (!sheet->LoadFrame(IDR_SHEET, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, frame,
                              &context))
            return nullptr;
        // Replaces the title that LoadFrame read from the resource. The direct call below then
        // puts it into the caption at once, without waiting for idle time.
        sheet->SetTitle(title);
        sheet->OnUpdateFrameTitle(TRUE);
        return sheet;
    }
    void Idle() {
        // Two passes with rising counts, as an application makes when its queue is empty.
        app.OnIdle(0);
        app.OnIdle(1);
    }
    void Key(int vk, bool down) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = vk;
        e.window = platform::DisplayWindowId(frame->m_hWnd);
        // Injected as an event and pumped at once, so that the key state has changed by the time
        // the helper returns.
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    }
    // Reads the bar as it stands now, which may hold the frame's menu or that of the active sheet.
    UINT MenuState(UINT id) { return ::GetMenuState(::GetMenu(frame->m_hWnd), id, MF_BYCOMMAND); }
    HMODULE bundle = nullptr;
    MdiApp app;
    MdiFrame* frame = nullptr;
};

TEST_F(MdiTest, ChildrenShareTheMenuBarAndTheWindowList) {
    ASSERT_NE(frame->m_hWndMDIClient, nullptr);
    // Kept to show at the end that the very same menu comes back.
    HMENU frameMenu = ::GetMenu(frame->m_hWnd);
    EXPECT_EQ(frameMenu, frame->m_hMenuDefault);
    MdiSheet* one = NewSheet("One");
    MdiSheet* two = NewSheet("Two");
    ASSERT_TRUE(one && two);
    // A new child becomes the active one, and its menu follows onto the bar.
    EXPECT_EQ(frame->MDIGetActive(), two);
    EXPECT_EQ(two->GetMDIFrame(), frame);
    EXPECT_EQ(::GetMenu(frame->m_hWnd), two->m_hMenuShared);

    HMENU windowMenu = CMDIFrameWnd::FindWindowMenu(two->m_hMenuShared);
    ASSERT_NE(windowMenu, nullptr);
    EXPECT_EQ(MenuText(two->m_hMenuShared, 2), "&Window");
    const int count = ::GetMenuItemCount(windowMenu);
    ASSERT_EQ(count, 5);  // cascade, tile, separator, two children
    EXPECT_EQ(MenuText(windowMenu, 3), "&1 One");
    EXPECT_EQ(MenuText(windowMenu, 4), "&2 Two");
    // The client numbers the entries in order of creation, so "One" carries the first id, which
    // the command below uses to pick it.
    EXPECT_EQ(::GetMenuItemID(windowMenu, 3), static_cast<UINT>(AFX_IDM_FIRST_MDICHILD));

    // Picking a child from the list activates it.
    frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD, 0);
    EXPECT_EQ(frame->MDIGetActive(), one);
    EXPECT_EQ(::GetMenu(frame->m_hWnd), one->m_hMenuShared);

    // The last child gone: the frame's own menu returns.
    one->MDIDestroy();
    // The first sheet goes through the client's message and the second through an ordinary close;
    // either way the client has to forget it.
    two->SendMessage(WM_CLOSE);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_EQ(::GetMenu(frame->m_hWnd), frameMenu);
}

TEST_F(MdiTest, FrameTitleFollowsTheActiveChild) {
    EXPECT_EQ(WindowText(frame->m_hWnd), "MDI Sample");
    MdiSheet* one = NewSheet("One");
    MdiSheet* two = NewSheet("Two");
    // Titles are only marked as out of date on activation; the caption changes in the idle pass.
    Idle();
    EXPECT_EQ(WindowText(frame->m_hWnd), "MDI Sample - Two");
    one->MDIActivate();
    Idle();
    EXPECT_EQ(WindowText(frame->m_hWnd), "MDI Sample - One");
    // Maximised, the child's title goes in brackets and is not repeated.
    one->MDIMaximize();
    Idle();
    EXPECT_EQ(WindowText(frame->m_hWnd), "MDI Sample - [One]");
    BOOL maximized = FALSE;
    // The active sheet and its maximised state come from a single call.
    EXPECT_EQ(frame->MDIGetActive(&maximized), one);
    EXPECT_TRUE(maximized);
    one->MDIRestore();
    two->SetTitle("Renamed");
    // Marked while the sheet is still inactive: the idle pass after activation has to renew the
    // sheet's caption first and then build the frame's title from it.
    two->DelayUpdateFrameTitle();
    two->MDIActivate();
    Idle();
    EXPECT_EQ(WindowText(two->m_hWnd), "Renamed");
    EXPECT_EQ(WindowText(frame->m_hWnd), "MDI Sample - Renamed");
}

// A child made without FWS_ADDTOTITLE keeps the caption its owner gives it.
TEST_F(MdiTest, AChildWithoutAddToTitleKeepsItsOwnCaption) {
    auto* own = new MdiSheet;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(MdiSheetView);
    ASSERT_TRUE(own->LoadFrame(IDR_SHEET, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, frame, &context));
    // Differs from the title in the resource, so an update that overwrote the caption would show.
    own->SetWindowText("PEOPLE.VLM");
    MdiSheet* other = NewSheet("Other");
    ASSERT_NE(other, nullptr);
    Idle();
    // Switching from one sheet to the other and back to idle runs the title updates that could
    // replace the caption.
    own->MDIActivate();
    Idle();
    EXPECT_EQ(WindowText(own->m_hWnd), "PEOPLE.VLM");
    EXPECT_EQ(WindowText(other->m_hWnd), "Other");
}

TEST_F(MdiTest, CommandsGoViewChildFrameApplication) {
    // This sheet stays in the background and must not answer; the expected "Two child" would
    // otherwise read "One child".
    NewSheet("One");
    ASSERT_NE(NewSheet("Two"), nullptr);
    // Each row switches off one more target from the front of the route, and the expected name is
    // the first that is still on.
    struct Case {
        Answers answers;
        const char* expected;
    } cases[] = {
        {{true, true, true, true}, "view"},
        {{false, true, true, true}, "Two child"},
        {{false, false, true, true}, "frame"},
        {{false, false, false, true}, "app"},
    };
    for (const Case& c : cases) {
        g_answers = c.answers;
        g_handled.clear();
        frame->SendMessage(WM_COMMAND, ID_SHEET_SUM, 0);
        // Exactly one entry: routing stops at the first target that handles the command.
        ASSERT_EQ(g_handled.size(), 1u) << c.expected;
        EXPECT_EQ(g_handled[0], c.expected);
    }
    // A command sent to a child itself still reaches the application.
    g_handled.clear();
    // Goes in through the child's OnCommand. Neither view, sheet nor frame has an entry for this
    // id, so it ends at the application.
    frame->MDIGetActive()->SendMessage(WM_COMMAND, ID_SHEET_ONLY_APP, 0);
    EXPECT_EQ(g_handled, std::vector<std::string>{"app only"});
}

TEST_F(MdiTest, MenuStateAtIdleAndWindowCommands) {
    Idle();
    // No child: the window commands have nothing to arrange.
    EXPECT_TRUE(MenuState(ID_WINDOW_CASCADE) & MF_GRAYED);
    MdiSheet* one = NewSheet("One");
    MdiSheet* two = NewSheet("Two");
    Idle();
    EXPECT_FALSE(MenuState(ID_WINDOW_CASCADE) & MF_GRAYED);
    EXPECT_FALSE(MenuState(ID_EDIT_COPY) & MF_GRAYED);  // the child handles it

    frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ, 0);
    CRect a, b, client;
    one->GetWindowRect(a);
    two->GetWindowRect(b);
    ::GetClientRect(frame->m_hWndMDIClient, client);
    // Tiled horizontally, the two sheets lie one above the other: both take the full width and
    // their heights add up to the client's.
    EXPECT_EQ(a.Width(), client.Width());
    EXPECT_EQ(a.Height() + b.Height(), client.Height());
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE, 0);
    one->GetWindowRect(a);
    two->GetWindowRect(b);
    // A cascade shifts each sheet from the one before, so the left edges differ.
    EXPECT_NE(a.left, b.left);
}

TEST_F(MdiTest, ActiveChildAcceleratorsAndCreationFromTheMainWindow) {
    // Made with Create instead of LoadFrame, so no menu or accelerators are loaded for it, and
    // with no parent given it must find the frame by itself.
    auto* plain = new MdiSheet;
    ASSERT_TRUE(plain->Create(nullptr, "Plain"));  // in the main window's client
    EXPECT_EQ(frame->MDIGetActive(), plain);
    MdiSheet* withKeys = NewSheet("Keys");
    ASSERT_NE(withKeys, nullptr);
    // Aimed at the active sheet, whose accelerator table the frame consults.
    MSG msg{withKeys->m_hWnd, WM_KEYDOWN, 'C', 0, 0, {0, 0}};
    EXPECT_FALSE(app.PreTranslateMessage(&msg));  // without Ctrl, no accelerator

    // The message does not say whether Ctrl is down; accelerators read that from the key state, so
    // the key itself has to be pressed.
    Key(VK_LCONTROL, true);
    EXPECT_TRUE(app.PreTranslateMessage(&msg));  // Ctrl+C of the active sheet's table
    platform::PumpPendingMessages();
    // The sheet handles the copy although the frame has a handler too, because the active child is
    // asked first.
    EXPECT_EQ(g_handled, std::vector<std::string>{"Keys copy"});
    // Ctrl+F6 moves to the next child, Ctrl+F4 closes the active one.
    msg.wParam = VK_F6;
    EXPECT_TRUE(app.PreTranslateMessage(&msg));
    EXPECT_EQ(frame->MDIGetActive(), plain);
    // The active sheet has changed, so the next key must be aimed at its window.
    msg.hwnd = plain->m_hWnd;
    msg.wParam = VK_F4;
    EXPECT_TRUE(app.PreTranslateMessage(&msg));
    platform::PumpPendingMessages();
    // With "Plain" closed the client activates the remaining sheet, and its menu returns to the
    // bar.
    EXPECT_EQ(frame->MDIGetActive(), withKeys);
    EXPECT_EQ(::GetMenu(frame->m_hWnd), withKeys->m_hMenuShared);
    // Released so that the key does not stay down for later tests.
    Key(VK_LCONTROL, false);
}
}  // namespace
