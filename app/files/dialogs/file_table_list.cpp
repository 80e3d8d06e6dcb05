// The table list dialog over the Explorer-style file dialog.
#include "file_table_list.h"

#include <cstring>
#include <string>

#include "app_state.h"
#include "error_report.h"
#include "file_dialog_accept.h"
#include "file_dialog_connect.h"
#include "file_dialog_hook.h"
#include "message_box.h"
#include "mirror_names.h"
#include "mirror_open.h"
#include "msg_args.h"
#include "neighbours.h"
#include "platform/win_commdlg.h"
#include "platform/win_listview.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "qengine.h"
#include "qengine_ops.h"
#include "str_helpers.h"
#include "table_location.h"
#include "table_source.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

// Runs a modal dialog that lists the tables of a folder's connection and writes the chosen one
// into the record's location. FileDlgRunTableList passes the record to the dialog procedure, and
// Init stores it as a window property, connects the folder, copies the common dialog's state and
// posts a fill message. Fill then has the engine call TableArrived per table. The buttons, combo
// boxes and list events go through Command and Notify, which read the same record. The ways out
// differ in what they leave behind: the dialog result, the outcome property and the accept state.
constexpr int kRecordProp = 0;
constexpr int kStatusNotFound = -1001;
constexpr int kColumns = 4;  // name, size, and the description's two parts
constexpr int kColumnWidth = 100;

// What the listing hands its callback.
struct ListingContext {
    // The context is made on the heap in Init because its message is handled after Init has
    // returned. Fill deletes it, or WM_DESTROY does if the message is still queued.
    HWND list = nullptr;
    int typeIndex = -1;
    SlotWord connection = 0;
};

// Null until Init has stored the property and again once WM_DESTROY has removed it, so callers
// test the result.
FileDlgRecord* RecordOf(HWND dialog) { return static_cast<FileDlgRecord*>(GetPropA(dialog, app::PropName(kRecordProp))); }

std::string ItemText(HWND list, int item, int subItem) {
    // The buffer holds kLocationNameMax characters and the closing NUL; longer item text comes
    // back cut to that length.
    char text[kLocationNameMax + 1] = {};
    LVITEMA it{};
    it.iSubItem = subItem;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return text;
}

