// The tool bar's demo program for the test under Xvfb: a frame with the
// program tool bar docked at its top, its tips on, in the program's bundle.
// It writes to stdout "frame ready", the buttons' and separators' screen
// rectangles ("button <id> l t r b", "separator l t r b"), "prompt <id>"
// for each fly-by prompt, "command <id>" for each command, and
// "layout <floating|top|bottom|left|right> l t r b" (the first separator)
// whenever the bar's place changes.
#include <cstdio>
#include <string>

#include "app_state.h"
#include "bar_components.h"
#include "platform/afx/afxwin.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "smart_butt_bar.h"

namespace {

// Builds a frame with a docked tool bar, then pumps messages and turns what happens to the bar
// into lines on stdout. The resources are loaded before any window exists, and Announce runs once
// the bar is filled and laid out. From then on the message map brings in commands, prompts and
// posted reports of a new place. Lines are flushed one by one, because a reader waiting at the
// other end of a pipe would otherwise see nothing until the buffer filled.
void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// Only the bubble help index gets a library; any other component index yields null.
HMODULE LoadFromBuild(int index) { return index == app::kBubbleHelpComponent ? LoadLibraryA("qrbubn12.dll") : nullptr; }

class DemoFrame : public CFrameWnd {
public:
    app::ASmartButtBar bar;
    std::string place;

    void OnAny(UINT id) { Line("command " + std::to_string(id)); }
    void OnUpdate(CCmdUI* ui) { ui->Enable(TRUE); }
    LRESULT OnPrompt(WPARAM id, LPARAM) {
        // The idle string comes through the same message as the button prompts, so it is dropped
        // here.
        if (id != app::kIdlePromptString) Line("prompt " + std::to_string(id));
        return 0;
    }
    RECT ScreenItem(int index) {
        CRect r;
        bar.GetItemRect(index, r);
        // A RECT is laid out as two POINTs, so mapping 2 points to the null window turns both
        // corners into screen coordinates at once.
        RECT s = r;
        ::MapWindowPoints(bar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&s), 2);
        return s;
    }
    // Returns -1 when the bar has no separator yet; RecalcLayout checks for that before it lets a
    // report be posted.
    int FirstSeparator() {
        for (int i = 0; i < bar.GetCount(); ++i) {
            UINT id, style;
            int image;
            bar.GetButtonInfo(i, id, style, image);
            if (style & app::kToolSeparator) return i;
        }
        return -1;
    }
    void RecalcLayout(BOOL notify = TRUE) override {
        CFrameWnd::RecalcLayout(notify);
        // A layout pass can come before the bar has a window or its buttons. Place then stays
        // empty, so the first pass after loading counts as a change.
        if (!bar.m_hWnd || FirstSeparator() < 0) return;
        const DWORD s = bar.GetBarStyle();
        // Floating is asked first, so the alignment bits count only for a docked bar; right is
        // what remains when no other side matches.
        const char* side = bar.IsFloating() ? "floating" : (s & CBRS_ALIGN_TOP) ? "top" : (s & CBRS_ALIGN_BOTTOM) ? "bottom"
                                                       : (s & CBRS_ALIGN_LEFT) ? "left" : "right";
        if (place == side) return;
        place = side;
        // Placed once the windows have moved.
        PostMessage(WM_APP + 1, 0, 0);
    }
    // Place and rectangle are read when the message is dispatched, so two quick changes give two
    // lines that both show the latest state.
    LRESULT OnAnnouncePlace(WPARAM, LPARAM) {
        Line("layout " + place + " " + Rect(ScreenItem(FirstSeparator())));
        return 0;
    }
    void Announce() {
        for (int i = 0; i < bar.GetCount(); ++i) {
            UINT id, style;
            int image;
            bar.GetButtonInfo(i, id, style, image);
            if (style & app::kToolSeparator) Line("separator " + Rect(ScreenItem(i)));
            else if (!(style & app::kToolControl)) Line("button " + std::to_string(id) + " " + Rect(ScreenItem(i)));
        }
        Line("frame ready");
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DemoFrame, CFrameWnd)
    ON_COMMAND_RANGE(1000, 4999, OnAny)
    ON_UPDATE_COMMAND_UI_RANGE(1000, 4999, OnUpdate)
    ON_MESSAGE(app::kMsgSetMessageString, OnPrompt)
    ON_MESSAGE(WM_APP + 1, OnAnnouncePlace)
END_MESSAGE_MAP()

}  // namespace

// The exit code names the stage that failed: 2 arguments, 3 bundle, 4 frame, 5 bar, 6 bitmap or
// layout.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program bundle folder>\n", argv[0]);
        return 2;
    }
    app::App().resources = platform::LoadLanguageBundle(argv[1], "VLMRES", "EN");
    if (!app::App().resources) {
        std::fprintf(stderr, "cannot load the bundle\n");
        return 3;
    }
    // Must come before the bar loads its bitmap and layout, since MFC looks resources up through
    // this handle.
    AfxSetResourceHandle(app::App().resources);
    app::SetBarComponentLoader(LoadFromBuild);
    auto* frame = new DemoFrame;
    if (!frame->Create(nullptr, "Bars Demo", WS_OVERLAPPEDWINDOW, CRect(40, 40, 840, 520))) return 4;
    app::App().mainWindow = frame->m_hWnd;
    frame->EnableDocking(CBRS_ALIGN_ANY);
    app::ASmartButtBar& bar = frame->bar;
    if (!bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, 0xE800)) return 5;
    bar.SetWindowText("Action Bar");
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    if (!bar.LoadBitmap(app::ToolBarBitmapForMode(0)) || !bar.LoadLayout(static_cast<int>(app::ToolBarLayoutForMode(0))))
        return 6;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    frame->RecalcLayout();
    frame->Announce();

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}
