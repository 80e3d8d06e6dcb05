// The application loop: idle calls and their reset on input, command-UI
// updates at idle, the pre-translation chain, and a clean shutdown when the
// main frame closes.
#include <functional>
#include <string>
#include <vector>

#include "afx_test_support.h"

namespace {
// Runs a whole application on a headless display and checks what its message loop did. The
// application plays a list of steps, one each time idle work has run out: a step reads what the
// previous one caused and posts the input for the next. Handlers, hooks and the frame's destructor
// append to this shared list, so its order shows both the routing and the shutdown. A second test
// feeds single messages to the idle filter.
std::vector<std::string> g_events;
constexpr UINT ID_TOGGLE = 500;
constexpr UINT ID_FLIP = 501;

// A button-like child that asks its frame for its state at idle, as bars do.
class StateButton : public CWnd {
public:
    // Builds the update request by hand with itself as the control, so the frame's answer enables
    // or disables this very window. The TRUE also disables it when the frame has no handler for
    // its id, as happens to flip.
    LRESULT OnIdleUpdate(WPARAM, LPARAM) {
        CCmdUI ui;
        ui.m_nID = static_cast<UINT>(GetDlgCtrlID());
        ui.m_pOther = this;
        ui.DoUpdate(GetParentFrame(), TRUE);
        ++updates;
        return 0;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) g_events.push_back("button pretranslate " + std::to_string(msg->wParam));
        return FALSE;
    }
    void OnKeyDown(UINT key, UINT, UINT) { g_events.push_back("button key " + std::to_string(key)); }
    int updates = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(StateButton, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class MainFrame : public CFrameWnd {
public:
    // The frame is made with new and nothing here deletes it, so this entry shows that closing the
    // window does.
    ~MainFrame() override { g_events.push_back("frame deleted"); }
    void OnToggle() { toggled = !toggled; }
    void OnUpdateToggle(CCmdUI* ui) { ui->Enable(!toggled); }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_KEYDOWN) return FALSE;
        g_events.push_back("frame pretranslate " + std::to_string(msg->wParam));
        return msg->wParam == VK_F12;  // the frame's accelerator: eaten here
    }
    BOOL toggled = FALSE;
    StateButton toggle, flip;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MainFrame, CFrameWnd)
    ON_COMMAND(ID_TOGGLE, OnToggle)
    ON_UPDATE_COMMAND_UI(ID_TOGGLE, OnUpdateToggle)
END_MESSAGE_MAP()

// Runs one scripted step each time the loop goes idle for good.
class LoopScriptedApp : public CWinApp {
public:
    BOOL InitInstance() override {
        auto* frame = new MainFrame;
        if (!frame->Create(nullptr, "Scripted", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)))
            return FALSE;
        frame->toggle.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 20, 20), frame, ID_TOGGLE);
        frame->flip.Create(nullptr, "", WS_VISIBLE, CRect(30, 0, 50, 20), frame, ID_FLIP);
        m_pMainWnd = frame;
        return TRUE;
    }
    // The base returns TRUE for count 0 and FALSE for count 1, so a step runs on the second idle
    // call, after the command-UI updates. The FALSE at the end then lets the loop fetch what the
    // step posted.
    BOOL OnIdle(LONG count) override {
        idleCounts.push_back(count);
        if (CWinApp::OnIdle(count)) return TRUE;
        if (steps.empty()) {
            PostQuitMessage(99);  // a script that forgot to close: fail rather than hang
            return FALSE;
        }
        // Copied out first, because the erase destroys the stored function.
        auto step = steps.front();
        steps.erase(steps.begin());
        step();
        return FALSE;
    }
    int ExitInstance() override {
        g_events.push_back("exit");
        return CWinApp::ExitInstance();
    }
    MainFrame* Frame() { return static_cast<MainFrame*>(m_pMainWnd); }
    std::vector<LONG> idleCounts;
    std::vector<std::function<void()>> steps;
};

TEST_F(HeadlessTest, ScriptedRunUpdatesAtIdleRoutesInputAndClosesCleanly) {
    LoopScriptedApp app;
    std::vector<LONG> countsAfterStart;
    BOOL toggleEnabledAtStart = FALSE, flipEnabled = TRUE, toggleEnabledLater = TRUE;
    HWND toggleWindow = nullptr;
    app.steps = {
        [&] {
            countsAfterStart = app.idleCounts;
            // Kept as a plain handle, since the button object is gone with the frame when the
            // handle is checked at the end.
            toggleWindow = app.Frame()->toggle.m_hWnd;
            toggleEnabledAtStart = IsWindowEnabled(toggleWindow);
            flipEnabled = IsWindowEnabled(app.Frame()->flip.m_hWnd);  // nobody handles it
            app.idleCounts.clear();
            PostMessageA(app.Frame()->m_hWnd, WM_COMMAND, ID_TOGGLE, 0);
        },
        [&] {
            toggleEnabledLater = IsWindowEnabled(toggleWindow);
            app.idleCounts.clear();
            PostMessageA(toggleWindow, WM_KEYDOWN, 'A', 0);
            PostMessageA(toggleWindow, WM_KEYDOWN, VK_F12, 0);
        },
        [&] { PostMessageA(app.Frame()->m_hWnd, WM_CLOSE, 0, 0); },
    };
    // The constructor registered the object; AfxWinMain finds it the same way, without being
    // passed it.
    EXPECT_EQ(AfxGetApp(), &app);
    int code = AfxWinMain(nullptr, "", SW_SHOW);
    // A script that ran out of steps would have posted 99 instead.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(countsAfterStart, (std::vector<LONG>{0, 1}));
    EXPECT_TRUE(toggleEnabledAtStart);
    EXPECT_FALSE(flipEnabled);
    EXPECT_FALSE(toggleEnabledLater);  // the command ran, the next idle pass disabled the button
    EXPECT_EQ(app.idleCounts, (std::vector<LONG>{0, 1}));  // input restarted the count from zero
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            "button pretranslate 65", "frame pretranslate 65", "button key 65",
                            "button pretranslate 123", "frame pretranslate 123",  // F12 eaten by the frame
                            "frame deleted", "exit"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(IsWindow(toggleWindow));
}

// Republishes IsIdleMessage so that the test can call it with hand-made messages.
class IdleProbe : public CWinThread {
public:
    using CWinThread::IsIdleMessage;
};

TEST(IdleMessages, RepeatedMovesAndPaintingDoNotEndIdle) {
    IdleProbe probe;
    struct Case { UINT message; LONG x; bool idle; };
    // The order matters, because the probe remembers the last message and cursor place. The second
    // move to 5 is a repeat and gives false, while the move at 6 after the paint gives true
    // although the place is the same: the paint replaced the remembered message.
    const Case cases[] = {{WM_MOUSEMOVE, 5, true},  {WM_MOUSEMOVE, 5, false}, {WM_MOUSEMOVE, 6, true},
                          {WM_PAINT, 6, false},     {WM_MOUSEMOVE, 6, true},  {WM_KEYDOWN, 6, true},
                          {WM_TIMER, 6, true},      {0x0118, 6, false}};
    for (const Case& c : cases) {
        MSG msg{nullptr, c.message, 0, 0, 0, {c.x, 1}};
        EXPECT_EQ(probe.IsIdleMessage(&msg) != FALSE, c.idle) << c.message << " at " << c.x;
    }
}
}  // namespace
