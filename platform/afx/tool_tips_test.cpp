// Tips and prompts from the command strings ("prompt\ntip"): tool-bar tips,
// status-bar prompts for menus and buttons, and context-help mode.
#include <string>

#include "afx_test_support.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/afxext.h"
#include "platform/afx/afxres.h"
#include "platform/testing/test_paths.h"
#include "platform/win_menus.h"
#include "testdata/AFXTEST_ids.h"

namespace {
// Checks tips, status-bar prompts and context help on a real frame with a docked tool bar and a
// status bar. SetUp builds the windows, and the tests then send messages directly, pass them
// through the application's PreTranslateMessage or inject them at the display. Results are read
// from the status text, the shared tooltip's tool count and the help requests that the application
// records. The help tests queue their input before they start the mode, because the call that
// starts it returns only when the mode has ended.
class TipFrame : public CFrameWnd {
public:
    void OnHandled() {}
    CToolBar bar;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TipFrame, CFrameWnd)
    ON_COMMAND(ID_FILE_NEW, OnHandled)
    ON_COMMAND(ID_EDIT_COPY, OnHandled)
END_MESSAGE_MAP()

class TipTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("AFX_TESTDATA_DIR").c_str(), "AFXTEST", "EN");
        ASSERT_NE(bundle, nullptr);
        // Set before the bar loads its resource, and cleared in TearDown so that it does not reach
        // the next test.
        AfxSetResourceHandle(bundle);
        frame = new TipFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Tips", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(frame->bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY));
        ASSERT_TRUE(frame->bar.LoadToolBar(IDR_MDIFRAME));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&frame->bar);
        // Nothing hands this control to the frame: it is simply a child with the ID
        // AFX_IDW_STATUS_BAR.
        status = ::CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 370, 500, 20, frame->m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_STATUS_BAR)), nullptr,
                                   nullptr);
        ASSERT_NE(status, nullptr);
    }
    void TearDown() override {
        // Destroying the window also frees the frame object, so there is no delete. A test that
        // closes the frame itself must null the pointer, or this check would read freed memory.
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        AfxSetResourceHandle(nullptr);
        HeadlessTest::TearDown();
    }
    std::string StatusText() {
        // Text longer than 127 characters would be cut here, and comparisons with it would fail.
        char text[128] = {};
        ::GetWindowTextA(status, text, sizeof text);
        return text;
    }
    CPoint ButtonCentre(int index) {
        CRect r;
        frame->bar.GetItemRect(index, r);
        return r.CenterPoint();
    }
    void MoveOverBar(CPoint at) {
        MSG msg{frame->bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y), 0, {0, 0}};
        // A move goes through PreTranslateMessage first, as in a message loop, which is where the
        // tooltip learns of it. The result must be FALSE, since TRUE would mean the move was
        // consumed and should not reach the bar.
        ASSERT_FALSE(app.PreTranslateMessage(&msg));
        frame->bar.SendMessage(WM_MOUSEMOVE, 0, msg.lParam);
    }
    HMODULE bundle = nullptr;
    CWinApp app{"TipTest"};
    TipFrame* frame = nullptr;
    HWND status = nullptr;
};

TEST_F(TipTest, ButtonTipsComeFromTheTextAfterTheNewline) {
    NMTTDISPINFOA info{};
    // Without TTF_IDISHWND, idFrom is the command ID itself. The string of ID_EDIT_COPY yields
    // "Copy the selection" as the prompt and "Copy" as the tip.
    info.hdr = NMHDR{nullptr, ID_EDIT_COPY, TTN_NEEDTEXTA};
    frame->bar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(info.lpszText, "Copy");
    info = NMTTDISPINFOA{};
    info.hdr = NMHDR{nullptr, ID_SHEET_ONLY_APP, TTN_NEEDTEXTA};  // no string: no tip
    frame->bar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.szText[0], '\0');

    // Through the mouse: the shared tooltip learns the button and shows it.
    MoveOverBar(ButtonCentre(2));
    CToolTipCtrl* tips = AfxGetToolTipCtrl();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->GetToolCount(), 1);
    // Sending the timer message by hand spares the test a real wait.
    tips->SendMessage(WM_TIMER, 1, 0);  // the initial delay is over
    EXPECT_TRUE(tips->IsWindowVisible()) << "a tip with text is shown";
    MoveOverBar(ButtonCentre(3));
    // Still one, because the old button's tool is deleted before the new one is added.
    EXPECT_EQ(tips->GetToolCount(), 1);  // the tool follows the mouse
    MoveOverBar(CPoint(2, 1));           // the border: no tool
    EXPECT_EQ(tips->GetToolCount(), 0);
    EXPECT_FALSE(tips->IsWindowVisible());
}

