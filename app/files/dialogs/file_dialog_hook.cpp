// The shared hook of the program's file dialogs: the record through property
// 0, the Explorer-style set-up, texts, first-paint layout and tear-down, the
// help-context answers of both styles.
#include "file_dialog_hook.h"
#include "file_dialog_connect.h"
#include "file_dialog_info_show.h"
#include "file_table_list.h"
#include "mirror_open.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "app_state.h"
#include "file_dialog_accept.h"
#include "file_dialog_classic.h"
#include "doc_info.h"
#include "file_name_completion.h"
#include "error_report.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "mirror_tree.h"
#include "net_library.h"
#include "view_context.h"
#include "message_box.h"
#include "platform/win_commctrl.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_shell.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "util_misc.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

constexpr int kPropRecord = 0;
constexpr int kPathChars = 261;
constexpr int kOkControl = 1;
constexpr int kTypeCombo = 1136;
constexpr int kLookInCombo = 1137;
constexpr int kTypeLabel = 1089;
constexpr int kLookInLabel = 1091;
constexpr int kNameEdit = 1152;
constexpr int kChildNameEdit = 126;
constexpr int kTitleEdit = 221;
constexpr int kInternetButton = kInternetButtonId;
constexpr int kNoAutomaticLayout = 526;
constexpr uint32_t kNoInternet = kDlgNoInternet;
constexpr uint32_t kFixedType = 0x800;
constexpr uint32_t kNoLiveConnections = 0x800000;
constexpr uint32_t kStartInConnection = 0x4000000;
constexpr int kCommandAbort = 3;
constexpr int kLowMemorySecond = 3;
constexpr size_t kNamedChars = 40;  // of a name too long to use
// Dialogs that save into mirror folders, whose listing is then renewed.
constexpr uintptr_t kRelistedTemplates[] = {32471, 32472, 32474, 32475};
constexpr uint32_t kDlgNoMirrorFolder = 0x30000000;  // saving a document
constexpr int32_t kMsgNoDocumentInMirrorFolder = 32746;

struct CaptionHelp {
    int caption;
    DWORD context;
};
constexpr CaptionHelp kHelpByCaption[] = {
    {IDS_FDLG_OPEN_VIEW_TITLE, 333342}, {IDS_STARTUP_NEW_CAPTION, 333333}, {IDS_FDLG_SAVE_COPY_TITLE, 333333},
    {IDS_LOCATE_DOCUMENT_TITLE, 333335}, {IDS_HELP_TITLE_SPELLING, 333336}, {IDS_FDLG_SPELL_DICTIONARY_TITLE, 333341},
    {IDS_LOCATE_REPORT_TITLE, 32692}, {IDS_OPEN_TITLE, 32692}, {IDS_HELP_TITLE_SPELL_OPTIONS, 32403},
};

struct TemplateTexts {
    int templateId;
    int caption, typeLabel, lookInLabel, ok;
};
constexpr TemplateTexts kTextsByTemplate[] = {
    {32466, 8080, 8081, 8082, 8083}, {32472, 8042, 8052, 8062, 8072}, {32473, 8041, 8051, 8061, 8071},
    {32474, 8040, 8050, 8060, 8070}, {32475, 8044, 8054, 8064, 8074}, {32476, 8043, 8053, 8063, 8073},
    {32477, 8043, 8053, 8063, 8073},
};

HWND Child(HWND window, UINT which) { return GetWindow(window, which); }

int TemplateIdOf(const FileDlgRecord& record) {
    const LPCSTR name = record.ofn.lpTemplateName;
    return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
}

void Limit(HWND window, int id, int chars) {
    if (HWND control = FileDlgFindControl(window, id)) SendMessageA(control, EM_LIMITTEXT, chars, 0);
}

void Enable(HWND window, int id, bool enable) {
    if (HWND control = FileDlgFindControl(window, id)) EnableWindow(control, enable);
}

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// Moves `control` (a child of `child`) to the screen rectangle given.
void PlaceAt(HWND child, HWND control, RECT screen) {
    POINT corners[2] = {{screen.left, screen.top}, {screen.right, screen.bottom}};
    MapWindowPoints(nullptr, GetParent(control) ? GetParent(control) : child, corners, 2);
    SetWindowPos(control, HWND_BOTTOM, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                 corners[1].y - corners[0].y, SWP_NOACTIVATE);
}

