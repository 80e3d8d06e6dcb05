// The sample MDI application run through its own message loop with a
// script: each step runs when the loop goes idle (after the update pass)
// and posts what a user would do; the application closes itself at the end.
#include <functional>
#include <string>
#include <vector>

#include "afx_test_support.h"
#include "platform/testing/test_paths.h"
#include "platform/win_menus.h"
#include "sample/mdi_sample.h"
#include "testdata/AFXTEST_ids.h"

namespace {
using sample::Sheet;

class ScriptedApp : public sample::SampleApp {
public:
    ScriptedApp() : SampleApp(test_paths::Path("AFX_TESTDATA_DIR")) {}
    BOOL OnIdle(LONG count) override {
        if (SampleApp::OnIdle(count)) return TRUE;  // the update pass first
        ++idleSpells;
        if (next < steps.size()) {
            steps[next++]();
        } else if (++spare > 50) {
            PostQuitMessage(99);  // the script lost its way: end rather than hang
        }
        return FALSE;
    }
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    int spare = 0;
    int idleSpells = 0;
};

UINT MenuState(HWND frame, UINT id) { return ::GetMenuState(::GetMenu(frame), id, MF_BYCOMMAND); }

std::string Text(HWND window) {
    char text[128] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST_F(HeadlessTest, SampleApplicationRunsItsScriptAndClosesCleanly) {
    ScriptedApp app;
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    };
    sample::SampleFrame* frame = nullptr;
    HWND frameWindow = nullptr;
    auto active = [&] { return static_cast<Sheet*>(frame->MDIGetActive()); };
    auto post = [&](UINT id) { ::PostMessageA(frameWindow, WM_COMMAND, id, 0); };
    // Drags the tool bar by its border to `screen`.
    auto drag = [&](CPoint screen) {
        CToolBar& bar = frame->toolBar;
        bar.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 1));
        ::ScreenToClient(bar.m_hWnd, &screen);
        bar.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(screen.x, screen.y));
    };

    app.steps = {
        [&] {  // started: two sheets, the second active, its menu on the bar, the tool bar on top
            frame = app.Frame();
            frameWindow = frame->m_hWnd;
            check(app.sheetsMade == 2, "two sheets");
            check(active() && Text(active()->m_hWnd) == "Sheet 2", "second sheet active");
            check(::GetMenu(frameWindow) == active()->m_hMenuShared, "the sheet's menu");
            check(Text(frameWindow) == "MDI Sample - Sheet 2", "frame title: " + Text(frameWindow));
            check(frame->toolBar.m_pDockBar && frame->toolBar.m_pDockBar->GetDlgCtrlID() == AFX_IDW_DOCKBAR_TOP,
                  "tool bar docked on top");
            // Menu state from the update pass: copy waits for a sum, nothing is handled nowhere.
            check(MenuState(frameWindow, ID_EDIT_COPY) & MF_GRAYED, "copy disabled");
            check(MenuState(frameWindow, ID_SHEET_NOTHING) & MF_GRAYED, "unhandled item disabled");
            check(!(MenuState(frameWindow, ID_FILE_NEW) & MF_GRAYED), "new enabled (application)");
            check(frame->toolBar.GetButtonStyle(2) & TBBS_DISABLED, "copy button disabled");
            post(ID_SHEET_SUM);
        },
        [&] {  // the sum went to the active sheet; copy is now possible there
            check(active()->sums == 1, "sum reached the active sheet");
            check(!(MenuState(frameWindow, ID_EDIT_COPY) & MF_GRAYED), "copy enabled after the sum");
            check(MenuState(frameWindow, ID_SHEET_SUM) & MF_CHECKED, "sum checked");
            check(!(frame->toolBar.GetButtonStyle(2) & TBBS_DISABLED), "copy button enabled");
            check(frame->toolBar.GetButtonStyle(3) & TBBS_CHECKED, "sum button checked");
            post(ID_FILE_NEW);  // the application answers
        },
        [&] {
            check(app.sheetsMade == 3 && Text(active()->m_hWnd) == "Sheet 3", "new sheet from the application");
            check(MenuState(frameWindow, ID_EDIT_COPY) & MF_GRAYED, "copy disabled in the new sheet");
            platform::AnswerDialog(IDD_NAME, {platform::DialogStep::SetText(IDC_NAME, "Budget"),
                                              platform::DialogStep::Press(IDOK)});
            post(ID_SHEET_NAME);  // a modal dialog from the sheet
        },
        [&] {
            check(Text(active()->m_hWnd) == "Budget", "renamed by the dialog");
            check(Text(frameWindow) == "MDI Sample - Budget", "frame title follows: " + Text(frameWindow));
            CRect client;
            frame->GetClientRect(client);
            CPoint middle(client.Width() / 2, client.Height() / 2);
            frame->ClientToScreen(&middle);
            drag(middle);  // float the tool bar
        },
        [&] {
            check(frame->toolBar.IsFloating(), "tool bar floats");
            check(frame->toolBar.GetButtonStyle(2) & TBBS_DISABLED, "floating bar still updated");
            CRect client;
            frame->GetClientRect(client);
            CPoint top(client.Width() / 2, 3);
            frame->ClientToScreen(&top);
            drag(top);  // and back
        },
        [&] {
            check(!frame->toolBar.IsFloating() && frame->toolBar.m_pDockBar->GetDlgCtrlID() == AFX_IDW_DOCKBAR_TOP,
                  "tool bar docked again");
            ::PostMessageA(frameWindow, WM_KEYDOWN, 'C', 0);  // not an accelerator without Ctrl
            post(ID_WINDOW_CASCADE);
            post(ID_APP_EXIT);
        },
    };
    EXPECT_EQ(AfxWinMain(nullptr, "", SW_SHOW), 0);
    EXPECT_EQ(app.next, app.steps.size());
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(app.log, (std::vector<std::string>{"app new", "renamed Budget", "app exit"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(::IsWindow(frameWindow));
    platform::ClearDialogAnswers();
}
}  // namespace
