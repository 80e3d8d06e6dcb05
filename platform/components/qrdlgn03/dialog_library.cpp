// The shared dialog library: one font and F1 help for every dialog of the
// program, each control only with its dialog's consent.
#include <cstring>
#include <string>
#include <vector>

#include "platform/qrdlgn03.h"
#include "platform/win_dialogs.h"
#include "platform/win_hook_types.h"
#include "platform/win_hooks.h"
#include "platform/win_text.h"

namespace {

// Gives dialogs a shared font and turns F1 in their controls into a help message to the dialog.
// Prepare does this for one dialog, called either directly through QrDlgPrepareDialog or by the
// activation hook that QrDlgStart sets. It asks the dialog about each direct child before it sets
// the font or puts ControlProc in front of the control's procedure. Settings are shared by all
// dialogs in one LibraryState, while the prepared mark and each control's former procedure are
// kept as properties on the windows themselves.
constexpr const char* kPreparedProp = "QrDlgPrepared";
constexpr const char* kOldProcProp = "QrDlgOldProc";

struct LibraryState {
    bool started = false;
    DWORD options = QRDLG_OPT_ALL;
    HFONT font = nullptr;
    HWND owner = nullptr;
    HHOOK hook = nullptr;
    UINT msgHelp = 0, msgSubclass = 0, msgSetFont = 0;
    // Record i takes its text from classNames[i], so both vectors must grow together.
    std::vector<QrDlgClassRecord> classes;
    std::vector<std::string> classNames;  // owns the texts the records point at
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

// The same text yields the same number everywhere, so a dialog that registers these names
// recognises the library's messages, and registering again changes nothing.
void RegisterMessages(LibraryState& s) {
    s.msgHelp = RegisterWindowMessageA(QRNDLG_MSG_HELP);
    s.msgSubclass = RegisterWindowMessageA(QRNDLG_MSG_SUBCLASSWND);
    s.msgSetFont = RegisterWindowMessageA(QRNDLG_MSG_SETFONT);
}

// Asks the dialog whether the library may act on the control; the dialog
// refuses by clearing the flag.
bool DialogAllows(HWND dialog, UINT message, HWND control) {
    // Starting at 1 makes silence consent: a dialog that does not know the message leaves the flag
    // alone. SendMessageA returns only after the dialog has answered, so a local is enough.
    int32_t flag = 1;
    SendMessageA(dialog, message, reinterpret_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&flag));
    return flag != 0;
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldProcProp));
    // After QrDlgEnd msgHelp is 0, and F1 goes on to the control like any other key.
    if (message == WM_KEYDOWN && wParam == VK_F1 && State().msgHelp) {
        HWND dialog = GetParent(window);
        if (dialog) {
            SendMessageA(dialog, State().msgHelp, static_cast<WPARAM>(GetDlgCtrlID(window)),
                         reinterpret_cast<LPARAM>(window));
            return 0;
        }
    }
    // This is the last message a window gets, so the property is dropped here; the local copy
    // still forwards the message below.
    if (message == WM_NCDESTROY && old) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(window, kOldProcProp);
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

bool Subclass(HWND control) {
    // A second subclassing would store ControlProc as its own predecessor, and each forwarded
    // message would then call itself without end.
    if (GetPropA(control, kOldProcProp)) return false;
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, GWLP_WNDPROC));
    if (!old) return false;
    // Stored before the switch, so that ControlProc finds the former procedure from its first
    // message on.
    SetPropA(control, kOldProcProp, reinterpret_cast<HANDLE>(old));
    SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc));
    return true;
}

bool Unsubclass(HWND control) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(control, kOldProcProp));
    if (!old) return false;
    // Only when nobody subclassed the control after us.
    if (GetWindowLongPtrA(control, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ControlProc))
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(control, kOldProcProp);
    return true;
}

// The list is complete before the caller sends anything, so a dialog that reorders its controls
// while answering does not disturb the walk. Children of children are not included.
std::vector<HWND> DirectChildren(HWND dialog) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    return children;
}

// The dialog's real owner comes first, the one given to QrDlgSetOwner second; without either the
// dialog stays put. For an owner at (100, 50) sized 500 by 400, a 200 by 100 dialog lands at 100 +
// 300 / 2 = 250 and 50 + 300 / 2 = 200.
void CenterOnOwner(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner) owner = State().owner;
    RECT o{}, d{};
    if (!owner || !IsWindow(owner) || !GetWindowRect(owner, &o) || !GetWindowRect(dialog, &d)) return;
    const int w = d.right - d.left, h = d.bottom - d.top;
    SetWindowPos(dialog, nullptr, o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsDialogWindow(HWND window) {
    char name[64] = {};
    return GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, DIALOG_CLASS_NAME) == 0;
}

