// The lists and combo boxes of the classic file dialog.
#include "file_dialog_classic_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "app_state.h"
#include "file_dialog_classic.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "message_box.h"
#include "platform/win_dlgdir.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "util_misc.h"

namespace files {
namespace {

// Extends the common dialog's own list and combo boxes through window procedures that watch for
// content resets. A reset posts a message to the same control, and handling it adds what the
// common dialog does not know: database files in the lists, engine connections in the drive combo
// box. Owner drawing later recognises these entries by a marker byte at the end of the text or by
// item data found in a shared set. One static state holds that set, the remembered open database,
// the saved folder text and a cached icon. The subclassing must be undone while the controls still
// exist, which also frees the connection items.
constexpr int kChoiceProp = 0;      // chosen item + 1, or -1: nothing remembered
constexpr int kOpenEntryProp = 1;   // list 1121: the open database's entry
constexpr int kPreviousProp = 2;    // the control's previous procedure
constexpr int kConnectionChars = 80;
constexpr int kFolderChars = 261;
constexpr int kRefillTries = 100;
constexpr uint32_t kWithoutLiveConnections = 0x800000;
constexpr uint32_t kPictureExport = 0x8000000;
constexpr uint32_t kLimitedNames = 0x3000000;
constexpr COLORREF kBitmapKey = RGB(248, 0, 248);
constexpr int kIndentPerLevel = 4;
constexpr int kTextGap = 4;
constexpr int kConnectionTextGap = 7;

// One classic dialog at a time: what it keeps across messages.
struct ClassicState {
    std::string openDatabase;   // the remembered open database file
    bool chooseOpenDatabase = false;
    std::string savedFolderText;
    std::string activeConnectionText;
    int refillTries = 0;
    // This set owns the items. A pointer read from a combo box counts as a connection item only
    // when it is found here, and deleting an item goes together with taking it out of the set.
    std::set<ClassicConnectionItem*> items;  // connection items the combo boxes hold
    HBITMAP typeIcon = nullptr;
    int typeIconType = -1;
};

ClassicState& ClassicListState() {
    static ClassicState state;
    return state;
}

WNDPROC ClassicPrevious(HWND control) { return reinterpret_cast<WNDPROC>(GetPropA(control, app::PropName(kPreviousProp))); }

// The previous procedure is read from the control's property for each message and run through
// CallWindowProcA, because the stored value may be a system handle and not a plain function
// address. Without the property the message goes to DefWindowProcA.
LRESULT ClassicPassOn(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WNDPROC previous = ClassicPrevious(control)) return CallWindowProcA(previous, control, message, wParam, lParam);
    return DefWindowProcA(control, message, wParam, lParam);
}

// Returns an empty string when the index is invalid, since LB_GETTEXTLEN then answers a negative
// value. The reported length can exceed the real one, so the text is cut at its terminator after
// the copy.
std::string ClassicListText(HWND list, int index) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool ClassicIsMarker(char c) { return c == kMarkDatabaseClosed || c == kMarkDatabaseOpen; }

std::string ClassicLower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The data-source type the type combo box's entry `at` stands for.
const DataSourceTypeRecord* ClassicChosenType(const FileDlgRecord& record, LRESULT at) {
    // The combo box position is used directly as an index into typeList, so both must keep the
    // same order. No selection (-1), a position past the end or a missing type table gives null.
    if (at < 0 || static_cast<size_t>(at) >= record.typeList.size() || !record.typeTable) return nullptr;
    const FileDlgTypeEntry& entry = record.typeList[static_cast<size_t>(at)];
    if (entry.kind != kTypeDataSource || entry.value < 0 || static_cast<uint32_t>(entry.value) >= record.typeTableSize)
        return nullptr;
    return &record.typeTable[entry.value];
}

std::string ClassicFirstExtension(const DataSourceTypeRecord& type) {
    // The inline extension may fill all 4 bytes without a terminator, hence strnlen. Only the part
    // before the first semicolon counts: "abc;xyz" gives "abc", and a list without a semicolon is
    // returned whole.
    std::string list = type.extensions ? type.extensions : std::string(type.inlineExtension, strnlen(type.inlineExtension, 4));
    return list.substr(0, list.find(';'));
}

bool ClassicHasExtension(const std::string& name, const std::string& extension) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && !extension.empty() && ClassicLower(name.substr(dot + 1)) == ClassicLower(extension);
}