// The type text the caller fixed, selected in the type list; the list is
// then closed to changes. Left alone when the text is not in the list.
void FixType(const FileDlgRecord& record) {
    HWND types = FileDlgFindControl(record.dialog, kTypeCombo);
    if (!types || !record.location) return;
    const LRESULT at = SendMessageA(types, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(record.location->text));
    if (at < 0) return;
    SendMessageA(types, CB_SETCURSEL, at, 0);
    SendMessageA(record.dialog, WM_COMMAND, MAKEWPARAM(kTypeCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EnableWindow(types, FALSE);
    Enable(record.dialog, kTypeLabel, false);
}

// The OK button's guard: a text without the marker is dropped (answered
// 0), one with it passes on without it.
LRESULT CALLBACK OkTextGuard(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(GetParent(button), app::PropName(kPropOkButtonProc)));
    if (!previous) return DefWindowProcA(button, message, wParam, lParam);
    if (message == WM_SETTEXT) {
        const std::string marker = app::UtilLoadText(IDS_FDLG_OK_MARKER);
        const char* text = reinterpret_cast<const char*>(lParam);
        if (marker.empty() || !text || std::strncmp(text, marker.c_str(), marker.size()) != 0) return 0;
        lParam = reinterpret_cast<LPARAM>(text + marker.size());
    }
    return CallWindowProcA(previous, button, message, wParam, lParam);
}

void GuardOkText(HWND frame) {
    HWND ok = GetDlgItem(frame, kOkControl);
    if (!ok || GetPropA(frame, app::PropName(kPropOkButtonProc))) return;
    const LONG_PTR previous = GetWindowLongPtrA(ok, GWLP_WNDPROC);
    SetPropA(frame, app::PropName(kPropOkButtonProc), reinterpret_cast<HANDLE>(previous));
    SetWindowLongPtrA(ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OkTextGuard));
}

void ReleaseOkText(HWND frame) {
    auto previous = reinterpret_cast<LONG_PTR>(GetPropA(frame, app::PropName(kPropOkButtonProc)));
    HWND ok = GetDlgItem(frame, kOkControl);
    if (previous && ok && GetWindowLongPtrA(ok, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&OkTextGuard))
        SetWindowLongPtrA(ok, GWLP_WNDPROC, previous);
    RemovePropA(frame, app::PropName(kPropOkButtonProc));
}

UINT_PTR ExInit(HWND child, const OPENFILENAMEA* ofn) {
    auto* record = reinterpret_cast<FileDlgRecord*>(ofn ? ofn->lCustData : 0);
    if (!record) return 1;
    record->childDialog = child;
    record->dialog = GetParent(child);
    SetPropA(record->dialog, app::PropName(kPropRecord), record);
    record->pendingPath = GlobalAlloc(GHND, kPathChars);
    if (!record->pendingPath) {
        app::FatalMessageBox(kLowMemorySecond);
        PostMessageA(record->dialog, WM_COMMAND, kCommandAbort, 0);
        return 1;
    }
    if (record->flags & kNoInternet)
        if (HWND internet = FileDlgFindControl(child, kInternetButton)) ShowWindow(internet, SW_HIDE);
    Limit(child, kTitleEdit, 255);
    Limit(child, kPasswordEdit, 16);
    Limit(record->dialog, kNameEdit, kPathChars - 1);
    Limit(child, kChildNameEdit, kPathChars - 1);
    if (!(record->flags & kStartInConnection))
        SetDlgItemTextA(record->dialog, kLookInLabel, app::UtilLoadText(IDS_FDLG_LOOK_IN).c_str());
    if (record->flags & kNoLiveConnections) {
        Enable(record->dialog, kTypeCombo, false);
        Enable(record->dialog, kTypeLabel, false);
    }
    if (record->flags & kFixedType) FixType(*record);
    FileDlgShowStoredPassword(child);
    GuardOkText(record->dialog);
    FileDlgExSetTexts(child, TemplateIdOf(*record));
    FileDlgLoadTitle(*record);
    SetPropA(child, app::PropName(kPropLayoutPending), app::PropValue(1));
    return 1;
}

