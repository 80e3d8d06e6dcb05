/*
 * Keeps the program responsive while a script runs and carries break and quit requests to the
 * right moment. ScrYield counts calls and on each 151st reads the break key and pumps messages
 * with the engine shown as idle. Everything shares one state record, and its pumping flag tells a
 * real idle engine from one that is only yielding. A break stays requested until ScrClearBreak.
 */
#include "script_yield.h"

#include <functional>
#include <utility>

#include "app_services.h"
#include "app_state.h"

namespace app::script {

namespace {
struct YieldState {
    int engineState = 0;
    int count = 0;
    bool quitPending = false;
    bool pumping = false;  // a yield lets messages through
    bool breakRequested = false;
    std::function<bool()> breakKeyDown;
    std::function<void()> pump;
    std::function<bool()> ctrlHeld;
};
YieldState& Y() {
    static YieldState state;
    return state;
}

// The high bit means the key is down now; the low bit is ignored.
bool Held(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

constexpr LPARAM kExtendedKey = LPARAM{1} << 24;

bool CtrlHeld() { return Y().ctrlHeld ? Y().ctrlHeld() : Held(VK_CONTROL); }

bool BreakKeyDown() {
    if (Y().breakKeyDown) return Y().breakKeyDown();
    return Held(VK_CANCEL) && Held(VK_CONTROL);
}

// Compiling, running, or a design question while running.
bool Running(int state) { return state == 1 || state == 3 || state == 4; }

// Posted, not sent, so the window closes from the message loop and not inside this call.
void PostQuit() {
    if (App().mainWindow) PostMessageA(App().mainWindow, WM_CLOSE, 0, 0);
}

void LetMessagesThrough() {
    if (Y().pump) {
        Y().pump();
        return;
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PeekMessageA has already removed the quit message, so it is posted again for the
            // outer loop to find.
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
void ScrSetEngineState(int state) {
    YieldState& y = Y();
    y.engineState = state;
    // A run that ends inside another run's yield is not the end of it.
    if (Running(state) || y.pumping || !y.quitPending) return;
    y.quitPending = false;
    PostQuit();
}

void ScrQuitWhenIdle() {
    YieldState& y = Y();
    // During a yield the state reads 0, so pumping has to be tested as well.
    if (Running(y.engineState) || y.pumping) {
        y.quitPending = true;
        return;
    }
    PostQuit();
}

bool ScrQuitPending() { return Y().quitPending; }

bool ScrYield() {
    YieldState& y = Y();
    if (y.breakRequested) return false;
    // The first 150 calls return here; the 151st goes on.
    if (++y.count < kYieldEvery) return true;
    y.count = 0;
    if (BreakKeyDown()) y.breakRequested = true;
    // The state the run set comes back: a run that set none must not leave
    // the engine looking busy after it.
    const int state = y.engineState;
    // Set directly: ScrSetEngineState(0) would post a waiting quit here, as pumping is not yet
    // true.
    y.engineState = 0;
    AppSetScriptState(0);
    y.pumping = true;
    LetMessagesThrough();
    y.pumping = false;
    AppSetScriptState(1);
    y.engineState = state;
    if (App().mainWindow) PostMessageA(App().mainWindow, WM_COMMAND, kCmdScriptBreakCheck, 0);
    // Also false when the break arrived through a message pumped just now.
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

// Replaces all three at once, so a hook left empty returns to the real behaviour.
void SetScrYieldHooks(std::function<bool()> breakKeyDown, std::function<void()> pump, std::function<bool()> ctrlHeld) {
    Y().breakKeyDown = std::move(breakKeyDown);
    Y().pump = std::move(pump);
    Y().ctrlHeld = std::move(ctrlHeld);
}

}  // namespace app::script