// Looks for the name marked closed, then marked open, then without a marker, so a file is found
// whichever way it is listed. The start index -1 makes the search cover the whole list.
int ClassicFindMarked(HWND list, const std::string& name) {
    for (char marker : {kMarkDatabaseClosed, kMarkDatabaseOpen, '\0'}) {
        const std::string wanted = marker ? name + marker : name;
        const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(wanted.c_str()));
        if (at >= 0) return static_cast<int>(at);
    }
    return -1;
}

// The database files of the chosen type in the current folder are listed,
// marked closed; the remembered open one marked open.
void AddDatabaseFiles(FileDlgRecord& record, HWND list, const DataSourceTypeRecord& type) {
    const std::string extension = ClassicFirstExtension(type);
    if (extension.empty()) return;
    HWND scan = GetDlgItem(record.dialog, kClassicScanList);
    WIN32_FIND_DATAA found{};
    // The pattern has no path, so the search runs in the process's current directory, which must
    // already be the folder the dialog shows.
    const std::string pattern = "*." + extension;
    if (HANDLE search = FindFirstFileA(pattern.c_str(), &found); search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::string name = ClassicLower(found.cFileName);
            // The name is noted in the scan list even when the visible list already has it,
            // because RemoveScanned works from the scan list alone.
            if (scan) SendMessageA(scan, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            if (ClassicFindMarked(list, name) < 0)
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((name + kMarkDatabaseClosed).c_str()));
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    ClassicState& state = ClassicListState();
    // A remembered database of another type is left out, so switching the type combo box does not
    // bring it into a list it does not belong to.
    if (!ClassicHasExtension(state.openDatabase, extension)) return;
    const std::string name = ClassicLower(state.openDatabase);
    int at = ClassicFindMarked(list, name);
    if (at >= 0) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    // The entry is replaced because its marker is part of its text. A found entry goes back in at
    // the position it had; a name that was not listed is added with LB_ADDSTRING, which ignores
    // the index.
    at = static_cast<int>(SendMessageA(list, at >= 0 ? LB_INSERTSTRING : LB_ADDSTRING, static_cast<WPARAM>(at),
                                       reinterpret_cast<LPARAM>((name + kMarkDatabaseOpen).c_str())));
    if (at < 0) return;
    if (state.chooseOpenDatabase) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SetPropA(list, app::PropName(kOpenEntryProp), reinterpret_cast<HANDLE>(static_cast<intptr_t>(at)));
    FileDlgShowCurrentFolder(&record, name.c_str());
}

void ListFilled(HWND list, LRESULT typeAt) {
    FileDlgRecord* record = FileDlgRecordOf(GetParent(list));
    if (!record) return;
    // With no data-source type chosen, -1 goes to the label choice, which selects the wording for
    // files. Database files are added only to the file list, and only when the type has bit 0x4.
    const DataSourceTypeRecord* type = ClassicChosenType(*record, typeAt);
    const int label = FileDlgClassicNameLabel(type ? static_cast<int32_t>(type->kindFlags) : -1, record->flags);
    if (HWND text = GetDlgItem(record->dialog, kClassicNameLabel)) SetWindowTextA(text, app::UtilLoadText(label).c_str());
    if (GetDlgCtrlID(list) == kClassicFileList && type && (type->kindFlags & 0x4))
        AddDatabaseFiles(*record, list, *type);
}

// The scanned database files leave the list again.
void RemoveScanned(HWND list) {
    HWND scan = GetDlgItem(GetParent(list), kClassicScanList);
    if (!scan) return;
    const LRESULT count = SendMessageA(scan, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        // The entry is searched by name each time, not by a stored index, because every deletion
        // shifts the entries after it.
        const int at = ClassicFindMarked(list, ClassicListText(scan, i));
        if (at >= 0) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    }
    // Emptying the scan list makes a second removal request do nothing.
    SendMessageA(scan, LB_RESETCONTENT, 0, 0);
}

LRESULT CALLBACK FileDlgClassicListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LB_RESETCONTENT) {
        const LRESULT typeAt = SendDlgItemMessageA(GetParent(list), kClassicTypeCombo, CB_GETCURSEL, 0, 0);
        // The message is posted, not sent, so it is handled only after the current reset has been
        // passed on and the code that caused it has returned to the message loop. The type
        // selection travels in wParam as it was at the time of the reset.
        PostMessageA(list, kMsgClassicListFilled, static_cast<WPARAM>(typeAt), 1);
    } else if (message == kMsgClassicListFilled) {
        // The cast through int brings a "no selection" of -1 back as a negative number after its
        // trip through the unsigned wParam.
        if (lParam == 1)
            ListFilled(list, static_cast<LRESULT>(static_cast<int>(wParam)));
        else
            RemoveScanned(list);
        return 0;
    }
    return ClassicPassOn(list, message, wParam, lParam);
}