// The child's controls beside the frame's own, on the first paint.
void ExLayout(FileDlgRecord& record) {
    HWND child = record.childDialog;
    HWND frame = record.dialog;
    if (!child || !frame || GetDlgItem(child, kNoAutomaticLayout)) return;
    const RECT frameRect = ScreenRect(frame), childRect = ScreenRect(child);
    if (frameRect.right - frameRect.left >= childRect.right - childRect.left) {
        RECT wide = childRect;
        wide.left = frameRect.left;
        wide.right = frameRect.right;
        PlaceAt(frame, child, wide);
    }
    HWND ok = GetDlgItem(frame, kOkControl);
    if (!ok) return;
    const RECT okRect = ScreenRect(ok);
    for (int id : {223, 123, 120, 125, 222}) {
        HWND button = GetDlgItem(child, id);
        if (!button) continue;
        RECT r = ScreenRect(button);
        r.left = okRect.left;
        r.right = okRect.right;
        PlaceAt(child, button, r);
    }
}

UINT_PTR ExDestroy(FileDlgRecord* record, HWND child) {
    FileDlgSetDefaultName(child, nullptr, false);
    if (HWND frame = GetParent(child)) ReleaseOkText(frame);
    RemovePropA(child, app::PropName(kPropLayoutPending));
    if (!record) return 1;
    if (record->pendingPath) GlobalFree(record->pendingPath);
    record->pendingPath = nullptr;
    if (record->flags & kFixedType) {
        Enable(record->dialog, kTypeCombo, true);
        Enable(record->dialog, kTypeLabel, true);
    }
    RemovePropA(record->dialog, app::PropName(kPropRecord));
    return 1;
}

UINT_PTR Answer(HWND child, LONG_PTR result) {
    SetWindowLongPtrA(child, DWLP_MSGRESULT, result);
    return 1;
}

// A name chosen inside a mirror folder: the folder is listed again next
// time by the dialogs that save into it; a document is never saved there.
bool MirrorFolderAllows(const FileDlgRecord& record, const std::string& chosen) {
    const size_t slash = chosen.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash);
    if (!MirrorIsFolder(folder)) return true;
    const auto templateId = reinterpret_cast<uintptr_t>(record.ofn.lpTemplateName);
    if (std::find(std::begin(kRelistedTemplates), std::end(kRelistedTemplates), templateId) != std::end(kRelistedTemplates))
        MirrorSetProp(folder, kMirrorListedAt, 0);
    if ((record.flags & kDlgNoMirrorFolder) != kDlgNoMirrorFolder) return true;
    app::ErrorReportRecord report;
    report.status = kMsgNoDocumentInMirrorFolder;
    report.messageId = kMsgNoDocumentInMirrorFolder;
    report.msgArg1 = app::MsgArg(folder.c_str());
    app::ReportError(&report);
    return false;
}