// Returns how many controls were changed, counting a control once even if it got both font and
// subclass, or -1 when there is no such window.
int Prepare(HWND dialog, bool center) {
    LibraryState& s = State();
    if (!dialog || !IsWindow(dialog)) return -1;
    // A dialog can be prepared without QrDlgStart, so the message numbers may still be missing.
    if (!s.msgSetFont) RegisterMessages(s);
    int touched = 0;
    for (HWND control : DirectChildren(dialog)) {
        bool acted = false;
        if ((s.options & QRDLG_OPT_SETFONT) && s.font && DialogAllows(dialog, s.msgSetFont, control)) {
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
            acted = true;
        }
        // Subclass is called before acted is looked at; the other way round, a control that had
        // just got the font would never be subclassed.
        if ((s.options & QRDLG_OPT_SUBCLASS) && DialogAllows(dialog, s.msgSubclass, control))
            acted = Subclass(control) || acted;
        if (acted) ++touched;
    }
    if (center && (s.options & QRDLG_OPT_CENTER)) CenterOnOwner(dialog);
    // Set even when no control was changed, so the hook does not prepare the dialog again at its
    // next activation.
    SetPropA(dialog, kPreparedProp, reinterpret_cast<HANDLE>(1));
    return touched;
}

// A dialog first activated by a click was on the screen already (a tool
// window shown without activation, placed by its program): it keeps its
// place under the pointer rather than jump onto its owner's centre.
LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam) {
    LibraryState& s = State();
    if (code == HCBT_ACTIVATE && (s.options & QRDLG_OPT_AUTO)) {
        HWND window = reinterpret_cast<HWND>(wParam);
        const auto* how = reinterpret_cast<const CBTACTIVATESTRUCT*>(lParam);
        if (IsDialogWindow(window) && !GetPropA(window, kPreparedProp)) Prepare(window, !(how && how->fMouse));
    }
    return CallNextHookEx(s.hook, code, wParam, lParam);
}

}  // namespace

extern "C" {

PLATFORM_API BOOL QrDlgStart(HINSTANCE) {
    LibraryState& s = State();
    // Starts are not counted: one QrDlgEnd undoes any number of them.
    if (s.started) return TRUE;
    RegisterMessages(s);
    // Set whatever the options say; the hook tests QRDLG_OPT_AUTO at each activation, so the bit
    // can be switched later.
    s.hook = SetWindowsHookExA(WH_CBT, &ActivationHook, nullptr, 0);
    s.started = true;
    return s.hook != nullptr;
}

PLATFORM_API void QrDlgEnd() {
    LibraryState& s = State();
    if (s.hook) UnhookWindowsHookEx(s.hook);
    if (s.font) DeleteObject(s.font);
    s = LibraryState{};
}

PLATFORM_API int QrDlgPrepareDialog(HWND dialog) { return Prepare(dialog, true); }

// Returns the number of controls released. Fonts stay as they are, and with the mark gone the next
// activation may prepare the dialog again.
PLATFORM_API int QrDlgUnprepareDialog(HWND dialog) {
    if (!dialog || !IsWindow(dialog)) return -1;
    int released = 0;
    for (HWND control : DirectChildren(dialog)) released += Unsubclass(control) ? 1 : 0;
    RemovePropA(dialog, kPreparedProp);
    return released;
}

PLATFORM_API BOOL QrDlgIsPrepared(HWND dialog) { return dialog && GetPropA(dialog, kPreparedProp) ? TRUE : FALSE; }

// The first argument is ignored. The bits replace the old ones rather than adding to them.
PLATFORM_API DWORD QrDlgSetOptions(DWORD, DWORD bits) {
    const DWORD previous = State().options;
    State().options = bits & QRDLG_OPT_ALL;
    return previous;
}

PLATFORM_API DWORD QrDlgGetOptions() { return State().options; }

PLATFORM_API HWND QrDlgSetOwner(HWND frame) {
    const HWND previous = State().owner;
    State().owner = frame;
    return previous;
}

PLATFORM_API HFONT QrDlgGetFont() { return State().font; }

PLATFORM_API BOOL QrDlgSetDefaultFont(const LOGFONTA* font) {
    if (!font) return FALSE;
    // Made before the old font is deleted, so a failure leaves the current font in use.
    HFONT made = CreateFontIndirectA(font);
    if (!made) return FALSE;
    LibraryState& s = State();
    if (s.font) DeleteObject(s.font);
    s.font = made;
    return TRUE;
}

// Adds to the records of earlier calls and returns the total held, not the number just added.
PLATFORM_API int QrDlgRegisterClasses(const QrDlgClassRecord* records, int count) {
    LibraryState& s = State();
    if (!records || count < 0) return 0;
    for (int i = 0; i < count; ++i) {
        if (!records[i].className || !records[i].className[0]) continue;
        s.classNames.emplace_back(records[i].className);
        s.classes.push_back({nullptr, records[i].kind});
    }
    // Appending may move the strings, and a short text moves with its string object, so every
    // pointer is set afresh once the last name is in.
    for (size_t i = 0; i < s.classes.size(); ++i) s.classes[i].className = s.classNames[i].c_str();
    return static_cast<int>(s.classes.size());
}

// Ignores case; the earliest record wins when a name was registered twice, and 0 means unknown.
PLATFORM_API int QrDlgClassKind(LPCSTR className) {
    if (!className) return 0;
    for (const auto& r : State().classes)
        if (lstrcmpiA(r.className, className) == 0) return r.kind;
    return 0;
}

}  // extern "C"
