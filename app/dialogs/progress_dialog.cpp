/*
 * Shows a progress dialog with a way to stop for long operations and mirrors it in the status
 * meter. DlgProgressOpen pushes a record on a stack, so progresses can nest, and makes a hidden
 * window; the operation then calls DlgProgressSetPhase, DlgProgressSetScale and DlgProgressStep,
 * and ends with DlgProgressClose, also after a stop. Step shows the window once more than three
 * seconds have passed and runs DlgProgressPump, which handles waiting messages while the main
 * window is disabled. One stop flag serves all nested progresses, and closed records are kept with
 * their windows for reuse.
 */
#include "progress_dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app_state.h"
#include "gas_gauge.h"
#include "loop_services.h"
#include "neighbours.h"
#include "outside_components.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "platform/win_resources.h"
#include "platform/win_sysmenu.h"
#include "platform/win_system.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "status_bar.h"
#include "view_context.h"

namespace {

constexpr uint64_t kShowAfterMs = 3000, kPumpEveryMs = 500, kFullBarMs = 125;
constexpr int kPrefX = 371, kPrefY = 372;
// As a stored coordinate this value is exempt from the correction of negative places. A dialog put
// there lies off the desktop, which DlgAppIsBusy takes as busy.
constexpr int kInStatusBar = -9999;
constexpr int kRecoveredPosition = 100;
constexpr size_t kPhaseTextMax = 64;
constexpr char kDisabledProp[] = "THERMODATA";
constexpr char kPlacedProp[] = "VlmrPlaced";
// The status meter's operations and the text it shows while a phase has no
// measure.
constexpr int kMeterStart = 1, kMeterStop = 2, kMeterSet = 3, kMeterRange = 5;
constexpr int kWaitingText = 38017;

// indeterminate marks a phase without a measure, for which the gauge gets no running position.
struct Phase {
    int code, string;
    bool indeterminate;
};
constexpr Phase kPhases[] = {{1, 496, true},    {2, 497, true},    {3, 498, false},   {4, 499, false},
                             {5, 500, false},   {6, 501, true},    {7, 502, false},   {8, 503, false},
                             {9, 504, false},   {10, 505, false},  {11, 506, true},   {12, 509, false},
                             {13, 38016, false}, {14, 38018, true}, {15, 38019, true}, {16, 38020, true},
                             {17, 38021, true}, {18, 523, false}};

// A record is either on the stack of open progresses or on the free list, and next links it in
// both. position rises by one per step up to limit, the end of the running phase; begun and
// expected count the measured phases. On the free list only dialog keeps its value.
struct ProgressRecord {
    HWND dialog = nullptr;
    HWND gauge = nullptr;
    int begun = 0, expected = 0;
    int32_t position = 0, limit = 0;
    bool savedBusy = false;
    HWND previousModeless = nullptr;
    bool shown = false;
    uint64_t openTime = 0, lastPump = 0;
    bool indeterminate = false;
    ProgressRecord* next = nullptr;
    app::ModalState modal{};
    HWND disabled = nullptr;
    HWND activeBefore = nullptr;  // the top-level window that had the keyboard at open
};

ProgressRecord*& Current() {
    static ProgressRecord* current = nullptr;
    return current;
}
ProgressRecord*& FreeList() {
    static ProgressRecord* free = nullptr;
    return free;
}
bool& AppBusy() {
    static bool busy = false;
    return busy;
}

// An empty function means the system's own clock or Sleep.
struct ProgressClock {
    std::function<uint64_t()> now;
    std::function<void(uint64_t)> wait;
};
ProgressClock& Clock() {
    static ProgressClock clock;
    return clock;
}
uint64_t Now() { return Clock().now ? Clock().now() : static_cast<uint64_t>(GetTickCount64()); }
void Wait(uint64_t ms) {
    if (Clock().wait) Clock().wait(ms);
    else Sleep(static_cast<DWORD>(ms));
}

HWND MainWindow() { return app::App().mainWindow; }

// The flag and the view's own copy of it are changed together, so code should stop or resume
// through here and not by the flag alone.
void SetStop(bool stop) {
    DlgStopFlag() = stop;
    if (HWND view = app::CurrentView().window) app::Neighbour().views->ViewSetProgressStop(view, stop);
}

void Gauge(const ProgressRecord& r, WPARAM command, LPARAM value) {
    // After a stop the gauge is null, so phases still announced by the operation go nowhere.
    if (r.gauge && IsWindow(r.gauge)) SendMessageA(r.gauge, WM_COMMAND, command, value);
}

RECT Desktop() {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    return desktop;
}

// The status meter mirrors the gauge: its range, position and phase text.
void MeterShow(int32_t range, int32_t position, const char* text) {
    status::StatusProgress(kMeterRange, range, nullptr, nullptr);
    status::StatusProgress(kMeterSet, position, text, nullptr);
}

bool OverlapsDesktop(const RECT& r) {
    RECT desktop = Desktop(), common{};
    return IntersectRect(&common, &r, &desktop) != FALSE;
}

// A stored place with the dialog's size; wide arithmetic, so that a place
// near the end of the range does not wrap round onto the desktop.
bool StoredOverlapsDesktop(int x, int y, int width, int height) {
    const RECT desktop = Desktop();
    // Touching edges do not count. On a desktop from 0 to 1920 a window 300 wide overlaps at x =
    // -299, where the sum is 1, but not at -300, where it is 0.
    return int64_t{x} + width > desktop.left && x < desktop.right && int64_t{y} + height > desktop.top &&
           y < desktop.bottom;
}

// The owner window to disable while the dialog shows: none when it is the
// main window, the active document window or already disabled.
HWND WindowToDisable() {
    HWND owner = app::AppGetOwnerWindow();
    HWND client = app::App().mdiClient;
    HWND active = client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (!owner || owner == MainWindow() || owner == active || !IsWindowEnabled(owner)) return nullptr;
    return owner;
}

// The shown dialog gives the keyboard back to the modeless window it
// took it from.
void GiveBackModeless(ProgressRecord& r) {
    app::SetCurrentModelessDialog(r.previousModeless);
    if (r.previousModeless) EnableWindow(r.previousModeless, TRUE);
}

// The dialog takes the keyboard when it is made (its preparation focuses
// it), also while it stays hidden; a hidden window that keeps activation
// leaves the program deaf to keys and menus. Activation goes back to the
// window that had it at open, else to the main window.
void GiveBackActivation(const ProgressRecord& r) {
    // If another window has become active meanwhile, it is left alone.
    if (!r.dialog || GetActiveWindow() != r.dialog) return;
    HWND back = r.activeBefore;
    if (!back || back == r.dialog || !IsWindow(back) || !IsWindowVisible(back) || !IsWindowEnabled(back))
        back = MainWindow();
    if (back && IsWindowVisible(back)) SetActiveWindow(back);
}

}  // namespace

