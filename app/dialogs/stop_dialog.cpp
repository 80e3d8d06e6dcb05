/*
 * Runs a modeless stop dialog beside long work, and a modal prompt for a number. A job opens the
 * stop dialog, calls the pump between its steps and closes the dialog at the end; the pump
 * dispatches waiting messages, so the stop flag can change while the job runs, and its 0 tells the
 * job to end. An open stop dialog keeps its parent disabled until the pump or the close call
 * enables it again. The number prompt keeps its state in a local structure, whose address travels
 * as the init parameter and then as a window property.
 */
#include "stop_dialog.h"

#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "loop_services.h"
#include "message_box.h"
#include "neighbours.h"
#include "outside_components.h"
#include "platform/win_mdi.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "progress_dialog.h"
#include "prop_atoms.h"
#include "util_misc.h"
#include "view_context.h"

namespace {

constexpr int kPrefStopX = 369, kPrefStopY = 370;
constexpr int kOffDesktop = -9999;
constexpr int kMsgNumberNoMaximum = 33156, kMsgNumberAboveMaximum = 33154;

DLGPROC& FloatProc() {
    static DLGPROC proc = nullptr;
    return proc;
}

// Preferences are unsigned, and the cast restores negative coordinates: -9999 is stored as
// 4294957297.
int Pref(int id, DWORD fallback) { return static_cast<int>(app::GetPreference(id, fallback)); }

struct NumberEntry {
    HWND dialog = nullptr;
    // Negative means no upper limit.
    long maximum = -1;
    long number = 0;
};

LRESULT NumberHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return 1;
    // Null until WM_INITDIALOG has stored the entry, which is why WM_COMMAND tests it.
    auto* entry = static_cast<NumberEntry*>(GetPropA(dialog, app::PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        entry = reinterpret_cast<NumberEntry*>(lParam);
        entry->dialog = dialog;
        SetPropA(dialog, app::PropName(0), entry);
        return TRUE;
    case WM_COMMAND:
        // A nonzero high word is a control notification or an accelerator; button clicks carry 0.
        if (!entry || HIWORD(wParam) != 0) return 0;
        if (LOWORD(wParam) == IDOK) {
            int ok = 0;
            const long value = app::DlgGetItemInt(dialog, kNumberEntryField, &ok, false);
            // With a maximum of 20, the values 1 to 20 pass while 0 and 21 are refused; with -1
            // every positive value passes.
            if (ok && value > 0 && (entry->maximum < 0 || value <= entry->maximum)) {
                entry->number = value;
                EndDialog(dialog, 1);
                return 1;
            }
            if (entry->maximum < 0) app::ShowMessageId(kMsgNumberNoMaximum, MB_ICONEXCLAMATION, {});
            else app::ShowMessageId(kMsgNumberAboveMaximum, MB_ICONEXCLAMATION, {app::MsgArg(static_cast<int>(entry->maximum))});
            // The dialog stays open with the whole entry selected, so the next key typed replaces
            // it.
            SendDlgItemMessageA(dialog, kNumberEntryField, EM_SETSEL, 0, -1);
            SetFocus(GetDlgItem(dialog, kNumberEntryField));
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    case WM_DESTROY: RemovePropA(dialog, app::PropName(0)); return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK NumberDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(NumberHandler, dialog, message, wParam, lParam);
}

}  // namespace

int DlgFloatOpen(int templateId, DLGPROC proc, HWND owner) {
    // A stop left from an earlier run would make the first pump end the new job at once.
    DlgStopFlag() = false;
    int x = Pref(kPrefStopX, kPlaceUnset), y = Pref(kPrefStopY, kPlaceUnset);
    // A negative coordinate other than the two special values resets both: x = -20 with y = 50
    // stores -9999 twice. For the macro template, one coordinate already at -9999 is enough.
    if ((x < 0 && x != kOffDesktop && static_cast<DWORD>(x) != kPlaceUnset) ||
        (y < 0 && y != kOffDesktop && static_cast<DWORD>(y) != kPlaceUnset) ||
        (templateId == kStopDialogMacro && (x == kOffDesktop || y == kOffDesktop))) {
        app::PrefSetInt(kPrefStopX, static_cast<DWORD>(kOffDesktop));
        app::PrefSetInt(kPrefStopY, static_cast<DWORD>(kOffDesktop));
    }
    FloatProc() = proc ? proc : DlgFloatDlgProc;
    HWND parent = DlgCurrentModeless() ? DlgCurrentModeless() : owner;
    // The library options apply to this creation only and are put back right after it.
    const DWORD options = app::DlgLibSetOptions(kDialogLibraryOptions);
    HWND dialog = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(templateId), parent, FloatProc(), 0);
    app::DlgLibSetOptions(options);
    if (dialog) {
        if (parent) EnableWindow(parent, FALSE);
        app::SetCurrentModelessDialog(dialog);
    }
    return DlgCurrentModeless() ? 1 : 0;
}

int DlgFloatPump() {
    MSG msg;
    // The flag is tested before each message, so once it is set the remaining messages stay in the
    // queue.
    while (!DlgStopFlag() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (DlgIsDialogMessage(&msg)) continue;
        if (app::App().mdiClient && TranslateMDISysAccel(app::App().mdiClient, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (!DlgStopFlag()) return 1;
    if (HWND dialog = DlgCurrentModeless()) {
        // The parent is enabled before the dialog goes; while it is still disabled, Windows would
        // activate some other window instead.
        if (HWND parent = GetParent(dialog)) EnableWindow(parent, TRUE);
        DestroyWindow(dialog);
    }
    return 0;
}

// GDI calls this during printing, and a result of 0 cancels the print job.
BOOL CALLBACK DlgFloatAbortProc(HDC, int) { return DlgFloatPump(); }

void DlgFloatClose() {
    if (HWND dialog = DlgCurrentModeless()) {
        if (HWND parent = GetParent(dialog)) EnableWindow(parent, TRUE);
        DestroyWindow(dialog);
    }
    FloatProc() = nullptr;
}

INT_PTR CALLBACK DlgFloatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        DlgPlaceAtStored(dialog, kPrefStopX, kPrefStopY);
        DlgStopPrepare(dialog);
        return FALSE;
    case WM_MOVE:
        // Moves are saved only while the stored x is above 0, so a stored -9999 is not overwritten
        // by dragging. The fallback of 1 lets a first move be saved.
        if (DlgPlaced(dialog) && Pref(kPrefStopX, 1) > 0) {
            RECT r{};
            GetWindowRect(dialog, &r);
            app::PrefSetInt(kPrefStopX, static_cast<DWORD>(r.left));
            app::PrefSetInt(kPrefStopY, static_cast<DWORD>(r.top));
        }
        return FALSE;
    case WM_SETCURSOR: return DlgStopOnSetCursor(dialog, wParam) ? TRUE : FALSE;
    case WM_NCDESTROY: DlgStopOnNcDestroy(dialog); return FALSE;
    case WM_COMMAND: return DlgStopOnCommand(wParam) ? TRUE : FALSE;
    default: return FALSE;
    }
}

long DlgNumberEntry(long maximum, int templateId) {
    if (maximum == 0) return 0;
    NumberEntry entry;
    entry.maximum = maximum;
    // `entry` is on the stack, which works because the call returns only after the dialog has
    // ended.
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, app::AppGetOwnerWindow(),
                                                                NumberDlgProc, reinterpret_cast<LPARAM>(&entry));
    // Accepted numbers start at 1, so 0 can stand for both cancel and failure.
    return result == 1 ? entry.number : 0;
}
