// The command handler of the classic file dialog and its helpers.
#include "file_dialog_classic_command.h"
#include "file_dialog_connect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "app_state.h"
#include "file_connection_path.h"
#include "file_dialog_accept.h"
#include "file_dialog_classic.h"
#include "file_dialog_classic_accept.h"
#include "file_dialog_classic_lists.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "message_box.h"
#include "mirror_open.h"
#include "msg_args.h"
#include "name_rules.h"
#include "net_library.h"
#include "neighbours.h"
#include "platform/win_commdlg.h"
#include "platform/win_controls.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "str_helpers.h"
#include "table_location.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

// Answers the WM_COMMAND messages of the classic dialog. FileDlgClassicCommand picks a handler by
// control id; 1 means the command was dealt with here, 0 leaves it to the common dialog. The
// handlers drive one another by sending or posting commands, remember choices in window
// properties, and keep the connection in use in the record. Connecting and choosing a connection
// both lead to FileDlgGoToSourcePath, which refills the lists through the enumeration callbacks.
// The picker hook at the end reuses the dispatcher for its INTERNET button alone.
constexpr int kCmdChoiceProp = 0;     // chosen item + 1; -1 nothing remembered
constexpr int kCmdOpenEntryProp = 1;  // list 1121: the open database's entry
constexpr int kCmdNameChars = 261;
constexpr int kCmdOkCommand = 1;
constexpr int kCmdCancelCommand = 2;
constexpr WORD kCmdSelChange = 1;     // CBN_SELCHANGE and LBN_SELCHANGE
constexpr WORD kCmdDoubleClick = 2;   // LBN_DBLCLK and CBN_DBLCLK
constexpr WORD kCmdDropClosed = 8;    // CBN_CLOSEUP
constexpr WORD kCmdSelectionOk = 9;   // CBN_SELENDOK
constexpr WORD kCmdSelectionCancel = 10;  // CBN_SELENDCANCEL
constexpr WORD kCmdEditChange = 0x300;    // EN_CHANGE
// These are bits of a type's kindFlags and one type can carry several, so the order in which a
// handler tests them decides which rule wins.
constexpr uint32_t kCmdNamesServer = 0x1;
constexpr uint32_t kCmdNamesNothing = 0x2;
constexpr uint32_t kCmdNamesDatabaseFile = 0x4;
constexpr uint32_t kCmdNamesCatalog = 0x8;
constexpr uint32_t kCmdTypeCodeHighestDriver = 99;
constexpr uint32_t kCmdTypeCodeTableList = 14;  // lists its tables in the engine's order
constexpr int kCmdKeepConnections = 3;

HWND CmdItem(const FileDlgRecord& record, int id) { return record.dialog ? GetDlgItem(record.dialog, id) : nullptr; }

bool CmdShown(HWND control) { return control && (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE); }

