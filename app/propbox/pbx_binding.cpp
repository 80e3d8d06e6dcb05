/*
 * Connects the program to the panel library and keeps the whole state of that connection in one
 * shared Binding. Connecting loads the library, registers the program as a client and then
 * exchanges colour tables; opening connects first, and unloading closes and detaches before the
 * module is freed. Commands pass through LibInterface to PbxCommand, which handles some of them
 * itself while a chart is the target. Questions about the target go through installed hooks, each
 * of which may be null. The switch tables at the end turn a panel code into panel and command ids.
 */
#include "pbx_binding.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "icon_bar_manager.h"
#include "pbx_palette.h"
#include "platform/keyio.h"
#include "platform/qricnc90.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "preferences.h"
#include "shared_components.h"
#include "trace.h"

namespace pbx {

const int32_t kProgramColourTable[16] = {-2, 15, 129, 174, 132, 118, 172, 239, 95, 168, 186, 50, 68, 70, 124, 159};

namespace {

constexpr uint32_t kFlagAlways = 4;
constexpr uint32_t kFlagBubbleHelp = 2;  // the icon bars show bubble help

// Whether the icon-bar manager reports its bubble-help option.
bool IconBarsShowBubbles() {
    // With no manager window the answer is false, and the program registers without the
    // bubble-help flag.
    const app::IconBarManager* bars = app::IconBars();
    const HWND manager = bars ? bars->windows[app::kIconMain] : nullptr;
    return manager && SendMessageA(manager, kIbmBubblesShown, 0, 0) != 0;
}

TargetHooks& InstalledHooks() {
    // A local static is built on first use, so hooks can be installed or read at any point of
    // start-up.
    static TargetHooks hooks;
    return hooks;
}

}  // namespace

void PbxAnswerWithoutTarget(QruiValueRecord* r, uint16_t* reply) {
    if (r->id == kPropPanelCode) {
        r->value = kNoPanel;
        r->state = kQruiValue;
    } else {
        r->value = 0;
        r->state = kQruiNoValue;
    }
    *reply = r->state;
}

namespace {

// Without the hook the target counts as no chart, and commands take the ordinary path to the
// library.
bool TargetIsChart() { return Hooks().isChart && Hooks().isChart(); }

}  // namespace

Binding& Bound() {
    static Binding b;
    return b;
}

void InstallTargetHooks(const TargetHooks& hooks) { InstalledHooks() = hooks; }
const TargetHooks& Hooks() { return InstalledHooks(); }

// The count stops at 0 instead of wrapping round. Reaching 0 frees nothing; PbxUnloadLibrary
// deletes the object.
uint32_t LibInterface::Release() {
    if (count_ > 0) --count_;
    return count_;
}

// Going through PbxCommand gives callers of the interface object the chart handling too.
intptr_t LibInterface::Command(int code, void* argument) { return PbxCommand(code, argument); }

intptr_t PbxCommand(int code, void* argument) {
    Binding& b = Bound();
    if (!b.entry) return -1;
    if (TargetIsChart()) {
        switch (code) {
        case kQruiOpen:
            // Without a registered client the library is not asked to open; the window state is
            // cleared and 0 returned.
            if (b.clientNumber == -1) {
                b.window = nullptr;
                b.openState = 0;
                return 0;
            }
            b.window = reinterpret_cast<HWND>(b.entry(kQruiOpen, argument));
            b.openState = b.window ? 1 : 0;
            return 1;
        case kQruiClose:
            b.entry(kQruiClose, argument);
            b.window = nullptr;
            b.openState = 0;
            return 1;
        // The library never sees this detach: only the external client is dropped and the
        // program's colours are put back. Setting colours has no case in this switch, so the
        // nested call runs on to the library.
        case kQruiDetach: {
            b.externalCallback = nullptr;
            b.externalId = 0;
            QruiColourSetRecord record{nullptr, 0, kProgramColourTable, 1, 0};
            PbxCommand(kQruiSetColours, &record);
            return 1;
        }
        case kQruiRegister: {
            auto* record = static_cast<QruiClientRecord*>(argument);
            // The program's own registration, or a null record, goes on to the library; other
            // clients are kept in the Binding.
            if (!record || record->clientId == kQruiProgramClient) break;
            // There is room for one external client; a second one is answered 1 but not recorded.
            if (b.externalCallback) return 1;
            b.externalId = record->clientId;
            b.externalCallback = record->callback;
            // An external client works with the library's own colours, which PbxConnect saved
            // before setting the program's.
            QruiColourSetRecord colours{nullptr, 0, b.libraryTable, 0, 0};
            PbxCommand(kQruiSetColours, &colours);
            return 1;
        }
        default:
            break;
        }
    }
    // An inactive client is made active before its command goes out. The flag is set first and the
    // entry called directly, so this step cannot re-enter itself. While clientHandle is -1, as
    // before the first registration, there is no client to activate.
    if (!b.clientActive && b.clientHandle != -1) {
        QruiClientStateRecord state{b.clientHandle, 2, b.clientHandle};
        b.clientActive = 1;
        b.entry(kQruiClientState, &state);
    }
    return b.entry(code, argument);
}

int PbxLoadLibrary() {
    Binding& b = Bound();
    if (b.module) return 1;
    // Unloading clears the callback, so each new load has to set it again.
    if (!b.callback) b.callback = &PbxOnLibRequest;
    b.module = app::LoadSharedComponent(kPropboxComponent);
    if (!b.module) {
        // Also serves as the clean-up after a failed load: it copes with a null module and lib and
        // resets the callback set above.
        PbxUnloadLibrary();
        return 0;
    }
    // A library without the entry stays loaded; every command is then -1.
    b.entry = reinterpret_cast<QruiCommandFn>(GetProcAddress(b.module, kQruiEntryName));
    b.lib = new LibInterface(b.entry);
    return 1;
}

void PbxUnloadLibrary() {
    Binding& b = Bound();
    // The order matters: the context goes first, then the window is closed and the client detached
    // while the entry can still be called. After FreeLibrary the entry points into unloaded code,
    // so it is cleared, and PbxCommand answers -1 from then on.
    if (Hooks().destroyContext) Hooks().destroyContext();
    PbxClose();
    if (b.clientNumber != -1 && b.lib) b.lib->Command(kQruiDetach, nullptr);
    if (b.module) FreeLibrary(b.module);
    b.clientNumber = -1;
    b.module = nullptr;
    b.window = nullptr;
    b.openState = 0;
    b.callback = nullptr;
    b.entry = nullptr;
    delete b.lib;
    b.lib = nullptr;
}

// Returns 1 whenever the library is loaded, even if the registration was refused; a caller that
// needs a client must check clientNumber, as PbxOpen does.
int PbxConnect() {
    if (!PbxLoadLibrary()) return 0;
    Binding& b = Bound();
    if (b.clientNumber != -1) return 1;
    QruiClientRecord record;
    record.owner = app::App().mainWindow;
    record.callback = b.callback;
    record.clientId = kQruiProgramClient;
    record.language = app::App().languageCode;
    record.flags = kFlagAlways | (IconBarsShowBubbles() ? kFlagBubbleHelp : 0);
    b.clientNumber = static_cast<int>(b.lib->Command(kQruiRegister, &record));
    if (b.clientNumber == -1) return 1;
    b.clientHandle = record.handle;
    // Set before the next command, or PbxCommand would send a client state ahead of the colour
    // query.
    b.clientActive = 1;
    // The library's table has to be copied before the program's colours replace it; the copy is
    // what an external client gets later.
    QruiColourTableQuery query;
    b.lib->Command(kQruiGetColours, &query);
    if (query.table) std::copy_n(query.table, 16, b.libraryTable);
    QruiColourSetRecord colours{PbxGetPalette(), 0, kProgramColourTable, 1, 0};
    b.lib->Command(kQruiSetColours, &colours);
    return 1;
}

void PbxOpen() {
    PbxConnect();
    Binding& b = Bound();
    // Cleared before the attempt, so a failed connection or open leaves the panel recorded as
    // closed.
    b.window = nullptr;
    b.openState = 0;
    if (b.clientNumber == -1 || !b.lib) return;
    b.window = reinterpret_cast<HWND>(b.lib->Command(kQruiOpen, nullptr));
    b.openState = b.window ? 1 : 0;
    if (b.openState) PbxRefresh();
    if (b.window && app::TraceEnabled()) {
        RECT r{};
        GetWindowRect(b.window, &r);
        app::Trace("propbox open at %ld %ld %ld %ld", static_cast<long>(r.left), static_cast<long>(r.top),
                   static_cast<long>(r.right), static_cast<long>(r.bottom));
    }
}

void PbxClose() {
    Binding& b = Bound();
    const DWORD keep =
        KeyIoReadNumber(app::AppSettingsHandle(), HKEY_CURRENT_USER, "General", "TempStopPropboxHide", 0);
    if (keep && !b.window) return;
    b.chartEditing = false;
    if (b.lib) b.lib->Command(kQruiClose, nullptr);
    b.window = nullptr;
    b.openState = 0;
}

void PbxRefresh() {
    Binding& b = Bound();
    // With the panel closed only the panel code is asked for and its value dropped; the get hook
    // still runs.
    if (b.openState == 0 || b.clientNumber == -1) {
        PbxGetPanelCode();
        return;
    }
    // A negative state holds the refresh back; a positive one is set to 1.
    if (b.openState < 0) return;
    b.openState = 1;
    MSG waiting;
    // One waiting WM_USER + 1 is taken from the queue and delivered now, so the panel has dealt
    // with it before the refresh command arrives.
    if (b.window && PeekMessageA(&waiting, b.window, WM_USER + 1, WM_USER + 1, PM_REMOVE))
        SendMessageA(b.window, waiting.message, waiting.wParam, waiting.lParam);
    if (b.lib) b.lib->Command(kQruiRefresh, nullptr);
}

// Unlike PbxRefresh, this ignores openState and leaves the message queue alone.
void PbxRefreshCommand() {
    if (Bound().lib) Bound().lib->Command(kQruiRefresh, nullptr);
}

void PbxSetClientState(int flag) {
    PbxLoadLibrary();
    Binding& b = Bound();
    // This may run before any registration, since it only loads the library; the unset handle -1
    // is then sent as 0.
    QruiClientStateRecord record{b.clientHandle == -1 ? 0 : b.clientHandle, 1, flag ? 1 : 0};
    if (b.lib) b.lib->Command(kQruiClientState, &record);
}

// Returns non-zero when the panel has used up the message and the caller must not dispatch it. The
// window handle is checked with IsWindow because the window may be gone while the Binding still
// holds it.
int PbxPreTranslateMessage(MSG* m) {
    Binding& b = Bound();
    if (!m || !b.window || !IsWindow(b.window) || b.openState == 0 || !b.propboxActive) return 0;
    if (m->message == WM_KEYDOWN || m->message == WM_KEYUP || m->message == WM_CHAR) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const WPARAM key = m->wParam;
        if (key == VK_TAB) {
            if (ctrl) return SendMessageA(b.window, m->message, m->wParam, m->lParam) ? 1 : 0;
            // Plain Tab is left to the caller; only Ctrl+Tab is offered to the panel.
            return 0;
        }
        // Key-down messages carry capital letter codes and WM_CHAR the letter as typed, hence both
        // cases.
        const bool clipboardLetter = key == 'C' || key == 'V' || key == 'X' || key == 'c' || key == 'v' || key == 'x';
        // Without Ctrl the panel's answer is final. With Ctrl the letter is not sent here but goes
        // to the dialog handling below, as does any other key the panel answers with 0.
        if (clipboardLetter && !ctrl) return static_cast<int>(SendMessageA(b.window, m->message, m->wParam, m->lParam));
        if (!clipboardLetter && SendMessageA(b.window, m->message, m->wParam, m->lParam)) return 1;
    }
    return IsDialogMessageA(b.window, m) ? 1 : 0;
}