// The OK step: the chosen name gets the extension its type calls for and
// must leave room in a path; otherwise the dialog stays open.
UINT_PTR ExFileOk(FileDlgRecord& record, HWND child) {
    HWND frame = record.dialog;
    std::string chosen(4 * MAX_PATH, '\0');
    const LRESULT needed = SendMessageA(frame, CDM_GETFILEPATH, chosen.size(), reinterpret_cast<LPARAM>(chosen.data()));
    if (needed <= 0 || static_cast<size_t>(needed) > chosen.size()) return Answer(child, 1);
    chosen.resize(std::strlen(chosen.c_str()));
    // The absolute form: ".." and "." parts typed into the name are resolved.
    char full[4 * MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(chosen.c_str(), sizeof full, full, nullptr);
    if (length > 0 && length < sizeof full) chosen = full;
    char typed[4 * MAX_PATH] = {};
    GetDlgItemTextA(frame, kNameEdit, typed, sizeof typed);
    HWND types = FileDlgFindControl(frame, kTypeCombo);
    const int selected = types ? static_cast<int>(SendMessageA(types, CB_GETCURSEL, 0, 0)) : -1;
    const int count = types ? static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0)) : 0;
    Completion done = Completion::Unchanged;
    if (selected >= 0)
        done = FileDlgExCompleteExtension(chosen, FileDlgFilterPattern(record.ofn.lpstrFilter, selected),
                                          (record.flags & kDlgAcceptAnyExtension) != 0, typed, record.ofn.lpstrFilter, count);
    if (done == Completion::TooLong || chosen.size() >= kChosenPathLimit || chosen.size() + 1 > record.ofn.nMaxFile) {
        // The message names the start of it: the whole would not fit a line.
        const std::string named = std::strlen(typed) > kNamedChars ? std::string(typed, kNamedChars) + "..." : typed;
        app::ShowMessageId(kMsgChosenNameTooLong, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(named.c_str())});
        return Answer(child, 1);
    }
    if (!MirrorFolderAllows(record, chosen)) return Answer(child, 1);
    // A name made valid for a mirror folder stands for its source name.
    std::string source;
    if (MirrorShownSource(chosen, &source, nullptr)) chosen = source;
    // Saving over an existing file is asked here, once: the common dialog's
    // own question is left off when the program's hook runs.
    if (record.flags & (kDlgAskBeforeReplacing | kDlgSaving)) {
        const DWORD attributes = GetFileAttributesA(chosen.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            app::ShowMessageId(kMsgReplaceFile, MB_YESNO | MB_ICONQUESTION, {app::MsgArg(chosen.c_str())}) != IDYES)
            return Answer(child, 1);
    }
    // A document open in the program is not offered as a file to open
    // beside it.
    const bool ofDataSource = selected >= 0 && static_cast<size_t>(selected) < record.typeList.size() &&
                       (record.typeList[selected].kind == kTypeDataSource || record.typeList[selected].kind == kTypeQueryFile);
    if ((record.flags & kDlgDocumentTypesFirst) && !(record.flags & kDlgSavesOrKeepsWarnings) && !ofDataSource &&
        FileDlgAcceptCalls().documentOpen && FileDlgAcceptCalls().documentOpen(chosen.c_str())) {
        app::ShowMessageId((record.flags & kDlgExporting) ? kMsgDocumentIsOpenExport : kMsgDocumentIsOpen,
                           MB_OK | MB_ICONHAND, {app::MsgArg(chosen.c_str())});
        return Answer(child, 1);
    }
    // A dialog that hands back a table location opens the name before it
    // closes: a file that is no table or is in use keeps the dialog open.
    if (record.location) {
        const FileDlgTypeEntry* entry =
            selected >= 0 && static_cast<size_t>(selected) < record.typeList.size() ? &record.typeList[selected] : nullptr;
        FileDlgTypeEntry matched{};
        switch (FileDlgResolveEntry(record, chosen.c_str(), matched, entry)) {
        case ChosenKind::Refused: return Answer(child, 1);
        case ChosenKind::NoTable: break;
        case ChosenKind::Table:
            // Tables that are objects of a connection are chosen in the
            // table list, which fills the location itself.
            if (entry && entry->kind == kTypeDataSource && FileDlgUsesTableList(entry->value)) {
                if (FileDlgRunTableList(record, chosen) == 0) return Answer(child, 1);
                break;
            }
            if (FileDlgExOpenChosen(record, chosen.c_str(), entry) != 0) return Answer(child, 1);
            break;
        }
    }
    // Accepted: the caller learns the type and place chosen, by their texts.
    FileDlgStoreChoiceTexts(record);
    FileDlgStoreTitle(record);
    if (record.ofn.lpstrFile) {
        std::memcpy(record.ofn.lpstrFile, chosen.c_str(), chosen.size() + 1);
        const size_t slash = chosen.find_last_of("\\/");
        record.ofn.nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    }
    return Answer(child, 0);
}

// A path the common dialog answers; "" when it has none or it is too long.
std::string FrameText(HWND frame, UINT message) {
    char text[4 * MAX_PATH] = {};
    const LRESULT needed = SendMessageA(frame, message, sizeof text, reinterpret_cast<LPARAM>(text));
    return needed > 0 && static_cast<size_t>(needed) <= sizeof text ? std::string(text) : std::string();
}

// The type index of the selected data-source type entry, else -1.
int SelectedDataSourceType(const FileDlgRecord& record) {
    HWND types = FileDlgFindControl(record.dialog, kTypeCombo);
    const LRESULT at = types ? SendMessageA(types, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at < 0 || static_cast<size_t>(at) >= record.typeList.size()) return -1;
    const FileDlgTypeEntry& entry = record.typeList[static_cast<size_t>(at)];
    return entry.kind == kTypeDataSource ? entry.value : -1;
}

// The folder the buttons work on: the focused folder, else the current one.
std::string ButtonFolder(const FileDlgRecord& record) {
    const std::string current = FrameText(record.dialog, CDM_GETFOLDERPATH);
    std::string folder = FrameText(record.dialog, CDM_GETFILEPATH);
    std::error_code error;
    return folder.empty() || !std::filesystem::is_directory(folder, error) ? current : folder;
}

