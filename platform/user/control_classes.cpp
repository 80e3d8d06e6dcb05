// The built-in window classes: dialogs and the standard controls.
#include <strings.h>

#include "comctl_listview_internal.h"
#include "control_state.h"
#include "platform/win_commctrl.h"
#include "platform/win_dialogs.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "window.h"

namespace platform::user {
namespace {

// One row per class that RegisterBuiltinClass can register. The name is both the lookup key and
// the registered class name; the other fields are copied or converted into a WNDCLASSA.
struct BuiltinClass {
    const char* name;
    WNDPROC proc;
    // Becomes cbWndExtra. A control that keeps its state through TrackState needs
    // kControlExtraBytes here, because the pointer lives in the window bytes at offset 0.
    int extraBytes;
    UINT style;
    int cursor;
    int background;  // system colour + 1, 0 for none
};

}  // namespace

// Declared outside the unnamed namespace on purpose: inside it, these would name new functions
// with internal linkage instead of the ones defined for the whole namespace.
LRESULT CALLBACK TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MdiClientProc(HWND, UINT, WPARAM, LPARAM);

namespace {

LRESULT CALLBACK DialogClassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcA(w, m, wp, lp); }

// A class missing from this table makes RegisterBuiltinClass return false. The names differ even
// without regard to case, so the order of the rows has no effect.
const BuiltinClass kClasses[] = {
    {DIALOG_CLASS_NAME, DialogClassProc, DLGWINDOWEXTRA, CS_DBLCLKS | CS_SAVEBITS, 32512, COLOR_BTNFACE + 1},
    {"BUTTON", ButtonProc, kControlExtraBytes, CS_DBLCLKS | CS_PARENTDC, 32512, 0},
    {"STATIC", StaticProc, kControlExtraBytes, CS_DBLCLKS | CS_PARENTDC, 32512, 0},
    {"EDIT", EditProc, kControlExtraBytes, CS_DBLCLKS | CS_PARENTDC, 32513, 0},
    {"LISTBOX", ListBoxProc, kControlExtraBytes, CS_DBLCLKS | CS_PARENTDC, 32512, 0},
    // The drop-down of a combo box: a list box of its own class, so that
    // code around a combo finds its pop-up among the top-level windows.
    {"ComboLBox", ListBoxProc, kControlExtraBytes, CS_DBLCLKS | CS_SAVEBITS, 32512, 0},
    {MENU_POPUP_CLASS_NAME, MenuPopupProc, 0, CS_SAVEBITS | CS_DBLCLKS, 32512, 0},
    {"COMBOBOX", ComboBoxProc, kControlExtraBytes, CS_DBLCLKS | CS_PARENTDC, 32512, 0},
    {"SCROLLBAR", ScrollBarProc, kControlExtraBytes, CS_DBLCLKS | CS_PARENTDC, 32512, 0},
    {STATUSCLASSNAMEA, StatusBarProc, kControlExtraBytes, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 32512, 0},
    {PROGRESS_CLASSA, ProgressProc, kControlExtraBytes, CS_HREDRAW | CS_VREDRAW, 32512, 0},
    {WC_TABCONTROLA, TabControlProc, kControlExtraBytes, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 32512, 0},
    {TOOLBARCLASSNAMEA, ToolbarProc, kControlExtraBytes, CS_DBLCLKS, 32512, 0},
    {TOOLTIPS_CLASSA, TooltipProc, kControlExtraBytes, CS_SAVEBITS, 32512, 0},
    {UPDOWN_CLASSA, UpDownProc, kControlExtraBytes, CS_HREDRAW | CS_VREDRAW, 32512, 0},
    {TRACKBAR_CLASSA, TrackbarProc, kControlExtraBytes, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 32512, 0},
    {WC_HEADERA, HeaderProc, kControlExtraBytes, CS_DBLCLKS, 32512, 0},
    {WC_LISTVIEWA, ListViewProc, kControlExtraBytes, CS_DBLCLKS, 32512, 0},
    {MDICLIENT_CLASS_NAME, MdiClientProc, kControlExtraBytes, 0, 32512, COLOR_APPWORKSPACE + 1},
};

}  // namespace

// Looks the name up without regard to case and registers that one row. Null and integer atoms are
// refused first, since strcasecmp would read an atom as a pointer. False means either an unknown
// name or a failed RegisterClassA.
bool RegisterBuiltinClass(LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return false;
    for (const BuiltinClass& c : kClasses) {
        if (strcasecmp(c.name, name) != 0) continue;
        WNDCLASSA wc{};
        wc.style = c.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = c.proc;
        wc.cbWndExtra = c.extraBytes;
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCE(c.cursor));
        // A small integer in place of a brush handle is the Win32 form for a system colour. The +
        // 1 in the table keeps colour 0 apart from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(c.background));
        wc.lpszClassName = c.name;
        return RegisterClassA(&wc) != 0;
    }
    return false;
}

// Sends the colour message to the parent, or to the control itself when it has none, with the DC
// and the control as arguments.
HBRUSH ControlBrush(HWND control, HDC dc, UINT message) {
    HWND parent = GetParent(control);
    LRESULT brush = SendMessageA(parent ? parent : control, message, reinterpret_cast<WPARAM>(dc),
                                 reinterpret_cast<LPARAM>(control));
    // A zero answer means the parent chose no brush, so the default procedure supplies one.
    if (!brush) brush = DefWindowProcA(control, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    return reinterpret_cast<HBRUSH>(brush);
}

}  // namespace platform::user
