#include "script_yield.h"

#include <cctype>
#include <functional>
#include <utility>

#include "app_state.h"

namespace app::script {

namespace {
struct YieldState {
    int engineState = 0;
    int count = 0;
    bool breakRequested = false;
    std::function<bool()> breakKeyDown;
    std::function<void()> pump;
    std::function<bool()> ctrlHeld;
};
YieldState& Y() {
    static YieldState state;
    return state;
}

bool Held(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

constexpr LPARAM kExtendedKey = LPARAM{1} << 24;

bool CtrlHeld() { return Y().ctrlHeld ? Y().ctrlHeld() : Held(VK_CONTROL); }

bool BreakKeyDown() {
    if (Y().breakKeyDown) return Y().breakKeyDown();
    return Held(VK_CANCEL) && Held(VK_CONTROL);
}

void LetMessagesThrough() {
    if (Y().pump) {
        Y().pump();
        return;
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (ScrBreakKeyFilter(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
}  // namespace

int ScrEngineState() { return Y().engineState; }
void ScrSetEngineState(int state) { Y().engineState = state; }

bool ScrYield() {
    YieldState& y = Y();
    if (y.breakRequested) return false;
    if (++y.count < kYieldEvery) return true;
    y.count = 0;
    if (BreakKeyDown()) y.breakRequested = true;
    // The state the run set comes back: a run that set none must not leave
    // the engine looking busy after it.
    const int state = y.engineState;
    y.engineState = 0;
    LetMessagesThrough();
    y.engineState = state;
    if (App().mainWindow) PostMessageA(App().mainWindow, WM_COMMAND, kCmdScriptBreakCheck, 0);
    return !y.breakRequested;
}

void ScrRequestBreak() { Y().breakRequested = true; }
void ScrClearBreak() {
    Y().breakRequested = false;
    Y().count = 0;
}
bool ScrBreakRequested() { return Y().breakRequested; }
int ScrYieldCount() { return Y().count; }

bool ScrBreakKeyFilter(const MSG* message) {
    if (!message || message->wParam != VK_CANCEL) return false;
    const bool key = message->message == WM_KEYDOWN || message->message == WM_KEYUP || message->message == WM_CHAR;
    if (!key || !CtrlHeld()) return false;
    if (message->message == WM_KEYDOWN) {
        ScrRequestBreak();
        if (App().mainWindow) PostMessageA(App().mainWindow, WM_COMMAND, kCmdScriptBreakCheck, 0);
    }
    // Break comes as the extended Cancel key: its messages end here.
    return (message->lParam & kExtendedKey) != 0;
}

namespace {
void PostKey(HWND window, UINT message, WPARAM key) { PostMessageA(window, message, key, 1); }

// The virtual key of a character where it has one of its own.
WPARAM CharacterKey(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return static_cast<WPARAM>(std::toupper(u));
    if (std::isdigit(u) || c == ' ') return static_cast<WPARAM>(u);
    return 0;
}
}  // namespace

void ScrPostKeyStrokes(HWND window, const std::vector<scriptlang::KeyStroke>& strokes) {
    if (!window) return;
    for (const scriptlang::KeyStroke& k : strokes) {
        if (k.shift) PostKey(window, WM_KEYDOWN, VK_SHIFT);
        if (k.ctrl) PostKey(window, WM_KEYDOWN, VK_CONTROL);
        if (k.alt) PostKey(window, WM_SYSKEYDOWN, VK_MENU);
        const WPARAM key = k.virtualKey ? k.virtualKey : CharacterKey(k.character);
        if (key) PostKey(window, k.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key);
        char typed = k.character;
        if (k.virtualKey == VK_BACK || k.virtualKey == VK_TAB || k.virtualKey == VK_RETURN || k.virtualKey == VK_ESCAPE)
            typed = static_cast<char>(k.virtualKey);
        if (typed && k.shift && std::islower(static_cast<unsigned char>(typed)))
            typed = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
        if (typed && k.ctrl && std::isalpha(static_cast<unsigned char>(typed)))
            typed = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)) - 'A' + 1);
        if (typed && !k.alt) PostKey(window, WM_CHAR, static_cast<unsigned char>(typed));
        if (key) PostKey(window, k.alt ? WM_SYSKEYUP : WM_KEYUP, key);
        if (k.alt) PostKey(window, WM_KEYUP, VK_MENU);
        if (k.ctrl) PostKey(window, WM_KEYUP, VK_CONTROL);
        if (k.shift) PostKey(window, WM_KEYUP, VK_SHIFT);
    }
}

void SetScrYieldHooks(std::function<bool()> breakKeyDown, std::function<void()> pump, std::function<bool()> ctrlHeld) {
    Y().breakKeyDown = std::move(breakKeyDown);
    Y().pump = std::move(pump);
    Y().ctrlHeld = std::move(ctrlHeld);
}

}  // namespace app::script