TEST_F(TipTest, WindowsWithTipsNameTheirChildControls) {
    HWND button = ::CreateWindowExA(0, "BUTTON", "New", WS_CHILD | WS_VISIBLE, 100, 200, 60, 20, frame->m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_FILE_NEW)), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // The point is in the button's own coordinates; the filter maps (5, 5) to (105, 205) in the
    // frame.
    MSG move{button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {0, 0}};
    app.PreTranslateMessage(&move);
    // With no tip window above the button, the filter returns before it makes a control. The tip
    // state outlives a single test, so this also needs any control from an earlier test to have
    // gone with its frame.
    EXPECT_EQ(AfxGetToolTipCtrl(), nullptr) << "tips are off";
    frame->EnableToolTips(TRUE);
    TOOLINFOA info{};
    EXPECT_EQ(frame->OnToolHitTest(CPoint(110, 210), &info), static_cast<INT_PTR>(ID_FILE_NEW));
    EXPECT_EQ(info.uId, reinterpret_cast<UINT_PTR>(button));
    EXPECT_TRUE(info.uFlags & TTF_IDISHWND);
    // The button ends at x = 160, so at 300 the hit is the frame itself, which counts as no tool.
    EXPECT_EQ(frame->OnToolHitTest(CPoint(300, 210), &info), -1);

    app.PreTranslateMessage(&move);
    ASSERT_NE(AfxGetToolTipCtrl(), nullptr);
    EXPECT_EQ(AfxGetToolTipCtrl()->GetToolCount(), 1);
    NMTTDISPINFOA text{};
    text.hdr = NMHDR{AfxGetToolTipCtrl()->m_hWnd, reinterpret_cast<UINT_PTR>(button), TTN_NEEDTEXTA};
    // Now idFrom is a window handle, and the frame has to get from the button to its ID,
    // ID_FILE_NEW, to find the text.
    text.uFlags = TTF_IDISHWND;
    frame->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&text));
    EXPECT_STREQ(text.lpszText, "New");
    frame->EnableToolTips(FALSE);
    // Turning tips off has already dropped the tool; this move shows that it is not added again.
    // The control itself stays.
    app.PreTranslateMessage(&move);
    EXPECT_EQ(AfxGetToolTipCtrl()->GetToolCount(), 0);
}

TEST_F(TipTest, StatusBarPromptsForMenusAndButtons) {
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_FILE_NEW, 0), reinterpret_cast<LPARAM>(frame->m_hMenuDefault));
    EXPECT_EQ(StatusText(), "Create a new sheet");
    // A submenu has no command ID, so the prompt goes blank instead of returning to the idle text.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), 1);
    EXPECT_EQ(StatusText(), "");
    // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);  // closed
    EXPECT_EQ(StatusText(), "Ready");

    MoveOverBar(ButtonCentre(3));
    EXPECT_EQ(StatusText(), "Add up the selected cells");
    MoveOverBar(CPoint(2, 1));
    EXPECT_EQ(StatusText(), "Ready");
    // The message takes either a text in lParam or, as below, a string ID in wParam.
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("Working"));
    EXPECT_EQ(StatusText(), "Working");
    frame->SendMessage(WM_SETMESSAGESTRING, ID_EDIT_COPY, 0);
    EXPECT_EQ(StatusText(), "Copy the selection");
}

// The mouse moving off the tool bar (here into the frame below it) takes
// a button's prompt out of the status bar, though the bar hears no move.
TEST_F(TipTest, LeavingTheBarRestoresTheIdlePrompt) {
    // Enters at the display rather than at a window, so the platform decides which window hears
    // the move. The event's position counts from the frame window's top left corner, hence the
    // subtraction.
    auto moveTo = [&](CPoint screen) {
        CRect frameRect;
        frame->GetWindowRect(frameRect);
        platform::display::Event e{};
        e.kind = platform::display::Event::MouseMove;
        e.window = platform::DisplayWindowId(frame->m_hWnd);
        e.x = screen.x - frameRect.left;
        e.y = screen.y - frameRect.top;
        ASSERT_TRUE(platform::display::InjectEvent(e));
        platform::PumpPendingMessages();
    };
    CPoint button = ButtonCentre(3);
    frame->bar.ClientToScreen(&button);
    moveTo(button);
    ASSERT_EQ(StatusText(), "Add up the selected cells");
    CRect bar;
    frame->bar.GetWindowRect(bar);
    moveTo(CPoint(bar.left + 40, bar.bottom + 60));
    EXPECT_EQ(StatusText(), "Ready");
}

// Looks at the frame while help mode runs its own loop: a posted message
// reaches it between the queued input.
class HelpModeProbe {
public:
    explicit HelpModeProbe(CFrameWnd* frame) : m_frame(frame) {
        m_window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ::SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The user data is stored before the procedure is replaced, because Proc reads its object
        // from there for every message.
        m_old = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HelpModeProbe::Proc)));
    }
    // Messages sent during destruction still pass through Proc, so the window must go while the
    // object and m_old are alive.
    ~HelpModeProbe() { ::DestroyWindow(m_window); }
    void Post() { ::PostMessageA(m_window, WM_APP, 0, 0); }
    bool sawHelpMode = false, sawCapture = false;

