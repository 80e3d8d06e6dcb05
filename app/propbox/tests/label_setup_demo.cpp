// The mailing-label setup of a label layout on a real display, for the test
// under Xvfb: runs the setup twice over the same layout and writes what
// happens to stdout ("control <id> <l t r b>" for the page's edits in screen
// pixels, then "dialog ready"; "message <id>" for every message shown;
// "result <n> columns <repeat columns> width <label width>").
#include <cstdio>
#include <string>

#include "app_state.h"
#include "design/parts.h"
#include "dialog_kit.h"
#include "label_setup.h"
#include "locale_settings.h"
#include "message_box.h"
#include "platform/afx/afxstr.h"
#include "platform/win_hooks.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace {

using namespace views;

bool announced = false;

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string Rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// The page's edits once the dialog has the focus.
LRESULT CALLBACK FocusWatch(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_SETFOCUS && wParam && !announced) {
        HWND dialog = GetAncestor(reinterpret_cast<HWND>(wParam), GA_ROOT);
        for (HWND c = dialog ? GetWindow(dialog, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!GetDlgItem(c, asst::kIdLabelAcross)) continue;
            for (int id : {asst::kIdLabelAcross, asst::kIdLabelWidth})
                Line("control " + std::to_string(id) + " " + Rect(GetDlgItem(c, id)));
            announced = true;
            Line("dialog ready");
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program bundle folder>\n", argv[0]);
        return 2;
    }
    app::App().resources = platform::LoadLanguageBundle(argv[1], "VLMRES", "EN");
    if (!app::App().resources || !DlgRegisterClasses(nullptr)) {
        std::fprintf(stderr, "cannot load the bundle\n");
        return 3;
    }
    AfxSetResourceHandle(app::App().resources);
    app::Locale().measurement = 1;  // inches
    app::SetMessageObserver([](int id, UINT, const app::MsgArgs&) { Line("message " + std::to_string(id)); });
    LayoutRecord layout;
    layout.kind = kKindLabels;
    layout.repeatColumns = 2;
    layout.labelSize[0] = 2625 * 23040 / 1000;  // 2.625 x 1 inch
    layout.labelSize[1] = 23040;
    layout.labelGaps[0] = 2880;
    layout.page = LRect{0, 0, 8 * 23040, 11 * 23040};
    layout.content = LRect{11520, 11520, 8 * 23040, 11520 + 10 * 23040};
    layout.printable = layout.page;
    layout.root = PartCreate(1, 256, nullptr, &layout.content);
    HHOOK hook = SetWindowsHookExA(WH_CBT, FocusWatch, nullptr, 0);
    for (int run = 0; run < 2; ++run) {
        announced = false;
        const int result = pbx::MailLabelSetupRun(&layout);
        Line("result " + std::to_string(result) + " columns " + std::to_string(layout.repeatColumns) + " width " +
             std::to_string(layout.labelSize[0]));
    }
    UnhookWindowsHookEx(hook);
    PartFree(layout.root);
    app::SetMessageObserver(nullptr);
    AfxSetResourceHandle(nullptr);
    FreeLibrary(app::App().resources);
    return 0;
}
