// Moving between a dialog's controls from the keyboard: tab order, groups,
// Enter and Esc, mnemonics.
#include <cctype>
#include <vector>

#include "dialog_internal.h"

namespace platform::user {
namespace {

// A child with WS_EX_CONTROLPARENT (a property sheet's page) is no control
// of its own: its controls take its place in the dialog's order, and while
// it is hidden they are left out.
bool IsControlParent(HWND w) { return (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0; }

// Walks the children in z-order, which is the tab order, and puts the controls of a visible page
// at the place of the page itself.
void CollectControls(HWND parent, std::vector<HWND>& out) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsControlParent(c)) out.push_back(c);
        else if (IsWindowVisible(c)) CollectControls(c, out);
    }
}

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    CollectControls(dialog, out);
    return out;
}

LONG_PTR WindowStyle(HWND w) { return GetWindowLongA(w, GWL_STYLE); }
bool Usable(HWND w) { return IsWindowVisible(w) && IsWindowEnabled(w); }
// Asks the control which keys it wants. With a message at hand the control gets to see it and can
// decide for that one key.
UINT ControlDlgCode(HWND control, const MSG* msg = nullptr) {
    return static_cast<UINT>(SendMessageA(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// The control of `dialog` that holds `w` (w itself or an ancestor; inside a
// control parent, its control).
HWND DirectChild(HWND dialog, HWND w) {
    // Climbs until the parent is the dialog or a control parent inside it. The edit within a combo
    // box thus becomes the combo box, and a window outside the dialog ends as null.
    for (HWND parent; w && (parent = GetParent(w)) != dialog && !(IsControlParent(parent) && IsChild(dialog, parent));)
        w = parent;
    return w;
}

// Steps cyclically from index `from` and returns the first control `ok`
// accepts, or null.
template <class Pred>
HWND CycleFocus(const std::vector<HWND>& items, size_t from, bool previous, Pred ok) {
    size_t n = items.size();
    for (size_t step = 1; step <= n; ++step) {
        // With 3 items and `from` 0, going back visits 2, 1, 0. The start comes last, so it is
        // found again when nothing else fits; `step % n` keeps the unsigned sum from going below
        // zero.
        size_t i = previous ? (from + n - step % n) % n : (from + step) % n;
        if (ok(items[i])) return items[i];
    }
    return nullptr;
}

size_t ControlIndexOf(const std::vector<HWND>& items, HWND w, bool previous) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == w) return i;
    return previous ? 0 : items.size() - 1;  // so that the first step lands on an end
}

void PressButton(HWND dialog, HWND button) {
    if (!button || !IsWindowEnabled(button)) return;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void Enter(HWND dialog) {
    HWND focus = GetFocus();
    // A focused push button goes before the dialog's default one; DialogSetFocus has given it the
    // default style.
    if (focus && IsChild(dialog, focus) && (ControlDlgCode(focus) & DLGC_DEFPUSHBUTTON)) {
        PressButton(dialog, focus);
        return;
    }
    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    HWND button = GetDlgItem(dialog, id);
    // A disabled default button swallows Enter. If no control has the id, the command is still
    // sent, so a dialog without an OK button hears of it.
    if (!button || IsWindowEnabled(button))
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void EscapeDialog(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (!cancel || IsWindowEnabled(cancel))
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

void ArrowInGroup(HWND dialog, HWND focus, bool previous) {
    HWND next = GetNextDlgGroupItem(dialog, focus, previous);
    // Null when the focus is not in the dialog; the same control when it is the only usable one of
    // its group.
    if (!next || next == focus) return;
    DialogSetFocus(dialog, next);
    // Arrow keys choose a radio button as well as moving to it.
    if (ControlDlgCode(next) & DLGC_RADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
}

bool HasMnemonic(HWND control, char key) {
    char text[256];
    GetWindowTextA(control, text, sizeof text);
    for (const char* p = text; *p; ++p) {
        if (*p != '&') continue;
        // "&&" is a literal ampersand: "R&&D" has no mnemonic.
        if (p[1] == '&') {
            ++p;
            continue;
        }
        // The first single '&' decides: "Save &As" answers to A in either case and to nothing
        // else.
        return std::toupper(static_cast<unsigned char>(p[1])) == std::toupper(static_cast<unsigned char>(key));
    }
    return false;
}

// A mnemonic moves to its control: a button is pressed, a label hands the
// focus to the control after it.
bool Mnemonic(HWND dialog, char key) {
    std::vector<HWND> items = Controls(dialog);
    HWND focus = DirectChild(dialog, GetFocus());
    // The search starts behind the focus, so pressing the key again walks through controls that
    // share a mnemonic.
    HWND hit = CycleFocus(items, ControlIndexOf(items, focus, false), false,
                     [&](HWND c) { return IsWindowVisible(c) && HasMnemonic(c, key); });
    if (!hit) return false;
    UINT code = ControlDlgCode(hit);
    if (code & DLGC_STATIC) {
        // The label itself cannot take the focus, so it goes to the next usable control that is no
        // label, wrapping at the end.
        HWND next = CycleFocus(items, ControlIndexOf(items, hit, false), false,
                          [](HWND c) { return Usable(c) && !(ControlDlgCode(c) & DLGC_STATIC); });
        if (next) DialogSetFocus(dialog, next);
        return true;
    }
    // The key counts as handled although nothing happens, so it is not passed on.
    if (!IsWindowEnabled(hit)) return true;
    DialogSetFocus(dialog, hit);
    if (code & DLGC_BUTTON) SendMessageA(hit, BM_CLICK, 0, 0);
    return true;
}

// False means that the key was not used here and must reach the control. `code` tells which keys
// the control keeps for itself, such as Tab or the arrows in an edit.
bool DialogKeyDown(HWND dialog, const MSG* msg, UINT code) {
    HWND focus = DirectChild(dialog, GetFocus());
    switch (msg->wParam) {
    case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTMESSAGE)) return false;
        if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0)) DialogSetFocus(dialog, next);
        return true;
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        if (code & (DLGC_WANTARROWS | DLGC_WANTMESSAGE)) return false;
        ArrowInGroup(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        return true;
    case VK_RETURN:
        if (code & DLGC_WANTMESSAGE) return false;
        Enter(dialog);
        return true;
    case VK_ESCAPE:
        if (code & DLGC_WANTMESSAGE) return false;
        EscapeDialog(dialog);
        return true;
    default: return false;
    }
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

// A null or foreign `control` starts the search at an end, so the first tab stop comes back going
// forward and the last going backward. RestoreFocus relies on this. Without any usable tab stop
// the result is the control passed in.
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items = Controls(dialog);
    if (items.empty()) return nullptr;
    control = DirectChild(dialog, control);
    HWND found = CycleFocus(items, ControlIndexOf(items, control, previous), previous,
                       [](HWND c) { return Usable(c) && (WindowStyle(c) & WS_TABSTOP); });
    return found ? found : control;
}

PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items = Controls(dialog);
    control = DirectChild(dialog, control);
    if (items.empty() || !control) return nullptr;
    size_t at = ControlIndexOf(items, control, false);
    // A group runs from a control with WS_GROUP up to the next one that has it. With five controls
    // and the style on 0 and 3, index 4 lies in the group 3 to 4, and the step forward wraps to 3.
    size_t first = at;
    while (first > 0 && !(WindowStyle(items[first]) & WS_GROUP)) --first;
    size_t end = at + 1;
    while (end < items.size() && !(WindowStyle(items[end]) & WS_GROUP)) ++end;
    std::vector<HWND> group(items.begin() + static_cast<long>(first), items.begin() + static_cast<long>(end));
    HWND found = CycleFocus(group, at - first, previous, Usable);
    return found ? found : control;
}

PLATFORM_API BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    // The only way to FALSE: the message is for a window outside the dialog, and the caller must
    // dispatch it.
    if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
    UINT code = msg->hwnd == dialog ? 0 : ControlDlgCode(msg->hwnd, msg);
    bool handled = false;
    switch (msg->message) {
    case WM_KEYDOWN: handled = !(code & DLGC_WANTALLKEYS) && DialogKeyDown(dialog, msg, code); break;
    // Alt with a letter works from any control, also from an edit that takes plain characters.
    case WM_SYSCHAR: handled = Mnemonic(dialog, static_cast<char>(msg->wParam)); break;
    case WM_CHAR:
        // These keys were dealt with as WM_KEYDOWN; their characters are swallowed here, or the
        // control would receive them too.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) handled = !(code & DLGC_WANTALLKEYS);
        else if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) && msg->wParam > ' ')
            handled = Mnemonic(dialog, static_cast<char>(msg->wParam));
        break;
    default: break;
    }
    // Messages not used for navigation are dispatched here, which is why the result is TRUE either
    // way.
    if (!handled) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
    }
    return TRUE;
}

}  // extern "C"