// Connect where the type's connections can be made and placed, Options for
// a type that has some, Disconnect for a folder standing for a connection;
// none of them when the caller fixed the type.
void ExUpdateButtons(const FileDlgRecord& record) {
    const bool fixed = (record.flags & kFixedType) != 0;
    const int typeIndex = SelectedDataSourceType(record);
    const std::string folder = ButtonFolder(record);
    bool connect = false;
    const auto connectKind = static_cast<uint32_t>(MirrorTypeProperty(typeIndex, kPkConnectKind));
    std::string at = folder;
    if (!fixed && connectKind != 0 && MirrorCutToKind(&at, connectKind)) {
        std::error_code error;
        connect = MirrorTypeProperty(typeIndex, kPkConnectionFolders) != 0 || std::filesystem::is_empty(at, error);
    }
    const bool options = !fixed && MirrorTypeProperty(typeIndex, kPkHasOptions) != 0;
    const bool disconnect = !fixed && MirrorGetProp(folder, kMirrorEntry) != 0;
    Enable(record.childDialog, kExConnectButton, connect);
    Enable(record.childDialog, kExOptionsButton, options);
    Enable(record.childDialog, kExDisconnectButton, disconnect);
}

// The INTERNET button: the save dialogs of documents save to a web
// location, the open dialog opens from one; the other dialogs do nothing.
// Done, the file dialog is cancelled; otherwise it stays, focused.
UINT_PTR ExInternet(const FileDlgRecord& record) {
    int result = 0;
    switch (TemplateIdOf(record)) {
    case IDD_FDLG_SAVE_DOCUMENT:
    case IDD_FDLG_SAVE_AS: result = NetSaveDocument(); break;
    case IDD_FDLG_GENERAL: result = NetOpenDocument(); break;
    default: return 1;
    }
    if (result != 0) SetFocus(record.dialog);
    else PostMessageA(record.dialog, WM_COMMAND, IDCANCEL, 0);
    return 1;
}

// Options asks the selected type's own options. Connect and Disconnect
// work on the focused folder, else the current one; the dialog then lists
// the current folder again.
UINT_PTR ExButton(FileDlgRecord& record, int id) {
    if (id == kInternetButton) return ExInternet(record);
    if (id == kExOptionsButton) {
        const int typeIndex = SelectedDataSourceType(record);
        FileDlgTypeOptions(MirrorTypeRecord(typeIndex), typeIndex);
        return 1;
    }
    if (id != kExConnectButton && id != kExDisconnectButton) return 0;
    const std::string current = FrameText(record.dialog, CDM_GETFOLDERPATH);
    const std::string folder = ButtonFolder(record);
    if (folder.empty()) return 1;
    if (id == kExConnectButton) {
        const int typeIndex = SelectedDataSourceType(record);
        if (typeIndex < 0) return 1;
        app::BeginWaitCursor();
        const bool made = FileDlgExConnect(typeIndex, folder) != nullptr;
        app::EndWaitCursor();
        if (made) MirrorFolderEntered(&record, current);
        ExUpdateButtons(record);
        return 1;
    }
    std::string base;
    EngineConnectionRecord* closed = nullptr;
    if (!MirrorBaseFolder(&base) || !FileDlgExDisconnect(base, folder, &closed)) return 1;
    if (record.connection == closed) record.connection = nullptr;
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATH, current.c_str(), nullptr);
    ExUpdateButtons(record);
    return 1;
}

// Navigates the dialog to `folder` the way a typed folder name does: the
// name field's text is kept.
void GoToFolder(const FileDlgRecord& record, const std::string& folder) {
    HWND name = FileDlgFindControl(record.dialog, kNameEdit);
    if (!name) return;
    char kept[kPathChars] = {};
    GetWindowTextA(name, kept, sizeof kept);
    SetWindowTextA(name, folder.c_str());
    SendMessageA(record.dialog, WM_COMMAND, kOkControl, 0);
    SetWindowTextA(name, kept);
}

