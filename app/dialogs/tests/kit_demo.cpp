// The dialog kit's demo program for the tests under Xvfb: runs the test
// bundle's three-page super dialog twice and writes what happens to stdout
// ("dialog ready", control rectangles in screen pixels, "focus <page>
// <id>", "tab <index>", "clicked <id>", "result <n>").
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app_state.h"
#include "dialog_kit.h"
#include "platform/afx/afxstr.h"
#include "platform/win_hooks.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "panel_frame.h"
#include "three_pages.h"

namespace {

// Shows DemoDialog twice and PanelDemo once, each modal, and prints a line for each event a test
// driver may wait for. Focus moves come from the CBT hook FocusWatch, tab and panel changes from
// the dialogs' overrides, and results from main after each DoModal. The ready lines hang on a
// kAnnounce message posted from OnInitDialog, so they appear only when messages are being handled.
// main points current at the running three-page dialog, and PageOf uses it to place a control.
ThreePages* current = nullptr;
constexpr UINT kAnnounce = WM_APP + 1;

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // Output to a pipe is held back in a buffer, so without the flush a waiting reader would not
    // see the line in time.
    std::fflush(stdout);
}

// Gives the index of the page that is the window's direct parent, -1 for a control on the dialog
// itself, -2 for one anywhere else and -3 while no three-page dialog runs, as during the panel
// run.
int PageOf(HWND window) {
    if (!current) return -3;
    HWND parent = GetParent(window);
    if (parent == current->m_hWnd) return -1;
    for (size_t i = 0; i < current->pages.size(); ++i)
        if (parent == current->pages[i]->m_hWnd) return static_cast<int>(i);
    return -2;
}

LRESULT CALLBACK FocusWatch(int code, WPARAM wParam, LPARAM lParam) {
    // wParam is the window about to get the focus; it is null when the focus goes to no window.
    if (code == HCBT_SETFOCUS && wParam) {
        HWND w = reinterpret_cast<HWND>(wParam);
        Line("focus " + std::to_string(PageOf(w)) + " " + std::to_string(GetDlgCtrlID(w)));
    }
    // The next hook's answer is passed back because a nonzero one would forbid the focus change.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string Rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

class DemoDialog : public ThreePages {
public:
    BOOL OnInitDialog() override {
        const BOOL result = ThreePages::OnInitDialog();
        // Posted, since the dialog is not shown until OnInitDialog has returned and the rectangles
        // are to be read after that.
        PostMessage(kAnnounce, 0, 0);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kAnnounce) {
            Announce();
            return 0;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_TABS && HIWORD(wParam) == TBXN_SELCHANGE) {
            // The base class handles the change first, so the index read below and the printed
            // line describe the finished switch.
            const LRESULT r = ThreePages::WindowProc(message, wParam, lParam);
            Line("tab " + std::to_string(SendDlgItemMessageA(m_hWnd, IDC_TABS, LB_GETCURSEL, 0, 0)));
            return r;
        }
        return ThreePages::WindowProc(message, wParam, lParam);
    }
    void Announce() {
        HWND tabs = ::GetDlgItem(m_hWnd, IDC_TABS);
        Line("control -1 " + std::to_string(IDC_TABS) + " " + Rect(tabs));
        for (int i = 0; i < 3; ++i) {
            RECT r{};
            ::SendMessageA(tabs, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
            // The item rectangle is relative to the tab box. Taken as two points, its corners are
            // moved to screen pixels.
            MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&r), 2);
            Line("tabrect " + std::to_string(i) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                 std::to_string(r.right) + " " + std::to_string(r.bottom));
        }
        // Printed last, so a reader that has seen it already holds the rectangles.
        Line("dialog ready");
    }
};

// A panel frame with the test bundle's three panels; announces the shown
// panel after every change ("panel <index>").
class PanelDemo : public ASqlAssPanelFrame {
public:
    PanelDemo() : ASqlAssPanelFrame(IDD_PANEL_FRAME, nullptr) {}
    BOOL OnInitDialog() override {
        ASqlAssPanelFrame::OnInitDialog();
        const UINT templates[] = {IDD_PANEL_A, IDD_PANEL_B, IDD_PANEL_C};
        const UINT titles[] = {IDS_PANEL_TITLE_A, IDS_PANEL_TITLE_B, IDS_PANEL_TITLE_C};
        for (int i = 0; i < 3; ++i) {
            // The frame is handed plain pointers; the array owns the panels. Each panel's window
            // is created before AddPanel, and the first is selected once all three are in.
            panels[i] = std::make_unique<ASqlAssPanel>(templates[i], this, titles[i], IDS_PANEL_STEP);
            panels[i]->Create(templates[i], this);
            AddPanel(panels[i].get());
        }
        SelectPanel(0);
        PostMessage(kAnnounce, 0, 0);
        return FALSE;  // the strip has the focus
    }
    void UpdateState() override {
        // The base class runs first, so that the index printed is the one now shown.
        ASqlAssPanelFrame::UpdateState();
        Line("panel " + std::to_string(GetCurrentIndex()));
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kAnnounce) {
            Line("panels ready");
            return 0;
        }
        return ASqlAssPanelFrame::WindowProc(message, wParam, lParam);
    }
    std::unique_ptr<ASqlAssPanel> panels[3];
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program bundle folder> <test bundle folder>\n", argv[0]);
        return 2;
    }
    app::App().resources = platform::LoadLanguageBundle(argv[1], "VLMRES", "EN");
    HMODULE tests = platform::LoadLanguageBundle(argv[2], "DLGKIT", "EN");
    if (!app::App().resources || !tests || !DlgRegisterClasses(nullptr)) {
        std::fprintf(stderr, "cannot load the bundles\n");
        return 3;
    }
    // From here on AFX finds templates and strings by id in the test bundle; the program's own
    // bundle stays in app::App().resources.
    AfxSetResourceHandle(tests);
    HHOOK hook = SetWindowsHookExA(WH_CBT, FocusWatch, nullptr, 0);
    for (int run = 0; run < 2; ++run) {
        DemoDialog dialog;
        // Set before DoModal because the focus already moves while the dialog is being built, and
        // cleared below before the dialog object goes.
        current = &dialog;
        const INT_PTR result = dialog.DoModal();
        // The clicks are gathered during the run and printed only after the dialog has closed,
        // ahead of its result.
        for (int id : dialog.clicked) Line("clicked " + std::to_string(id));
        current = nullptr;
        Line("result " + std::to_string(result));
    }
    {
        // The inner block destroys the panels before the hook is removed and the bundles are
        // freed.
        PanelDemo panels;
        Line("result " + std::to_string(panels.DoModal()));
    }
    UnhookWindowsHookEx(hook);
    FreeLibrary(tests);
    FreeLibrary(app::App().resources);
    return 0;
}