ClassicConnectionItem* ClassicItemOf(HWND combo, WPARAM at) {
    // The other entries of the box carry item data that is not ours, so the value is only looked
    // up in the set and never dereferenced before it is found there. CB_ERR fails the lookup in
    // the same way.
    auto* item = reinterpret_cast<ClassicConnectionItem*>(SendMessageA(combo, CB_GETITEMDATA, at, 0));
    return ClassicListState().items.count(item) ? item : nullptr;
}

void ClassicFreeItem(ClassicConnectionItem* item) {
    // Erasing first makes the call harmless for null, for foreign pointers and for an item already
    // freed.
    if (ClassicListState().items.erase(item)) delete item;
}

LRESULT CALLBACK FileDlgConnComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CB_RESETCONTENT: {
        // The selection and the items must be read before the message is passed on, since the
        // reset discards both.
        const LRESULT chosen = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        // The emptied box no longer holds its connection items.
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) ClassicFreeItem(ClassicItemOf(combo, static_cast<WPARAM>(i)));
        ClassicListState().refillTries = 0;
        PostMessageA(combo, kMsgClassicConnectionsRefill, static_cast<WPARAM>(chosen), 0);
        break;
    }
    // The item is freed before the deletion is passed on, because afterwards the index no longer
    // leads to its item data.
    case CB_DELETESTRING: ClassicFreeItem(ClassicItemOf(combo, wParam)); break;
    case kMsgClassicRememberChoice:
        // One is added so that item 0 is stored as 1; a stored 0 would look the same as a missing
        // property.
        SetPropA(combo, app::PropName(kChoiceProp), reinterpret_cast<HANDLE>(static_cast<intptr_t>(wParam) + 1));
        return 0;
    case kMsgClassicConnectionsRefill: {
        FileDlgRecord* record = FileDlgRecordOf(GetParent(combo));
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        if (!record) return 0;
        if (count <= 0 || SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) {
            // The common dialog has not refilled the box yet.
            if (++ClassicListState().refillTries < kRefillTries) PostMessageA(combo, message, wParam, lParam);
            return 0;
        }
        if (record->flags & kWithoutLiveConnections) return 0;
        SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
        FileDlgClassicAddConnections(*record);
        SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
        const auto wanted = static_cast<LRESULT>(static_cast<int>(wParam));
        // count was taken before the connections went in. With 5 entries at first and 2
        // connections added, an earlier selection of 6 is restored, while one of 2 is left to what
        // the common dialog selected itself.
        if (wanted >= count && wanted < SendMessageA(combo, CB_GETCOUNT, 0, 0))
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(wanted), 0);
        return 0;
    }
    default: break;
    }
    return ClassicPassOn(combo, message, wParam, lParam);
}

void ClassicSubclassOne(HWND control, WNDPROC procedure) {
    // A control that already has the property is skipped. Subclassing it twice would record this
    // procedure as its own predecessor, and ClassicPassOn would then call itself without end.
    if (!control || ClassicPrevious(control)) return;
    const LONG_PTR previous = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    SetPropA(control, app::PropName(kPreviousProp), reinterpret_cast<HANDLE>(previous));
}

