// The classic handlers of the shared file-dialog hook.
#include "file_dialog_classic.h"

#include <algorithm>
#include <string>

#include "document_records.h"
#include "file_dialog_classic_lists.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "message_box.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "prop_atoms.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

// Handles the messages of the classic file dialog. FileDlgClassicHook sends WM_INITDIALOG to
// FileDlgClassicInit, which attaches the caller's FileDlgRecord to the window, allocates the
// pending path, lists connections and picks the starting type and connection. Later messages look
// the record up and go to the drawing, measuring, sharing or activation code, or to the accept and
// command handlers in FileDlgClassicCalls when these are set. WM_DESTROY undoes the set-up. Set-up
// steps depend on their order, since they select items in combo boxes that earlier steps fill and
// later ones disable.
constexpr int kClassicRecordProp = 0;
constexpr int kClassicPendingChars = 261;
constexpr int kClassicAbortCommand = 3;
constexpr int kClassicSecondLowMemory = 3;
constexpr int kClassicPasswordChars = 16;
constexpr int kClassicComboTypedChars = 18;
constexpr int kClassicMinItemHeight = 16;
// Two bits, 0x1000000 and 0x400; FileDlgClassicInit hides the control when either one is set.
constexpr uint32_t kClassicHideInternet = 0x1000400;
constexpr uint32_t kClassicTypeFixed = 0x800;
constexpr uint32_t kClassicStartInConnection = 0x4000000;
constexpr uint32_t kClassicWithoutLiveConnections = 0x800000;
constexpr uint32_t kClassicSharingQuiet = 0x80000;
constexpr uint32_t kClassicPreferredFirst = 0x4000;
constexpr WORD kClassicNotifySelectionOk = 9;  // CBN_SELENDOK
constexpr char kClassicPlaceholder = '?';

// Set while set-up simulates the first type change, so that the command
// handler knows the change is not the user's.
bool classicSettingUp = false;

