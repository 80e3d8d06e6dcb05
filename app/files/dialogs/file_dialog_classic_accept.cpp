// The classic style's name-accepted handler.
#include "file_dialog_classic_accept.h"

#include <cstring>
#include <string>
#include <vector>

#include "file_dialog_accept.h"
#include "file_dialog_classic.h"
#include "file_dialog_classic_command.h"
#include "file_dialog_classic_lists.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "document_records.h"
#include "app_state.h"
#include "passwords.h"
#include "str_helpers.h"
#include "platform/win_memory.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_commdlg.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace files {
namespace {

// Decides whether a name accepted in the classic dialog may end it: 0 lets the dialog close,
// anything else keeps it open. An accept takes the connection chosen in the combo boxes and the
// entry chosen in the type box, lends that connection to the record, and passes the name through
// the shared resolve and open steps. With one category the name comes from the file buffer and the
// password box is read after the open has succeeded. With several, the selected list entries go
// through the same steps in turn and a closing command is posted at the end.
constexpr int kAccOkCommand = 1;
constexpr int kAccEndCommand = 3;
constexpr uint32_t kAccNamesNothing = 0x2;
constexpr uint32_t kAccNamesDatabaseFile = 0x4;
constexpr int kAccNameChars = 261;
constexpr int kAccPasswordChars = 16;
constexpr size_t kAccStoredPasswordBytes = 17;
constexpr uint16_t kAccDocHasPassword = 0x1;
constexpr int kAccMsgPasswordMissing = 32963;

// The wait cursor for the length of one accept.
struct AccWaitCursor {
    // Tied to scope, so the early returns of an accept take the wait cursor down again; copying is
    // barred because a copy would end it twice.
    AccWaitCursor() { app::BeginWaitCursor(); }
    ~AccWaitCursor() { app::EndWaitCursor(); }
    AccWaitCursor(const AccWaitCursor&) = delete;
    AccWaitCursor& operator=(const AccWaitCursor&) = delete;
};

HWND AccItem(const FileDlgRecord& record, int id) { return record.dialog ? GetDlgItem(record.dialog, id) : nullptr; }

// Tests the control's own style bit, so a control counts as shown even while its dialog is not
// visible yet.
bool AccShown(HWND control) { return control && (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE); }

const DataSourceTypeRecord* AccTypeAt(const FileDlgRecord& record, int typeIndex) {
    // The test for a negative index comes before the cast, which would turn -1 into a huge
    // unsigned number.
    if (!record.typeTable || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= record.typeTableSize) return nullptr;
    return &record.typeTable[typeIndex];
}

// The name of one accept: from the file buffer, or a category of list 103.
std::string AccBufferName(const FileDlgRecord& record) {
    // The length is bounded by nMaxFile, so a buffer without a terminator is not read past its
    // end.
    return record.ofn.lpstrFile ? std::string(record.ofn.lpstrFile, strnlen(record.ofn.lpstrFile, record.ofn.nMaxFile))
                                : std::string();
}

int AccOpenChosen(FileDlgRecord& record, const std::string& name, const FileDlgTypeEntry* entry);

int AccAcceptOne(FileDlgRecord& record, const std::string& name) {
    // The connection chosen in the drive box (or the server box when the
    // drive box is hidden) and its type.
    HWND drives = AccItem(record, kClassicDriveCombo);
    HWND combo = AccShown(drives) ? drives : AccItem(record, kClassicConnectionCombo);
    const ClassicConnectionItem* item = nullptr;
    if (combo) {
        const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        // With nothing selected the index is -1 and the data stays null.
        const auto* data = reinterpret_cast<const ClassicConnectionItem*>(
            at >= 0 ? SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0) : 0);
        // A combo box keeps item data as a bare number, and a plain entry need not hold such a
        // pointer, so ownership is checked before anything is read through it.
        if (FileDlgClassicOwnsItem(data)) {
            if (data->typeIndexPlusOne == 0) return 1;
            item = data;
        }
    }
    const LRESULT typeAt = AccItem(record, kClassicTypeCombo) ? SendMessageA(AccItem(record, kClassicTypeCombo), CB_GETCURSEL, 0, 0) : -1;
    const FileDlgTypeEntry* entry =
        typeAt >= 0 && static_cast<size_t>(typeAt) < record.typeList.size() ? &record.typeList[static_cast<size_t>(typeAt)] : nullptr;
    const DataSourceTypeRecord* type = entry && entry->kind == kTypeDataSource ? AccTypeAt(record, entry->value) : nullptr;
    // Names of such a type live inside a database file, so without an open one there is nowhere to
    // look the name up and it is refused.
    if (type && (type->kindFlags & kAccNamesDatabaseFile) && FileDlgClassicOpenDatabase().empty()) return 1;
    // Without a connection such a type cannot go on. The OK command is posted, so it runs after
    // this accept has returned 1 and starts the connecting.
    if (type && (type->kindFlags & kAccNamesNothing) && !item) {
        if (record.dialog) PostMessageA(record.dialog, WM_COMMAND, kAccOkCommand, 0);
        return 1;
    }
    // A by-extension entry with a connection chosen takes the connection's type.
    FileDlgTypeEntry byConnection{};
    if (entry && entry->kind == kTypeByExtension && item) {
        // The item stores its type index plus one while the entries hold it plain: a stored 3
        // looks for the entry with value 2.
        const int at = FileDlgFindTypeEntry(record.typeList, kTypeDataSource, item->typeIndexPlusOne - 1);
        if (at < 0) {
            app::ShowMessageId(kMsgConnectFailed, MB_OK | MB_ICONEXCLAMATION,
                               {app::MsgArg(app::UtilFileExtensionText(name.c_str()).c_str())});
            return 1;
        }
        byConnection = record.typeList[static_cast<size_t>(at)];
        entry = &byConnection;
    }
    // The chosen connection is the one the name opens through; a refusal
    // leaves the record's own.
    EngineConnectionRecord* const previous = record.connection;
    if (item) record.connection = item->connection;
    const int result = AccOpenChosen(record, name, entry);
    if (result != 0) record.connection = previous;
    return result;
}