// A type whose servers or catalogs are shown as folders: choosing it moves
// the dialog into the type's mirror folder, made the first time (entering
// it lists it).
void ExTypeChanged(const FileDlgRecord& record) {
    const int typeIndex = SelectedDataSourceType(record);
    const DataSourceTypeRecord* type = MirrorTypeRecord(typeIndex);
    if (!type || !(type->kindFlags & (kNamesServer | kNamesCatalog))) return;
    const std::string current = FrameText(record.dialog, CDM_GETFOLDERPATH);
    if (MirrorIsFolder(current) && MirrorGetProp(current, kMirrorTypeCode) == type->typeCode) return;
    std::string base, folder;
    if (MirrorBaseFolder(&base) && MirrorMakeTypeFolder(base, typeIndex, &folder)) GoToFolder(record, folder);
}

// Entering a folder that may hold the selected type's connections but holds
// none yet connects there.
void ConnectWhenEmpty(FileDlgRecord& record, const std::string& folder) {
    const int typeIndex = SelectedDataSourceType(record);
    if (typeIndex < 0 || !MirrorIsFolder(folder) || !MirrorFolderIsEmpty(folder, typeIndex)) return;
    app::BeginWaitCursor();
    const bool made = FileDlgExConnect(typeIndex, folder) != nullptr;
    app::EndWaitCursor();
    if (made) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATH, folder.c_str(), nullptr);
}

UINT_PTR ExplorerHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return ExInit(child, reinterpret_cast<const OPENFILENAMEA*>(lParam));
    FileDlgRecord* record = FileDlgRecordOf(GetParent(child));
    if (message == FileDlgShareViolationMessage()) return FileDlgShareViolation(record, true);
    switch (message) {
    case WM_DESTROY: return ExDestroy(record, child);
    case WM_COMMAND:
        if (record && HIWORD(wParam) == BN_CLICKED) return ExButton(*record, LOWORD(wParam));
        return 0;
    case WM_PAINT:
        if (record && GetPropA(child, app::PropName(kPropLayoutPending))) {
            RemovePropA(child, app::PropName(kPropLayoutPending));
            ExLayout(*record);
            ExUpdateButtons(*record);
        }
        return 0;
    case WM_NOTIFY:
        if (record && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FILEOK))
            return ExFileOk(*record, child);
        if (record && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FOLDERCHANGE)) {
            char folder[4 * MAX_PATH] = {};
            const LRESULT needed = SendMessageA(GetParent(child), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
            if (needed > 0 && static_cast<size_t>(needed) <= sizeof folder) {
                MirrorFolderEntered(record, folder);
                ConnectWhenEmpty(*record, folder);
            }
        }
        if (record && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_TYPECHANGE)) ExTypeChanged(*record);
        if (record && (reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_SELCHANGE) ||
                       reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FOLDERCHANGE) ||
                       reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_TYPECHANGE)))
            ExUpdateButtons(*record);
        if (record && (reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_SELCHANGE) ||
                       reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FOLDERCHANGE)))
            FileDlgInfoShow(*record, child);
        return 0;
    case kMsgShowControl217:
        if (HWND control = FileDlgFindControl(child, 217)) ShowWindow(control, SW_SHOW);
        return 0;
    case kMsgHelpContext: {
        const int id = record ? TemplateIdOf(*record) : 0;
        return Answer(child, id ? id : kTemplateGeneralPicker);
    }
    default: return 0;
    }
}

}  // namespace

namespace {
// Unset until start-up decides the application's style; the system's
// answer stands in for it meanwhile.
int newShellChoice = -1;
}  // namespace

bool FileDlgUseNewShell() { return newShellChoice < 0 ? app::UtilIsNewShell() : newShellChoice != 0; }

void FileDlgSetNewShell(bool newShell) { newShellChoice = newShell ? 1 : 0; }

DWORD FileDlgHelpContextForCaption(const std::string& caption) {
    for (const CaptionHelp& entry : kHelpByCaption) {
        const std::string text = app::UtilLoadText(entry.caption);
        if (!text.empty() && text == caption) return entry.context;
    }
    return 0;
}

FileDlgRecord* FileDlgRecordOf(HWND dialog) {
    return dialog ? static_cast<FileDlgRecord*>(GetPropA(dialog, app::PropName(kPropRecord))) : nullptr;
}