// Sends the command, so its handler has finished before this returns and the caller can rely on
// its effects. Without the control nothing is sent.
void CmdCommand(const FileDlgRecord& record, int id, WORD code) {
    if (HWND control = CmdItem(record, id))
        SendMessageA(record.dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// Queues the command instead, so its handler runs after the current one has returned. The data
// travels as lParam, which the dispatcher receives as the control.
void CmdPostCommand(const FileDlgRecord& record, int id, WORD code, LPARAM data = 0) {
    if (record.dialog) PostMessageA(record.dialog, WM_COMMAND, MAKEWPARAM(id, code), data);
}

std::string CmdItemText(const FileDlgRecord& record, int id) {
    char text[kCmdNameChars] = {};
    if (HWND control = CmdItem(record, id)) GetWindowTextA(control, text, sizeof text);
    return text;
}

std::string CmdListText(HWND list, LRESULT index) {
    // LB_GETTEXT takes no buffer size, so the length is asked first and one byte added for the
    // terminator. A bad index, such as a remembered -1, gives a negative length and an empty text.
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // The reported length may exceed the real one, so the string is cut at its terminator.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string CmdLower(std::string text) {
    // The cast matters for bytes above 0x7F: where char is signed they would reach tolower as
    // negative numbers, which it does not allow.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A property that was not set reads as 0, and so does a missing control. That is why choices in
// slot 0 are stored one higher than their index: item 0 is kept as 1.
intptr_t CmdProp(HWND control, int slot) {
    return control ? reinterpret_cast<intptr_t>(GetPropA(control, app::PropName(slot))) : 0;
}

void CmdSetProp(HWND control, int slot, intptr_t value) {
    if (control) SetPropA(control, app::PropName(slot), reinterpret_cast<HANDLE>(value));
}

// A database entry in the file list ends in one of two mark characters, closed or open. Text with
// any other ending, and empty text, gives 0, so the result also serves as a test for a database.
char CmdMarkerOf(const std::string& text) {
    if (text.empty()) return '\0';
    const char last = text.back();
    return last == kMarkDatabaseClosed || last == kMarkDatabaseOpen ? last : '\0';
}

void CmdDoubleClick(const FileDlgRecord& record, int listId) { CmdCommand(record, listId, kCmdDoubleClick); }

// The name the user typed: 1152, or 126 while 1152 is disabled.
int CmdNameEditId(const FileDlgRecord& record) {
    // A missing 1152 counts like a disabled one and leads to 126.
    HWND edit = CmdItem(record, kClassicNameEdit);
    return edit && IsWindowEnabled(edit) ? kClassicNameEdit : kClassicTableEdit;
}

void CmdSetNames(const FileDlgRecord& record, const char* name) {
    for (int id : {kClassicNameEdit, kClassicTableEdit})
        if (HWND edit = CmdItem(record, id)) {
            // Both edits get the same name, so it does not matter which one CmdNameEditId picks
            // later. The change also raises EN_CHANGE, through which CmdOnEdit enables OK.
            SetWindowTextA(edit, name);
            SendMessageA(edit, EM_SETSEL, 0, -1);
        }
}

LRESULT CmdTypeChoice(const FileDlgRecord& record) {
    HWND types = CmdItem(record, kClassicTypeCombo);
    return types ? SendMessageA(types, CB_GETCURSEL, 0, 0) : -1;
}

// The type box and record.typeList share one order, so the selected position indexes both. Null
// stands for no box, no choice, or a position beyond the list; the pointer goes into the record's
// list and lasts no longer than the list stays unchanged.
const FileDlgTypeEntry* CmdChosenEntry(const FileDlgRecord& record) {
    const LRESULT at = CmdTypeChoice(record);
    return at >= 0 && static_cast<size_t>(at) < record.typeList.size() ? &record.typeList[static_cast<size_t>(at)] : nullptr;
}

const DataSourceTypeRecord* CmdTypeAt(const FileDlgRecord& record, int typeIndex) {
    if (!record.typeTable || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= record.typeTableSize) return nullptr;
    return &record.typeTable[typeIndex];
}

// The data-source type of a kind-2 (or query-file) entry.
const DataSourceTypeRecord* CmdEntryType(const FileDlgRecord& record, const FileDlgTypeEntry* entry) {
    // Only for these two kinds is the entry's value used as an index into the type table.
    if (!entry || (entry->kind != kTypeDataSource && entry->kind != kTypeQueryFile)) return nullptr;
    return CmdTypeAt(record, entry->value);
}

// A missing type reads as no flags at all, so callers can test bits without a null check.
uint32_t CmdNaming(const DataSourceTypeRecord* type) { return type ? type->kindFlags : 0; }

// True for 0 to 16 and 20 to 99, so 17, 18, 19 and anything from 100 up is false. CmdOnTypeCombo
// shows the server controls only for codes outside these ranges.
bool CmdDriverCode(uint32_t code) { return code <= 16 || (code >= 20 && code <= kCmdTypeCodeHighestDriver); }

// The connection combo box in use: 1137 when shown, else 124.
HWND CmdConnectionCombo(const FileDlgRecord& record) {
    HWND drives = CmdItem(record, kClassicDriveCombo);
    return CmdShown(drives) ? drives : CmdItem(record, kClassicConnectionCombo);
}

const ClassicConnectionItem* CmdConnectionItemAt(HWND combo, LRESULT at) {
    if (!combo || at < 0) return nullptr;
    const auto* item = reinterpret_cast<const ClassicConnectionItem*>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    // Plain drives and servers share the box with connections, and their data must not be followed
    // as a pointer; the ownership test turns them into null.
    return FileDlgClassicOwnsItem(item) ? item : nullptr;
}

const ClassicConnectionItem* CmdSelectedConnection(const FileDlgRecord& record, HWND* comboOut = nullptr) {
    HWND combo = CmdConnectionCombo(record);
    // The box is handed out even when its choice is not a connection, so callers can still act on
    // the box itself.
    if (comboOut) *comboOut = combo;
    return combo ? CmdConnectionItemAt(combo, SendMessageA(combo, CB_GETCURSEL, 0, 0)) : nullptr;
}

void CmdShowMessage(int id, UINT style, const char* arg = nullptr) {
    if (arg) app::ShowMessageId(id, style, {app::MsgArg(arg)});
    else app::ShowMessageId(id, style, {});
}

// The type-list entry the name's extension selects, or -1; `unknown` tells
// whether no type at all takes the extension.
int CmdMatchTypeByExtension(const FileDlgRecord& record, const std::string& name, bool* unknown) {
    *unknown = false;
    if (!record.typeTable) return -1;
    const int found = FileTypeIndexByExtension(name.c_str(), record.typeTableSize, record.typeTable, nullptr, 0);
    // The search answers with the table index plus one: 3 means type 2. Zero marks the extension
    // as unknown; a negative answer returns -1 without that mark, so callers show no message about
    // the extension.
    if (found <= 0) {
        *unknown = found == 0;
        return -1;
    }
    int at = FileDlgFindTypeEntry(record.typeList, kTypeDataSource, found - 1);
    // A data-source entry is preferred to a query-file entry of the same type. A type the dialog
    // does not list counts as unknown too.
    if (at < 0) at = FileDlgFindTypeEntry(record.typeList, kTypeQueryFile, found - 1);
    *unknown = at < 0;
    return at;
}

// The text of the engine's current category on a connection.
// The drivers take the buffer's length by address.
std::string CmdCurrentCategory(int typeIndex, SlotWord handle) { return MirrorCurrentCategory(typeIndex, handle); }

// OK with a connection chosen in the combo box.
UINT_PTR CmdOkWithConnection(FileDlgRecord& record, const FileDlgTypeEntry* entry, const ClassicConnectionItem& item,
                          std::string name) {
    // Only these two kinds can work through a connection; for the others OK is swallowed and the
    // dialog stays.
    if (!entry || (entry->kind != kTypeByExtension && entry->kind != kTypeDataSource)) return 1;
    const DataSourceTypeRecord* type = CmdEntryType(record, entry);
    const uint32_t naming = CmdNaming(type);
    // Catches data-source types that cannot take a name from the table list. Flags 0x1 alone enter
    // here, and so do 0x2 with 0x8; 0x1 with 0x8, or anything with 0x4, goes on below.
    if (entry->kind == kTypeDataSource && !(naming & kCmdNamesDatabaseFile) &&
        (!(naming & kCmdNamesCatalog) || (naming & kCmdNamesNothing))) {
        if (naming & kCmdNamesNothing) {
            // The connection pointer travels in lParam, and CmdOnHiddenConnect casts it back from
            // the control handle it arrives as.
            CmdPostCommand(record, kClassicHiddenConnect, 0, reinterpret_cast<LPARAM>(item.connection));
            return 0;
        }
        if (naming & kCmdNamesServer) {
            HWND servers = CmdItem(record, kClassicServerList);
            if (!servers || SendMessageA(servers, LB_GETCURSEL, 0, 0) < 0)
                CmdShowMessage(kMsgChooseServerEntry, MB_OK | MB_ICONEXCLAMATION);
            else
                CmdDoubleClick(record, kClassicServerList);
        }
        return 1;
    }
    const int typeIndex = item.typeIndexPlusOne - 1;
    // A connection of another type than the chosen one is not used; OK is left to the common
    // dialog.
    if (entry->kind == kTypeDataSource && entry->value != typeIndex) return 0;
    type = CmdTypeAt(record, typeIndex);
    if (!type || !item.connection) return 0;
    if (type->kindFlags & kCmdNamesDatabaseFile) {
        HWND files = CmdItem(record, kClassicFileList);
        const intptr_t at = CmdProp(files, kCmdOpenEntryProp);
        const std::string text = files ? CmdListText(files, at) : std::string();
        // The remembered database is still closed, so it is opened first as if double-clicked, and
        // no name is accepted in this pass.
        if (CmdMarkerOf(text) == kMarkDatabaseClosed) {
            SendMessageA(files, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
            CmdDoubleClick(record, kClassicFileList);
            return 1;
        }
        if (!CmdMarkerOf(text) && files) SendMessageA(files, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    } else if (type->kindFlags & kCmdNamesCatalog) {
        HWND servers = CmdItem(record, kClassicServerList);
        const LRESULT chosen = servers ? SendMessageA(servers, LB_GETCURSEL, 0, 0) : -1;
        if (chosen >= 0) {
            const std::string current = CmdCurrentCategory(typeIndex, item.connection->handle);
            const std::string listed = CmdListText(servers, chosen);
            // The picked category is compared with the connection's current one, whole and by its
            // file-name part, without regard to case. When neither matches, the double click
            // switches category first, and the name has to wait for another OK.
            if (CmdLower(current) != CmdLower(listed) && CmdLower(FileFileNamePartIn(current.c_str())) != CmdLower(listed)) {
                CmdDoubleClick(record, kClassicServerList);
                return 1;
            }
        }
    }
    // A name with an asterisk is a pattern and not a table, so there is nothing to accept.
    if (name.find('*') != std::string::npos) return 1;
    char path[kCmdNameChars] = {};
    std::strncpy(path, name.c_str(), sizeof path - 1);
    // The move runs before the test for an empty name, so an empty name still refreshes the lists.
    // It overwrites path with a pattern, which is why it works on a copy and the name stays intact
    // for the check below.
    if (!FileDlgGoToSourcePath(&record, typeIndex, item.connection, path, entry) || name.empty()) {
        SetDlgItemTextA(record.dialog, CmdNameEditId(record), "*");
        return 1;
    }
    char checked[kCmdNameChars] = {};
    std::strncpy(checked, name.c_str(), sizeof checked - 1);
    int status = XChkFldName(typeIndex, item.connection->handle, 0, checked, 0, 0);
    // The driver refuses the name as typed, so it is converted in place to the driver's form and
    // checked once more. Only a status of 0 from one of the two checks lets it through.
    if (status != 0) {
        XFldNmConvert(typeIndex, item.connection->handle, checked);
        status = XChkFldName(typeIndex, item.connection->handle, 0, checked, 0, 0);
    }
    if (status == 0) {
        if (record.ofn.lpstrFile && record.ofn.nMaxFile) {
            // The accept handler reads its name from this buffer, so it must hold the checked form
            // before the message is sent. strncpy may leave a full buffer unterminated, hence the
            // explicit zero.
            std::strncpy(record.ofn.lpstrFile, checked, record.ofn.nMaxFile - 1);
            record.ofn.lpstrFile[record.ofn.nMaxFile - 1] = '\0';
        }
        SendMessageA(record.dialog, FileDlgFileNameOkMessage(), 0, 0);
        return 1;
    }
    app::ShowMessageId(kMsgNameNotValid, MB_OK | MB_ICONEXCLAMATION,
                       {app::MsgArg(status), app::MsgArg(name.c_str()), app::MsgArg(type->displayName),
                        app::MsgArg(typeIndex)});
    return 1;
}

// OK without a connection item, for a data-source type.
UINT_PTR CmdOkWithoutConnection(FileDlgRecord& record, const DataSourceTypeRecord& type, const std::string& name) {
    const uint32_t naming = type.kindFlags;
    // A type with no naming flags has no database or server to choose, so OK is left to the common
    // dialog.
    if (naming == 0) return 0;
    if (naming & kCmdNamesNothing) {
        CmdPostCommand(record, kClassicHiddenConnect, 0, 0);
        return 0;
    }
    if (naming & kCmdNamesDatabaseFile) {
        // With a database open the name can go through the normal accept, which refuses such a
        // type while none is open.
        if (!FileDlgClassicOpenDatabase().empty()) return 0;
        std::string extension = type.extensions ? type.extensions : std::string(type.inlineExtension, strnlen(type.inlineExtension, 4));
        // Only the first extension of a list counts: "abc;abd" gives "abc". Without a semicolon
        // find returns npos and substr keeps the whole text.
        extension = extension.substr(0, extension.find(';'));
        if (!extension.empty() && CmdLower(app::UtilFileExtensionText(name.c_str())) == CmdLower(extension)) {
            // The typed name is itself a database file. It is stored as the open database before
            // the command is sent, because CmdOnConnect takes its server from there.
            FileDlgClassicSetOpenDatabase(CmdLower(name), true);
            CmdCommand(record, kClassicConnect, BN_CLICKED);
            return 1;
        }
        HWND files = CmdItem(record, kClassicFileList);
        const LRESULT chosen = files ? SendMessageA(files, LB_GETCURSEL, 0, 0) : -1;
        if (chosen < 0) CmdShowMessage(kMsgChooseDatabase, MB_OK | MB_ICONEXCLAMATION);
        else if (CmdMarkerOf(CmdListText(files, chosen))) CmdDoubleClick(record, kClassicFileList);
        return 1;
    }
    if (naming & kCmdNamesServer) {
        HWND servers = CmdItem(record, kClassicConnectionCombo);
        HWND list = CmdItem(record, kClassicServerList);
        // The server is asked for before the entry in its list, as the list can only be filled
        // once a server is chosen.
        if (!servers || SendMessageA(servers, CB_GETCURSEL, 0, 0) < 0)
            CmdShowMessage(kMsgChooseServer, MB_OK | MB_ICONEXCLAMATION);
        else if (!list || SendMessageA(list, LB_GETCURSEL, 0, 0) < 0)
            CmdShowMessage(kMsgChooseServerEntry, MB_OK | MB_ICONEXCLAMATION);
        else
            CmdDoubleClick(record, kClassicServerList);
        return 1;
    }
    if (naming & kCmdNamesCatalog) return 0;
    CmdShowMessage(IDS_MSG_NO_CONNECTION, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

int CmdTemplateId(const FileDlgRecord& record) {
    // lpTemplateName holds either a small resource number or a pointer to a name; only the number
    // is returned, and a name gives 0.
    return IS_INTRESOURCE(record.ofn.lpTemplateName) ? static_cast<int>(reinterpret_cast<uintptr_t>(record.ofn.lpTemplateName))
                                                     : 0;
}

// INTERNET: the open dialog opens from a web location, Save As saves to
// one; when that succeeds the file dialog is cancelled.
UINT_PTR CmdOnInternet(const FileDlgRecord& record, int code) {
    if (code != BN_CLICKED) return 0;
    int result = 0;
    switch (CmdTemplateId(record)) {
    case kTemplateClassicOpen: result = NetOpenDocument(); break;
    case kTemplateClassicSaveAs: result = NetSaveDocument(); break;
    default: return 1;
    }
    // Posted, so the file dialog does not close while this command is still running. The code is
    // BN_CLICKED because CmdOnCancel ignores any other.
    if (result == 0) CmdPostCommand(record, kCmdCancelCommand, BN_CLICKED);
    return 1;
}

UINT_PTR CmdOnOk(FileDlgRecord& record, int code) {
    const int templateId = CmdTemplateId(record);
    // With this template a checked box accepts at once, before the notification code, the name or
    // the type is looked at.
    if (templateId == kTemplateSaveWithPassword && FileDlgIsButtonChecked(record.dialog, kClassicPasswordAtOnce) == BST_CHECKED) {
        SendMessageA(record.dialog, FileDlgFileNameOkMessage(), 0, 0);
        return 1;
    }
    // A notification of the button other than its click is not the command.
    if (code != BN_CLICKED) return 0;
    HWND ok = CmdItem(record, kCmdOkCommand);
    // A disabled button does not stop the command itself: a double click in the category list
    // posts it too. CmdOnEdit disables OK while the name is empty, and this test makes that hold
    // for the posted command as well.
    if (ok && !IsWindowEnabled(ok)) return 1;
    const std::string name = CmdItemText(record, CmdNameEditId(record));
    const FileDlgTypeEntry* entry = CmdChosenEntry(record);
    if (entry && entry->kind == kTypeByExtension) {
        bool unknown = false;
        // The call has to come first in the condition, since it sets unknown, which is read right
        // after it.
        if (CmdMatchTypeByExtension(record, name, &unknown) < 0 && unknown && !(record.flags & kDlgAcceptAnyName)) {
            const std::string extension = app::UtilFileExtensionText(name.c_str());
            CmdShowMessage(kMsgUnknownExtension, MB_OK | MB_ICONEXCLAMATION, extension.c_str());
            return 1;
        }
    }
    HWND combo = nullptr;
    const ClassicConnectionItem* item = CmdSelectedConnection(record, &combo);
    // Enter on a dropped-down box only closes it and takes its choice.
    const bool serverBox = combo && combo == CmdItem(record, kClassicConnectionCombo);
    // The server box closes this way even on a plain entry, the drive box only on a connection.
    if (combo && (item || serverBox) && SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) {
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        // The box's own handler is run with its selection command, so the choice takes effect
        // although the user pressed Enter and did not click it.
        CmdCommand(record, GetDlgCtrlID(combo), kCmdSelectionOk);
        return 1;
    }
    if (item) return CmdOkWithConnection(record, entry, *item, name);
    if (const DataSourceTypeRecord* type = entry && entry->kind == kTypeDataSource ? CmdEntryType(record, entry) : nullptr)
        return CmdOkWithoutConnection(record, *type, name);
    return 0;
}

UINT_PTR CmdOnCancel(FileDlgRecord& record, int code) {
    if (code != BN_CLICKED) return 0;
    // The remembered choices are dropped before the dialog ends, and the 0 returned below leaves
    // the cancelling itself to the common dialog.
    for (int id : {kClassicDriveCombo, kClassicTypeCombo, kClassicConnectionCombo}) CmdSetProp(CmdItem(record, id), kCmdChoiceProp, -1);
    CloseExtraConnections(kCmdKeepConnections);
    return 0;
}

// Disconnect: the chosen connection is logged out, forgotten and its
// stored password wiped; the drive box goes back to the file system.
// Options: the chosen data-source type's own save options, by its code:
// the dBASE types (1, 7) and Paradox (2); the other file types have none.
UINT_PTR CmdOnOptions(FileDlgRecord& record) {
    const FileDlgTypeEntry* entry = CmdChosenEntry(record);
    if (!entry || entry->kind != kTypeDataSource) return 0;
    return FileDlgTypeOptions(CmdEntryType(record, entry), entry->value) ? 1 : 0;
}

// Takes a connection out of use in every place this dialog keeps it: the type table, the record,
// the record's location and both combo boxes. Returns 1 with nothing changed when the chosen entry
// is no connection.
UINT_PTR CmdOnDisconnect(FileDlgRecord& record) {
    HWND combo = nullptr;
    const ClassicConnectionItem* item = CmdSelectedConnection(record, &combo);
    if (!item || !item->connection) return 1;
    EngineConnectionRecord* connection = item->connection;
    // Both values are copied out of the item here, and it is not looked at again after its combo
    // entry is deleted.
    const int typeIndex = item->typeIndexPlusOne - 1;
    // The engine logs out and clears the handle; a connection tables still
    // use keeps its handle.
    Disconnect(connection);
    // The password is what logged the connection in: it does not outlive it.
    volatile char* password = connection->password;
    // Writing through a volatile pointer keeps the compiler from dropping the loop as a store
    // nobody reads.
    for (size_t i = 0; i < sizeof connection->password; ++i) password[i] = '\0';
    if (const DataSourceTypeRecord* type = CmdTypeAt(record, typeIndex); type && type->lastConnection == connection)
        const_cast<DataSourceTypeRecord*>(type)->lastConnection = nullptr;  // the engine's own table
    if (record.connection == connection) record.connection = nullptr;
    // A location with an open table keeps its connection, since the table still works through it.
    if (record.location && record.location->tableSpec.connection == connection && !record.location->tableSpec.table)
        record.location->tableSpec.connection = nullptr;
    char name[kCmdNameChars] = {};
    // The text is fetched before the entry is deleted, because it serves twice more: to find the
    // twin entry in the other box and to find the server to fall back to.
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
    SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
    const int otherId = GetDlgCtrlID(combo) == kClassicDriveCombo ? kClassicConnectionCombo : kClassicDriveCombo;
    if (HWND other = CmdItem(record, otherId)) {
        const LRESULT same = SendMessageA(other, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        // An equal text can also be a plain entry, which must stay, so the entry is deleted only
        // when it is a connection.
        if (same >= 0 && CmdConnectionItemAt(other, same)) SendMessageA(other, CB_DELETESTRING, static_cast<WPARAM>(same), 0);
    }
    FileDlgClassicSetOpenDatabase("", false);
    if (record.pendingPath)
        if (auto* pending = static_cast<char*>(GlobalLock(record.pendingPath))) {
            // The memory is movable and has to be locked for a pointer; emptying it drops the name
            // that was waiting to be selected.
            pending[0] = '\0';
            GlobalUnlock(record.pendingPath);
        }
    if (HWND disconnect = CmdItem(record, kClassicDisconnect)) EnableWindow(disconnect, FALSE);
    // Back to the file system: the first plain item of the drive box.
    if (GetDlgCtrlID(combo) == kClassicDriveCombo) {
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (!CmdConnectionItemAt(combo, i)) {
                SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                // CB_SETCURSEL raises no notification, so the selection change is sent by hand;
                // otherwise the dialog would still show the old source.
                CmdCommand(record, kClassicDriveCombo, kCmdSelChange);
                break;
            }
    } else {
        const std::string text = name;
        const size_t atSign = text.find('@');
        // The text after the at sign is the plain server entry: "sa@SRV1" gives "SRV1". A text
        // without one is looked up whole.
        const std::string server = atSign == std::string::npos ? text : text.substr(atSign + 1);
        const LRESULT same = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(server.c_str()));
        if (same >= 0) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(same), 0);
            CmdCommand(record, kClassicConnectionCombo, kCmdSelectionOk);
        }
    }
    return 1;
}

// The file list: the chosen database file is kept, a double click opens it.
UINT_PTR CmdOnFileList(FileDlgRecord& record, HWND list, int code) {
    const DataSourceTypeRecord* type = CmdEntryType(record, CmdChosenEntry(record));
    if (code == kCmdSelChange) {
        // CmdOkWithConnection reads this position later to find the database the user picked.
        if (type && (type->kindFlags & kCmdNamesDatabaseFile)) CmdSetProp(list, kCmdOpenEntryProp, SendMessageA(list, LB_GETCURSEL, 0, 0));
        return 0;
    }
    if (code != kCmdDoubleClick) return 0;
    const LRESULT chosen = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (chosen < 0) return 0;
    std::string text = CmdListText(list, chosen);
    // An entry without a mark is an ordinary file, and its double click is left to the common
    // dialog.
    if (!CmdMarkerOf(text)) return 0;
    // The mark is the last character and not part of the file name, so it is cut off before the
    // name is stored or compared.
    text.pop_back();
    FileDlgClassicSetOpenDatabase(CmdLower(text), true);
    std::string extension = type && type->extensions ? type->extensions
                            : type ? std::string(type->inlineExtension, strnlen(type->inlineExtension, 4)) : std::string();
    extension = extension.substr(0, extension.find(';'));
    // The list may show databases of other types too. One whose extension does not fit the chosen
    // type is stored as the open one but not connected to.
    if (!extension.empty() && CmdLower(app::UtilFileExtensionText(text.c_str())) == CmdLower(extension)) {
        FileDlgShowCurrentFolder(&record, CmdLower(text).c_str());
        FileDlgMarkOpenDatabase(list, static_cast<int>(chosen));
        // Sent last, because CmdOnConnect reads the open database set above as its server.
        CmdCommand(record, kClassicConnect, BN_CLICKED);
    }
    return 1;
}

// Lists 103 and 1120: a double click takes the name; a new choice shows it.
UINT_PTR CmdOnCategoryList(FileDlgRecord& record, int id, int code) {
    const DataSourceTypeRecord* type = CmdEntryType(record, CmdChosenEntry(record));
    if (code == kCmdDoubleClick) {
        if (type && (type->kindFlags & kCmdNamesDatabaseFile))
            if (HWND files = CmdItem(record, kClassicFileList)) CmdSetProp(files, kCmdOpenEntryProp, SendMessageA(files, LB_GETCURSEL, 0, 0));
        // While several categories may be selected, a double click does not accept; otherwise it
        // works like OK.
        if (!(record.flags & kDlgSeveralCategories)) CmdPostCommand(record, kCmdOkCommand, BN_CLICKED);
        // A double click in the category list ends here; one in the folder list also goes on to
        // the common dialog, which opens the folder.
        return id == kClassicCategoryList ? 1 : 0;
    }
    if (code != kCmdSelChange || id != kClassicCategoryList) return 0;
    const ClassicConnectionItem* item = CmdSelectedConnection(record);
    const uint32_t naming = CmdNaming(type);
    // The name conversion below needs a live engine handle, so a connection that is not logged in
    // leaves the edits alone.
    if (item && item->connection && item->connection->handle && (naming & (kCmdNamesServer | kCmdNamesDatabaseFile | kCmdNamesCatalog))) {
        char name[kCmdNameChars] = {};
        if (FileDlgDirSelect(record.dialog, name, sizeof name, kClassicCategoryList)) {
            XFldNmConvert(item->typeIndexPlusOne - 1, item->connection->handle, name);
            CmdSetNames(record, name);
        }
    }
    return 1;
}

// A choice in the server box 124.
UINT_PTR CmdOnServerCombo(FileDlgRecord& record, HWND combo, int code) {
    if (code == kCmdSelectionCancel) {
        CmdSetProp(combo, kCmdChoiceProp, SendMessageA(combo, CB_GETCURSEL, 0, 0) + 1);
        return 0;
    }
    // Moving through an open list with the arrow keys raises a selection change at each step.
    // Those are ignored, and only the final choice, or a change in a closed box, switches servers.
    const bool closed = !SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0);
    if (!(code == kCmdSelectionOk || (code == kCmdSelChange && closed))) return 0;
    FileDlgClassicResetServerState(&record);
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    const ClassicConnectionItem* item = CmdConnectionItemAt(combo, at);
    HWND disconnect = CmdItem(record, kClassicDisconnect);
    if (!item) {
        if (disconnect) EnableWindow(disconnect, FALSE);
        const DataSourceTypeRecord* type = CmdEntryType(record, CmdChosenEntry(record));
        // A plain server entry has no connection yet: its name is shown as the folder and Connect
        // is posted, which reads the server from this box's text.
        if (type && (type->kindFlags & kCmdNamesServer) && at >= 0) {
            char server[kCmdNameChars] = {};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(server));
            FileDlgShowServerFolder(&record, server, "");
            CmdPostCommand(record, kClassicConnect, BN_CLICKED);
        }
        return 1;
    }
    if (disconnect) EnableWindow(disconnect, TRUE);
    char path[kCmdNameChars] = {};
    GetDlgItemTextA(record.dialog, CmdNameEditId(record), path, sizeof path);
    // The entry already stands for a connection, so no login is needed and the lists are refilled
    // from it directly.
    FileDlgGoToSourcePath(&record, item->typeIndexPlusOne - 1, item->connection, path, CmdChosenEntry(record));
    return 1;
}

// Hidden command 900: Connect follows unless the name is empty or a
// pattern, or the connection already shows the current folder.
UINT_PTR CmdOnHiddenConnect(FileDlgRecord& record, HWND carried) {
    const std::string name = CmdItemText(record, CmdNameEditId(record));
    if (name.empty() || name[0] == '*') return 1;
    // What arrives as a control is the connection pointer CmdOkWithConnection posted, or null from
    // CmdOkWithoutConnection, and not a window.
    if (const auto* connection = reinterpret_cast<const EngineConnectionRecord*>(carried)) {
        char folder[kCmdNameChars] = {};
        GetCurrentDirectoryA(sizeof folder, folder);
        // When the connection's server path contains the current folder, that folder is already
        // what it shows and connecting again is skipped.
        if (folder[0] && std::strstr(connection->server, folder)) return 1;
    }
    CmdPostCommand(record, kClassicConnect, BN_CLICKED);
    return 1;
}

// Connect: the typed server (and catalog) is logged into and shown.
UINT_PTR CmdOnConnect(FileDlgRecord& record) {
    const std::string name = CmdItemText(record, CmdNameEditId(record));
    const FileDlgTypeEntry* entry = CmdChosenEntry(record);
    if (entry && entry->kind == kTypeByExtension) {
        bool unknown = false;
        if (CmdMatchTypeByExtension(record, name, &unknown) < 0 && unknown) {
            CmdShowMessage(kMsgUnknownExtension, MB_OK | MB_ICONEXCLAMATION, app::UtilFileExtensionText(name.c_str()).c_str());
            return 1;
        }
    }
    const DataSourceTypeRecord* type = CmdEntryType(record, entry);
    // Entries without a type-table record, such as the by-extension entry, have no driver to
    // connect through.
    if (!type) return 1;
    std::string server, catalog;
    if (type->kindFlags & kCmdNamesServer) {
        // For a server type the server comes from the combo box's text; for the others it is the
        // open database, or the typed name when none is open.
        HWND servers = CmdItem(record, kClassicConnectionCombo);
        char chosen[kCmdNameChars] = {};
        if (servers) GetWindowTextA(servers, chosen, sizeof chosen);
        server = chosen;
        catalog = name;
    } else {
        server = FileDlgClassicOpenDatabase().empty() ? name : FileDlgClassicOpenDatabase();
    }
    const size_t separator = server.find(kServerPathSeparator);
    if (separator != std::string::npos) {
        catalog = server.substr(separator + 1);
        // Only the part before the separator is passed on as the server.
        server.resize(separator);
    }
    EngineConnectionRecord* connection = nullptr;
    int status = MakeConnection(type->typeCode, server.c_str(), nullptr, "", 0, "", 1, &connection);
    // The pointer is passed by address, so the login dialog can change it; that is why it is
    // tested again below along with the status.
    if (status == 0 && connection) status = DoConnectDlg(&connection, entry->value);
    if (status != 0 || !connection) {
        // Status 2 ends without a message; any other failure shows its number.
        if (status != 2) app::ShowMessageId(kMsgConnectFailed, MB_OK | MB_ICONSTOP, {app::MsgArg(status)});
        return 1;
    }
    HWND combo = (type->kindFlags & kCmdNamesServer) ? CmdItem(record, kClassicConnectionCombo) : CmdItem(record, kClassicDriveCombo);
    if (combo) {
        const int at = FileDlgClassicAddConnection(combo, connection, entry->value);
        // An add that failed gives a negative index and leaves the box's choice as it was.
        if (at >= 0) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    record.connection = connection;
    // The new choice is remembered before its command runs, so a later closing of the drive box
    // finds it unchanged and does not run it again. The command sent below then fills the lists
    // from the new connection.
    FileDlgRememberComboSelections(&record);
    if (combo) CmdCommand(record, GetDlgCtrlID(combo), kCmdSelectionOk);
    return 1;
}

UINT_PTR CmdOnEdit(FileDlgRecord& record, int id, int code) {
    if (code != kCmdEditChange) return 0;
    if (id == kPasswordEdit) {
        // Typing into the edit turns the check box on, because the accept reads an unchecked box
        // as a request to clear the password.
        if (HWND check = CmdItem(record, kPasswordCheck)) SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
        return 0;
    }
    const std::string text = CmdItemText(record, id);
    // OK follows the edit: it is enabled by the first character and disabled again when the text
    // is gone.
    if (HWND ok = CmdItem(record, kCmdOkCommand)) EnableWindow(ok, !text.empty());
    if (id == kClassicNameEdit)
        if (HWND table = CmdItem(record, kClassicTableEdit)) SetWindowTextA(table, text.c_str());
    return 0;
}

// The type combo box: a new type shows its controls and clears what
// belonged to the old one.
UINT_PTR CmdOnTypeCombo(FileDlgRecord& record, HWND combo, int code) {
    if (code == kCmdDropClosed) {
        // Posted, so the selection change arrives after the box has finished closing and passes
        // the closed test below.
        CmdPostCommand(record, kClassicTypeCombo, kCmdSelChange, reinterpret_cast<LPARAM>(combo));
        return 0;
    }
    if (code == kCmdSelectionCancel) {
        CmdSetProp(combo, kCmdChoiceProp, SendMessageA(combo, CB_GETCURSEL, 0, 0) + 1);
        return 0;
    }
    const bool closed = !SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0);
    if (!(code == kCmdSelectionOk || (code == kCmdSelChange && closed))) return 0;
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // One choice can raise several notifications. With item 2 chosen the property holds 3, and the
    // repeat stops here instead of resetting the server state again. The change simulated during
    // set-up has to pass even when the index is already remembered.
    if (!FileDlgClassicSettingUp() && CmdProp(combo, kCmdChoiceProp) == at + 1) return 0;
    CmdSetProp(combo, kCmdChoiceProp, at + 1);
    FileDlgClassicResetServerState(&record);
    const FileDlgTypeEntry* entry = CmdChosenEntry(record);
    const DataSourceTypeRecord* type = CmdEntryType(record, entry);
    if (HWND label = CmdItem(record, kClassicNameLabel))
        SetWindowTextA(label, app::UtilLoadText(FileDlgClassicNameLabel(type ? static_cast<int32_t>(type->kindFlags) : -1,
                                                                      record.flags)).c_str());
    // The name loses its blanks; the database files of the new type are listed.
    std::string name = CmdItemText(record, CmdNameEditId(record));
    const size_t first = name.find_first_not_of(' ');
    // Blanks inside the name stay: "  a b " has its first character at 2 and its last at 4, so
    // three characters, "a b", remain. A name of blanks alone becomes empty.
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    SetDlgItemTextA(record.dialog, CmdNameEditId(record), name.c_str());
    if (HWND files = CmdItem(record, kClassicFileList)) {
        SendMessageA(files, kMsgClassicListFilled, static_cast<WPARAM>(at), 0);
        SendMessageA(files, kMsgClassicListFilled, static_cast<WPARAM>(at), 1);
    }
    // Connecting needs a record in the type table, so the button is off for entries without one.
    if (HWND connect = CmdItem(record, kClassicConnect)) EnableWindow(connect, type != nullptr);
    const bool server = type && entry->kind == kTypeDataSource && !CmdDriverCode(type->typeCode);
    // The server controls need a data-source type whose code is outside the driver ranges and
    // which names a server or a catalog; a type kept in database files uses the file list whatever
    // its other flags say.
    const bool showServer = server && (type->kindFlags & (kCmdNamesServer | kCmdNamesCatalog)) && !(type->kindFlags & kCmdNamesDatabaseFile);
    for (int id : {kClassicServerList, kClassicCategoryList, kClassicConnectionCombo, kClassicTableEdit})
        if (HWND control = CmdItem(record, id)) ShowWindow(control, showServer ? SW_SHOW : SW_HIDE);
    // The second group is the opposite of the first, so the two never show together.
    // CmdConnectionCombo relies on this when it picks the box in use by whether the drive box is
    // shown.
    for (int id : {kClassicFileList, kClassicFolderList, kClassicDriveCombo, kClassicNameEdit})
        if (HWND control = CmdItem(record, id)) ShowWindow(control, showServer ? SW_HIDE : SW_SHOW);
    return 0;
}

// The drive combo box: a connection item moves the dialog to its source.
UINT_PTR CmdOnDriveCombo(FileDlgRecord& record, HWND combo, int code) {
    if (code == kCmdDropClosed) {
        // On closing, a choice that differs from the remembered one is run as a selection change;
        // one already handled is equal to it and is not run twice.
        if (CmdProp(combo, kCmdChoiceProp) != SendMessageA(combo, CB_GETCURSEL, 0, 0) + 1) CmdCommand(record, kClassicDriveCombo, kCmdSelChange);
        return 0;
    }
    if (code == kCmdSelectionCancel) {
        CmdSetProp(combo, kCmdChoiceProp, SendMessageA(combo, CB_GETCURSEL, 0, 0) + 1);
        return 0;
    }
    const bool closed = !SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0);
    if (!(code == kCmdSelectionOk || (code == kCmdSelChange && closed))) return 0;
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    const ClassicConnectionItem* item = CmdConnectionItemAt(combo, at);
    CmdSetProp(combo, kCmdChoiceProp, at + 1);
    // The tables listed belong to the old source, so they go before it is known whether the new
    // one has any.
    if (HWND categories = CmdItem(record, kClassicCategoryList)) SendMessageA(categories, LB_RESETCONTENT, 0, 0);
    FileDlgClassicSetSavedFolderText("");
    HWND disconnect = CmdItem(record, kClassicDisconnect);
    if (!item) {
        if (disconnect) EnableWindow(disconnect, FALSE);
        // A plain drive is left to the common dialog, which changes to it and refills its own
        // lists.
        return 0;
    }
    if (disconnect) EnableWindow(disconnect, TRUE);
    const int typeIndex = item->typeIndexPlusOne - 1;
    const FileDlgTypeEntry* entry = CmdChosenEntry(record);
    // The type box has to agree with the connection. If the dialog lists the connection's type, it
    // is selected and its handler run first, since that handler resets the server state and
    // rewrites the name read below.
    if (!entry || entry->kind != kTypeDataSource || entry->value != typeIndex) {
        const int wanted = FileDlgFindTypeEntry(record.typeList, kTypeDataSource, typeIndex);
        if (wanted >= 0) {
            SendMessageA(CmdItem(record, kClassicTypeCombo), CB_SETCURSEL, static_cast<WPARAM>(wanted), 0);
            CmdCommand(record, kClassicTypeCombo, kCmdSelChange);
        }
    }
    char path[kCmdNameChars] = {};
    GetDlgItemTextA(record.dialog, CmdNameEditId(record), path, sizeof path);
    // A folder typed for the old source means nothing in the new one, so only the file-name part
    // is kept.
    const std::string name = FileFileNamePartIn(path);
    CmdSetNames(record, name.c_str());
    std::strncpy(path, name.c_str(), sizeof path - 1);
    app::BeginWaitCursor();
    FileDlgGoToSourcePath(&record, typeIndex, item->connection, path, CmdChosenEntry(record));
    app::EndWaitCursor();
    return 1;
}

}  // namespace

// Called for each name of an enumeration, with the address of a ClassicEnumContext as its context.
// Returns 0 when the name was dealt with, and also when the filter passed over it; 1 reports
// missing arguments or a control that took no more.
int FileDlgAddFolderName(const char* name, SlotWord context) {
    auto* enumeration = reinterpret_cast<ClassicEnumContext*>(context);
    if (!enumeration || !enumeration->target || !name) return 1;
    if (enumeration->filter && *enumeration->filter && std::strcmp(enumeration->filter, name) != 0) return 0;
    HWND target = enumeration->target;
    char cls[16] = {};
    GetClassNameA(target, cls, sizeof cls);
    LRESULT at;
    if (strcasecmp(cls, "Edit") == 0) {
        // An edit has room for one name, so each further name replaces the last.
        return SetWindowTextA(target, name) ? 0 : 1;
    } else if (strcasecmp(cls, "ComboBox") == 0) {
        at = SendMessageA(target, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The data is set to 0 to mark a plain entry, one that carries no connection.
        if (at >= 0) SendMessageA(target, CB_SETITEMDATA, static_cast<WPARAM>(at), 0);
    } else {
        const DataSourceTypeRecord* type = enumeration->record ? CmdTypeAt(*enumeration->record, enumeration->typeIndex) : nullptr;
        const bool inOrder = type && type->typeCode == kCmdTypeCodeTableList;
        // LB_INSERTSTRING at -1 appends without sorting and so keeps the engine's order;
        // LB_ADDSTRING ignores the position and sorts if the list has that style.
        at = SendMessageA(target, inOrder ? LB_INSERTSTRING : LB_ADDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    }
    if (at < 0) return 1;
    if ((enumeration->options & 1) && enumeration->select && std::strcmp(enumeration->select, name) == 0) {
        if (enumeration->record && enumeration->record->pendingPath)
            if (auto* pending = static_cast<char*>(GlobalLock(enumeration->record->pendingPath))) {
                std::strncpy(pending, name, kCmdNameChars - 1);
                pending[kCmdNameChars - 1] = '\0';
                GlobalUnlock(enumeration->record->pendingPath);
            }
        // The match is only remembered here; FileDlgRestoreSelection selects it later and clears
        // the property.
        CmdSetProp(target, kCmdChoiceProp, at + 1);
    }
    return 0;
}

// The counterpart for tables: same context and same results, but the target is a list box and the
// wanted name is selected at once.
int FileDlgAddTableName(const char* name, SlotWord context) {
    auto* enumeration = reinterpret_cast<ClassicEnumContext*>(context);
    if (!enumeration || !enumeration->target || !name) return 1;
    HWND list = enumeration->target;
    // A negative position adds the name where the list puts it. Otherwise names go in one after
    // another in the order received: starting at 2 they land at 2, 3 and 4, because the position
    // moves on after each success.
    const LRESULT at = enumeration->position < 0
                           ? SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name))
                           : SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(enumeration->position),
                                          reinterpret_cast<LPARAM>(name));
    if (at < 0) return 1;
    if (enumeration->position >= 0) ++enumeration->position;
    // Values up to 0xFFFF are not stored, and the entry keeps the list's default data.
    if (enumeration->itemData > 0xFFFF)
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(enumeration->itemData));
    if (enumeration->select && std::strcmp(enumeration->select, name) == 0) {
        if (enumeration->record && enumeration->record->pendingPath)
            if (auto* pending = static_cast<char*>(GlobalLock(enumeration->record->pendingPath))) {
                std::strncpy(pending, name, kCmdNameChars - 1);
                pending[kCmdNameChars - 1] = '\0';
                GlobalUnlock(enumeration->record->pendingPath);
            }
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        CmdSetProp(list, kCmdChoiceProp, at + 1);
    }
    return 0;
}