int PbxGetPanelCode() {
    QruiValueRecord r;
    r.id = kPropPanelCode;
    r.state = kQruiValue;
    uint16_t reply = kQruiValue;
    if (Hooks().get) Hooks().get(&r, &reply);
    else PbxAnswerWithoutTarget(&r, &reply);
    // The state decides, not the value: a mixed or missing answer becomes kNoPanel.
    return r.state == kQruiValue ? static_cast<int>(r.value) : kNoPanel;
}

int PbxInitialPanel(int code) {
    switch (code) {
    case 11: case 39: return 32358;
    case 12: return 32301;
    case 20: case 21: case 34: return 32323;
    case 22: case 35: return 32302;
    case 23: case 24: case 25: case 26: return 32304;
    case 27: case 28: case 29: case 30: return 32500;
    case 32: case 33: return 32303;
    case 50: case 53: return 32355;
    case 51: return 32356;
    case 52: case 100: case 102: case 103: case 107: return 32306;
    case 60: case 61: case 62: case 63: case 64: case 112: return 32313;
    case 70: return 32359;
    case 72: return 32305;
    // Code 10, no panel, ends here too and so leaves the current panel alone.
    default: return 0;
    }
}

int PbxTargetCommandIdFor(int code) {
    switch (code) {
    case 20: case 21: case 34: return 32309;
    case 11: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30:
    case 32: case 33: case 35: case 37: case 39: case 40: case 70: case 72:
        return 32308;
    case 38: case 71: return 32307;
    default: return 0;
    }
}

// The default is the reverse of the two tables above: the listed codes are refused and any other
// gets 32501. Code 10 gives 0 and code 20 gives 32501, so a new panel code is offered the command
// unless it is added to the list.
int PbxPanel32501CommandIdFor(int code) {
    switch (code) {
    case 10: case 12: case 15: case 16: case 38: case 60: case 62: case 63: case 64:
    case 71: case 101: case 104: case 105: case 110: case 111:
        return 0;
    default:
        return 32501;
    }
}

}  // namespace pbx