HWND FileDlgFindControl(HWND window, int id) {
    if (!window) return nullptr;
    if (HWND found = GetDlgItem(window, id)) return found;
    HWND first = Child(window, GW_CHILD);
    if (!first) return nullptr;
    HWND last = Child(first, GW_HWNDLAST);
    for (HWND candidate : {first, last})
        if (HWND found = GetDlgItem(candidate, id)) return found;
    for (HWND between = Child(first, GW_HWNDNEXT); between && between != last; between = Child(between, GW_HWNDNEXT))
        if (HWND found = GetDlgItem(between, id)) return found;
    return nullptr;
}

UINT FileDlgIsButtonChecked(HWND window, int id) {
    HWND button = FileDlgFindControl(window, id);
    return button ? static_cast<UINT>(SendMessageA(button, BM_GETCHECK, 0, 0)) : 3;
}

void FileDlgExSetTexts(HWND child, int templateId) {
    HWND frame = GetParent(child);
    const auto* texts = std::find_if(std::begin(kTextsByTemplate), std::end(kTextsByTemplate),
                                     [&](const TemplateTexts& t) { return t.templateId == templateId; });
    if (texts == std::end(kTextsByTemplate)) {
        // Through the guard, the OK button keeps the text it has.
        char current[kOkTextChars + 1] = {};
        GetDlgItemTextA(frame, kOkControl, current, sizeof current);
        FileDlgSetOkText(child, current);
        return;
    }
    SetWindowTextA(frame, app::UtilLoadText(texts->caption).c_str());
    SetDlgItemTextA(frame, kTypeLabel, app::UtilLoadText(texts->typeLabel).c_str());
    SetDlgItemTextA(frame, kLookInLabel, app::UtilLoadText(texts->lookInLabel).c_str());
    FileDlgSetOkText(child, app::UtilLoadText(texts->ok).c_str());
}

void FileDlgSetOkText(HWND child, const char* text) {
    HWND frame = GetParent(child);
    std::string shown = app::UtilLoadText(IDS_FDLG_OK_MARKER) + (text ? text : "");
    if (shown.size() > kOkTextChars) shown.resize(kOkTextChars);
    SetDlgItemTextA(frame, kOkControl, shown.c_str());
}

void FileDlgLoadTitle(const FileDlgRecord& record) {
    DocumentRecord* doc = app::CurrentView().document;
    HWND edit = FileDlgFindControl(record.childDialog, kTitleEdit);
    const app::AStringHolder* title = doc && edit ? DocInfoGetSubject(doc) : nullptr;
    if (title) SetWindowTextA(edit, title->Text());
}

void FileDlgStoreTitle(const FileDlgRecord& record) {
    DocumentRecord* doc = app::CurrentView().document;
    HWND edit = FileDlgFindControl(record.childDialog, kTitleEdit);
    if (!doc || !edit || GetWindowTextLengthA(edit) == 0) return;
    char text[256] = {};
    GetWindowTextA(edit, text, sizeof text);
    if (DocInfoEnsure(doc)) DocInfoGetSubject(doc)->Assign(text);
}

void FileDlgStoreChoiceTexts(FileDlgRecord& record) {
    if (!record.location) return;
    char* texts = record.location->text;
    std::memset(texts, 0, sizeof record.location->text);
    for (int which = 0; which < 2; ++which) {
        HWND combo = FileDlgFindControl(record.dialog, which == 0 ? kTypeCombo : kLookInCombo);
        const LRESULT at = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
        if (at < 0) continue;
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, at, 0);
        if (length < 0) continue;
        std::string text(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text.data()));
        std::strncpy(texts + which * kChoiceTextChars, text.c_str(), kChoiceTextChars - 1);
    }
}

int FileDlgSetDefaultName(HWND child, const char* text, bool set) {
    char* old = static_cast<char*>(GetPropA(child, app::PropName(kPropDefaultName)));
    if (!set) {
        if (old) app::MemFree(old);
        RemovePropA(child, app::PropName(kPropDefaultName));
        return 0;
    }
    if (!text) return 0;
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(app::MemAllocZeroed(size));
    if (!copy) return 0;
    std::memcpy(copy, text, size);
    if (old) app::MemFree(old);
    SetPropA(child, app::PropName(kPropDefaultName), copy);
    return 1;
}

UINT_PTR CALLBACK FileDlgHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return FileDlgUseNewShell() ? ExplorerHook(window, message, wParam, lParam)
                                : FileDlgClassicHook(window, message, wParam, lParam);
}

}  // namespace files
