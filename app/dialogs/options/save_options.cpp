/*
 * Asks for the login options of a dBASE or Paradox source, logs in to the engine with them and
 * remembers them as preferences. Each run function fills a record from the preferences, lets the
 * dialog edit it, passes it to XDBLogin, and stores it only when the login returns 0, so rejected
 * settings are not offered next time. The dBASE procedure finds its record through a window
 * property, the Paradox one through a static pointer that is set around the modal call.
 */
#include "save_options.h"

#include <cstring>
#include <string>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "error_report.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "qengine.h"
#include "view_context.h"

namespace {

// The two templates reuse numbers: 104 is a check box in the dBASE dialog and the user name edit
// in the Paradox one, so each set of ids belongs to its own procedure.
constexpr int kDbaseLocking = 103, kDbaseExclusive = 104, kDbaseShareLogin = 105;
constexpr int kParadoxUser = 104, kParadoxVersion3 = 105, kParadoxVersion4 = 106, kParadoxPath = 108;
// The user and path limits are one less than the arrays in ParadoxOptionsRecord, which leaves room
// for the terminating zero.
constexpr int kUserNameMost = 32, kPathMost = 260, kPathEditMost = 79, kLoginMost = 9;
constexpr char kParadox3[] = "PDOX3+", kParadox4[] = "PDOX4+";
constexpr int kMessageSourceUnreachable = 33120;

// Start-up has completed once the main frame exists.
bool StartupDone() { return app::App().mainWindow != nullptr; }

std::string LoadText(int id) {
    char text[256] = {};
    if (app::App().resources) LoadStringA(app::App().resources, id, text, sizeof text);
    return text;
}

// Reads a text preference and cuts it to the given number of characters, so a longer stored value
// cannot exceed what the record or the login takes.
std::string PrefText(int id, const char* fallback, size_t most) {
    char text[300] = {};
    app::PrefGetString(id, fallback, text, sizeof text);
    std::string s = text;
    return s.size() > most ? s.substr(0, most) : s;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

DbaseOptionsRecord* DbaseRecordOf(HWND dialog) {
    return static_cast<DbaseOptionsRecord*>(GetPropA(dialog, app::PropName(0)));
}

// Locking decides whether the other two can be chosen: off, both are off.
void FollowLocking(HWND dialog, const DbaseOptionsRecord& r) {
    const bool on = Checked(dialog, kDbaseLocking) && StartupDone();
    // Exclusive returns to the value kept in the record, while the shared login is ticked whenever
    // locking comes on, whatever it was before. CheckDlgButton sends no click notification, so
    // clearing the boxes here does not overwrite r.exclusive.
    Check(dialog, kDbaseExclusive, on && r.exclusive);
    Check(dialog, kDbaseShareLogin, on);
    Enable(dialog, kDbaseExclusive, on);
    Enable(dialog, kDbaseShareLogin, on);
}

INT_PTR CALLBACK DbaseOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    // Null for messages that arrive before WM_INITDIALOG has set the property, which is why
    // WM_COMMAND tests it.
    DbaseOptionsRecord* r = DbaseRecordOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        r = reinterpret_cast<DbaseOptionsRecord*>(lParam);
        SetPropA(dialog, app::PropName(0), r);
        Check(dialog, kDbaseLocking, r->locking);
        // Locking itself stays clickable before start-up has completed, but the two boxes that
        // depend on it are then clear and disabled.
        const bool choosable = StartupDone() && r->locking;
        Check(dialog, kDbaseExclusive, choosable && r->exclusive);
        Check(dialog, kDbaseShareLogin, choosable && r->shareLogin);
        Enable(dialog, kDbaseExclusive, choosable);
        Enable(dialog, kDbaseShareLogin, choosable);
        return TRUE;
    }
    case WM_COMMAND:
        if (!r) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            // Disabled boxes were cleared as well, so with locking off all three fields become 0.
            r->locking = Checked(dialog, kDbaseLocking);
            r->exclusive = Checked(dialog, kDbaseExclusive);
            r->shareLogin = Checked(dialog, kDbaseShareLogin);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case kDbaseLocking: FollowLocking(dialog, *r); return TRUE;
        case kDbaseExclusive:
            // Notification code 0 is BN_CLICKED. The click goes into the record at once because
            // FollowLocking reads exclusive from there when locking is ticked again.
            if (HIWORD(wParam) == 0) r->exclusive = Checked(dialog, kDbaseExclusive);
            return TRUE;
        case kDbaseShareLogin:
            if (HIWORD(wParam) == 0) r->shareLogin = Checked(dialog, kDbaseShareLogin);
            return TRUE;
        default: return FALSE;
        }
    // A window property has to be removed before its window is gone.
    case WM_DESTROY: RemovePropA(dialog, app::PropName(0)); return FALSE;
    // A dialog procedure hands back a message result through DWLP_MSGRESULT, and the value counts
    // only if the procedure returns TRUE.
    case DLGM_GETHELPCONTEXT: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, IDD_DBASE_OPTIONS); return TRUE;
    default: return FALSE;
    }
}

ParadoxOptionsRecord*& ParadoxRecord() {
    static ParadoxOptionsRecord* record = nullptr;
    return record;
}