HWND ClassicItem(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// A control the dialog does not have is skipped, so callers can run through fixed lists of ids.
void ClassicShow(HWND dialog, int id, bool show) {
    if (HWND control = ClassicItem(dialog, id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void ClassicEnable(HWND dialog, int id, bool enable) {
    if (HWND control = ClassicItem(dialog, id)) EnableWindow(control, enable);
}

// A caption longer than 255 characters is cut to fit the buffer.
std::string ClassicCaption(HWND dialog) {
    char text[256] = {};
    GetWindowTextA(dialog, text, sizeof text);
    return text;
}

// Sent, not posted: the command handler has finished when this returns, and set-up relies on that.
// Without the control no command is sent.
void ClassicCommand(HWND dialog, int id, WORD code) {
    if (HWND control = ClassicItem(dialog, id))
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// The position of `connection` among a combo box's connection items, -1.
int FindConnectionItem(HWND combo, const EngineConnectionRecord* connection) {
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto* item =
            reinterpret_cast<const ClassicConnectionItem*>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        // The ownership test has to come first, because the comparison after it reads through the
        // item pointer. Items that are not connection items are passed over.
        if (FileDlgClassicOwnsItem(item) && item->connection == connection) return static_cast<int>(i);
    }
    return -1;
}

// The caller's fixed type is chosen and nothing that changes the type or
// connection stays usable.
void FixClassicType(HWND dialog, const FileDlgRecord& record) {
    HWND types = ClassicItem(dialog, kClassicTypeCombo);
    if (types && record.location) {
        const LRESULT at = SendMessageA(types, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(record.location->text));
        if (at >= 0) {
            // CB_SETCURSEL sends the parent no notification, so the change is announced by hand on
            // the next line.
            SendMessageA(types, CB_SETCURSEL, at, 0);
            ClassicCommand(dialog, kClassicTypeCombo, CBN_SELCHANGE);
        }
    }
    // The location's connection is the one shown, added when missing.
    HWND drives = ClassicItem(dialog, kClassicDriveCombo);
    EngineConnectionRecord* connection = record.location ? record.location->tableSpec.connection : nullptr;
    if (drives && connection) {
        int at = FindConnectionItem(drives, connection);
        if (at < 0) at = FileDlgClassicAddConnection(drives, connection, static_cast<int>(connection->typeIndex));
        // at is still negative when the connection could neither be found nor added; the selection
        // then stays as it is.
        if (at >= 0) {
            SendMessageA(drives, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            ClassicCommand(dialog, kClassicDriveCombo, CBN_SELCHANGE);
        }
    }
    ClassicEnable(dialog, kClassicTypeCombo, false);
    ClassicEnable(dialog, kClassicDriveCombo, false);
    // The dialog itself is not shown yet: a list counts as shown by its style.
    for (int id : {kClassicFileList, kClassicServerList})
        if (HWND list = ClassicItem(dialog, id); list && (GetWindowLongA(list, GWL_STYLE) & WS_VISIBLE))
            EnableWindow(list, FALSE);
    for (int id : {kClassicConnect, kClassicDisconnect, kClassicSaveOption}) ClassicShow(dialog, id, false);
}

bool ConnectionListed(const FileDlgRecord& record, const EngineConnectionRecord& connection) {
    // The connection's type index is compared with the entries' values, and a match as either a
    // data source or a query file is enough.
    const auto type = static_cast<int32_t>(connection.typeIndex);
    return FileDlgFindTypeEntry(record.typeList, kTypeDataSource, type) >= 0 ||
           FileDlgFindTypeEntry(record.typeList, kTypeQueryFile, type) >= 0;
}

// A connection to start in whose type the dialog does not offer is dropped.
void ForgetUnlistedConnection(FileDlgRecord& record) {
    if (record.connection && !ConnectionListed(record, *record.connection)) record.connection = nullptr;
}

// With 0x4000000 the dialog starts in the record's connection with the
// location's file name; without, the server controls stay hidden.
void StartInConnection(HWND dialog, FileDlgRecord& record) {
    if (!(record.flags & kClassicStartInConnection)) {
        for (int id : {kClassicServerList, kClassicCategoryList, kClassicConnectionCombo, kClassicTableEdit})
            ClassicShow(dialog, id, false);
        return;
    }
    HWND drives = ClassicItem(dialog, kClassicDriveCombo);
    // A disabled drive combo counts as absent and the connection combo takes its part.
    // FileDlgClassicInit must therefore call this before FixClassicType, which disables the drive
    // combo.
    const bool useDrives = drives && IsWindowEnabled(drives);
    const int targetId = useDrives ? kClassicDriveCombo : kClassicConnectionCombo;
    HWND target = ClassicItem(dialog, targetId);
    if (!target) return;
    if (record.connection)
        if (const int at = FindConnectionItem(target, record.connection); at >= 0)
            SendMessageA(target, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    if (record.location) {
        char full[kClassicPendingChars] = {};
        char* filePart = nullptr;
        // The asterisk stays when the location has no table name or its full path ends in a
        // folder: "C:\data\orders.db" gives "orders.db", "C:\data\" gives "*".
        std::string name = "*";
        if (record.location->tableSpec.name[0] &&
            GetFullPathNameA(record.location->tableSpec.name, sizeof full, full, &filePart) && filePart && *filePart)
            name = filePart;
        SetDlgItemTextA(dialog, kClassicTableEdit, name.c_str());
        SetDlgItemTextA(dialog, kClassicNameEdit, name.c_str());
    }
    // This uses the same property name as the dialog's record but sits on the combo box and holds
    // -1, so it must not be read as a record pointer. It is in place before the command below is
    // sent.
    SetPropA(target, app::PropName(kClassicRecordProp), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
    // The drive combo is notified even without a connection; the connection combo only when there
    // is one to start in.
    if (useDrives || record.connection) ClassicCommand(dialog, targetId, kClassicNotifySelectionOk);
}

}  // namespace

bool FileDlgClassicSettingUp() { return classicSettingUp; }

ClassicCalls& FileDlgClassicCalls() {
    // Handed out by reference, so handlers stored here stay for later dialogs. The hook tests
    // accept and command for null before each call.
    static ClassicCalls calls;
    return calls;
}

UINT FileDlgFileNameOkMessage() {
    // The number is registered at run time and kept after the first call. It is no compile-time
    // constant, which is why the hook compares it with an if and not a case label.
    static const UINT message = RegisterWindowMessageA(FILEOKSTRINGA);
    return message;
}

UINT FileDlgShareViolationMessage() {
    static const UINT message = RegisterWindowMessageA(SHAREVISTRINGA);
    return message;
}

UINT_PTR FileDlgClassicInit(HWND dialog, const OPENFILENAMEA* ofn) {
    auto* record = reinterpret_cast<FileDlgRecord*>(ofn ? ofn->lCustData : 0);
    if (!record) return 1;
    record->dialog = dialog;
    // Attached before the allocation below, so that the clean-up on WM_DESTROY can find the record
    // even when set-up stops early.
    SetPropA(dialog, app::PropName(kClassicRecordProp), record);
    // GHND makes a movable, zero-filled block: pendingPath is a handle to lock before use, and its
    // text starts empty. 261 bytes hold 260 characters and the terminator, the same limit the name
    // edits get below.
    record->pendingPath = GlobalAlloc(GHND, kClassicPendingChars);
    if (!record->pendingPath) {
        app::FatalMessageBox(kClassicSecondLowMemory);
        // Posted, so the abort command is handled only after WM_INITDIALOG has returned.
        PostMessageA(dialog, WM_COMMAND, kClassicAbortCommand, 0);
        return 1;
    }
    if (ClassicCaption(dialog) == app::UtilLoadText(IDS_LOCATE_DOCUMENT_TITLE) || (record->flags & kClassicHideInternet))
        ClassicShow(dialog, kClassicInternet, false);
    FileDlgClassicSubclass(dialog);
    // This call and the next are made for the registration alone; their results are not needed
    // here.
    FileDlgFileNameOkMessage();
    FileDlgShareViolationMessage();
    if (HWND password = ClassicItem(dialog, kPasswordEdit)) SendMessageA(password, EM_LIMITTEXT, kClassicPasswordChars, 0);
    for (int id : {kClassicNameEdit, kClassicTableEdit})
        if (HWND edit = ClassicItem(dialog, id)) SendMessageA(edit, EM_LIMITTEXT, kClassicPendingChars - 1, 0);
    // The flag covers exactly the one command sent between these two assignments. A posted command
    // would arrive after it had been cleared.
    classicSettingUp = true;
    ClassicCommand(dialog, kClassicTypeCombo, kClassicNotifySelectionOk);
    classicSettingUp = false;
    if (!(record->flags & kClassicWithoutLiveConnections)) FileDlgClassicAddConnections(*record);
    // Has to come before StartInConnection, which would otherwise try to select a connection of a
    // type the dialog does not offer. The connections are added earlier still, so that the search
    // there can find them.
    ForgetUnlistedConnection(*record);
    StartInConnection(dialog, *record);
    // Runs after StartInConnection because it disables the type and drive combos, and that
    // function chooses its combo by whether the drive combo is enabled.
    if (record->flags & kClassicTypeFixed) FixClassicType(dialog, *record);
    if (record->flags & kClassicWithoutLiveConnections) {
        ClassicEnable(dialog, kClassicTypeCombo, false);
        ClassicEnable(dialog, kClassicTypeLabel, false);
    }
    for (int id : {kClassicConnectionCombo, kClassicDriveCombo})
        if (HWND combo = ClassicItem(dialog, id)) SendMessageA(combo, CB_LIMITTEXT, kClassicComboTypedChars, 0);
    FileDlgShowStoredPassword(dialog);
    return 1;
}

void FileDlgClassicDestroy(FileDlgRecord* record) {
    if (!record) return;
    FileDlgClassicForget();
    // dialog is set only by FileDlgClassicInit, so a record that never got that far has no window
    // to clean up.
    if (record->dialog) {
        FileDlgClassicUnsubclass(record->dialog);
        RemovePropA(record->dialog, app::PropName(kClassicRecordProp));
    }
    record->addFolderProc = nullptr;
    record->addFileProc = nullptr;
    if (record->pendingPath) GlobalFree(record->pendingPath);
    // Clearing the handle keeps a second call from freeing the block twice.
    record->pendingPath = nullptr;
}

bool FileDlgClassicMeasure(HWND dialog, int id, MEASUREITEMSTRUCT* measure) {
    static constexpr int kMeasured[] = {kClassicServerList, kClassicFileList, kClassicConnectionCombo,
                                        kClassicTypeCombo, kClassicDriveCombo};
    // For other ids the false answer reaches the system as 0, message not handled.
    if (!measure || std::find(std::begin(kMeasured), std::end(kMeasured), id) == std::end(kMeasured)) return false;
    int height = 0;
    if (HDC dc = GetDC(dialog)) {
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
        TEXTMETRICA metrics{};
        if (GetTextMetricsA(dc, &metrics)) height = metrics.tmHeight - metrics.tmInternalLeading;
        // The dialog's font must be selected out before the device context is released.
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
    }
    // Internal leading is left out of the height, and 16 is the floor: a font of height 20 with
    // leading 3 gives 17, one of 16 with 3 gives 13 and is raised to 16.
    measure->itemHeight = static_cast<UINT>(std::max(height, kClassicMinItemHeight));
    return true;
}

// The answers are those of the common dialog: 2 (OFN_SHAREFALLTHROUGH) accepts the name in spite
// of the sharing violation, 0 lets the dialog show its own warning.
UINT_PTR FileDlgShareViolation(FileDlgRecord* record, bool explorer) {
    if (!record) return 2;
    // In the classic dialog 0x4000 lets the name pass as well; in the Explorer style only 0x80000
    // does.
    bool passes = (record->flags & (explorer ? kClassicSharingQuiet : kClassicSharingQuiet | kClassicPreferredFirst)) != 0;
    if (!passes && record->dialog) {
        const LRESULT at = SendDlgItemMessageA(record->dialog, kClassicTypeCombo, CB_GETCURSEL, 0, 0);
        // The combo position is used directly as an index into typeList, so both must keep the
        // same order. No selection gives -1 and does not pass.
        passes = at >= 0 && static_cast<size_t>(at) < record->typeList.size() &&
                 record->typeList[static_cast<size_t>(at)].kind == kTypeDataSource;
    }
    if (!passes) return 0;
    // Posted, so the accept handling starts only after this message has been answered.
    if (record->dialog) PostMessageA(record->dialog, FileDlgFileNameOkMessage(), 0, 0);
    return 2;
}

void FileDlgShowStoredPassword(HWND window) {
    HWND check = FileDlgFindControl(window, kPasswordCheck);
    HWND edit = FileDlgFindControl(window, kPasswordEdit);
    if (!check || !edit) return;
    const DocumentRecord* doc = app::CurrentView().document;
    // Only the length of the stored password is used. A length of 5 shows five question marks, 40
    // shows sixteen, and no document or no password leaves the edit empty and the box unchecked.
    const size_t length = doc ? std::min<size_t>(doc->passwordLength, kClassicPasswordChars) : 0;
    SetWindowTextA(edit, std::string(length, kClassicPlaceholder).c_str());
    // Cleared after the text is set, so that FileDlgPasswordTouched answers true only for changes
    // made later.
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    SendMessageA(check, BM_SETCHECK, length ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool FileDlgPasswordTouched(HWND window) {
    HWND edit = FileDlgFindControl(window, kPasswordEdit);
    // While this is false the edit still holds the placeholder, and its text must not be taken for
    // a password.
    return edit && SendMessageA(edit, EM_GETMODIFY, 0, 0) != 0;
}

UINT_PTR FileDlgClassicHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Comes before the record lookup because the record is attached only during this message.
    if (message == WM_INITDIALOG) return FileDlgClassicInit(dialog, reinterpret_cast<const OPENFILENAMEA*>(lParam));
    FileDlgRecord* record = FileDlgRecordOf(dialog);
    if (message == kMsgHelpContext) {
        // A dialog procedure's return value only says that the message was handled, so the help
        // context itself travels in DWLP_MSGRESULT. It depends on the caption alone and is
        // answered even without a record.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(FileDlgHelpContextForCaption(ClassicCaption(dialog))));
        return 1;
    }
    if (!record) return 0;
    if (message == FileDlgFileNameOkMessage())
        return FileDlgClassicCalls().accept ? FileDlgClassicCalls().accept(record) : 0;
    if (message == FileDlgShareViolationMessage()) return FileDlgShareViolation(record, false);
    switch (message) {
    // Returning 0 after the clean-up lets the dialog carry on with its own handling of the
    // message.
    case WM_DESTROY: FileDlgClassicDestroy(record); return 0;
    case WM_ACTIVATE: FileDlgClassicActivate(record, LOWORD(wParam)); return 0;
    case WM_DRAWITEM:
        return FileDlgClassicDraw(record, static_cast<int>(wParam), reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM:
        return FileDlgClassicMeasure(dialog, static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_COMMAND:
        // The low word of wParam is the control id and the high word the notification code.
        // Without a handler the command is left to the dialog.
        return FileDlgClassicCalls().command
                   ? FileDlgClassicCalls().command(record, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam))
                   : 0;
    default: return 0;
    }
}

}  // namespace files