void ListReplaceItem(HWND list, int index, const char* text, LPARAM data) {
    if (!list || index < 0) return;
    // A list box cannot change an entry's text in place, so the entry is deleted and inserted
    // again at the same index, which also avoids sorting. Deletion loses its data and selection:
    // the data comes back from the argument, the selection is the caller's matter.
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    const LRESULT at = SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

void FileDlgUnmarkOpenDatabase(HWND list) {
    if (!list) return;
    const intptr_t open = CmdProp(list, kCmdOpenEntryProp);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The remembered position can be -1 or, after a refill, beyond the end, so it is checked
    // against the present count. The mark is tested as well, since another entry may stand there
    // by now.
    if (open >= 0 && open < count) {
        std::string text = CmdListText(list, open);
        if (CmdMarkerOf(text) == kMarkDatabaseOpen) {
            text.back() = kMarkDatabaseClosed;
            ListReplaceItem(list, static_cast<int>(open), text.c_str(), SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(open), 0));
        }
    }
    // Set to -1 in any case, so no database counts as open, even when its entry was no longer
    // found.
    CmdSetProp(list, kCmdOpenEntryProp, -1);
}

// Keeps the rule that at most one entry carries the open mark: the others are closed first, then
// the given one is opened, selected and remembered for CmdOkWithConnection.
void FileDlgMarkOpenDatabase(HWND list, int index) {
    if (!list) return;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // Any entry still marked open becomes closed again.
    for (LRESULT i = 0; i < count; ++i) {
        std::string text = CmdListText(list, i);
        if (i != index && CmdMarkerOf(text) == kMarkDatabaseOpen) {
            text.back() = kMarkDatabaseClosed;
            ListReplaceItem(list, static_cast<int>(i), text.c_str(), SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        }
    }
    // An index outside the list, such as -1, closes the other marks and leaves the selection and
    // the remembered position alone.
    if (index < 0 || index >= count) return;
    std::string text = CmdListText(list, index);
    if (CmdMarkerOf(text) == kMarkDatabaseClosed) {
        text.back() = kMarkDatabaseOpen;
        ListReplaceItem(list, index, text.c_str(), SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    // Comes after the replacement, which would have lost the selection.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    CmdSetProp(list, kCmdOpenEntryProp, index);
}

void FileDlgRestoreSelection(HWND list) {
    if (!list) return;
    const intptr_t remembered = CmdProp(list, kCmdChoiceProp);
    // A stored 3 selects item 2. With 0 or -1 there is nothing to select and the list is only
    // repainted.
    if (remembered > 0) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(remembered - 1), 0);
    else InvalidateRect(list, nullptr, TRUE);
    // Cleared, so a remembered choice is applied once and does not override a later one.
    CmdSetProp(list, kCmdChoiceProp, 0);
}

void FileDlgRememberComboSelections(FileDlgRecord* record) {
    if (!record) return;
    for (int id : {kClassicDriveCombo, kClassicConnectionCombo})
        if (HWND combo = CmdItem(*record, id)) CmdSetProp(combo, kCmdChoiceProp, SendMessageA(combo, CB_GETCURSEL, 0, 0) + 1);
}

void FileDlgRestoreFolderText(FileDlgRecord* record) {
    if (!record) return;
    if (HWND text = CmdItem(*record, kClassicFolderText)) SetWindowTextA(text, FileDlgClassicSavedFolderText().c_str());
}

void FileDlgShowServerFolder(FileDlgRecord* record, const char* server, const char* subPath) {
    if (!record) return;
    HWND text = CmdItem(*record, kClassicFolderText);
    if (!text) return;
    char old[kCmdNameChars] = {};
    GetWindowTextA(text, old, sizeof old);
    // The text on screen is saved before it is replaced, and there is room for one: after two
    // calls in a row FileDlgRestoreFolderText brings back the first server's text, not the
    // original folder.
    FileDlgClassicSetSavedFolderText(old);
    // Null parts count as empty and the whole is put in lower case: "SRV1" with no sub-path shows
    // as "srv1:".
    std::string shown = CmdLower(std::string(server ? server : "") + ":" + (subPath ? subPath : ""));
    if (shown.size() >= kCmdNameChars) shown.resize(kCmdNameChars - 1);
    SetWindowTextA(text, shown.c_str());
}

bool ConnComboItemIsOther(int index, const EngineConnectionRecord* connection, HWND combo) {
    const ClassicConnectionItem* item = CmdConnectionItemAt(combo, index);
    // False for a plain entry as well, so only an entry that belongs to a different connection
    // counts as other.
    return item && item->connection != connection;
}

// Makes a connection the dialog's source and refills the lists from it. Returns 1 when that was
// done and 0 when there is no logged-in connection or known type. The path goes in and out: it
// comes back as a search pattern, so the buffer must hold at least 261 characters, and callers
// that still need the name pass a copy.
int FileDlgGoToSourcePath(FileDlgRecord* record, int typeIndex, EngineConnectionRecord* connection, char* path,
                          const FileDlgTypeEntry* entry) {
    if (!record || !path) return 0;
    char reserved[kCmdNameChars] = {}, server[kCmdNameChars] = {}, object[kCmdNameChars] = {};
    FileSplitDataSourcePath(typeIndex, path, reserved, server, object);
    std::string pattern = object;
    // Only an object with a wildcard or a list separator serves as a pattern: "s*" stays, while
    // "sales" becomes "*".
    if (pattern.find_first_of("*?;") == std::string::npos) pattern = "*";
    std::strncpy(path, pattern.c_str(), kCmdNameChars - 1);
    path[kCmdNameChars - 1] = '\0';
    if (server[0] && std::strchr(server, ':')) {
        // A colon in the server part means a drive, and the connection found for it takes the
        // place of the one passed in. When there is none, the name is cleared so that the next OK
        // does not run into the same message.
        EngineConnectionRecord* byDrive = FindConnectionDrive(server);
        if (!byDrive) {
            CmdShowMessage(kMsgCategoryNotOpened, MB_OK | MB_ICONINFORMATION, server);
            SetDlgItemTextA(record->dialog, kClassicNameEdit, "");
            return 0;
        }
        connection = byDrive;
    }
    if (!connection || !connection->handle) return 0;
    const DataSourceTypeRecord* type = CmdTypeAt(*record, static_cast<int>(connection->typeIndex));
    if (!type) return 0;
    // From here on the connection's own type index is used. The argument served to split the path
    // and can differ when the drive led to another connection.
    const int connectionType = static_cast<int>(connection->typeIndex);
    // Recorded only when the user chose a data-source type; CmdOnDisconnect clears it again when
    // this connection goes.
    if (entry && entry->kind == kTypeDataSource) const_cast<DataSourceTypeRecord*>(type)->lastConnection = connection;
    // A type whose names are folders of the file system lists only tables;
    // one that names nothing lists neither.
    if (type->kindFlags & kCmdNamesNothing) return 1;
    const std::string catalog = CmdCurrentCategory(connectionType, connection->handle);
    if (HWND text = CmdItem(*record, kClassicFolderText); text && !(type->kindFlags & kCmdNamesDatabaseFile)) {
        std::string shown = std::string(connection->server) + ":\\" + catalog;
        // Blanks become underscores: server "main srv" with catalog "q1" shows as "main_srv:\q1".
        // A type kept in database files skips this and keeps the folder text it has.
        std::replace(shown.begin(), shown.end(), ' ', '_');
        if (shown.size() >= kCmdNameChars) shown.resize(kCmdNameChars - 1);
        SetWindowTextA(text, shown.c_str());
    }
    if (!(type->kindFlags & kCmdNamesDatabaseFile))
        if (HWND servers = CmdItem(*record, kClassicServerList)) {
            // Drawing is off while the list is emptied and filled, which avoids flicker. It has to
            // be turned on again below, or the list would stay unpainted.
            SendMessageA(servers, WM_SETREDRAW, FALSE, 0);
            SendMessageA(servers, LB_RESETCONTENT, 0, 0);
            ClassicEnumContext categories;
            categories.target = servers;
            categories.typeIndex = connectionType;
            categories.handle = connection->handle;
            categories.record = record;
            // The callback and its context go through the engine as plain words. The context lives
            // on this stack frame, so it is valid only while the enumeration runs.
            XGetCategories(connectionType, connection->handle, reinterpret_cast<SlotWord>(&FileDlgAddFolderName),
                           reinterpret_cast<SlotWord>(&categories));
            const LRESULT same = SendMessageA(servers, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(catalog.c_str()));
            // The connection's current category is selected, or the first entry when the list does
            // not hold it.
            SendMessageA(servers, LB_SETCURSEL, static_cast<WPARAM>(same >= 0 ? same : 0), 0);
            SendMessageA(servers, WM_SETREDRAW, TRUE, 0);
        }
    HWND tables = CmdItem(*record, kClassicCategoryList);
    if (!tables) return 1;
    SendMessageA(tables, WM_SETREDRAW, FALSE, 0);
    SendMessageA(tables, LB_RESETCONTENT, 0, 0);
    ClassicEnumContext context;
    context.target = tables;
    context.typeIndex = connectionType;
    context.handle = connection->handle;
    context.record = record;
    // A table named in the path is selected by the callback and kept as the pending name; a
    // pattern equals no table name and selects nothing.
    context.select = object[0] ? object : nullptr;
    XGetTables(connectionType, connection->handle, reinterpret_cast<SlotWord>(&FileDlgAddTableName),
               reinterpret_cast<SlotWord>(&context));
    // Selecting a table during the fill may have scrolled the list, so it is set back to its
    // start.
    SendMessageA(tables, LB_SETTOPINDEX, 0, 0);
    SendMessageA(tables, WM_SETREDRAW, TRUE, 0);
    return 1;
}

// The single way into the handlers. Some commands do not come from a control at all: they are sent
// or posted by other handlers with the same ids and codes, so a change to one branch also affects
// those callers.
UINT_PTR FileDlgClassicCommand(FileDlgRecord* record, int id, HWND control, int code) {
    if (!record || !record->dialog) return 0;
    switch (id) {
    case kCmdOkCommand: return CmdOnOk(*record, code);
    case kCmdCancelCommand: return CmdOnCancel(*record, code);
    case kClassicServerList:
        if (code == kCmdDoubleClick) {
            const ClassicConnectionItem* item = CmdSelectedConnection(*record);
            // With a live connection the double click opens that category and refills the lists;
            // without one it works like the Connect button.
            if (item && item->connection && item->connection->handle) {
                char path[kCmdNameChars] = {};
                const LRESULT at = SendMessageA(control, LB_GETCURSEL, 0, 0);
                // The text is a temporary that lives until the whole condition has been evaluated,
                // so its pointer holds for the length of the call and must not be kept.
                if (at >= 0 && XOpenCategory(item->typeIndexPlusOne - 1, item->connection->handle, 1,
                                             reinterpret_cast<SlotWord>(CmdListText(control, at).c_str())) == 0)
                    FileDlgGoToSourcePath(record, item->typeIndexPlusOne - 1, item->connection, path, CmdChosenEntry(*record));
                return 1;
            }
            CmdCommand(*record, kClassicConnect, BN_CLICKED);
            return 1;
        }
        return 0;
    case kClassicCategoryList:
    case kClassicFolderList: return CmdOnCategoryList(*record, id, code);
    case kClassicConnect: return CmdOnConnect(*record);
    // A posted command may carry no control, as CmdPostCommand sends 0 by default, so the box is
    // then looked up by its id.
    case kClassicConnectionCombo: return CmdOnServerCombo(*record, control ? control : CmdItem(*record, id), code);
    case kClassicDisconnect: return CmdOnDisconnect(*record);
    case kClassicOptions: return code == BN_CLICKED ? CmdOnOptions(*record) : 0;
    case kClassicTableEdit:
    case kClassicNameEdit:
    case kPasswordEdit: return CmdOnEdit(*record, id, code);
    // No such lookup here: the value is a connection pointer, and null has a meaning of its own.
    case kClassicHiddenConnect: return CmdOnHiddenConnect(*record, control);
    case kClassicReadOnly:
        // The flag in the OPENFILENAME follows the check box both ways, so unchecking it takes the
        // flag out again.
        if (FileDlgIsButtonChecked(record->dialog, kClassicReadOnly) == BST_CHECKED) record->ofn.Flags |= OFN_READONLY;
        else record->ofn.Flags &= ~static_cast<DWORD>(OFN_READONLY);
        return 0;
    case kClassicInternet: return CmdOnInternet(*record, code);
    case kClassicFileList: return CmdOnFileList(*record, control ? control : CmdItem(*record, id), code);
    case kClassicTypeCombo: return CmdOnTypeCombo(*record, control ? control : CmdItem(*record, id), code);
    case kClassicDriveCombo: return CmdOnDriveCombo(*record, control ? control : CmdItem(*record, id), code);
    default: return 0;
    }
}

std::unique_ptr<SavedConnectionItems> FileDlgSaveConnectionItems(HWND combo) {
    if (!combo) return nullptr;
    auto saved = std::make_unique<SavedConnectionItems>();
    // Walks back from the end and stops at the first plain entry, so it counts on the connections
    // standing together at the end of the box. A connection above a plain entry would not be
    // saved.
    for (LRESULT at = SendMessageA(combo, CB_GETCOUNT, 0, 0) - 1; at >= 0; --at) {
        const ClassicConnectionItem* item = CmdConnectionItemAt(combo, at);
        if (!item) break;
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
        (*saved)[static_cast<int>(at)] = {text, item->typeIndexPlusOne - 1, item->connection};
    }
    // Null stands for nothing to restore, which FileDlgRestoreConnectionItems accepts.
    if (saved->empty()) return nullptr;
    return saved;
}

bool FileDlgRestoreConnectionItems(HWND combo, std::unique_ptr<SavedConnectionItems> items) {
    if (!combo || !items) return false;
    bool restored = false;
    for (const auto& [at, item] : *items) {
        (void)at;
        bool listed = false;
        // A saved connection may have been closed meanwhile. Its pointer is only compared with the
        // engine's list and not followed, and one no longer listed is dropped.
        for (EngineConnectionRecord* c = GetConnectionList(); c && !listed; c = c->next) listed = c == item.connection;
        if (listed && FileDlgClassicAddConnection(combo, item.connection, item.typeIndex) >= 0) restored = true;
    }
    // True once at least one item is back. The saved map was handed over with the call and is
    // freed here, so it can be restored only once.
    return restored;
}

// Has to run before a classic dialog needs these two handlers; calling it again merely stores the
// same pointers.
void FileDlgInstallClassicHandlers() {
    FileDlgClassicCalls().command = &FileDlgClassicCommand;
    FileDlgClassicCalls().accept = &FileDlgClassicAccept;
}

namespace {
// The classic document pickers' record, kept on the dialog.
constexpr char kClassicPickerRecordProp[] = "VlmClassicPickerRecord";

// The INTERNET button below Cancel, of its size and font; the dialog grows
// when the button would not fit.
void AddClassicInternetButton(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (!cancel) return;
    RECT at{};
    GetWindowRect(cancel, &at);
    // The rectangle comes in screen coordinates while a child is placed in client coordinates. A
    // RECT is converted as two points, hence the 2.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    const int height = at.bottom - at.top;
    // The gap is half the button's height: Cancel from 40 to 63 is 23 high, so the new button
    // starts at 63 + 11 = 74.
    const int top = at.bottom + height / 2;
    HWND button = CreateWindowExA(0, "BUTTON", app::UtilLoadText(IDS_FDLG_INTERNET_BUTTON).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, at.left, top, at.right - at.left,
                                  height, dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(kInternetButtonId)),
                                  nullptr, nullptr);
    if (!button) return;
    SendMessageA(button, WM_SETFONT, static_cast<WPARAM>(SendMessageA(cancel, WM_GETFONT, 0, 0)), 0);
    // Placing it right behind Cancel in the window order also makes it the next stop of the Tab
    // key.
    SetWindowPos(button, cancel, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(dialog, &client);
    // Asks for the same half-height margin below: 74 + 23 + 11 = 108, so a client area ending at
    // 100 lacks 8. The outer window grows by that amount, as the frame around the client area
    // stays the same.
    if (const int missing = top + height + height / 2 - client.bottom; missing > 0) {
        RECT frame{};
        GetWindowRect(dialog, &frame);
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + missing,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace

// Translates a picker's template into the classic one CmdOnInternet tells apart, so the button
// opens or saves accordingly. Both save templates share one answer, and 0 means there is no
// classic counterpart.
int FileDlgClassicPickerTemplate(int templateId) {
    switch (templateId) {
    case IDD_FDLG_GENERAL: return kTemplateClassicOpen;
    case IDD_FDLG_SAVE_DOCUMENT:
    case IDD_FDLG_SAVE_AS: return kTemplateClassicSaveAs;
    default: return 0;
    }
}

UINT_PTR CALLBACK FileDlgClassicPickerHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        // The caller passes its record in lCustData. Without one no property is set, and the hook
        // does nothing for the rest of the dialog's life.
        auto* record = reinterpret_cast<FileDlgRecord*>(ofn ? ofn->lCustData : 0);
        if (!record) return 0;
        record->dialog = dialog;
        // Only WM_INITDIALOG brings the OPENFILENAME, so the record is kept on the window for the
        // messages that follow.
        SetPropA(dialog, kClassicPickerRecordProp, record);
        if (!(record->flags & kDlgNoInternet)) AddClassicInternetButton(dialog);
        return 0;
    }
    if (message == WM_DESTROY) {
        // A window's properties have to be removed before it is gone. The record itself is not
        // freed here, as it belongs to the caller.
        RemovePropA(dialog, kClassicPickerRecordProp);
        return 0;
    }
    auto* record = static_cast<FileDlgRecord*>(GetPropA(dialog, kClassicPickerRecordProp));
    // Only the added button is routed to the shared handler; the picker's other commands stay with
    // the common dialog.
    if (record && message == WM_COMMAND && LOWORD(wParam) == kInternetButtonId)
        return FileDlgClassicCommand(record, kInternetButtonId, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    return 0;
}

}  // namespace files