void ClassicUnsubclassOne(HWND control) {
    if (!control) return;
    // For a control that was never subclassed the property is missing and its procedure stays as
    // it is, so callers may pass any control of the dialog.
    if (WNDPROC previous = ClassicPrevious(control))
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(control, app::PropName(kPreviousProp));
}

// The number of folder levels of the current folder, for the indent.
int ClassicFolderDepth() {
    char folder[kFolderChars] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    int depth = 0;
    bool inName = false;
    for (const char* p = folder; *p; ++p) {
        const bool separator = *p == '\\' || *p == '/';
        if (!separator && !inName) ++depth;
        inName = !separator;
    }
    if (folder[0] && folder[1] == ':') ++depth;  // the drive counts once more
    return depth;
}

HBITMAP DatabaseBitmap(bool open) {
    // Both bitmaps are loaded on first use and kept for later calls, so callers must not delete
    // what they get. A failed load leaves null and is tried again next time.
    static HBITMAP closedBitmap = nullptr;
    static HBITMAP openBitmap = nullptr;
    HBITMAP& bitmap = open ? openBitmap : closedBitmap;
    if (!bitmap && app::App().resources) bitmap = LoadBitmapA(app::App().resources, open ? "dbopen" : "dbclose");
    return bitmap;
}

void ClassicFillItem(const DRAWITEMSTRUCT& draw) {
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    SetBkColor(draw.hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(draw.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // Drawing no text with ETO_OPAQUE fills the rectangle in the background colour. It has to come
    // before icon and text, which it would paint over; the colours set here also serve the text
    // drawn afterwards.
    ExtTextOutA(draw.hDC, 0, 0, ETO_OPAQUE, &draw.rcItem, nullptr, 0, nullptr);
}

// A bitmap centred in the item's height from `left`; where the text begins.
int ClassicDrawIcon(const DRAWITEMSTRUCT& draw, HBITMAP bitmap, int left) {
    BITMAP info{};
    // Without a bitmap the unchanged left edge is returned, so the text simply starts further
    // left. Otherwise a bitmap 12 high in an item 16 high is drawn 2 pixels below its top.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return left;
    const int top = draw.rcItem.top + (draw.rcItem.bottom - draw.rcItem.top - info.bmHeight) / 2;
    app::DrawTransparentBitmap(draw.hDC, bitmap, left, top, info.bmWidth, info.bmHeight, kBitmapKey, 0, 0,
                               info.bmWidth, info.bmHeight);
    return left + info.bmWidth;
}

void DrawDatabaseItem(const DRAWITEMSTRUCT& draw, std::string text) {
    // The text must not be empty and must end in a marker, which the caller checks. The marker
    // selects the bitmap and is removed before the name is drawn.
    const bool open = text.back() == kMarkDatabaseOpen;
    text.pop_back();
    ClassicFillItem(draw);
    const int left = ClassicDrawIcon(draw, DatabaseBitmap(open), draw.rcItem.left + kIndentPerLevel * ClassicFolderDepth());
    RECT area = draw.rcItem;
    area.left = left + kTextGap;
    const std::string shown = ClassicLower(text);
    DrawTextA(draw.hDC, shown.c_str(), static_cast<int>(shown.size()), &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

bool DrawConnectionItem(FileDlgRecord& record, HWND combo, const DRAWITEMSTRUCT& draw) {
    // An empty combo box is drawn with item -1, which has no text or item data to fetch.
    if (static_cast<int>(draw.itemID) < 0) return false;
    const ClassicConnectionItem* item = ClassicItemOf(combo, draw.itemID);
    if (!item || item->typeIndexPlusOne <= 0) return false;
    HBITMAP icon = nullptr;
    const int typeIndex = item->typeIndexPlusOne - 1;
    if (record.typeTable && static_cast<uint32_t>(typeIndex) < record.typeTableSize) {
        const DataSourceTypeRecord& type = record.typeTable[typeIndex];
        ClassicState& state = ClassicListState();
        // One icon is cached, for the type drawn last. The type index is recorded even when
        // loading gives null, so a type without an icon is not tried again for each item; the old
        // bitmap is deleted before it is replaced.
        if (state.typeIconType != typeIndex) {
            if (state.typeIcon) DeleteObject(state.typeIcon);
            const auto library = reinterpret_cast<HINSTANCE>(type.library);
            // kBuiltInLibrary is compared for and kept away from LoadBitmapA, as is a null
            // library; such types are drawn without an icon.
            state.typeIcon = type.library && type.library != kBuiltInLibrary ? LoadBitmapA(library, "diskicon") : nullptr;
            state.typeIconType = typeIndex;
        }
        icon = state.typeIcon;
    }
    char text[kConnectionChars + 1] = {};
    // A longer text would overrun the buffer, so it is not fetched and the item shows without
    // text. Names added by FileDlgClassicAddConnection are cut to 80 characters and always fit.
    if (SendMessageA(combo, CB_GETLBTEXTLEN, draw.itemID, 0) <= kConnectionChars)
        SendMessageA(combo, CB_GETLBTEXT, draw.itemID, reinterpret_cast<LPARAM>(text));
    ClassicFillItem(draw);
    RECT area = draw.rcItem;
    area.left = ClassicDrawIcon(draw, icon, draw.rcItem.left) + kConnectionTextGap;
    DrawTextA(draw.hDC, text, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    return true;
}

}  // namespace

int FileDlgClassicNameLabel(int32_t namingFlags, uint32_t flags) {
    // Rows by what the type names, columns: a picture export, a limited
    // name, neither.
    static constexpr int kLabels[4][3] = {
        {55668, 55672, 55660},  // a file
        {55666, 55670, 55658},  // a server
        {55667, 55671, 55659},  // a database file
        {55669, 55673, 55661},  // a category
    };
    // The picture export bit wins over the limited-name bits, of which either one is enough.
    const int column = (flags & kPictureExport) ? 0 : (flags & kLimitedNames) ? 1 : 2;
    int row = 3;
    // The order of the tests decides when several bits are set: 0x3 counts as a file, 0x5 as a
    // server. Flags of 0x4 with no dialog flags give row 2, column 2, which is 55659; 0x8 with a
    // limited name gives 55673. Zero and negative values count as a file.
    if (namingFlags <= 0 || (namingFlags & 0x2))
        row = 0;
    else if (namingFlags & 0x1)
        row = 1;
    else if (namingFlags & 0x4)
        row = 2;
    return kLabels[row][column];
}

void FileDlgClassicSubclass(HWND dialog) {
    for (int id : {kClassicFileList, kClassicServerList}) ClassicSubclassOne(GetDlgItem(dialog, id), &FileDlgClassicListProc);
    ClassicSubclassOne(GetDlgItem(dialog, kClassicDriveCombo), &FileDlgConnComboProc);
}

void FileDlgClassicUnsubclass(HWND dialog) {
    // The connection and type combo boxes are not subclassed by FileDlgClassicSubclass; they are
    // listed here so that their properties are removed as well.
    for (int id : {kClassicFileList, kClassicServerList, kClassicDriveCombo, kClassicConnectionCombo, kClassicTypeCombo}) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) continue;
        if (id == kClassicDriveCombo) {
            const LRESULT count = SendMessageA(control, CB_GETCOUNT, 0, 0);
            // The box still holds the old pointers after this, but they are no longer in the set,
            // so ClassicItemOf answers null for them.
            for (LRESULT i = 0; i < count; ++i) ClassicFreeItem(ClassicItemOf(control, static_cast<WPARAM>(i)));
        }
        ClassicUnsubclassOne(control);
        RemovePropA(control, app::PropName(kChoiceProp));
        RemovePropA(control, app::PropName(kOpenEntryProp));
    }
    // A box's drop-down list is owned by the dialog and may be gone before the
    // dialog hears WM_DESTROY, taking its item data with it: whatever the boxes
    // no longer list is freed here.
    std::set<ClassicConnectionItem*>& left = ClassicListState().items;
    for (ClassicConnectionItem* item : left) delete item;
    left.clear();
}

bool FileDlgClassicOwnsItem(const ClassicConnectionItem* item) {
    // Only the address is compared, so item data of unknown origin can be passed in. The
    // const_cast merely matches the set's key type.
    return ClassicListState().items.count(const_cast<ClassicConnectionItem*>(item)) != 0;
}

int FileDlgClassicAddConnection(HWND combo, EngineConnectionRecord* connection, int typeIndex) {
    if (!combo || !connection) return -1;
    // The name may fill its field without a terminator, so reading stops after 80 characters.
    const std::string shown(connection->name, strnlen(connection->name, kConnectionChars));
    const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // When the box refuses the text nothing has been allocated yet, so there is nothing to undo.
    if (at < 0) return -1;
    // The type index is stored plus one, so an index of -1 becomes 0, which drawing and activation
    // treat as an item without a type and pass over.
    auto* item = new ClassicConnectionItem{connection, typeIndex + 1};
    ClassicListState().items.insert(item);
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(item));
    return static_cast<int>(at);
}

int FileDlgClassicAddConnections(FileDlgRecord& record) {
    HWND combo = GetDlgItem(record.dialog, kClassicDriveCombo);
    if (!combo) return 0;
    int added = 0;
    for (EngineConnectionRecord* c = GetConnectionList(); c; c = c->next) {
        const auto type = static_cast<int32_t>(c->typeIndex);
        // A connection qualifies when its type appears in the dialog's type list either as a data
        // source or as a query file. Those without a handle are skipped.
        const bool listed = FileDlgFindTypeEntry(record.typeList, kTypeDataSource, type) >= 0 ||
                            FileDlgFindTypeEntry(record.typeList, kTypeQueryFile, type) >= 0;
        if (!c->handle || !listed) continue;
        if (FileDlgClassicAddConnection(combo, c, type) < 0) continue;
        ++added;
    }
    return added;
}

void FileDlgClassicActivate(FileDlgRecord* record, WORD state) {
    if (!record || state == WA_INACTIVE) return;
    HWND combo = GetDlgItem(record->dialog, kClassicDriveCombo);
    const LRESULT chosen = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : -1;
    if (chosen < 0) return;
    const ClassicConnectionItem* item = ClassicItemOf(combo, static_cast<WPARAM>(chosen));
    // Drive entries have no item in the set, so activation leaves the box alone unless a
    // connection with a type is selected.
    if (!item || item->typeIndexPlusOne <= 0) return;
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0);
    if (length < 0) return;
    std::string& text = ClassicListState().activeConnectionText;
    text.assign(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    SetPropA(combo, app::PropName(kChoiceProp), reinterpret_cast<HANDLE>(static_cast<intptr_t>(chosen) + 1));
    PostMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
}

bool FileDlgClassicDraw(FileDlgRecord* record, int id, const DRAWITEMSTRUCT* draw) {
    if (!record || !draw) return false;
    if (id == kClassicCategoryList) return FileDlgClassicCalls().drawListItem ? (FileDlgClassicCalls().drawListItem(record->dialog, draw), true) : false;
    if (id == kClassicFileList || id == kClassicServerList) {
        // Item -1 stands for an empty list. False here and below means that nothing was drawn.
        if (static_cast<int>(draw->itemID) < 0) return false;
        const std::string text = ClassicListText(draw->hwndItem, static_cast<int>(draw->itemID));
        // The marker is tested before the server list's own drawing, so a database entry looks the
        // same in both lists.
        if (!text.empty() && ClassicIsMarker(text.back())) {
            DrawDatabaseItem(*draw, text);
            return true;
        }
        if (id == kClassicServerList && FileDlgClassicCalls().drawListItem) {
            FileDlgClassicCalls().drawListItem(record->dialog, draw);
            return true;
        }
        return false;
    }
    if (id == kClassicConnectionCombo || id == kClassicDriveCombo) return DrawConnectionItem(*record, draw->hwndItem, *draw);
    return false;
}

void FileDlgClassicResetServerState(FileDlgRecord* record) {
    if (!record) return;
    for (int id : {kClassicServerList, kClassicConnectionCombo})
        if (HWND control = GetDlgItem(record->dialog, id))
            SetPropA(control, app::PropName(kChoiceProp), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
    if (record->pendingPath)
        if (void* pending = GlobalLock(record->pendingPath)) {
            // The block behind pendingPath must be at least 261 bytes long, since that many are
            // cleared whatever it holds.
            std::memset(pending, 0, kFolderChars);
            GlobalUnlock(record->pendingPath);
        }
}

bool FileDlgDirSelect(HWND dialog, char* buffer, int size, int listId) {
    if (!buffer || size <= 0) return false;
    HWND list = GetDlgItem(dialog, listId);
    const LRESULT chosen = list ? SendMessageA(list, LB_GETCURSEL, 0, 0) : -1;
    if (chosen >= 0) {
        const std::string text = ClassicListText(list, static_cast<int>(chosen));
        // A server shows as a drive: "[-name-]".
        if (text.size() > 4 && text.compare(0, 2, "[-") == 0 && text.compare(text.size() - 2, 2, "-]") == 0) {
            const std::string name = text.substr(2, text.size() - 4) + ":";
            if (static_cast<int>(name.size()) >= size) return false;
            std::memcpy(buffer, name.c_str(), name.size() + 1);
            return true;
        }
    }
    // Keeps the system from showing its critical-error box, for instance for a drive without a
    // disk. The mode applies to the whole process, so it is put back right after the call.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL folder = DlgDirSelectExA(dialog, buffer, size, listId);
    SetErrorMode(previous);
    const size_t length = std::strlen(buffer);
    // One trailing dot is dropped, so "data." is returned as "data".
    if (length && buffer[length - 1] == '.') buffer[length - 1] = '\0';
    return folder != 0 || buffer[0] != '\0';
}

void FileDlgShowCurrentFolder(FileDlgRecord* record, const char* name) {
    if (!record) return;
    HWND text = GetDlgItem(record->dialog, kClassicFolderText);
    if (!text) return;
    char folder[kFolderChars] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    std::string shown = folder;
    std::string added = name ? name : "";
    // The name may come straight from a list entry, so a marker is removed before it can reach the
    // visible text.
    if (!added.empty() && ClassicIsMarker(added.back())) added.pop_back();
    // A root such as "C:\" already ends in a backslash and gets no second one; "C:\data" with
    // "x.abc" becomes "c:\data\x.abc".
    if (!added.empty() && !shown.empty() && shown.back() != '\\') shown += '\\';
    shown = ClassicLower(shown + added);
    char current[kFolderChars] = {};
    GetWindowTextA(text, current, sizeof current);
    // An unchanged text must not be saved: a repeated call would otherwise replace the earlier
    // folder text with the one already showing.
    if (shown == current) return;
    ClassicListState().savedFolderText = current;
    SetWindowTextA(text, shown.c_str());
}

// Only records the name and the wish to select it. The list changes the next time AddDatabaseFiles
// fills it for a type with a matching extension.
void FileDlgClassicSetOpenDatabase(const std::string& name, bool choose) {
    ClassicListState().openDatabase = name;
    ClassicListState().chooseOpenDatabase = choose;
}

void FileDlgClassicForget() {
    ClassicState& state = ClassicListState();
    state.openDatabase.clear();
    state.chooseOpenDatabase = false;
    state.savedFolderText.clear();
    if (state.typeIcon) DeleteObject(state.typeIcon);
    state.typeIcon = nullptr;
    // Resetting the type index together with the icon forces a fresh load; otherwise the next
    // drawing of that type would take the null icon as its cached one. Connection items are not
    // touched here, as FileDlgClassicUnsubclass frees them.
    state.typeIconType = -1;
}

const std::string& FileDlgClassicSavedFolderText() { return ClassicListState().savedFolderText; }

void FileDlgClassicSetSavedFolderText(const std::string& text) { ClassicListState().savedFolderText = text; }

const std::string& FileDlgClassicOpenDatabase() { return ClassicListState().openDatabase; }

}  // namespace files
