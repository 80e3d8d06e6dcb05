// The formula dialog on a real display for the Xvfb test: a document of one
// table (Name, Age); writes "dialog ready", "ok <0|1>" whenever the OK
// button's state changes, and "result <n> <formula text>" at the end.
#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "dialog_kit.h"
#include "engine_start.h"
#include "formula_block.h"
#include "formulas.h"
#include "option_pages.h"
#include "platform/afx/afxstr.h"
#include "platform/win_hooks.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace {

// Filled by the activation hook, as the dialog's handle is not available from the call that runs
// it.
HWND dialog = nullptr;
// The OK state last reported, 0 or 1; -1 means that nothing has been reported yet.
int shownState = -1;

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a waiting reader would not see
    // the line while the dialog is open.
    std::fflush(stdout);
}

HWND Page() {
    // The page is recognised by control 274, the formula edit. The result is null until the hook
    // has seen the dialog and the page exists, and Watch then waits for a later tick.
    for (HWND child = dialog ? GetWindow(dialog, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, 274)) return child;
    return nullptr;
}

// Polls the OK button. The first tick that finds the page prints "dialog ready" and then the
// state, since -1 differs from both 0 and 1; later ticks print changes alone.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
    HWND page = Page();
    if (!page) return;
    if (shownState < 0) Line("dialog ready");
    const int enabled = IsWindowEnabled(GetDlgItem(page, IDOK)) ? 1 : 0;
    if (enabled != shownState) Line("ok " + std::to_string(enabled));
    shownState = enabled;
}

LRESULT CALLBACK Activation(int code, WPARAM wParam, LPARAM lParam) {
    // The first window activated is taken as the dialog; windows activated later do not replace
    // it. The call is passed on because a nonzero answer would stop the activation.
    if (code == HCBT_ACTIVATE && !dialog) dialog = reinterpret_cast<HWND>(wParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

uint32_t KeepPreference(int, uint32_t value) { return value; }

}  // namespace

// Exit codes tell the failures apart: 2 for a missing argument, 3 for the bundle or the window
// classes, 4 for the expression engine.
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
    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    if (ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN") != 0) return 4;
    app::EngineStarted().exprSettings = settings;
    schema::SetPreferenceReader(&KeepPreference);
    DocumentRecord* doc = schema::DocCreate("demo", 0);
    TableRecord* table = schema::DocGetTable(doc, 1);
    std::strcpy(table->displayName, "People");
    table->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 2));
    table->fieldCount = 2;
    std::strcpy(table->fields[0].name, "Name");
    table->fields[0].dataType = 1;
    table->fields[0].width = 30;
    std::strcpy(table->fields[1].name, "Age");
    table->fields[1].dataType = 0;
    table->fields[1].width = 3;

    // Hook and timer must be in place before the dialog runs, because that call returns when the
    // dialog is closed. The timer has no window, so its ticks arrive through the dialog's own
    // message loop.
    HHOOK hook = SetWindowsHookExA(WH_CBT, Activation, nullptr, 0);
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, &Watch);
    uint8_t* formula = nullptr;
    const int result = FormulaDlgRun(nullptr, doc, &formula, nullptr);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    std::string text;
    if (formula) {
        char buffer[256] = {};
        // One byte is held back: with 255 of the 256 zeroed bytes offered, the text stays
        // terminated. If the conversion fails, text remains empty.
        uint32_t room = sizeof buffer - 1;
        if (schema::FldFormulaText(FormulaCode(formula), doc, 1, 0, &room, buffer) == 0) text = buffer;
        schema::FormulaFree(formula);
    }
    // The text after the number is empty when no formula was stored.
    Line("result " + std::to_string(result) + " " + text);
    schema::DocDestroy(doc, 1);
    ExprExit();
    FreeLibrary(app::App().resources);
    return 0;
}