HWND DlgCurrentModeless() { return app::CurrentModelessDialog(); }

bool& DlgStopFlag() {
    static bool stop = false;
    return stop;
}

// Two empty functions bring the system clock back.
void DlgSetProgressClock(std::function<uint64_t()> now, std::function<void(uint64_t)> wait) {
    Clock() = ProgressClock{std::move(now), std::move(wait)};
}

void DlgProgressReleaseRecords() {
    // Only closed records are freed, along with their hidden windows; open progresses are not
    // touched.
    while (ProgressRecord* r = FreeList()) {
        FreeList() = r->next;
        if (r->dialog && IsWindow(r->dialog)) DestroyWindow(r->dialog);
        delete r;
    }
}

HWND DlgProgressWindow() { return Current() ? Current()->dialog : nullptr; }
bool DlgProgressShown() { return Current() && Current()->shown; }

int ProgressPhaseString(int phase) {
    for (const Phase& p : kPhases)
        if (p.code == phase) return p.string;
    return 0;
}

bool ProgressPhaseIndeterminate(int phase) {
    for (const Phase& p : kPhases)
        if (p.code == phase) return p.indeterminate;
    return false;
}

// Returns the opening time, or 0 when nothing was opened. After 0 the caller has no progress to
// close.
uint64_t DlgProgressOpen(int phases) {
    if (!app::CurrentView().view) return 0;
    SetStop(false);
    // A closed record is preferred because it usually still has its dialog, which then need not be
    // created again.
    ProgressRecord* r = FreeList();
    if (r) FreeList() = r->next;
    else r = new (std::nothrow) ProgressRecord;
    if (!r) return 0;
    r->next = Current();
    Current() = r;
    // This and the active window are read before the modal bracket and the new dialog change which
    // windows are enabled and active.
    r->disabled = WindowToDisable();
    r->activeBefore = GetActiveWindow();
    const int x = static_cast<int>(app::GetPreference(kPrefX, static_cast<DWORD>(kInStatusBar)));
    const int y = static_cast<int>(app::GetPreference(kPrefY, static_cast<DWORD>(kInStatusBar)));
    // One negative coordinate resets both: a stored place of -50, 200 becomes 100, 100.
    if ((x < 0 && x != kInStatusBar) || (y < 0 && y != kInStatusBar)) {
        app::PrefSetInt(kPrefX, kRecoveredPosition);
        app::PrefSetInt(kPrefY, kRecoveredPosition);
    }
    // Recorded before the bracket, which may keep it itself.
    r->modal.mainWindowEnabled = MainWindow() && IsWindowEnabled(MainWindow());
    app::AppEnterModalState(&r->modal, kProgressTemplate, MainWindow());
    // A reused window does not get WM_INITDIALOG again.
    if (!r->dialog || !IsWindow(r->dialog)) {
        const DWORD options = app::DlgLibSetOptions(kDialogLibraryOptions);
        r->dialog = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(kProgressTemplate), MainWindow(),
                                       DlgProgressDlgProc, reinterpret_cast<LPARAM>(r->disabled));
        // Put back before the result is tested, so a failed creation restores the options too.
        app::DlgLibSetOptions(options);
        if (!r->dialog) {
            // The record is already on the stack and the modal state entered, so Close has to undo
            // both. begun and expected are still 0 here, so it does not stop to show a full bar.
            DlgProgressClose();
            return 0;
        }
    }
    r->gauge = GetDlgItem(r->dialog, kProgressGauge);
    r->expected = phases;
    r->begun = 0;
    r->savedBusy = AppBusy();
    r->previousModeless = nullptr;
    r->shown = false;
    r->indeterminate = false;
    r->openTime = r->lastPump = Now();
    // 0 means failure, so a clock that reads 0 is reported as 1.
    return r->openTime ? r->openTime : 1;
}