// Returns 0 when the name is accepted. A name that resolves to no table is accepted without
// opening anything, unless a data-source type was chosen, in which case the open step still runs
// and its result decides.
int AccOpenChosen(FileDlgRecord& record, const std::string& name, const FileDlgTypeEntry* entry) {
    FileDlgTypeEntry matched{};
    const ChosenKind kind = FileDlgResolveEntry(record, name.c_str(), matched, entry);
    if (kind == ChosenKind::Refused) return 1;
    // A text file is read with the layout the user gives it here.
    const DataSourceTypeRecord* chosen = entry && entry->kind == kTypeDataSource ? AccTypeAt(record, entry->value) : nullptr;
    if (chosen && chosen->textFileKind != 0 && FileDlgClassicAcceptCalls().textLayout &&
        !FileDlgClassicAcceptCalls().textLayout(record, name.c_str(), *chosen))
        return 1;
    if (kind == ChosenKind::NoTable && !chosen) return 0;
    return FileDlgExOpenChosen(record, name.c_str(), entry);
}

// The stored password of the current document from the password box: a
// typed one is confirmed and kept in its stored form, an empty or unchecked
// box clears it. False keeps the dialog.
bool AccTakePassword(FileDlgRecord& record) {
    HWND check = AccItem(record, kPasswordCheck);
    HWND edit = AccItem(record, kPasswordEdit);
    // A template without the password controls leaves the document's password as it is.
    if (!check || !edit) return true;
    DocumentRecord* doc = app::CurrentView().document;
    const bool checked = SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The placeholder of a stored password stands for it unchanged.
    if (checked && !FileDlgPasswordTouched(record.dialog) && doc && doc->passwordLength) return true;
    // Holds 16 characters and the terminator; GetWindowTextA cuts longer input to fit.
    char typed[kAccPasswordChars + 1] = {};
    GetWindowTextA(edit, typed, sizeof typed);
    if (!checked || !typed[0]) {
        // The warning does not hold the dialog back: a checked but empty box clears the password
        // and the accept goes on.
        if (checked) app::ShowMessageId(kAccMsgPasswordMissing, MB_OK | MB_ICONEXCLAMATION, {});
        if (doc) {
            doc->passwordLength = 0;
            std::memset(doc->password, 0, sizeof doc->password);
        }
        return true;
    }
    int32_t option = 0;
    // Any result but 1 selects the typed text and returns the focus to it, so the user can type
    // over it at once.
    if (PasswordDialogWithOption(typed, &option) != 1) {
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        std::memset(typed, 0, sizeof typed);
        return false;
    }
    uint8_t* stored = AccessEncodePassword(typed);
    // Measured before the next line zeroes the text, after which the length would be 0.
    const size_t length = std::strlen(typed);
    std::memset(typed, 0, sizeof typed);
    if (!stored) return false;
    if (doc) {
        std::memset(doc->password, 0, sizeof doc->password);
        // The recorded length is the number of bytes copied, so passwordLength stays within the
        // field when the text is longer than it.
        const size_t kept = length < sizeof doc->password ? length : sizeof doc->password;
        std::memcpy(doc->password, stored, kept);
        doc->passwordLength = static_cast<uint8_t>(kept);
        doc->optionBits |= kAccDocHasPassword;
    }
    // The encoded buffer belongs to this function; the document has its copy by now, so the buffer
    // is zeroed and freed here.
    std::memset(stored, 0, kAccStoredPasswordBytes);
    app::MemFree(stored);
    return true;
}

}  // namespace

