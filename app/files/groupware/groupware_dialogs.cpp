/*
 * Runs two modal dialogs, one that browses folders and copies databases and one that collects the
 * settings of a new database, and holds the commands that open them. A command loads and starts
 * the client, keeps the dialog's state on its own stack, runs the dialog and then ends and unloads
 * the client. The state pointer arrives with WM_INITDIALOG and is kept as a window property, where
 * later messages find it. The copy dialog does its work while open and stays open, whereas the
 * new-database dialog only stores the choice, and VorloChooseDatabase creates the database or
 * hands the choice back after it has closed.
 */
#include "groupware_dialogs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "byte_order.h"
#include "groupware_copy.h"
#include "groupware_files.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace files {
namespace {

constexpr int kFieldLimit = 99;
// Both dialogs use this one property name, so each procedure must ask StateOf for the type its own
// initialisation stored; the cast does not check it.
constexpr char kStateProperty[] = "VorloDialogState";

// Null before WM_INITDIALOG has stored the pointer and after WM_DESTROY has removed it, which is
// why the dialog procedures test the result.
template <typename State>
State* StateOf(HWND dialog) {
    return static_cast<State*>(GetPropA(dialog, kStateProperty));
}

// Longer text is cut to 255 characters by GetDlgItemTextA, which ends it with a null.
std::string FieldText(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Empty when nothing is selected or the control reports an error, both of which come back as
// negative numbers.
std::string ComboSelection(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at < 0) return {};
    const LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
    if (n < 0) return {};
    // One character more than the reported length makes room for the null the control writes. The
    // string is then cut at that null, since the reported length may exceed the real one.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The list box counterpart of ComboSelection, for a row the caller names; an invalid row gives an
// empty string.
std::string ListText(HWND list, LRESULT at) {
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
    if (n < 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

void Inform(int message) { app::ShowMessageId(message, MB_OK | MB_ICONINFORMATION, {}); }

// Fills a drop-down list with the client's servers; false (the status
// shown) when the client gives none.
bool FillServers(HWND dialog, int id) {
    std::vector<std::string> names;
    // A non-zero result means a status was shown to the user. A client that knows no servers is
    // not an error: nothing is added and the result is true.
    if (docfile::VorloShowStatus(VorloKnownServers(names))) return false;
    for (const std::string& name : names)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return true;
}

// The copy dialog: the folder being browsed, relative to the server's (or
// the local data folder's) root, starting and ending with "\".
struct AVorloCopyDatabaseDlg {
    // The final "\" is relied on when a subfolder or file name is appended without a separator of
    // its own.
    std::string folder = "\\";
};

// Fills the size, source and target fields from the selected row. A folder row or no selection
// clears all three, so no database from an earlier selection stays in them.
void ShowSelectedEntry(HWND dialog) {
    HWND list = GetDlgItem(dialog, kCopyFolderList);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    const std::string text = at < 0 ? std::string() : ListText(list, at);
    if (text.empty() || text.front() == '[') {
        for (int id : {kCopySizeText, kCopySourceField, kCopyTargetField}) SetDlgItemTextA(dialog, id, "");
        return;
    }
    char size[16] = {};
    // The size was attached to the row as item data by ListCurrentFolder; the row's text does not
    // contain it.
    std::snprintf(size, sizeof size, "%lu",
                  static_cast<unsigned long>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0)));
    std::string source, file;
    VorloSplitDatabaseEntry(text, source, file);
    SetDlgItemTextA(dialog, kCopySizeText, size);
    SetDlgItemTextA(dialog, kCopySourceField, source.c_str());
    SetDlgItemTextA(dialog, kCopyTargetField, file.c_str());
}

// Lists the current folder of the chosen server into list 106 and shows
// its first row.
void ListCurrentFolder(HWND dialog, const AVorloCopyDatabaseDlg& state) {
    HWND list = GetDlgItem(dialog, kCopyFolderList);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    std::vector<FolderEntry> entries;
    vorlo::Status status = 0;
    {
        // The inner block ends the wait cursor's scope before a status message can appear.
        app::WaitCursorScope wait;
        status = VorloListFolder(ComboSelection(dialog, kCopyServerList), state.folder, entries);
    }
    docfile::VorloShowStatus(status);
    // Runs after a failed listing as well, so rows found before the failure are still shown.
    for (const FolderEntry& entry : entries) {
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
        // The size goes to the index LB_ADDSTRING returned, because a sorted list box may place
        // the row anywhere.
        if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(entry.size));
    }
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL sends no selection notice to the dialog, so the fields must be refreshed here.
    // For an empty list this clears them.
    ShowSelectedEntry(dialog);
}

// Double-clicking "[apps]" at the root changes the folder from "\" to "\apps\" and lists it. Rows
// without the leading bracket are databases and are ignored.
void OpenSelectedFolder(HWND dialog, AVorloCopyDatabaseDlg& state) {
    HWND list = GetDlgItem(dialog, kCopyFolderList);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    const std::string text = at < 0 ? std::string() : ListText(list, at);
    if (text.size() < 2 || text.front() != '[') return;
    state.folder += text.substr(1, text.size() - 2) + "\\";
    ListCurrentFolder(dialog, state);
}

// The source path is the browsed folder followed by the source field: "\apps\" and "mail.db" give
// "\apps\mail.db". The fields are read when the button is pressed, so text the user edited counts,
// not only the selected row.
void CopySelected(HWND dialog, const AVorloCopyDatabaseDlg& state) {
    const bool limited = IsDlgButtonChecked(dialog, kCopyLimitBox) == BST_CHECKED;
    const int days = VorloCopyDays(limited, FieldText(dialog, kCopyDaysField).c_str());
    uint32_t status = 0;
    {
        app::WaitCursorScope wait;
        status = VorloCopyDatabase(ComboSelection(dialog, kCopyServerList),
                                   state.folder + FieldText(dialog, kCopySourceField), "",
                                   FieldText(dialog, kCopyTargetField), days);
    }
    // Success is announced only when there was no status to show; a failure has already been
    // reported by then.
    if (!docfile::VorloShowStatus(status)) Inform(IDS_MSG_GROUPWARE_MADE);
}

BOOL InitCopyDialog(HWND dialog, AVorloCopyDatabaseDlg* state) {
    SetPropA(dialog, kStateProperty, state);
    SendDlgItemMessageA(dialog, kCopySourceField, EM_LIMITTEXT, kFieldLimit, 0);
    SendDlgItemMessageA(dialog, kCopyTargetField, EM_LIMITTEXT, kFieldLimit, 0);
    // The days field starts disabled to match the unticked limit box; the box's click handler
    // switches it afterwards.
    EnableWindow(GetDlgItem(dialog, kCopyDaysField), FALSE);
    SendDlgItemMessageA(dialog, kCopyServerList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kLocalServer));
    // Returning TRUE lets the dialog open with just the local entry, but with no server selected
    // and no folder listed.
    if (!FillServers(dialog, kCopyServerList)) return TRUE;
    SendDlgItemMessageA(dialog, kCopyServerList, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first folder has to be listed explicitly.
    ListCurrentFolder(dialog, *state);
    return TRUE;
}

INT_PTR CALLBACK CopyDatabaseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the state lookup, since this message is what stores the state. FALSE for
    // unhandled messages leaves them to the default dialog handling.
    if (message == WM_INITDIALOG) return InitCopyDialog(dialog, reinterpret_cast<AVorloCopyDatabaseDlg*>(lParam));
    if (message == WM_DESTROY) {
        // Window properties must be removed before the window is gone. The state itself belongs to
        // the command that ran the dialog and is not freed here.
        RemovePropA(dialog, kStateProperty);
        return FALSE;
    }
    AVorloCopyDatabaseDlg* state = StateOf<AVorloCopyDatabaseDlg>(dialog);
    if (message != WM_COMMAND || !state) return FALSE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kCopyServerList:
        if (code != CBN_SELCHANGE) return FALSE;
        // A path browsed on one server means nothing on another, so browsing starts again at the
        // root.
        state->folder = "\\";
        ListCurrentFolder(dialog, *state);
        return TRUE;
    case kCopyFolderList:
        if (code == LBN_SELCHANGE) ShowSelectedEntry(dialog);
        else if (code == LBN_DBLCLK) OpenSelectedFolder(dialog, *state);
        else return FALSE;
        return TRUE;
    case kCopyLimitBox:
        if (code != BN_CLICKED) return FALSE;
        EnableWindow(GetDlgItem(dialog, kCopyDaysField), IsDlgButtonChecked(dialog, kCopyLimitBox) == BST_CHECKED);
        return TRUE;
    case IDOK: CopySelected(dialog, *state); return TRUE;  // the dialog stays for further copies
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

// The new-database dialog's choice.
struct AVorloNewDatabaseDlg {
    uint16_t options = kNewDatabaseDefault;
    std::string server, path;
};

// Prepares the controls from the state the caller filled in. If the server list cannot be had, the
// dialog still opens, but the path and the option boxes are not set from the state.
BOOL InitNewDialog(HWND dialog, AVorloNewDatabaseDlg* state) {
    SetPropA(dialog, kStateProperty, state);
    SendDlgItemMessageA(dialog, kNewPathField, EM_LIMITTEXT, kFieldLimit, 0);
    if (!FillServers(dialog, kNewServerList)) return TRUE;
    LRESULT at = -1;
    if (!state->server.empty())
        at = SendDlgItemMessageA(dialog, kNewServerList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(state->server.c_str()));
    SendDlgItemMessageA(dialog, kNewServerList, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
    if (!state->path.empty()) SetDlgItemTextA(dialog, kNewPathField, state->path.c_str());
    const NewDatabaseBoxes boxes = VorloOptionBoxes(state->options);
    CheckDlgButton(dialog, kNewOptionFirst, boxes.first ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kNewOptionSecond, boxes.second ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kNewOptionThird, boxes.third ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kNewOptionFourthOff, boxes.fourthOff ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// Copies the controls into the state before ending the dialog, because they no longer exist once
// the modal call has returned.
void AcceptNewDialog(HWND dialog, AVorloNewDatabaseDlg& state) {
    auto on = [dialog](int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; };
    state.options = VorloOptionsFromBoxes(
        {on(kNewOptionFirst), on(kNewOptionSecond), on(kNewOptionThird), on(kNewOptionFourthOff)});
    state.server = ComboSelection(dialog, kNewServerList);
    state.path = FieldText(dialog, kNewPathField);
    EndDialog(dialog, IDOK);
}

// Follows the same order as the copy dialog's procedure: store the state, remove it at
// destruction, and ignore commands while there is none. Cancel leaves the state as it was.
INT_PTR CALLBACK NewDatabaseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return InitNewDialog(dialog, reinterpret_cast<AVorloNewDatabaseDlg*>(lParam));
    if (message == WM_DESTROY) {
        RemovePropA(dialog, kStateProperty);
        return FALSE;
    }
    AVorloNewDatabaseDlg* state = StateOf<AVorloNewDatabaseDlg>(dialog);
    if (message != WM_COMMAND || !state) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        AcceptNewDialog(dialog, *state);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Modal, so a state on the caller's stack outlives the window. The result is the value given to
// EndDialog, IDOK or IDCANCEL in these procedures.
INT_PTR RunDialog(int templateId, DLGPROC procedure, void* state) {
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, app::App().mainWindow, procedure,
                                                 reinterpret_cast<LPARAM>(state));
}

// Loads and starts the client under the wait cursor; false when it cannot
// be had or its start status was shown (the client then stays loaded).
bool StartClient() {
    app::WaitCursorScope wait;
    if (!docfile::VorloLoadClient()) return false;
    auto start = docfile::VorloSlot<vorlo::StartFn>(vorlo::kSlotStart);
    return start && !docfile::VorloShowStatus(start());
}

// The client is ended before it is unloaded, as the end procedure is part of what gets unloaded.
void EndClient() {
    if (auto end = docfile::VorloSlot<vorlo::EndFn>(vorlo::kSlotEnd)) end();
    docfile::VorloUnloadClient();
}

}  // namespace

// The block holds a 16-bit count, that many 16-bit lengths, then the names without terminators.
// With 2 names of lengths 5 and 3, the text starts at byte 6 and the second name at byte 11. The
// vector is emptied first, so a failure leaves no old names in it.
vorlo::Status VorloKnownServers(std::vector<std::string>& names) {
    names.clear();
    auto fetch = docfile::VorloSlot<vorlo::KnownServersFn>(vorlo::kSlotKnownServers);
    auto lock = docfile::VorloSlot<vorlo::MemLockFn>(vorlo::kSlotMemLock);
    auto unlock = docfile::VorloSlot<vorlo::MemUnlockFn>(vorlo::kSlotMemUnlock);
    auto release = docfile::VorloSlot<vorlo::MemFreeFn>(vorlo::kSlotMemFree);
    if (!fetch || !lock || !unlock || !release) return vorlo::kStatusNotStarted;
    vorlo::Handle list = 0;
    if (vorlo::Status s = fetch(&list)) return s;
    // No list at all counts as success with no names.
    if (!list) return vorlo::kStatusOk;
    // The list's size is the client's: the count and lengths are read as it gives them.
    if (const auto* block = static_cast<const uint8_t*>(lock(list))) {
        const size_t count = bytes::Get16(block);
        const uint8_t* text = block + 2 + count * 2;
        for (size_t i = 0; i < count; ++i) {
            const size_t n = bytes::Get16(block + 2 + i * 2);
            names.emplace_back(reinterpret_cast<const char*>(text), n);
            text += n;
        }
        unlock(list);
    }
    // The list belongs to this function after the fetch and is freed even when locking it failed.
    release(list);
    return vorlo::kStatusOk;
}

// Without a limit the result is -1, which the copy takes as all documents. Otherwise leading
// blanks are skipped and reading stops at the first non-digit: " 30 days" gives 30, while an
// empty, null or non-numeric field gives 0, not -1.
int VorloCopyDays(bool limited, const char* field) {
    if (!limited) return -1;
    const char* at = field ? field : "";
    while (*at == ' ') ++at;
    unsigned long days = 0;
    for (; *at >= '0' && *at <= '9'; ++at) days = std::min<unsigned long>(days * 10 + static_cast<unsigned>(*at - '0'), INT_MAX);
    return static_cast<int>(days);
}

// The fourth box is inverted: it is ticked when bit 1024 is absent. The default 515 is 512 + 2 +
// 1, so all four boxes start ticked.
NewDatabaseBoxes VorloOptionBoxes(uint16_t options) {
    return {(options & 1) != 0, (options & 2) != 0, (options & 512) != 0, (options & 1024) == 0};
}

// The inverse of VorloOptionBoxes for the four bits it knows; any other bit is lost on the way
// through the dialog. No box ticked gives 1024.
uint16_t VorloOptionsFromBoxes(const NewDatabaseBoxes& boxes) {
    return static_cast<uint16_t>((boxes.first ? 1 : 0) + (boxes.second ? 2 : 0) + (boxes.third ? 512 : 0) +
                                 (boxes.fourthOff ? 0 : 1024));
}

// Returns 1 once the dialog has been run, whether or not anything was copied, and 0 if the client
// could not be started.
int VorloCopyDatabaseCommand() {
    if (!StartClient()) return 0;
    AVorloCopyDatabaseDlg state;
    RunDialog(kCopyDatabaseTemplate, CopyDatabaseDlgProc, &state);
    EndClient();
    return 1;
}

// With show 0 the database is created from the arguments without a dialog, and the result is 0.
// Otherwise OK returns the options with kChosenConfirmed added, which tells a confirmed choice
// from a cancel even if no option is set. A caller that passes a server string gets the choice
// back and must create the database itself; with a null server it is created here.
uint16_t VorloChooseDatabase(uint16_t options, uint16_t show, std::string* server, std::string* path) {
    if (!StartClient()) return 0;
    AVorloNewDatabaseDlg state;
    state.options = options;
    if (server) state.server = *server;
    if (path) state.path = *path;
    uint16_t result = 0;
    // Stays false after a cancel, so nothing is created then.
    bool create = show == 0;
    if (show) {
        if (RunDialog(kNewDatabaseTemplate, NewDatabaseDlgProc, &state) == IDOK) {
            result = static_cast<uint16_t>(state.options | kChosenConfirmed);
            create = server == nullptr;
            if (server) *server = state.server;
            if (path) *path = state.path;
        }
    }
    if (create) {
        uint32_t status = 0;
        {
            app::WaitCursorScope wait;
            status = VorloCreateDatabase(state.server, state.path, state.options);
        }
        // A failure shows the client's status first and then the message that the database was not
        // made. The function's result does not change, so a confirmed choice is returned even if
        // creation failed.
        Inform(docfile::VorloShowStatus(status) ? IDS_MSG_GROUPWARE_NOT_MADE : IDS_MSG_GROUPWARE_MADE);
    }
    EndClient();
    return result;
}

// The null server makes VorloChooseDatabase create the database itself once the user confirms.
uint16_t VorloNewDatabaseCommand() { return VorloChooseDatabase(kNewDatabaseDefault, 1, nullptr, nullptr); }

}  // namespace files