// The target must hold most + 1 bytes, since the terminating zero is written after at most that
// many characters.
void CopyLimited(char* to, const std::string& from, size_t most) {
    const size_t n = std::min(from.size(), most);
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

INT_PTR CALLBACK ParadoxOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    ParadoxOptionsRecord* r = ParadoxRecord();
    switch (message) {
    case WM_INITDIALOG:
        if (!r) return TRUE;
        SendDlgItemMessageA(dialog, kParadoxUser, EM_LIMITTEXT, kUserNameMost, 0);
        SetDlgItemTextA(dialog, kParadoxUser, r->user);
        // EM_LIMITTEXT restricts typing but not text set by the program, so a stored path of, say,
        // 120 characters is still shown whole and read back whole on OK.
        SendDlgItemMessageA(dialog, kParadoxPath, EM_LIMITTEXT, kPathEditMost, 0);
        SetDlgItemTextA(dialog, kParadoxPath, r->path);
        CheckRadioButton(dialog, kParadoxVersion3, kParadoxVersion4,
                         r->version == 1 ? kParadoxVersion3 : kParadoxVersion4);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            if (r) {
                char text[kPathMost + 1] = {};
                GetDlgItemTextA(dialog, kParadoxUser, text, kUserNameMost + 1);
                CopyLimited(r->user, text, kUserNameMost);
                // The buffer is shared by both fields, so the user name has to be copied out
                // before the path is read into it.
                GetDlgItemTextA(dialog, kParadoxPath, text, sizeof text);
                CopyLimited(r->path, text, kPathMost);
                // If neither radio button is checked, the version keeps its earlier value.
                if (Checked(dialog, kParadoxVersion3)) r->version = 1;
                else if (Checked(dialog, kParadoxVersion4)) r->version = 2;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    case DLGM_GETHELPCONTEXT: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, IDD_PARADOX_OPTIONS); return TRUE;
    default: return FALSE;
    }
}

INT_PTR RunTemplate(int templateId, DLGPROC proc, LPARAM param) {
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, app::AppGetOwnerWindow(), proc,
                                                 param);
}

}  // namespace

int DlgDbaseOptionsAsk(DbaseOptionsRecord* record) {
    return RunTemplate(IDD_DBASE_OPTIONS, DbaseOptionsProc, reinterpret_cast<LPARAM>(record)) == 1 ? 1 : 0;
}

int DlgParadoxOptionsAsk(ParadoxOptionsRecord* record) {
    ParadoxOptionsRecord* outer = ParadoxRecord();
    ParadoxRecord() = record;
    const INT_PTR answer = RunTemplate(IDD_PARADOX_OPTIONS, ParadoxOptionsProc, 0);
    // The previous record is put back so that an outer Paradox dialog, if one is open, goes on
    // with its own.
    ParadoxRecord() = outer;
    return answer == 1 ? 1 : 0;
}

int DlgSaveOptionsRun(int typeIndex) {
    DbaseOptionsRecord r{};
    // Missing preferences count as 1, so a first run proposes all three options, exclusive use
    // only once the main frame exists.
    r.exclusive = app::GetPreference(IDS_PREF_DBASE_EXCLUSIVE, 1) != 0 && StartupDone();
    r.shareLogin = app::GetPreference(IDS_PREF_DBASE_SHARE_LOGIN, 1) != 0;
    r.locking = app::GetPreference(IDS_PREF_DBASE_LOCKING, 1) != 0;
    if (!DlgDbaseOptionsAsk(&r)) return 1;
    // With locking the login name comes from the preference, or from the default string if none is
    // stored; without it a fixed string is used. Both are cut to 9 characters.
    const std::string login = r.locking ? PrefText(IDS_PREF_DBASE_LOGIN, LoadText(IDS_DBASE_LOGIN_DEFAULT).c_str(),
                                                   kLoginMost)
                                        : LoadText(IDS_DBASE_LOGIN_PLAIN).substr(0, kLoginMost);
    const auto text = reinterpret_cast<SlotWord>(login.c_str());
    // The engine receives the address of the text as a word, so login has to stay alive and
    // unchanged through this call.
    const int status = XDBLogin(typeIndex, text, r.shareLogin ? 0 : text, 0, static_cast<SlotWord>(r.exclusive), 0);
    if (status == 0) {
        app::PrefSetInt(IDS_PREF_DBASE_LOCKING, static_cast<DWORD>(r.locking));
        app::PrefSetInt(IDS_PREF_DBASE_EXCLUSIVE, static_cast<DWORD>(r.exclusive));
        app::PrefSetInt(IDS_PREF_DBASE_SHARE_LOGIN, static_cast<DWORD>(r.shareLogin));
    }
    return 1;
}

int DlgParadoxSaveOptions(int typeIndex) {
    ParadoxOptionsRecord r{};
    CopyLimited(r.user, PrefText(IDS_PREF_PARADOX_USER, "", kUserNameMost), kUserNameMost);
    CopyLimited(r.path, PrefText(IDS_PREF_PARADOX_NET_PATH, "", kPathMost), kPathMost);
    // The limit of 6 is exactly the length of "PDOX3+". The comparison ignores case, and any other
    // value, including an empty one, selects version 2.
    r.version = lstrcmpiA(PrefText(IDS_PREF_PARADOX_VERSION, "", 6).c_str(), kParadox3) == 0 ? 1 : 2;
    if (!DlgParadoxOptionsAsk(&r)) return 1;
    const int status = XDBLogin(typeIndex, reinterpret_cast<SlotWord>(r.user), 0, reinterpret_cast<SlotWord>(r.path),
                                0, static_cast<SlotWord>(r.version));
    if (status != 0) {
        app::ErrorReportRecord report;
        report.status = status;
        report.messageId = kMessageSourceUnreachable;
        app::ReportError(&report);
        return 1;
    }
    app::PrefSetString(IDS_PREF_PARADOX_USER, r.user);
    app::PrefSetString(IDS_PREF_PARADOX_NET_PATH, r.path);
    app::PrefSetString(IDS_PREF_PARADOX_VERSION, r.version == 1 ? kParadox3 : kParadox4);
    return 1;
}