private:
    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<HelpModeProbe*>(::GetWindowLongPtrA(w, GWLP_USERDATA));
        if (message == WM_APP) {
            // Recorded when the message is dispatched, not when it is posted, so the flags show
            // the state inside the mode's loop.
            self->sawHelpMode = self->m_frame->IsHelpMode();
            self->sawCapture = ::GetCapture() == self->m_frame->m_hWnd;
            return 0;
        }
        return ::CallWindowProcA(self->m_old, w, message, wParam, lParam);
    }
    CFrameWnd* m_frame;
    HWND m_window = nullptr;
    WNDPROC m_old = nullptr;
};

TEST_F(TipTest, ContextHelpAsksForHelpOnWhatIsClicked) {
    HelpModeProbe probe(frame);
    // The mode runs its own loop: the click waits in the queue behind the probe.
    CPoint at = ButtonCentre(2);
    ::MapWindowPoints(frame->bar.m_hWnd, frame->m_hWnd, &at, 1);
    // Posted messages keep their order: the probe looks first, then the mouse moves, and the click
    // ends the mode.
    probe.Post();
    frame->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    // Addressed to the frame in its own coordinates, even though the point lies on the bar: the
    // frame holds the capture during the mode.
    frame->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    frame->SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);  // answered by the application
    EXPECT_TRUE(probe.sawHelpMode);
    EXPECT_TRUE(probe.sawCapture);
    EXPECT_FALSE(frame->IsHelpMode());
    EXPECT_NE(::GetCapture(), frame->m_hWnd);
    EXPECT_EQ(StatusText(), "Ready");
    EXPECT_EQ(app.m_nHelpRequests, 1);
    EXPECT_EQ(app.m_dwLastHelpData, HID_BASE_COMMAND + ID_EDIT_COPY);
    EXPECT_EQ(app.m_nLastHelpCommand, static_cast<UINT>(HELP_CONTEXT));
}

TEST_F(TipTest, ContextHelpOnAControlUsesTheWindowRange) {
    HWND edit = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 100, 200, 80, 20, frame->m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(321)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // The point lies inside the edit control, which covers x 100 to 180 and y 200 to 220. The
    // expected value is 0x20000 + 321 = 0x20141.
    frame->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 210));
    frame->OnContextHelp();
    EXPECT_EQ(app.m_dwLastHelpData, 0x20000u + 321);
    // F1 asks about the window with the focus.
    ::SetFocus(edit);
    frame->PostMessage(WM_KEYDOWN, VK_SHIFT, 0);  // still held from Shift+F1: ignored
    frame->PostMessage(WM_KEYDOWN, VK_F1, 0);
    frame->OnContextHelp();
    // The help data is the same as after the click, so only the count shows that F1 made a second
    // request.
    EXPECT_EQ(app.m_nHelpRequests, 2);
    EXPECT_EQ(app.m_dwLastHelpData, 0x20000u + 321);
}

TEST_F(TipTest, ContextHelpCancels) {
    struct Case {
        UINT message;
        WPARAM wParam;
        const char* what;
    } cases[] = {{WM_KEYDOWN, VK_ESCAPE, "Escape"}, {WM_RBUTTONDOWN, MK_RBUTTON, "right click"},
                 {WM_KEYDOWN, 'A', "another key"}};
    for (const Case& c : cases) {
        frame->PostMessage(c.message, c.wParam, MAKELPARAM(10, 10));
        // Returning at all is part of the check, since a message that did not end the mode would
        // leave its loop waiting.
        frame->OnContextHelp();
        EXPECT_FALSE(frame->IsHelpMode()) << c.what;
        EXPECT_NE(::GetCapture(), frame->m_hWnd) << c.what;
        EXPECT_EQ(app.m_nHelpRequests, 0) << c.what;
    }
    // Something else taking the mouse ends the mode too.
    HelpModeProbe probe(frame);
    // Queued ahead of WM_CANCELMODE, so the probe proves that the mode was running before it was
    // cancelled.
    probe.Post();
    frame->PostMessage(WM_CANCELMODE, 0, 0);
    frame->OnContextHelp();
    EXPECT_TRUE(probe.sawHelpMode);
    EXPECT_FALSE(frame->IsHelpMode());
    EXPECT_EQ(app.m_nHelpRequests, 0);
}
TEST_F(TipTest, ClosingTheFrameDuringHelpModeIsSafe) {
    // The application must not keep a pointer to a frame that is about to be freed.
    app.m_pMainWnd = nullptr;
    // The handle is copied now because the frame object cannot be asked for it afterwards.
    const HWND window = frame->m_hWnd;
    frame->PostMessage(WM_CLOSE, 0, 0);
    frame->OnContextHelp();  // the frame and its object are gone when this returns
    frame = nullptr;
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(app.m_nHelpRequests, 0);
    MSG msg;
    // Empties the queue without dispatching, so that nothing left over reaches the next test.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}
}  // namespace