// Returns 1 from the call that finds the stop. That call also destroys the window, so later calls
// for this record find no gauge and return 0; the operation has to act on the first 1 or look at
// DlgStopFlag.
int DlgProgressStep() {
    ProgressRecord* r = Current();
    if (!app::CurrentView().view || !r || !r->gauge || !IsWindow(r->gauge)) return 0;
    if (!DlgStopFlag()) {
        // Extra steps stay at the end of the running phase and do not run into the next one.
        if (r->position < r->limit) ++r->position;
        const uint64_t now = Now();
        bool update = false;
        if (!r->shown && now - r->openTime > kShowAfterMs) {
            AppBusy() = false;
            r->shown = true;
            // DlgProgressPump does nothing while the main window is enabled, so this also lets the
            // pump run.
            if (MainWindow()) EnableWindow(MainWindow(), FALSE);
            EnableWindow(r->dialog, TRUE);
            ShowWindow(r->dialog, SW_SHOW);
            // Read before this dialog becomes the current modeless one, so that GiveBackModeless
            // can return to it.
            r->previousModeless = DlgCurrentModeless();
            if (r->previousModeless) EnableWindow(r->previousModeless, FALSE);
            app::SetCurrentModelessDialog(r->dialog);
            status::StatusProgress(kMeterStart, 0, nullptr, nullptr);
            update = true;
        } else {
            // Before the dialog is due and between updates, most steps cost only a clock reading.
            update = now - r->lastPump > kPumpEveryMs;
        }
        if (update) {
            if (r->shown) Gauge(*r, kGaugePosition, r->indeterminate ? -1 : r->position);
            if (r->shown && !r->indeterminate) status::StatusProgress(kMeterSet, r->position, nullptr, nullptr);
            DlgProgressPump();
        }
    }
    // Tested again because the pump may just have handled the Cancel button.
    if (DlgStopFlag() && r->dialog) {
        if (r->shown) GiveBackModeless(*r);
        if (r->disabled) EnableWindow(r->disabled, TRUE);
        r->disabled = nullptr;
        // The windows are enabled before the dialog is destroyed; otherwise Windows could find
        // none of them fit to activate and turn to another program.
        if (MainWindow()) EnableWindow(MainWindow(), r->modal.mainWindowEnabled);
        DestroyWindow(r->dialog);
        // Close then has no window to hide, and the next progress that takes this record creates a
        // new one.
        r->dialog = r->gauge = nullptr;
        r->indeterminate = false;
    }
    return DlgStopFlag() ? 1 : 0;
}