ClassicAcceptCalls& FileDlgClassicAcceptCalls() {
    // One instance, built at the first call and shared by all callers, so a handler installed
    // through the reference is seen by the next accept.
    static ClassicAcceptCalls calls;
    return calls;
}

UINT_PTR FileDlgClassicAccept(FileDlgRecord* record) {
    if (!record) return 1;
    AccWaitCursor wait;
    if (!(record->flags & kDlgSeveralCategories)) {
        if (AccAcceptOne(*record, AccBufferName(*record)) != 0) return 1;
        // Read only after the name was accepted, so a refused name leaves the document's password
        // untouched.
        if (!AccTakePassword(*record)) return 1;
        return 0;
    }
    // Several categories: each selected entry of list 103 in turn, then the
    // dialog ends as if OK had closed it.
    HWND list = AccItem(*record, kClassicCategoryList);
    // The indexes are collected before the loop; deselecting entries there changes the selection
    // but not their positions, so the indexes stay right.
    std::vector<int> chosen;
    if (list) {
        const LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
        if (count > 0) {
            chosen.resize(static_cast<size_t>(count));
            SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(chosen.data()));
        }
    }
    for (int at : chosen) {
        char text[kAccNameChars] = {};
        // LB_GETTEXT takes no buffer size, so the length is tested first: 260 characters still fit
        // with their terminator, 261 refuse the accept.
        if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) >= kAccNameChars) return 1;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        if (record->ofn.lpstrFile && record->ofn.nMaxFile) {
            std::strncpy(record->ofn.lpstrFile, text, record->ofn.nMaxFile - 1);
            record->ofn.lpstrFile[record->ofn.nMaxFile - 1] = '\0';
        }
        if (AccAcceptOne(*record, text) != 0) return 1;
        // An entry that was taken is deselected, so after a refusal halfway a second OK starts
        // with the refused one and does not repeat the earlier ones.
        SendMessageA(list, LB_SETSEL, FALSE, at);
    }
    // Posted, so it is handled after this accept has returned. With nothing selected the loop is
    // skipped and the dialog still ends.
    if (record->dialog) PostMessageA(record->dialog, WM_COMMAND, MAKEWPARAM(kAccEndCommand, 1), 0);
    return 0;
}

}  // namespace files
