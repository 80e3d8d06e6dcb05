// The pickers on the shared file-dialog record and hook.
#include "file_pickers.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "app_state.h"
#include "dialog_runners.h"
#include "file_dialog_accept.h"
#include "file_dialog_classic_command.h"
#include "file_dialog_folder.h"
#include "file_dialog_hook.h"
#include "file_dialog_record.h"
#include "message_box.h"
#include "platform/win_commctrl.h"
#include "platform/win_user.h"
#include "trace.h"
#include "VLMRES_ids.h"

namespace docopen {
namespace {

constexpr int kTypeCombo = 1136;

bool EndsWithCaseBlind(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// The Save As choices follow the type chosen in the frame's type list.
void ShowSaveAsChoices(HWND child) {
    const HWND types = files::FileDlgFindControl(GetParent(child), kTypeCombo);
    const LRESULT at = types ? SendMessageA(types, CB_GETCURSEL, 0, 0) : CB_ERR;
    char text[300] = {};
    if (at >= 0 && SendMessageA(types, CB_GETLBTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof text))
        SendMessageA(types, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    const SaveAsChoices choices = SaveAsChoicesFor(text);
    SetDlgItemTextA(child, IDC_SAVE_AS_FILE_ONLY, app::UtilLoadText(choices.fileOnlyLabel).c_str());
    SetDlgItemTextA(child, IDC_SAVE_AS_WITH_TABLES, app::UtilLoadText(choices.withTablesLabel).c_str());
    EnableWindow(GetDlgItem(child, IDC_SAVE_AS_FILE_ONLY), choices.fileOnlyEnabled);
    if (!choices.fileOnlyEnabled)
        CheckRadioButton(child, IDC_SAVE_AS_WITH_TABLES, IDC_SAVE_AS_FILE_ONLY, IDC_SAVE_AS_WITH_TABLES);
}

// The save dialog of one table in a Save As with its tables: the records
// box asks how the table goes, the password does not apply.
void SetUpTableChoices(HWND child) {
    SetDlgItemTextA(child, IDC_FDLG_SCOPE_ALL, app::UtilLoadText(IDS_SAVE_TABLE_COPY_ALL).c_str());
    SetDlgItemTextA(child, IDC_FDLG_SCOPE_SHOWN, app::UtilLoadText(IDS_SAVE_TABLE_COPY_FOUND).c_str());
    SetDlgItemTextA(child, IDC_FDLG_SCOPE_CURRENT, app::UtilLoadText(IDS_SAVE_TABLE_KEEP).c_str());
    ShowWindow(GetDlgItem(child, IDC_FDLG_PASSWORD_CHECK), SW_HIDE);
    ShowWindow(GetDlgItem(child, IDC_FDLG_PASSWORD), SW_HIDE);
    CheckRadioButton(child, IDC_FDLG_SCOPE_ALL, IDC_FDLG_SCOPE_CURRENT, IDC_FDLG_SCOPE_ALL);
}

uint16_t CheckedTableChoice(HWND child) {
    for (int id : {IDC_FDLG_SCOPE_SHOWN, IDC_FDLG_SCOPE_CURRENT})
        if (IsDlgButtonChecked(child, id) == BST_CHECKED) return static_cast<uint16_t>(id);
    return IDC_FDLG_SCOPE_ALL;
}

// The shared hook, with trace lines when the child dialog is set up and
// when the dialog moves to another folder (what a driving test waits for).
UINT_PTR CALLBACK PickerHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool tableChoice = GetDlgItem(child, IDC_FDLG_SCOPE_ALL) != nullptr;
    if (message == WM_INITDIALOG && tableChoice) SetUpTableChoices(child);
    if (message == WM_NOTIFY && tableChoice &&
        reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FILEOK)) {
        files::FileDlgRecord* record = files::FileDlgRecordOf(GetParent(child));
        const uint16_t kind = CheckedTableChoice(child);
        if (record) record->saveKind = kind;
        // A table that stays where it is needs no name: nothing is checked
        // or replaced.
        if (kind == IDC_FDLG_SCOPE_CURRENT) return 0;
    }
    // The document's Save As: the document file alone unless the user asks
    // for copies of its tables too.
    if (message == WM_INITDIALOG && GetDlgItem(child, IDC_SAVE_AS_FILE_ONLY))
        CheckRadioButton(child, IDC_SAVE_AS_WITH_TABLES, IDC_SAVE_AS_FILE_ONLY, IDC_SAVE_AS_FILE_ONLY);
    if (message == WM_NOTIFY && GetDlgItem(child, IDC_SAVE_AS_FILE_ONLY)) {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (code == static_cast<UINT>(CDN_INITDONE) || code == static_cast<UINT>(CDN_TYPECHANGE))
            ShowSaveAsChoices(child);
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FILEOK) &&
        GetDlgItem(child, IDC_SAVE_AS_FILE_ONLY)) {
        if (files::FileDlgRecord* record = files::FileDlgRecordOf(GetParent(child)))
            record->saveKind = IsDlgButtonChecked(child, IDC_SAVE_AS_WITH_TABLES) == BST_CHECKED ? kSaveKindWithTables
                                                                                              : kSaveKindFileOnly;
        if (app::TraceEnabled()) {
            const files::FileDlgRecord* record = files::FileDlgRecordOf(GetParent(child));
            app::Trace("file dialog save kind %d", record ? record->saveKind : -1);
        }
    }
    const UINT_PTR result = files::FileDlgHookProc(child, message, wParam, lParam);
    // The shared hook titles the dialog after its template; a table's
    // dialog names the table.
    if (message == WM_INITDIALOG && tableChoice) {
        const files::FileDlgRecord* record = files::FileDlgRecordOf(GetParent(child));
        if (record && record->ofn.lpstrTitle) SetWindowTextA(GetParent(child), record->ofn.lpstrTitle);
    }
    if (message == WM_INITDIALOG && app::TraceEnabled()) {
        const files::FileDlgRecord* record = files::FileDlgRecordOf(GetParent(child));
        const HWND types = files::FileDlgFindControl(GetParent(child), kTypeCombo);
        int controls = 0;
        for (HWND c = GetWindow(child, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controls;
        app::Trace("file dialog %d types %d child controls %d", record ? static_cast<int>(reinterpret_cast<uintptr_t>(record->ofn.lpTemplateName)) : 0,
                   types ? static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0)) : 0, controls);
    }
    if (message == WM_NOTIFY && app::TraceEnabled() &&
        reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FOLDERCHANGE)) {
        char folder[MAX_PATH * 4] = {};
        SendMessageA(GetParent(child), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        app::Trace("file dialog folder %s", folder);
    }
    return result;
}

}  // namespace