// step is the length of one phase in gauge units. With step 50, three expected phases and one
// begun, the range becomes 150, the position 50 and the limit 100, so this phase fills the second
// third.
void DlgProgressSetPhase(int32_t step, int32_t phase) {
    ProgressRecord* r = Current();
    if (!r) return;
    char text[kPhaseTextMax + 1] = {};
    if (const int id = ProgressPhaseString(phase); id && app::App().resources)
        LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    // A phase without a string clears the line.
    if (r->dialog) SetDlgItemTextA(r->dialog, kProgressPhaseText, text);
    if (ProgressPhaseIndeterminate(phase)) {
        // Such a phase does not raise begun, so the expected count covers only phases with a
        // measure.
        r->indeterminate = true;
        Gauge(*r, kGaugeRange, kGaugeIndeterminate);
        Gauge(*r, kGaugePosition, 0);
        // Only the meter gets the waiting text; the dialog keeps the phase's own.
        if (app::App().resources) LoadStringA(app::App().resources, kWaitingText, text, sizeof text);
        MeterShow(1, 1, text);
    } else if (r->begun < r->expected) {
        Gauge(*r, kGaugeRange, step * r->expected);
        r->position = step * r->begun;
        Gauge(*r, kGaugePosition, r->position);
        ++r->begun;
        r->limit = step * r->begun;
        MeterShow(step * r->expected, r->position, text);
    } else {
        // More phases than announced show as a full bar, since there is no room left in the range.
        Gauge(*r, kGaugeRange, 1);
        Gauge(*r, kGaugePosition, 1);
        r->position = r->limit = 1;
        MeterShow(1, 1, text);
    }
    DlgProgressPump();
}

// Changes the units of the phase that SetPhase has just counted, hence begun - 1 for its start.
// With the second of three phases running and step 10, the range becomes 30, the position 10 and
// the limit 20, and the phase starts over.
void DlgProgressSetScale(int32_t step) {
    ProgressRecord* r = Current();
    if (!r || r->indeterminate || r->begun > r->expected) return;
    Gauge(*r, kGaugeRange, step * r->expected);
    r->position = step * (r->begun - 1);
    Gauge(*r, kGaugePosition, r->position);
    r->limit = step * r->begun;
}

int DlgProgressClose() {
    ProgressRecord* r = Current();
    if (!r) return 0;
    if (r->indeterminate) {
        DlgProgressPump();
    } else if (!DlgStopFlag() && (r->begun != r->expected || r->position < r->limit)) {
        // A bar short of its end shows full for a moment.
        Gauge(*r, kGaugeRange, 1);
        Gauge(*r, kGaugePosition, 1);
        DlgProgressPump();
        const uint64_t shownAt = Now();
        Wait(kFullBarMs);
        while (Now() - shownAt < kFullBarMs) Wait(kFullBarMs - (Now() - shownAt));
    }
    if (r->shown) {
        GiveBackModeless(*r);
        AppBusy() = r->savedBusy;
    }
    // Kept for the test after the modal state is left.
    const bool shown = r->shown;
    app::AppLeaveModalState(&r->modal);
    // The main window was disabled when the dialog showed; it comes back as
    // it was at open even when no bracket restores it.
    if (shown && MainWindow()) EnableWindow(MainWindow(), r->modal.mainWindowEnabled);
    // Hiding a visible dialog sends WM_SHOWWINDOW, where the window it had disabled is enabled
    // again.
    if (r->dialog) ShowWindow(r->dialog, SW_HIDE);
    // Comes after the windows are enabled again, because a disabled window is passed over when
    // activation is given back.
    GiveBackActivation(*r);
    r->disabled = nullptr;
    Current() = r->next;
    // Saved across the reset, which also clears next; that is why the record leaves the stack
    // first.
    HWND dialog = r->dialog;
    *r = ProgressRecord{};
    r->dialog = dialog;  // kept for the next progress
    r->next = FreeList();
    FreeList() = r;
    // The flag is shared, so after this an outer progress no longer sees the stop.
    SetStop(false);
    return status::StatusProgress(kMeterStop, 0, nullptr, nullptr);
}

