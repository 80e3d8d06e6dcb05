// The default dialog procedure and the state it keeps for each dialog.
#include <map>

#include "dialog_internal.h"
#include "platform/win_menus.h"
#include "platform/win_text.h"

namespace platform::user {
namespace {

// Gives a dialog its behaviour: the dialog's own procedure sees each message first, and what it
// leaves goes to DefaultHandling. That part looks after the background, closing, the saved focus,
// the default button and the font. Its memory is one map from window to DialogState, filled on
// first use and emptied at WM_NCDESTROY. The focus helpers work through messages to the dialog, so
// its procedure can step in there too.
std::map<HWND, DialogState>& Dialogs() {
    static std::map<HWND, DialogState> dialogs;
    return dialogs;
}

// For these messages the procedure's return value is the answer itself, such as a brush. For
// others it only says "handled", and the answer is in DWLP_MSGRESULT.
bool ResultIsDirect(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
    case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_INITDIALOG:
        return true;
    default: return false;
    }
}

UINT FocusDlgCode(HWND control) { return static_cast<UINT>(SendMessageA(control, WM_GETDLGCODE, 0, 0)); }

// Shows `button` as the default push button and every other push button as
// plain.
void ShowAsDefault(HWND dialog, HWND button) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        UINT code = FocusDlgCode(c);
        // Controls that report themselves as default are the only ones restyled, so check boxes
        // and radio buttons keep their style.
        if (c != button && (code & DLGC_DEFPUSHBUTTON)) SendMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    if (button && (FocusDlgCode(button) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

int FirstDefPushButtonId(HWND dialog) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (FocusDlgCode(c) & DLGC_DEFPUSHBUTTON) return GetDlgCtrlID(c);
    return 0;
}

void SaveFocus(HWND dialog) {
    HWND focus = GetFocus();
    // Focus outside the dialog is ignored, so an earlier saved control is not lost.
    if (focus && IsChild(dialog, focus)) DialogStateOf(dialog).savedFocus = focus;
}

void RestoreFocus(HWND dialog) {
    HWND target = FindDialog(dialog) ? FindDialog(dialog)->savedFocus : nullptr;
    // The saved control may have been destroyed since, or there was none; the first tab stop then
    // takes the focus.
    if (!target || !IsWindow(target) || !IsChild(dialog, target)) target = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (target) DialogSetFocus(dialog, target);
}

void EraseBackground(HWND dialog, HDC dc) {
    // Sent to the dialog itself, so that its procedure can choose the brush.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(dialog)));
    RECT r;
    GetClientRect(dialog, &r);
    FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

void NextControl(HWND dialog, WPARAM wParam, LPARAM lParam) {
    // A nonzero low word makes wParam the control to focus; otherwise wParam is a direction,
    // nonzero for the previous tab stop.
    HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
    if (target) DialogSetFocus(dialog, target);
}

LRESULT DefaultHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: EraseBackground(dialog, reinterpret_cast<HDC>(wParam)); return 1;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // Closing is only a posted Cancel command, and the dialog's procedure decides whether to
        // end. A disabled Cancel button blocks it.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_SETFOCUS: RestoreFocus(dialog); return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) SaveFocus(dialog);
        else RestoreFocus(dialog);
        return 0;
    case WM_SHOWWINDOW:
        if (!wParam) SaveFocus(dialog);
        return DefWindowProcA(dialog, message, wParam, lParam);
    case DM_GETDEFID: {
        // The reference stays good while the search sends messages, as inserting into a std::map
        // does not move other entries.
        int& id = DialogStateOf(dialog).defaultId;
        if (!id) id = FirstDefPushButtonId(dialog);  // kept: the focus moves the visual default
        return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        DialogStateOf(dialog).defaultId = static_cast<int>(wParam);
        ShowAsDefault(dialog, GetDlgItem(dialog, static_cast<int>(wParam)));
        return TRUE;
    case WM_NEXTDLGCTL: NextControl(dialog, wParam, lParam); return 0;
    case WM_SETFONT: DialogStateOf(dialog).font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(DialogStateOf(dialog).font);
    case WM_NCDESTROY: {
        // The menu handle is read while the window still has it; the state goes last, because
        // DialogStateOf would create it anew on a later access.
        if (HMENU menu = GetMenu(dialog)) DestroyMenu(menu);
        LRESULT r = DefWindowProcA(dialog, message, wParam, lParam);
        ForgetDialog(dialog);
        return r;
    }
    case WM_INITDIALOG: return FALSE;
    default: return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

}  // namespace

// An entry whose window is gone counts as no dialog.
DialogState* FindDialog(HWND dialog) {
    auto it = Dialogs().find(dialog);
    return it == Dialogs().end() || !IsWindow(dialog) ? nullptr : &it->second;
}

DialogState& DialogStateOf(HWND dialog) { return Dialogs()[dialog]; }

// Also frees the font made for the dialog. `font` is left alone, as it may belong to someone else.
void ForgetDialog(HWND dialog) {
    auto it = Dialogs().find(dialog);
    if (it == Dialogs().end()) return;
    if (it->second.ownedFont) DeleteObject(it->second.ownedFont);
    Dialogs().erase(it);
}

bool IsClass(HWND window, const char* className) {
    char name[64];
    return GetClassNameA(window, name, sizeof name) > 0 && lstrcmpiA(name, className) == 0;
}

// A target stored as a property goes before the parent. SetReportTarget writes it under the same
// name, so the two must change together.
HWND ReportTarget(HWND control) {
    HANDLE target = GetPropA(control, "#32780");
    return target ? static_cast<HWND>(target) : GetParent(control);
}

void SetReportTarget(HWND control, HWND target) { SetPropA(control, "#32780", static_cast<HANDLE>(target)); }

void NotifyParent(HWND control, WORD code) {
    SendMessageA(ReportTarget(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

HWND DefaultButton(HWND dialog) {
    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(def) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(def)) : nullptr;
}

void DialogSetFocus(HWND dialog, HWND control) {
    UINT code = FocusDlgCode(control);
    // 0 to -1 selects the whole text, so typing replaces it.
    if (code & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    // A focused push button takes over the default look. On other controls the look returns to the
    // dialog's real default.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ShowAsDefault(dialog, control);
    else ShowAsDefault(dialog, DefaultButton(dialog));
}

}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc && message != WM_NCDESTROY) {
        // A procedure that returns TRUE without setting a result thus answers 0. A message sent to
        // the same dialog from inside the procedure clears it as well, so the result should be set
        // last.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, message, wParam, lParam);
        // The procedure may have destroyed the dialog. Going on could create a new state for a
        // dead handle.
        if (!IsWindow(dialog)) return 0;
        if (handled) return ResultIsDirect(message) ? handled : GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
    } else if (proc) {
        // Whatever the procedure returns here is ignored, since the default handling must free the
        // menu, the state and the font.
        proc(dialog, message, wParam, lParam);
    }
    return DefaultHandling(dialog, message, wParam, lParam);
}