void SetSubItem(HWND list, int item, int subItem, const std::string& text) {
    LVITEMA it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

std::string WindowText(HWND window) {
    // Zeroed first, so a null window or a failed read gives an empty string.
    char text[kLocationNameMax + 1] = {};
    if (window) GetWindowTextA(window, text, sizeof text);
    return text;
}

// Tells ListedDescriptionArrived which row to fill. TableArrived keeps it on its own stack, so it
// is valid only while the XGetCategoryInfo call runs.
struct DescriptionTarget {
    HWND list;
    int item;
};

// Splits the description and puts the two parts in columns 2 and 3 of the target's row; Notify
// later joins the same two columns for the pane.
int ListedDescriptionArrived(const char* text, SlotWord context) {
    const auto* target = reinterpret_cast<const DescriptionTarget*>(context);
    if (!target) return 1;
    const TableDescriptionParts parts = FileDlgTableDescriptionParts(text);
    SetSubItem(target->list, target->item, 2, parts.first);
    SetSubItem(target->list, target->item, 3, parts.middle);
    return 0;
}

// One table of the listing: an item at the end with its description;
// 1 stops the listing.
int TableArrived(const char* name, SlotWord context) {
    const auto* listing = reinterpret_cast<const ListingContext*>(context);
    if (!listing || !name) return 1;
    // An empty name is skipped and the listing goes on, whereas a null name or context stops it.
    if (!*name) return 0;
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = static_cast<int>(SendMessageA(listing->list, LVM_GETITEMCOUNT, 0, 0));
    it.pszText = const_cast<char*>(name);
    // The returned index, not the requested one, is used for the description, since a sorting list
    // view may place the item elsewhere. A negative index means the insertion failed and ends the
    // listing.
    const int at = static_cast<int>(SendMessageA(listing->list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    if (at < 0) return 1;
    DescriptionTarget target{listing->list, at};
    XGetCategoryInfo(listing->typeIndex, kInfoKindDescription, listing->connection, 0, reinterpret_cast<SlotWord>(name),
                     reinterpret_cast<SlotWord>(&ListedDescriptionArrived), reinterpret_cast<SlotWord>(&target));
    return 0;
}

// The common dialog takes the table list's rectangle again.
void GiveBackRectangle(HWND dialog, const FileDlgRecord& record) {
    RECT r{};
    // Reads this dialog's rectangle, so it has to run while the window still exists; callers do it
    // before EndDialog.
    if (!record.dialog || !GetWindowRect(dialog, &r)) return;
    SetWindowPos(record.dialog, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The outcome property and the help command go to the child dialog when there is one, else to the
// common dialog itself.
HWND ChildOf(const FileDlgRecord& record) { return record.childDialog ? record.childDialog : record.dialog; }

void MarkNoTable(const FileDlgRecord& record) {
    if (HWND child = ChildOf(record)) SetPropA(child, app::PropName(kPropTableListOutcome), reinterpret_cast<HANDLE>(-1));
}

// Copies texts, item data and the selection, replacing what `to` held. With either window null
// nothing happens.
void CopyCombo(HWND from, HWND to) {
    if (!from || !to) return;
    SendMessageA(to, CB_RESETCONTENT, 0, 0);
    const int count = static_cast<int>(SendMessageA(from, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(from, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // One more than the reported length, because CB_GETLBTEXT also writes a closing NUL; a
        // text of 5 characters gets 6 bytes. An error length still leaves room for the NUL.
        std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
        SendMessageA(from, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        const LRESULT at = SendMessageA(to, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The data goes to the index CB_ADDSTRING returned, so it stays with its text even if the
        // target box sorts its entries.
        if (at >= 0) SendMessageA(to, CB_SETITEMDATA, static_cast<WPARAM>(at), SendMessageA(from, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    SendMessageA(to, CB_SETCURSEL, static_cast<WPARAM>(SendMessageA(from, CB_GETCURSEL, 0, 0)), 0);
}

void AddColumns(HWND list) {
    static const int kTitles[kColumns] = {IDS_TABLE_LIST_NAME, IDS_TABLE_LIST_SIZE, IDS_TABLE_LIST_KIND,
                                          IDS_TABLE_LIST_REMARKS};
    for (int i = 0; i < kColumns; ++i) {
        std::string title = app::UtilLoadText(kTitles[i]);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = kColumnWidth;
        column.pszText = title.data();
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// The type index of the common dialog's selected data-source entry, else -1.
int CommonTypeIndex(const FileDlgRecord& record) {
    HWND types = FileDlgFindControl(record.dialog, kTableListTypes);
    const LRESULT at = types ? SendMessageA(types, CB_GETCURSEL, 0, 0) : CB_ERR;
    // The selection serves directly as an index into typeList, which relies on the combo box
    // listing the entries in that order. With 5 entries, a selection of 4 is the last one
    // accepted.
    if (at < 0 || static_cast<size_t>(at) >= record.typeList.size()) return -1;
    const FileDlgTypeEntry& entry = record.typeList[static_cast<size_t>(at)];
    // A query-file entry carries a type index too, but it is no data source to connect to and
    // gives -1.
    return entry.kind == kTypeDataSource ? entry.value : -1;
}

// The folder's connection; without one Connect is run on the folder (one
// new to the tree is taken as the type's first level).
const MirrorEntry* ConnectFolder(const FileDlgRecord& record) {
    const std::string& folder = record.tableListFolder;
    const MirrorEntry* entry = MirrorFindConnection(folder);
    if (entry && entry->connection && entry->connection->handle) return entry;
    const int typeIndex = CommonTypeIndex(record);
    const DataSourceTypeRecord* type = MirrorTypeRecord(typeIndex);
    if (!type || folder.empty()) return entry;
    // A folder already in the tree keeps its place there.
    if (!MirrorIsFolder(folder)) {
        if (!MirrorAddFolder(folder)) return entry;
        // These properties are set only on a folder just added, and before FileDlgExConnect runs
        // on it.
        MirrorSetProp(folder, kMirrorTypeCode, type->typeCode);
        MirrorSetProp(folder, kMirrorKind, MirrorFolderKind(typeIndex, 1));
        MirrorSetProp(folder, kMirrorLevel, 1);
        MirrorSetProp(folder, kMirrorListedAt, 0);
    }
    FileDlgExConnect(typeIndex, folder);
    // Looked up again, since `entry` was fetched before the folder was added and connected.
    return MirrorFindConnection(folder);
}

BOOL Init(HWND dialog, FileDlgRecord* record) {
    if (!record) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    // Stored first: Command finds the record through this property and ignores commands without
    // it.
    SetPropA(dialog, app::PropName(kRecordProp), record);
    app::BeginWaitCursor();
    const MirrorEntry* entry = ConnectFolder(*record);
    app::EndWaitCursor();
    // The dialog takes the common dialog's place, caption and lists.
    RECT r{};
    // The rectangle has to be read here, before the common dialog is shrunk to zero size further
    // down; GiveBackRectangle later restores it from this dialog's rectangle.
    if (record->dialog && GetWindowRect(record->dialog, &r)) {
        SetWindowPos(dialog, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        SetWindowTextA(dialog, WindowText(record->dialog).c_str());
    }
    CopyCombo(FileDlgFindControl(record->dialog, kTableListTypes), GetDlgItem(dialog, kTableListTypes));
    HWND lookIn = GetDlgItem(dialog, kTableListLookIn);
    const std::string folder = record->tableListFolder;
    // Shows only the last path part: in "C:\Data\Sales" the last separator is at 7, so the text
    // from 8, "Sales", is shown. A folder without a separator is shown whole.
    const std::string shown = folder.substr(folder.find_last_of("\\/") == std::string::npos ? 0 : folder.find_last_of("\\/") + 1);
    SendMessageA(lookIn, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    SendMessageA(lookIn, CB_SETCURSEL, 0, 0);
    CheckDlgButton(dialog, kTableListReadOnly, (record->ofn.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    AddColumns(GetDlgItem(dialog, kTableListView));
    if (record->dialog) SetWindowPos(record->dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Without a connection (none was made) there is nothing to list: back
    // to the common dialog.
    if (!entry || !entry->connection || !entry->connection->handle) {
        // Posted, not called, so that Init finishes before GoBack ends the dialog.
        PostMessageA(dialog, WM_COMMAND, kCmdTableListBack, 0);
        return TRUE;
    }
    // typeIndexPlusOne is 1-based, so a stored 5 becomes type index 4, and 0 becomes -1.
    auto* listing = new ListingContext{GetDlgItem(dialog, kTableListView), entry->typeIndexPlusOne - 1, entry->connection->handle};
    // Posting lets initialisation end before the possibly slow listing starts.
    PostMessageA(dialog, kMsgFillTableList, 0, reinterpret_cast<LPARAM>(listing));
    return TRUE;
}

void Fill(HWND dialog, ListingContext* listing) {
    if (!listing) return;
    app::BeginWaitCursor();
    // The engine calls TableArrived with `listing` during this call; the context is deleted only
    // afterwards.
    XGetTables(listing->typeIndex, listing->connection, reinterpret_cast<SlotWord>(&TableArrived),
               reinterpret_cast<SlotWord>(listing));
    app::EndWaitCursor();
    InvalidateRect(dialog, nullptr, TRUE);
    delete listing;
}

// The type index of this dialog's selected type entry, else the folder's.
int ChosenTypeIndex(HWND dialog, const FileDlgRecord& record, const MirrorEntry& entry) {
    const LRESULT at = SendDlgItemMessageA(dialog, kTableListTypes, CB_GETCURSEL, 0, 0);
    if (at >= 0 && static_cast<size_t>(at) < record.typeList.size() && record.typeList[at].kind == kTypeDataSource)
        return record.typeList[at].value;
    return entry.typeIndexPlusOne - 1;
}

// Resolves the typed name to a table. On success the location is filled and the closing command
// posted; on an empty name, a missing connection or a failure the dialog stays open.
void OnOk(HWND dialog, FileDlgRecord& record) {
    std::string typed = WindowText(GetDlgItem(dialog, kTableListName));
    const std::string name = app::StrTrimBlanks(typed.data());
    const MirrorEntry* entry = MirrorFindConnection(record.tableListFolder);
    if (name.empty() || !entry) return;
    EngineConnectionRecord* connection = entry->connection;
    OpenParameterBlock options{};
    FileDlgLocation working{};
    // Without a location in the record the result goes into this local and is dropped on return.
    FileDlgLocation& target = record.location ? *record.location : working;
    schema::ATableSpec tableSpec{};
    const int readOnly = (record.ofn.Flags & OFN_READONLY) ? 1 : 0;
    // makePath gets the type index plus one, the same 1-based form as typeIndexPlusOne: index 4 is
    // passed as 5.
    int result = FileDlgAcceptCalls().makePath(name.c_str(), ChosenTypeIndex(dialog, record, *entry) + 1, &connection,
                                               &options, &tableSpec, readOnly);
    if (result == kLocationNotFound) {
        // Saving names a table yet to be made; opening needs one that is there.
        result = kLocationOpened;
        if (!(record.flags & kDlgSaving)) {
            app::ErrorReportRecord report;
            report.status = kStatusNotFound;
            // The name makePath left in the table spec is reported if there is one, otherwise the
            // name as typed.
            report.msgArg1 = app::MsgArg(tableSpec.name[0] ? tableSpec.name : name.c_str());
            app::ReportError(&report);
            result = kLocationFailed;
        }
    }
    // The caller opens the table again from the location.
    schema::TblCloseSource(&tableSpec);
    if (result != kLocationOpened) return;
    target.tableSpec = tableSpec;
    PostMessageA(dialog, WM_COMMAND, kCmdTableListChosen, 0);
}

// Returns to the common dialog with the typed name, but an empty name leaves the common dialog's
// own text alone. The outcome property and acceptState are set before the dialog ends with 0.
void GoBack(HWND dialog, FileDlgRecord& record) {
    GiveBackRectangle(dialog, record);
    const std::string name = WindowText(GetDlgItem(dialog, kTableListName));
    if (!name.empty()) {
        if (HWND common = FileDlgFindControl(record.dialog, kTableListName)) SetWindowTextA(common, name.c_str());
    }
    MarkNoTable(record);
    record.acceptState = kTableListWentBack;
    EndDialog(dialog, 0);
}

// A selection in one of the dialog's lists is made in the common dialog,
// which then shows it.
void FollowSelection(HWND dialog, FileDlgRecord& record, int id) {
    HWND own = GetDlgItem(dialog, id);
    HWND common = FileDlgFindControl(record.dialog, id);
    if (common && id == kTableListTypes) {
        const std::string text = WindowText(own);
        // Searches from the top for an entry that begins with the text. Without a match the common
        // dialog keeps its selection.
        const LRESULT at = SendMessageA(common, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (at >= 0) {
            SendMessageA(common, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            // CB_SETCURSEL sends no CBN_SELCHANGE of its own, so the notification is sent by hand
            // to make the common dialog react.
            SendMessageA(GetParent(common), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(common));
        }
    }
    // Reached for both combo boxes; a look-in selection only goes back, without choosing anything
    // in the common dialog.
    GoBack(dialog, record);
}

BOOL Command(HWND dialog, WPARAM wParam) {
    FileDlgRecord* record = RecordOf(dialog);
    if (!record) return FALSE;
    const int id = LOWORD(wParam);
    switch (id) {
    case IDOK: OnOk(dialog, *record); return TRUE;
    case IDCANCEL:
        GiveBackRectangle(dialog, *record);
        MarkNoTable(*record);
        // Cancelling here cancels the common dialog too, unlike going back. It is posted, so it is
        // handled after this command returns.
        if (record->dialog) PostMessageA(record->dialog, WM_COMMAND, IDCANCEL, 0);
        EndDialog(dialog, 0);
        return TRUE;
    case kCmdTableListUp:
    case kCmdTableListBack: GoBack(dialog, *record); return TRUE;
    case kCmdTableListChosen:
        GiveBackRectangle(dialog, *record);
        // Absence of the property stands for a chosen table, so a -1 left by an earlier run must
        // go.
        if (HWND child = ChildOf(*record)) RemovePropA(child, app::PropName(kPropTableListOutcome));
        EndDialog(dialog, 1);
        return TRUE;
    case kTableListHelp:
        if (HWND child = ChildOf(*record)) PostMessageA(child, WM_COMMAND, kTableListHelp, 0);
        return TRUE;
    case kTableListReadOnly: {
        const bool on = IsDlgButtonChecked(dialog, kTableListReadOnly) == BST_CHECKED;
        // The flag in the record is what OnOk reads, so it is kept in step with the check box, as
        // is the common dialog's own box.
        if (on) record->ofn.Flags |= OFN_READONLY;
        else record->ofn.Flags &= ~static_cast<DWORD>(OFN_READONLY);
        if (HWND common = FileDlgFindControl(record->dialog, kTableListReadOnly))
            SendMessageA(common, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        return TRUE;
    }
    case kTableListTypes:
    case kTableListLookIn:
        if (HIWORD(wParam) == CBN_SELCHANGE) FollowSelection(dialog, *record, id);
        return TRUE;
    default: return FALSE;
    }
}

BOOL Notify(HWND dialog, const NMHDR* header) {
    if (!header || header->idFrom != static_cast<UINT_PTR>(kTableListView)) return FALSE;
    HWND list = header->hwndFrom;
    if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // The notification comes for many state changes, also when an item loses focus; only the
        // item that gains focus fills the name and the pane.
        if (!(change->uNewState & LVIS_FOCUSED) || change->iItem < 0) return FALSE;
        const std::string name = ItemText(list, change->iItem, 0);
        HWND edit = GetDlgItem(dialog, kTableListName);
        // Text that already matches is not set again, which would reset the caret and raise
        // another change notification.
        if (WindowText(edit) != name) SetWindowTextA(edit, name.c_str());
        const std::string about = ItemText(list, change->iItem, 2) + ItemText(list, change->iItem, 3);
        SetDlgItemTextA(dialog, kTableListPane, about.c_str());
        return TRUE;
    }
    if (header->code == static_cast<UINT>(NM_DBLCLK)) {
        const int focused = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        // A name typed differently from the item is not taken by a double click.
        if (focused >= 0 && WindowText(GetDlgItem(dialog, kTableListName)) == ItemText(list, focused, 0))
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// "a.b.c.d" gives "a" and "b.c", and the text after the last point is dropped. With a single
// point, as in "a.b", only the first part is filled. Null counts as empty.
TableDescriptionParts FileDlgTableDescriptionParts(const char* description) {
    TableDescriptionParts parts;
    const std::string text = description ? description : "";
    const size_t first = text.find('.');
    if (first == std::string::npos) return parts;
    const size_t last = text.rfind('.');
    parts.first = text.substr(0, first);
    if (last > first) parts.middle = text.substr(first + 1, last - first - 1);
    return parts;
}

INT_PTR CALLBACK FileDlgTableListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return Init(dialog, reinterpret_cast<FileDlgRecord*>(lParam));
    case WM_COMMAND: return Command(dialog, wParam);
    case WM_NOTIFY: return Notify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case kMsgFillTableList: Fill(dialog, reinterpret_cast<ListingContext*>(lParam)); return TRUE;
    case WM_DESTROY: {
        // A listing still queued is dropped with its context.
        MSG queued{};
        while (PeekMessageA(&queued, dialog, kMsgFillTableList, kMsgFillTableList, PM_REMOVE))
            delete reinterpret_cast<ListingContext*>(queued.lParam);
        // The record is read before the property that leads to it is removed on the next line.
        if (FileDlgRecord* record = RecordOf(dialog); record && record->dialog) SetFocus(record->dialog);
        RemovePropA(dialog, app::PropName(kRecordProp));
        return FALSE;
    }
    default: return FALSE;
    }
}

bool FileDlgUsesTableList(int typeIndex) { return MirrorTypeProperty(typeIndex, kPkTablesAsObjects) != 0; }

INT_PTR FileDlgRunTableList(FileDlgRecord& record, const std::string& folder) {
    // The folder is set only while the modal dialog runs; Init and OnOk read it from the record.
    record.tableListFolder = folder;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kTemplateTableList, app::App().mainWindow,
                                                                 FileDlgTableListProc, reinterpret_cast<LPARAM>(&record));
    record.tableListFolder.clear();
    // Only the chosen command ends the dialog with 1; whatever else comes back counts as no table.
    return result == 1 ? 1 : 0;
}

}  // namespace files