SaveAsChoices SaveAsChoicesFor(const std::string& typeText) {
    if (EndsWithCaseBlind(typeText, "vmt)")) return {IDS_SAVE_AS_FILE_ONLY, IDS_SAVE_AS_WITH_TABLES, false};
    if (EndsWithCaseBlind(typeText, "mlm)"))
        return {IDS_SAVE_AS_COMPANION_ONLY, IDS_SAVE_AS_COMPANION_WITH_DOCUMENT, true};
    return {IDS_SAVE_AS_FILE_ONLY, IDS_SAVE_AS_WITH_TABLES, true};
}

BOOL RunFilePicker(OPENFILENAMEA& request, int templateId, uint32_t flags, bool save,
                   files::FileDlgLocation* location, std::vector<files::FileDlgTypeEntry> typeList, uint16_t* saveKind) {
    files::FileDlgRecord record;
    record.saveKind = kSaveKindFileOnly;
    record.flags = flags;
    record.ofn = request;
    record.location = location;
    record.typeList = std::move(typeList);
    if (files::FileDlgUseNewShell()) {
        record.ofn.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
        record.ofn.lpfnHook = PickerHook;
        record.ofn.hInstance = app::App().resources;
        record.ofn.lpTemplateName = MAKEINTRESOURCE(templateId);
        record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
        // The hook asks before replacing a file; the common dialog must not ask again.
        if (flags & (files::kDlgAskBeforeReplacing | files::kDlgSaving)) record.ofn.Flags &= ~OFN_OVERWRITEPROMPT;
    } else if (const int classic = files::FileDlgClassicPickerTemplate(templateId)) {
        // The template names the dialog for its commands; it is not loaded.
        record.ofn.Flags = (record.ofn.Flags | OFN_ENABLEHOOK) & ~static_cast<DWORD>(OFN_ENABLETEMPLATE | OFN_EXPLORER);
        record.ofn.lpfnHook = files::FileDlgClassicPickerHook;
        record.ofn.lpTemplateName = MAKEINTRESOURCE(classic);
        record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    }
    files::FileDlgInitFolder(record);
    const BOOL chosen = save ? DlgGetSaveFileName(&record.ofn) : DlgGetOpenFileName(&record.ofn);
    request.nFilterIndex = record.ofn.nFilterIndex;
    request.nFileOffset = record.ofn.nFileOffset;
    request.nFileExtension = record.ofn.nFileExtension;
    request.Flags = (request.Flags & ~OFN_READONLY) | (record.ofn.Flags & OFN_READONLY);
    if (saveKind) *saveKind = record.saveKind;
    return chosen;
}

}  // namespace docopen