namespace {

// A command or close posted to the main window or a document window would
// run in the middle of the operation and could free what it works on: it
// waits until the pump is over.
bool HeldBack(const MSG& msg) {
    // Windows uses the low four bits of a system command itself, so 0xF063 must also count as
    // SC_CLOSE, 0xF060.
    if (msg.message != WM_COMMAND && msg.message != WM_CLOSE &&
        !(msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE))
        return false;
    HWND client = app::App().mdiClient;
    // Document windows are the direct children of the MDI client. Commands to other windows, such
    // as the dialog's Cancel button, go through at once.
    return msg.hwnd && (msg.hwnd == MainWindow() || (client && GetParent(msg.hwnd) == client));
}

}  // namespace

void DlgProgressPump() {
    ProgressRecord* r = Current();
    // Messages are handled only while the main window is disabled, so that user input to it cannot
    // start other work in the middle of the operation.
    if (!r || !MainWindow() || IsWindowEnabled(MainWindow())) return;
    int paints = 0;
    std::vector<MSG> held;
    MSG msg;
    // A stop ends the loop at once and leaves the rest of the queue for later.
    while (!DlgStopFlag() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (HeldBack(msg)) {
            held.push_back(msg);
            continue;
        }
        // The dialogs see a message first, so that Tab, Enter and Escape work in the progress
        // dialog.
        if (DlgIsDialogMessage(&msg)) continue;
        if (app::App().mdiClient && TranslateMDISysAccel(app::App().mdiClient, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Windows keeps producing WM_PAINT while a window has an area to redraw, so without this
        // count one that never clears its area could hold the loop for good.
        if (msg.message == WM_PAINT && ++paints == 2) break;
    }
    // Posted again only after the loop, which would otherwise fetch the same messages over and
    // over.
    for (const MSG& m : held) PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
    // Current is read again because a handler may have closed the progress in the meantime.
    if (Current()) Current()->lastPump = Now();
}

BOOL DlgIsDialogMessage(MSG* msg) {
    // Goes from the current modeless dialog up through its parents, stopping at the main window,
    // so nested dialogs get their keys too.
    for (HWND w = DlgCurrentModeless(); w && w != MainWindow(); w = GetParent(w))
        if (IsDialogMessageA(w, msg)) return TRUE;
    return FALSE;
}

// With a modeless dialog its place decides: busy when it lies wholly off the desktop. Without one
// the flag decides.
bool DlgAppIsBusy() {
    HWND modeless = DlgCurrentModeless();
    if (!modeless) return AppBusy();
    RECT r{};
    GetWindowRect(modeless, &r);
    return !OverlapsDesktop(r);
}

void DlgPlaceAtStored(HWND dialog, int prefX, int prefY) {
    int x = static_cast<int>(app::GetPreference(prefX, kPlaceUnset)), y = static_cast<int>(app::GetPreference(prefY, kPlaceUnset));
    // If either coordinate is unset, the dialog stays where its template puts it.
    if (static_cast<DWORD>(x) == kPlaceUnset || static_cast<DWORD>(y) == kPlaceUnset) return;
    RECT r{};
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const RECT desktop = Desktop();
    // Wide arithmetic: a stored place near the end of the range must not wrap.
    if (x != kInStatusBar && int64_t{x} + w > desktop.right) {
        // On a desktop ending at 1920, a dialog 300 wide stored at 1800 would end at 2100, so it
        // moves to 1620 and that place is stored. Only the right and bottom edges are corrected
        // here.
        x = desktop.right - w;
        app::PrefSetInt(prefX, static_cast<DWORD>(x));
    }
    if (y != kInStatusBar && int64_t{y} + h > desktop.bottom) {
        y = desktop.bottom - h;
        app::PrefSetInt(prefY, static_cast<DWORD>(y));
    }
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

bool DlgPlaced(HWND dialog) { return GetPropA(dialog, kPlacedProp) != nullptr; }

bool DlgStopOnCommand(WPARAM wParam) {
    // A button click has notification code 0, and Escape arrives as IDCANCEL in the same form.
    // Only the flag is set; the window goes at the next step.
    if ((LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) || HIWORD(wParam) != 0) return false;
    SetStop(true);
    return true;
}

bool DlgStopOnSetCursor(HWND dialog, WPARAM wParam) {
    if (reinterpret_cast<HWND>(wParam) != dialog || !DlgAppIsBusy()) return false;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // A dialog procedure passes the result of this message through DWLP_MSGRESULT; 1 keeps the
    // cursor from being set again.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
    return true;
}

void DlgStopOnNcDestroy(HWND dialog) {
    RemovePropA(dialog, kPlacedProp);
    HWND capture = static_cast<HWND>(RemovePropA(dialog, app::PropName(0)));
    HWND parent = GetParent(dialog);
    // When DlgProgressStep has already given the place back to the previous dialog, this no longer
    // applies.
    if (DlgCurrentModeless() == dialog) app::SetCurrentModelessDialog(parent == MainWindow() ? nullptr : parent);
    if (capture && IsWindow(capture)) SetCapture(capture);
}

LRESULT DlgStopPrepare(HWND dialog) {
    // Set after the first placement, so the WM_MOVE caused by that placement is not stored as a
    // move by the user.
    SetPropA(dialog, kPlacedProp, reinterpret_cast<HANDLE>(1));
    if (HMENU system = GetSystemMenu(dialog, FALSE)) EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    HWND capture = GetCapture();
    if (capture && capture != dialog) {
        ReleaseCapture();
        // Remembered on the window, so that DlgStopOnNcDestroy can give the capture back if its
        // owner still exists.
        SetPropA(dialog, app::PropName(0), capture);
    }
    SetFocus(dialog);
    return 1;
}

INT_PTR CALLBACK DlgProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        DlgPlaceAtStored(dialog, kPrefX, kPrefY);
        SetPropA(dialog, kDisabledProp, reinterpret_cast<HANDLE>(lParam));
        DlgStopPrepare(dialog);
        // FALSE keeps Windows from moving the focus that DlgStopPrepare has just set.
        return FALSE;
    case WM_SHOWWINDOW: {
        HWND disabled = static_cast<HWND>(GetPropA(dialog, kDisabledProp));
        // Showing and hiding form a pair: the window disabled on show is enabled on hide, whoever
        // calls ShowWindow.
        if (wParam) {
            if (disabled) EnableWindow(disabled, FALSE);
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            SetFocus(cancel ? cancel : dialog);
        } else if (disabled) {
            EnableWindow(disabled, TRUE);
        }
        return FALSE;
    }
    case WM_MOVE: {
        RECT r{};
        GetWindowRect(dialog, &r);
        const int x = static_cast<int>(app::GetPreference(kPrefX, kPlaceUnset)), y = static_cast<int>(app::GetPreference(kPrefY, kPlaceUnset));
        // A move is stored only when the old stored place touches the desktop, so a place put off
        // it on purpose, such as -9999, is not overwritten.
        if (DlgPlaced(dialog) && static_cast<DWORD>(x) != kPlaceUnset &&
            StoredOverlapsDesktop(x, y, r.right - r.left, r.bottom - r.top)) {
            app::PrefSetInt(kPrefX, static_cast<DWORD>(r.left));
            app::PrefSetInt(kPrefY, static_cast<DWORD>(r.top));
        }
        return FALSE;
    }
    case WM_COMMAND: return DlgStopOnCommand(wParam) ? TRUE : FALSE;
    case WM_SETCURSOR: return DlgStopOnSetCursor(dialog, wParam) ? TRUE : FALSE;
    case WM_NCDESTROY:
        // Properties have to be removed by the program before the window is gone.
        RemovePropA(dialog, kDisabledProp);
        DlgStopOnNcDestroy(dialog);
        return FALSE;
    default: return FALSE;
    }
}
