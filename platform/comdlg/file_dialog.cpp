// The open and save dialogs: a folder view (sub-folders, then the files that
// match the chosen filter, found with FindFirstFileA), the name edit, the
// type and "look in" choices, validation of the typed name against the
// OFN_ flags, an optional hook procedure, and the result written back into
// the OPENFILENAME.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "COMDLG_ids.h"
#include "comdlg_internal.h"
#include "platform/win_commctrl.h"
#include "platform/win_listview.h"
#include "platform/win_shell.h"

namespace platform::comdlg {
namespace {

// The command a hook posts to end the dialog.
constexpr int kCommandEnd = 3;

// The position of a filter in `fd.filters` is also its position in the type combo box, since
// InitFileDialog adds the labels in this order; CurrentPatterns and the 1-based nFilterIndex both
// depend on that.
struct Filter {
    std::string label;
    std::vector<std::string> patterns;
};

// The state of one running dialog. It is a local of RunFileDialog, which stays in DialogBoxParamA
// while the dialog runs, so the window procedures may keep plain pointers to it. `ofn` belongs to
// the caller and is read and written in place.
struct FileDialog {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    bool multi = false;
    std::string folder;                 // without a trailing '/', "/" for the root
    std::vector<Filter> filters;
    // While this is not empty it overrides the chosen filter; picking another entry in the type
    // combo box clears it.
    std::vector<std::string> typedPatterns;  // a wildcard typed into the name edit
    // Index i here, index i in `isFolder` and item i of the list view describe the same entry.
    // Refresh rebuilds all three together; changing one alone would make a click open or choose
    // the wrong name.
    std::vector<std::string> entries;   // the list's items: folders first, flagged by kind
    std::vector<bool> isFolder;
    // The ids of the registered messages by which an old-style hook is asked about the final
    // choice and about a file in use. They stay 0 until RunFileDialog registers them.
    UINT fileOkMessage = 0;
    UINT shareMessage = 0;
    bool created = false;  // WM_INITDIALOG seen
    bool explorer = false;  // the hook is a child dialog's procedure
    HWND child = nullptr;
    // Holds back CDN_FOLDERCHANGE while the dialog is being filled, so that the first Navigate,
    // made by InitFileDialog, is not reported before CDN_INITDONE.
    bool ready = false;     // CDN_INITDONE sent
    HWND self = nullptr;    // the dialog
};

// Finds the state from a window handle. The frame is entered at its WM_INITDIALOG, and a hook's
// child dialog gets a second entry to the same FileDialog, so one state can appear under two
// handles.
std::map<HWND, FileDialog*>& FileDialogs() {
    static std::map<HWND, FileDialog*> dialogs;
    return dialogs;
}

// Splits at ';', trims blanks and drops empty pieces: "*.c; *.h;" gives "*.c" and "*.h". An empty
// text gives no patterns.
std::vector<std::string> SplitPatterns(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string p = text.substr(start, end - start);
        // For a piece of blanks alone find_first_not_of gives npos, and erasing npos characters
        // empties the string, so the piece is dropped below.
        p.erase(0, p.find_first_not_of(' '));
        while (!p.empty() && p.back() == ' ') p.pop_back();
        if (!p.empty()) out.push_back(p);
        start = end + 1;
    }
    return out;
}

// "label\0patterns\0...\0\0" into filters.
std::vector<Filter> ParseFilters(LPCSTR text) {
    std::vector<Filter> out;
    if (!text) return out;
    // Walks pairs of strings up to an empty label. "Text\0*.txt;*.md\0\0" gives one filter
    // labelled "Text" with two patterns. The double terminator is what stops the loop, so the
    // caller's text must have it.
    while (*text) {
        Filter f;
        f.label = text;
        text += f.label.size() + 1;
        // A label with no patterns after it ends the list and is not kept.
        if (!*text) break;
        f.patterns = SplitPatterns(text);
        text += std::strlen(text) + 1;
        out.push_back(std::move(f));
    }
    return out;
}

// A name that starts with '/' is already absolute and replaces the folder. The root is a case of
// its own so that "/" and "a" give "/a", not "//a".
std::string Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Makes a path absolute and resolves "." and "..", which is how the ".." entry of the list leads
// upwards: "/docs/old/.." becomes "/docs". Trailing slashes go, except for the root itself,
// because folders are later compared as plain strings.
std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    // GetFullPathNameA returns 0 on failure and the size it needs when the buffer is too small; in
    // both cases the path is handed back unchanged.
    if (n == 0 || n >= sizeof buffer) return path;
    std::string s = buffer;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool IsFolder(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// "/docs/a.txt" gives "/docs", "/a.txt" gives "/", and a name without a slash gives an empty
// string. The root gives itself, so a loop that climbs with this must stop at "/" on its own.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names in `folder` matching `pattern`; folders or files only.
void FindNames(const std::string& folder, const std::string& pattern, bool folders, std::vector<std::string>& out) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(Join(folder, pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string name = data.cFileName;
        // `continue` in a do-while goes on to the condition, so FindNextFileA still moves to the
        // next entry. "." and ".." are left out here; Refresh adds its own "..".
        if (dir != folders || name == "." || name == "..") continue;
        // One file can match several patterns of a filter, such as "*.txt;a*", and must be listed
        // once. `out` is carried over from one pattern to the next for this check.
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
}

// A typed wildcard comes first, then the filter chosen in the combo box. With no filters, or
// nothing selected (CB_GETCURSEL is negative), every file is shown.
std::vector<std::string> CurrentPatterns(const FileDialog& fd, HWND dialog) {
    if (!fd.typedPatterns.empty()) return fd.typedPatterns;
    LRESULT choice = SendDlgItemMessageA(dialog, IDC_FILE_TYPE, CB_GETCURSEL, 0, 0);
    if (choice >= 0 && static_cast<size_t>(choice) < fd.filters.size()) return fd.filters[choice].patterns;
    return {"*"};
}

// Reads `fd.folder` and the current patterns and rebuilds the list, its parallel vectors and the
// "Look in" box. It sends no notification, so callers that change the folder and want the hook
// told go through Navigate.
void Refresh(FileDialog& fd, HWND dialog) {
    std::vector<std::string> folders, files;
    // The root has no parent, so it gets no ".." entry.
    if (fd.folder != "/") folders.push_back("..");
    FindNames(fd.folder, "*", true, folders);
    for (const std::string& p : CurrentPatterns(fd, dialog)) FindNames(fd.folder, p, false, files);
    auto byName = [](const std::string& a, const std::string& b) {
        // ".." sorts before everything else. Comparing it with itself must give false, since
        // std::sort requires a strict ordering.
        if (a == "..") return b != "..";
        if (b == "..") return false;
        return AsciiLower(a) < AsciiLower(b);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    fd.entries.clear();
    fd.isFolder.clear();
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    auto add = [&](const std::string& name, bool folder) {
        // The brackets are for display; `entries` keeps the bare name, so a path can be built from
        // it directly.
        std::string shown = folder ? "[" + name + "]" : name;
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        // The size before the push is the new item's index, which keeps list and vectors in step.
        // The item is inserted at exactly that place.
        item.iItem = static_cast<int>(fd.entries.size());
        item.pszText = shown.data();
        item.lParam = static_cast<LPARAM>(fd.entries.size());
        fd.entries.push_back(name);
        fd.isFolder.push_back(folder);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    };
    for (const std::string& f : folders) add(f, true);
    for (const std::string& f : files) add(f, false);
    if (!fd.entries.empty()) {  // the first item has the focus, unselected
        LVITEMA focus{};
        focus.stateMask = LVIS_FOCUSED;
        focus.state = LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
    }
    // "Look in": the folder and each folder above it.
    HWND lookIn = GetDlgItem(dialog, IDC_FILE_LOOKIN);
    SendMessageA(lookIn, CB_RESETCONTENT, 0, 0);
    // For "/docs/old" this adds "/docs/old", "/docs" and "/". The root has to be turned into an
    // empty string by hand, as FolderOf("/") is "/" again and the loop would not end.
    for (std::string f = fd.folder; !f.empty(); f = f == "/" ? std::string() : FolderOf(f))
        SendMessageA(lookIn, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    // The first string added is the folder being shown.
    SendMessageA(lookIn, CB_SETCURSEL, 0, 0);
}

// Declared ahead because Navigate needs it. The default for `file` is given at the definition
// further down, so a call before that point has to pass nullptr itself.
LONG_PTR Notify(FileDialog& fd, HWND dialog, UINT code, LPSTR file);

// The shell view: the window (control 1121 of the dialog) that holds the
// file list as its first child. It passes the list's messages on to the
// list and the list's notices on to the dialog, as a hook finding the list
// through the view expects.
constexpr char kShellViewClass[] = "SHELLDLL_DefView";

// Decides what the view hands to the list: the 0x100 messages from LVM_FIRST on, plus keyboard and
// mouse input. This lets the rest of the code send LVM_ messages to the view as if it were the
// list.
bool ForListView(UINT message) {
    return (message >= LVM_FIRST && message < LVM_FIRST + 0x100) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

LRESULT CALLBACK ShellViewProc(HWND view, UINT message, WPARAM wp, LPARAM lp) {
    // The view has no child while it is being created, since WrapListInShellView moves the list in
    // afterwards; hence the checks of `list` below.
    HWND list = GetWindow(view, GW_CHILD);
    if (list && ForListView(message)) return SendMessageA(list, message, wp, lp);
    switch (message) {
    case WM_NOTIFY:
    // The list sends its notices to its parent, which is now the view. Without this step the
    // dialog would see neither selection changes nor double clicks.
    case WM_COMMAND: return SendMessageA(GetParent(view), message, wp, lp);
    case WM_SETFOCUS:
        if (list) SetFocus(list);
        return 0;
    case WM_SIZE:
        if (list) MoveWindow(list, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    default: return DefWindowProcA(view, message, wp, lp);
    }
}

// Puts the template's list inside a shell view of the same id and place.
void WrapListInShellView(HWND dialog) {
    // Registered at each use: a window-manager reset forgets classes.
    WNDCLASSA wc{};
    wc.lpfnWndProc = ShellViewProc;
    wc.lpszClassName = kShellViewClass;
    RegisterClassA(&wc);
    // Must be looked up before the view is created, because the view gets the same id. From then
    // on GetDlgItem with IDC_FILE_LIST finds the view, and the list is reached as its first child.
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    if (!list) return;
    RECT r{};
    GetWindowRect(list, &r);
    // GetWindowRect gives screen coordinates, while a child window is placed in those of its
    // parent. The RECT is converted as its two corner points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    HWND view = CreateWindowExA(WS_EX_CONTROLPARENT, kShellViewClass, "", WS_CHILD | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILE_LIST)), nullptr, nullptr);
    // Without a view the list stays a direct child of the dialog, and messages sent to
    // IDC_FILE_LIST reach it without a detour.
    if (!view) return;
    // The view takes the list's place in the tab order.
    SetWindowPos(view, list, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetParent(list, view);
    // The view got its size while it was still empty, so its WM_SIZE could not fit the list; that
    // is made up for here.
    MoveWindow(list, 0, 0, r.right - r.left, r.bottom - r.top, FALSE);
}

// Opens a folder: stores it in its full form, lists it, then tells the hook. The order matters,
// because a hook that asks for CDM_GETFOLDERPATH during the notification should get the new
// folder.
void Navigate(FileDialog& fd, HWND dialog, const std::string& folder) {
    fd.folder = FullPath(folder);
    Refresh(fd, dialog);
    if (fd.ready) Notify(fd, dialog, CDN_FOLDERCHANGE, nullptr);
}

// The tool bar beside "Look in": up one level, a new folder, and the two
// ways of showing the files (its buttons 2, 4, 6 and 7; separators between).
enum ToolCommand : int { kToolUp = 0xA001, kToolNewFolder = 0xA002, kToolList = 0xA003, kToolDetails = 0xA004 };

// Fills the space between the "Look in" box and the right edge of the file list. The buttons send
// WM_COMMAND to the dialog with the ToolCommand values, which FileDialogProc handles beside the
// ids of the controls.
void AddToolBar(HWND dialog) {
    HWND lookIn = GetDlgItem(dialog, IDC_FILE_LOOKIN);
    HWND view = GetDlgItem(dialog, IDC_FILE_LIST);
    if (!lookIn || !view) return;
    RECT combo{}, list{};
    GetWindowRect(lookIn, &combo);
    GetWindowRect(view, &list);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&combo), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&list), 2);
    const int left = combo.right + 4;
    // With the combo box ending at 200 and the list at 420, the bar starts at 204 and is 216 wide.
    // The lower limit of 8 keeps the width positive when the list ends further left.
    HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE |
                                   CCS_NOPARENTALIGN | CCS_NODIVIDER, left, combo.top - 2, std::max<int>(list.right - left, 8),
                               22, dialog, nullptr, nullptr, nullptr);
    if (!bar) return;
    static const char* const labels[] = {"Up", "New", "List", "Details"};
    const struct {
        int command;
        int label;  // -1: a separator
    } layout[] = {{0, -1}, {kToolUp, 0}, {0, -1}, {kToolNewFolder, 1}, {0, -1}, {kToolList, 2}, {kToolDetails, 3}};
    std::vector<TBBUTTON> buttons;
    for (const auto& b : layout) {
        TBBUTTON button{};
        button.iBitmap = b.label < 0 ? 4 : -1;  // a separator's width
        button.idCommand = b.command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = b.label < 0 ? BTNS_SEP : BTNS_BUTTON;
        button.iString = b.label < 0 ? -1 : reinterpret_cast<INT_PTR>(labels[b.label]);
        buttons.push_back(button);
    }
    // The tool bar has to know the size of TBBUTTON before buttons are added, so this message
    // comes before TB_ADDBUTTONSA.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Labels only: no room kept for pictures.
    SendMessageA(bar, TB_SETBITMAPSIZE, 0, MAKELONG(0, 0));
    SendMessageA(bar, TB_SETBUTTONSIZE, 0, MAKELONG(36, 20));
    SendMessageA(bar, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
}

// "New Folder", or "New Folder (n)" when that name is taken.
void MakeNewFolder(const std::string& folder) {
    const std::string base = BundleString(IDS_FILE_NEW_FOLDER);
    // The first try is the plain name, then "(2)", "(3)" and so on up to "(999)"; if all are taken
    // nothing is created. CreateDirectoryA is tried once, and its failure is not reported.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        if (GetFileAttributesA(Join(folder, name).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        CreateDirectoryA(Join(folder, name).c_str(), nullptr);
        return;
    }
}

// Details show the names in a column of their own.
void ShowFilesAs(HWND dialog, DWORD viewStyle) {
    HWND view = GetDlgItem(dialog, IDC_FILE_LIST);
    HWND list = view ? GetWindow(view, GW_CHILD) : nullptr;
    if (!list) return;
    // A width of 0 means the list has no column yet. It is added on the first switch to details,
    // as wide as the list, and later switches find it there.
    if (viewStyle == LVS_REPORT && SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
        RECT r{};
        GetClientRect(list, &r);
        std::string name = BundleString(IDS_FILE_NAME_COLUMN);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = r.right - r.left;
        column.pszText = name.data();
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    }
    const LONG style = GetWindowLongA(list, GWL_STYLE);
    // Replaces the view type bits and leaves the other styles of the list as they were.
    SetWindowLongA(list, GWL_STYLE, (style & ~static_cast<LONG>(LVS_TYPEMASK)) | static_cast<LONG>(viewStyle));
    InvalidateRect(list, nullptr, TRUE);
}

// Calls the hook directly with the given window and message. Without a hook it returns 0, which
// callers read as "not handled" or "not refused".
UINT_PTR CallFileHook(FileDialog& fd, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (!(fd.ofn->Flags & OFN_ENABLEHOOK) || !fd.ofn->lpfnHook) return 0;
    return fd.ofn->lpfnHook(dialog, message, wp, lp);
}

// An Explorer notification to the hook's child dialog; its DWLP_MSGRESULT.
LONG_PTR Notify(FileDialog& fd, HWND dialog, UINT code, LPSTR file = nullptr) {
    if (!fd.explorer || !fd.child || !fd.ofn->lpfnHook || !(fd.ofn->Flags & OFN_ENABLEHOOK)) return 0;
    OFNOTIFYA note{};
    note.hdr.hwndFrom = dialog;
    note.hdr.idFrom = 0;
    note.hdr.code = code;
    note.lpOFN = fd.ofn;
    note.pszFile = file;
    // The hook answers through this slot, not through its return value. It is cleared first so
    // that an answer left by an earlier notification is not taken for this one.
    SetWindowLongPtrA(fd.child, DWLP_MSGRESULT, 0);
    fd.ofn->lpfnHook(fd.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    return GetWindowLongPtrA(fd.child, DWLP_MSGRESULT);
}

void Alert(HWND dialog, UINT id, const std::string& name) {
    std::string caption(256, '\0');
    // GetWindowTextA returns the number of characters copied, and the resize cuts the unused zeros
    // off the caption.
    caption.resize(GetWindowTextA(dialog, caption.data(), static_cast<int>(caption.size())));
    MessageBoxA(dialog, BundleString(id, name).c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// The names typed into the edit: one name, or several in double quotes.
std::vector<std::string> TypedNames(const std::string& text, bool multi) {
    std::vector<std::string> names;
    // `"a.txt" "b.txt"` gives a.txt and b.txt: the quotes at 0 and 6 enclose the first name, those
    // at 8 and 14 the second. A missing last quote lets the name run to the end, and an empty pair
    // is dropped. Without multi-selection quotes stay part of the name.
    if (multi && text.find('"') != std::string::npos) {
        size_t at = 0;
        while ((at = text.find('"', at)) != std::string::npos) {
            size_t end = text.find('"', at + 1);
            if (end == std::string::npos) end = text.size();
            if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
            if (at >= text.size()) break;
        }
        return names;
    }
    std::string t = text;
    t.erase(0, t.find_first_not_of(' '));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (!t.empty()) names.push_back(t);
    return names;
}

// A chosen file another program holds open without sharing: the hook may
// accept it or refuse it quietly; otherwise the user is told and may choose
// another file.
bool AcceptInUse(FileDialog& fd, HWND dialog, const std::string& path) {
    std::string name = path;  // the hook gets a writable copy of the full path
    // With nobody to ask, the user is warned. Notify returns 0 when there is no hook, and
    // OFN_SHAREWARN is 0 as well, so an Explorer dialog with just a template ends up here too.
    LONG_PTR answer = OFN_SHAREWARN;
    if (fd.explorer) answer = Notify(fd, dialog, CDN_SHAREVIOLATION, name.data());
    else if (fd.shareMessage && (fd.ofn->Flags & OFN_ENABLEHOOK))
        answer = static_cast<LONG_PTR>(CallFileHook(fd, dialog, fd.shareMessage, 0, reinterpret_cast<LPARAM>(name.data())));
    if (answer == OFN_SHAREFALLTHROUGH) return true;
    if (answer != OFN_SHARENOWARN) Alert(dialog, IDS_FILE_IN_USE, NameOf(path));
    return false;
}

// Checks one chosen path against the flags; false (after telling the user)
// when the dialog must stay open.
bool Acceptable(FileDialog& fd, HWND dialog, std::string& path) {
    const DWORD flags = fd.ofn->Flags;
    std::string name = NameOf(path);
    // With the default extension "txt", "report" becomes "report.txt" while "report.old" stays as
    // it is. `path` is a reference, so the caller goes on with the completed name. This comes
    // before the checks, so they test the completed name, and it applies under OFN_NOVALIDATE too.
    if (name.find('.') == std::string::npos && fd.ofn->lpstrDefExt && *fd.ofn->lpstrDefExt) {
        path += std::string(".") + fd.ofn->lpstrDefExt;
        name = NameOf(path);
    }
    if (flags & OFN_NOVALIDATE) return true;
    // Either flag requires the folder to exist. It is tested before the file so that the message
    // names what is really missing.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(path))) {
        Alert(dialog, IDS_FILE_PATH_NOT_FOUND, FolderOf(path));
        return false;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
        Alert(dialog, IDS_FILE_NOT_FOUND, name);
        return false;
    }
    // The conditions run from cheap to visible: the file is probed when it exists and is no
    // folder, and the hook or the user is involved when it turns out to be held. OFN_SHAREAWARE
    // skips the whole question.
    if (!(flags & OFN_SHAREAWARE) && Exists(path) && !IsFolder(path) && HeldWithoutSharing(path) && !AcceptInUse(fd, dialog, path))
        return false;
    // Asked last, so the user is not bothered about replacing a file that an earlier check would
    // refuse. Anything but Yes keeps the dialog open.
    if (fd.save && (flags & OFN_OVERWRITEPROMPT) && Exists(path)) {
        std::string caption(256, '\0');
        caption.resize(GetWindowTextA(dialog, caption.data(), static_cast<int>(caption.size())));
        if (MessageBoxA(dialog, BundleString(IDS_FILE_REPLACE, path).c_str(), caption.c_str(),
                        MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
    }
    return true;
}

// All or nothing: `size` counts the terminator, so "a.txt" needs 6. When it does not fit, the
// buffer keeps its old content.
bool CopyOut(LPSTR buffer, DWORD size, const std::string& text) {
    if (!buffer || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// Writes the chosen paths into the OPENFILENAME; ends the dialog.
void AcceptFiles(FileDialog& fd, HWND dialog, const std::vector<std::string>& paths) {
    OPENFILENAMEA& ofn = *fd.ofn;
    std::string out;
    WORD offset = 0, extension = 0;
    // For "/docs/a.txt" the name starts at 6, the dot is at 7 and the extension at 8. Without a
    // dot in the name the extension offset points at the terminator; a dot in a folder's name lies
    // before `offset` and does not count. A name ending in a dot gives 0.
    if (paths.size() == 1) {
        out = paths[0];
        offset = static_cast<WORD>(out.rfind('/') + 1);
        size_t dot = out.rfind('.');
        if (dot == std::string::npos || dot < offset) extension = static_cast<WORD>(out.size());
        else extension = dot + 1 == out.size() ? 0 : static_cast<WORD>(dot + 1);
    } else {
        // Several files are stored as the folder and then the bare names, each after a zero:
        // "/docs\0a.txt\0b.txt\0", with a second closing zero written below. `offset` is that of
        // the first name, here 6. This form can hold one folder, which OnOk makes sure of
        // beforehand.
        out = fd.folder;
        offset = static_cast<WORD>(out.size() + 1);
        for (const std::string& p : paths) out += '\0' + NameOf(p);
        out += '\0';
    }
    // The buffer must also hold the last terminator. If it cannot, its first two bytes receive the
    // size needed, capped at 65535, and IDABORT makes RunFileDialog return FALSE with the extended
    // error still set.
    if (out.size() + 1 > ofn.nMaxFile) {
        SetExtendedError(FNERR_BUFFERTOOSMALL);
        if (ofn.lpstrFile && ofn.nMaxFile >= 2) {
            WORD needed = static_cast<WORD>(std::min<size_t>(out.size() + 1, 0xFFFF));
            std::memcpy(ofn.lpstrFile, &needed, sizeof needed);
        }
        EndDialog(dialog, IDABORT);
        return;
    }
    // RunFileDialog has already turned away a null lpstrFile, so no check is needed here.
    std::memcpy(ofn.lpstrFile, out.data(), out.size());
    ofn.lpstrFile[out.size()] = '\0';
    ofn.nFileOffset = offset;
    ofn.nFileExtension = paths.size() == 1 ? extension : 0;
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle) {
        // For several files the title becomes an empty string; a title that does not fit is
        // emptied as well, not cut short.
        if (!CopyOut(ofn.lpstrFileTitle, ofn.nMaxFileTitle, paths.size() == 1 ? NameOf(paths[0]) : std::string()))
            ofn.lpstrFileTitle[0] = '\0';
    }
    LRESULT type = SendDlgItemMessageA(dialog, IDC_FILE_TYPE, CB_GETCURSEL, 0, 0);
    // The index in the OPENFILENAME counts from 1. With nothing selected CB_GETCURSEL is negative
    // and the caller's value stays.
    if (type >= 0) ofn.nFilterIndex = static_cast<DWORD>(type + 1);
    if (IsDlgButtonChecked(dialog, IDC_FILE_READONLY) == BST_CHECKED) ofn.Flags |= OFN_READONLY;
    else ofn.Flags &= ~static_cast<DWORD>(OFN_READONLY);
    if (!(ofn.Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(fd.folder.c_str());
    EndDialog(dialog, IDOK);
}

// Handles the OK button and a double click on a file. What is in the name edit decides: nothing
// opens the folder picked in the list, a wildcard filters, a folder's name opens it, and anything
// else is checked, offered to the hook and then accepted. Each early return leaves the dialog
// open.
void OnOk(FileDialog& fd, HWND dialog) {
    char text[MAX_PATH * 8];
    GetDlgItemTextA(dialog, IDC_FILE_NAME, text, sizeof text);
    std::vector<std::string> names = TypedNames(text, fd.multi);
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    if (names.empty()) {  // a folder chosen in the list opens
        LRESULT at = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), fd.multi ? LVNI_FOCUSED : LVNI_SELECTED);
        if (at >= 0 && static_cast<size_t>(at) < fd.entries.size() && fd.isFolder[at])
            Navigate(fd, dialog, Join(fd.folder, fd.entries[at]));
        return;
    }
    if (names.size() == 1) {
        const std::string& name = names[0];
        if (name.find_first_of("*?") != std::string::npos) {  // a typed filter
            std::string path = Join(fd.folder, name);
            if (name.find('/') != std::string::npos && IsFolder(FolderOf(path))) fd.folder = FullPath(FolderOf(path));
            fd.typedPatterns = SplitPatterns(NameOf(path));
            Refresh(fd, dialog);
            return;
        }
        std::string path = FullPath(Join(fd.folder, name));
        // A single name that is a folder is opened, not returned, and the edit is cleared so that
        // the next OK does not open it again.
        if (IsFolder(path)) {
            Navigate(fd, dialog, path);
            SetDlgItemTextA(dialog, IDC_FILE_NAME, "");
            return;
        }
    }
    std::vector<std::string> paths;
    // All names are checked before any result is written. The first one refused ends the attempt
    // with the OPENFILENAME untouched.
    for (const std::string& n : names) {
        std::string path = FullPath(Join(fd.folder, n));
        if (!Acceptable(fd, dialog, path)) return;
        paths.push_back(path);
    }
    if (fd.explorer && fd.child) {
        std::string chosen = paths[0];
        // The hook expects the chosen path in lpstrFile, so it is put there before the question.
        // The old text is kept and restored if the hook refuses, as the dialog then goes on.
        std::string saved(fd.ofn->lpstrFile ? fd.ofn->lpstrFile : "");
        const bool copied = CopyOut(fd.ofn->lpstrFile, fd.ofn->nMaxFile, chosen);
        if (copied) fd.ofn->nFileOffset = static_cast<WORD>(chosen.rfind('/') + 1);
        // A nonzero answer refuses the file.
        if (Notify(fd, dialog, CDN_FILEOK)) {
            CopyOut(fd.ofn->lpstrFile, fd.ofn->nMaxFile, saved);
            return;
        }
        // The hook may have completed the name it accepted.
        if (copied && paths.size() == 1 && *fd.ofn->lpstrFile) paths[0] = fd.ofn->lpstrFile;
    } else if (fd.fileOkMessage && (fd.ofn->Flags & OFN_ENABLEHOOK)) {
        std::string chosen = paths[0];
        std::string saved(fd.ofn->lpstrFile ? fd.ofn->lpstrFile : "");
        if (fd.ofn->lpstrFile && CopyOut(fd.ofn->lpstrFile, fd.ofn->nMaxFile, chosen))
            fd.ofn->nFileOffset = static_cast<WORD>(chosen.rfind('/') + 1);
        // An old-style hook is asked with the registered message and answers with its return
        // value; nonzero keeps the dialog open.
        bool refused = CallFileHook(fd, dialog, fd.fileOkMessage, 0, reinterpret_cast<LPARAM>(fd.ofn)) != 0;
        if (refused) {
            if (fd.ofn->lpstrFile) CopyOut(fd.ofn->lpstrFile, fd.ofn->nMaxFile, saved);
            return;
        }
    }
    if (paths.size() > 1 && NameOf(paths[0]).empty()) return;
    // The result for several files names the folder once, so each file must lie directly in the
    // folder being shown.
    bool sameFolder = std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return FolderOf(p) == fd.folder; });
    if (paths.size() > 1 && !sameFolder) {
        Alert(dialog, IDS_FILE_PATH_NOT_FOUND, FolderOf(paths[1]));
        return;
    }
    // A typed path may point elsewhere, and AcceptFiles makes `fd.folder` the current directory
    // unless OFN_NOCHANGEDIR is set.
    if (paths.size() == 1) fd.folder = FolderOf(paths[0]);
    AcceptFiles(fd, dialog, paths);
}

void OnSelectionChange(FileDialog& fd, HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    std::vector<std::string> chosen;
    // Goes through the selected items, starting from -1, each search beginning after the last hit.
    // Folders are skipped; if nothing else is selected the name edit keeps its text.
    for (LRESULT at = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED); at >= 0;
         at = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED))
        if (static_cast<size_t>(at) < fd.entries.size() && !fd.isFolder[at]) chosen.push_back(fd.entries[at]);
    if (chosen.empty()) return;
    Notify(fd, dialog, CDN_SELCHANGE);
    std::string text;
    // One name is written bare and several in double quotes with a blank between, which is the
    // form TypedNames takes apart again on OK.
    if (chosen.size() == 1) text = chosen[0];
    else
        for (const std::string& c : chosen) text += (text.empty() ? "\"" : " \"") + c + "\"";
    SetDlgItemTextA(dialog, IDC_FILE_NAME, text.c_str());
}

// The file list: a changed selection fills the name; a double click opens
// a folder or chooses a file.
void ListNotice(FileDialog& fd, HWND dialog, const NMHDR* n) {
    if (n->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<const NMLISTVIEW*>(n);
        // The exclusive or is nonzero when the selected bit has changed. Changes of focus alone,
        // like the one Refresh makes, are ignored and do not overwrite the name edit.
        if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) OnSelectionChange(fd, dialog);
    } else if (n->code == NM_DBLCLK) {
        int at = reinterpret_cast<const NMITEMACTIVATE*>(n)->iItem;
        // A double click beside the items gives -1.
        if (at < 0 || static_cast<size_t>(at) >= fd.entries.size()) return;
        if (fd.isFolder[at]) Navigate(fd, dialog, Join(fd.folder, fd.entries[at]));
        else OnOk(fd, dialog);
    }
}

// Fills the controls from the OPENFILENAME. The type combo box and the typed patterns must be set
// before Navigate at the end, because its Refresh reads both to choose the files.
void InitFileDialog(FileDialog& fd, HWND dialog) {
    OPENFILENAMEA& ofn = *fd.ofn;
    if (ofn.lpstrTitle) SetWindowTextA(dialog, ofn.lpstrTitle);
    else SetWindowTextA(dialog, BundleString(fd.save ? IDS_FILE_SAVE_TITLE : IDS_FILE_OPEN_TITLE).c_str());
    if (fd.save) SetDlgItemTextA(dialog, IDOK, BundleString(IDS_FILE_SAVE_BUTTON).c_str());
    if ((ofn.Flags & OFN_HIDEREADONLY) || fd.save) ShowWindow(GetDlgItem(dialog, IDC_FILE_READONLY), SW_HIDE);
    if (ofn.Flags & OFN_READONLY) CheckDlgButton(dialog, IDC_FILE_READONLY, BST_CHECKED);
    if (!(ofn.Flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(dialog, IDC_FILE_HELP), SW_HIDE);
    HWND types = GetDlgItem(dialog, IDC_FILE_TYPE);
    for (const Filter& f : fd.filters) SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
    if (!fd.filters.empty()) {
        // 0 counts as the first filter and a number past the end as the last: with three filters,
        // 0 selects entry 0 and 5 selects entry 2.
        DWORD index = ofn.nFilterIndex == 0 ? 1 : std::min<DWORD>(ofn.nFilterIndex, static_cast<DWORD>(fd.filters.size()));
        SendMessageA(types, CB_SETCURSEL, index - 1, 0);
    }
    // The initial folder: that of a path in lpstrFile, lpstrInitialDir, else the current one.
    std::string initial = ofn.lpstrFile ? ofn.lpstrFile : "";
    std::string folder;
    // Join with "." leaves an absolute path alone and turns "sub/a.txt" into "./sub/a.txt". If the
    // folder does not exist, the next choice is tried and the edit keeps the whole text.
    if (initial.find('/') != std::string::npos && IsFolder(FullPath(FolderOf(Join(".", initial))))) {
        folder = FolderOf(FullPath(initial));
        initial = NameOf(initial);
    } else if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir && IsFolder(ofn.lpstrInitialDir)) {
        folder = ofn.lpstrInitialDir;
    } else {
        char current[MAX_PATH * 4];
        DWORD n = GetCurrentDirectoryA(sizeof current, current);
        folder = n > 0 && n < sizeof current ? current : "/";
    }
    // A wildcard passed in lpstrFile acts as if it had been typed: it filters the list and the
    // name edit starts empty.
    if (initial.find_first_of("*?") != std::string::npos) {
        fd.typedPatterns = SplitPatterns(initial);
        initial.clear();
    }
    SetDlgItemTextA(dialog, IDC_FILE_NAME, initial.c_str());
    Navigate(fd, dialog, folder);
}

// The procedure of the child dialog an Explorer-style hook runs in.
// The child is known by its own handle from WM_INITDIALOG on: the frame
// forgets its dialog at its own WM_DESTROY, before the child's comes.
INT_PTR CALLBACK ChildProc(HWND child, UINT message, WPARAM wp, LPARAM lp) {
    // At WM_INITDIALOG and before, the child is not yet entered under its own handle, so it is
    // found through its parent.
    auto found = FileDialogs().find(child);
    if (found == FileDialogs().end()) found = FileDialogs().find(GetParent(child));
    if (found == FileDialogs().end()) return FALSE;
    FileDialog& fd = *found->second;
    if (message == WM_INITDIALOG) FileDialogs()[child] = &fd;
    // Removes the map entry alone. `fd` refers to the object in RunFileDialog, so the hook can
    // still be given the message below.
    if (message == WM_DESTROY) FileDialogs().erase(child);
    const OPENFILENAMEA& ofn = *fd.ofn;
    if (!(ofn.Flags & OFN_ENABLEHOOK) || !ofn.lpfnHook) return FALSE;
    // The child was created with 0 as its parameter; the hook expects the OPENFILENAME there.
    if (message == WM_INITDIALOG) lp = reinterpret_cast<LPARAM>(fd.ofn);
    return static_cast<INT_PTR>(ofn.lpfnHook(child, message, wp, lp));
}

// Puts the hook's child dialog (the program's template, or an empty one)
// below the file dialog's own controls and grows the dialog to hold it.
void AddChild(FileDialog& fd, HWND dialog) {
    const OPENFILENAMEA& ofn = *fd.ofn;
    if (ofn.Flags & OFN_ENABLETEMPLATE) {
        fd.child = CreateDialogParamA(ofn.hInstance, ofn.lpTemplateName, dialog, ChildProc, 0);
    } else {
        // A hook without a template still needs a window of its own to receive messages, so it
        // gets a dialog without controls.
        platform::DialogTemplate empty;
        empty.style = DS_CONTROL | WS_CHILD;
        fd.child = platform::CreateDialogFromTemplate(empty, nullptr, dialog, ChildProc, 0);
    }
    if (!fd.child) return;
    RECT client{}, own{}, frame{};
    GetClientRect(dialog, &client);
    GetWindowRect(fd.child, &own);
    GetWindowRect(dialog, &frame);
    int height = own.bottom - own.top;
    // The child goes directly under the present client area, at least as wide as it. With a client
    // height of 300 and a child of 80 it is placed at 300, and the frame then grows by 80. The
    // client size must therefore be read before the frame is enlarged.
    SetWindowPos(fd.child, nullptr, 0, client.bottom, std::max<int>(client.right, own.right - own.left), height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(fd.child, SW_SHOW);
}

// CDM_ queries: copies `text` when it fits; the size it needs.
LRESULT Answer(HWND dialog, WPARAM size, LPARAM buffer, const std::string& text) {
    // The text is copied whole or not at all, and the size needed, terminator included, is
    // returned either way. A caller can ask with no buffer first and then again with one large
    // enough.
    if (buffer && text.size() + 1 <= size) std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    // A dialog procedure's return value just says whether the message was handled; the sender
    // receives what is stored here.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(text.size() + 1));
    return static_cast<LRESULT>(text.size() + 1);
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* fd = reinterpret_cast<FileDialog*>(lp);
        // Entered first, because the steps below send messages that come back to this procedure
        // and need the state.
        FileDialogs()[dialog] = fd;
        fd->self = dialog;
        fd->created = true;
        // The view has to exist before InitFileDialog fills the list, and the tool bar is laid out
        // against its rectangle.
        WrapListInShellView(dialog);
        AddToolBar(dialog);
        InitFileDialog(*fd, dialog);
        // The name edit takes the keys first, its proposed name selected, so
        // that a name or path typed at once replaces it; typed into the
        // folder box it would choose a folder instead.
        HWND name = GetDlgItem(dialog, IDC_FILE_NAME);
        SetFocus(name);
        SendMessageA(name, EM_SETSEL, 0, -1);
        if (fd->explorer) {
            AddChild(*fd, dialog);
            // Set after the first listing and after the child exists; from here on Navigate
            // reports folder changes to the hook.
            fd->ready = true;
            Notify(*fd, dialog, CDN_INITDONE);
        } else {
            // An old-style hook works on the dialog itself and gets the OPENFILENAME in place of
            // the internal pointer.
            CallFileHook(*fd, dialog, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(fd->ofn));
        }
        return FALSE;  // the focus is set
    }
    auto found = FileDialogs().find(dialog);
    // Messages that arrive before WM_INITDIALOG or after the entry was removed get the default
    // handling.
    if (found == FileDialogs().end()) return FALSE;
    FileDialog& fd = *found->second;
    if (message == WM_DESTROY) {
        // The hook sees the message while the state is still registered; the entry goes
        // afterwards.
        if (!fd.explorer) CallFileHook(fd, dialog, message, wp, lp);
        FileDialogs().erase(found);
        return FALSE;
    }
    // An old-style hook sees each message first, and a nonzero return keeps it from the dialog. An
    // Explorer hook is left out here, as it gets its messages through ChildProc.
    if (!fd.explorer && CallFileHook(fd, dialog, message, wp, lp)) return TRUE;
    if (message == CDM_GETFOLDERPATH) return Answer(dialog, wp, lp, fd.folder);
    if (message == CDM_GETSPEC || message == CDM_GETFILEPATH) {
        char text[MAX_PATH * 4] = "";
        GetDlgItemTextA(dialog, IDC_FILE_NAME, text, sizeof text);
        // CDM_GETSPEC gives the text of the name edit as it stands; CDM_GETFILEPATH puts the
        // folder in front unless the text is already absolute.
        return Answer(dialog, wp, lp, message == CDM_GETSPEC ? std::string(text) : Join(fd.folder, text));
    }
    if (message == WM_NOTIFY && wp == IDC_FILE_LIST) {
        ListNotice(fd, dialog, reinterpret_cast<const NMHDR*>(lp));
        return FALSE;  // the list's notices keep their default answers
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: OnOk(fd, dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case kCommandEnd:  // a hook ends the dialog: lparam 1 as chosen, 0 as failed
        EndDialog(dialog, lp ? IDOK : IDCANCEL);
        return TRUE;
    case IDC_FILE_HELP:
        Notify(fd, dialog, CDN_HELP);
        return TRUE;
    case kToolUp:
        if (fd.folder != "/") Navigate(fd, dialog, FolderOf(fd.folder));
        return TRUE;
    case kToolNewFolder:
        MakeNewFolder(fd.folder);
        Refresh(fd, dialog);
        return TRUE;
    case kToolList: ShowFilesAs(dialog, LVS_LIST); return TRUE;
    case kToolDetails: ShowFilesAs(dialog, LVS_REPORT); return TRUE;
    case IDC_FILE_TYPE:
        if (HIWORD(wp) == CBN_SELCHANGE) {
            // Choosing a type ends a typed wildcard, which would otherwise go on hiding the chosen
            // filter.
            fd.typedPatterns.clear();
            Refresh(fd, dialog);
            Notify(fd, dialog, CDN_TYPECHANGE);
        }
        return TRUE;
    case IDC_FILE_LOOKIN:
        if (HIWORD(wp) == CBN_SELCHANGE) {
            LRESULT at = SendDlgItemMessageA(dialog, IDC_FILE_LOOKIN, CB_GETCURSEL, 0, 0);
            char folder[MAX_PATH * 4];
            // CB_GETLBTEXT takes no buffer size, so the length is checked first; "less than"
            // leaves room for the terminator. The strings are the full paths that Refresh put
            // there.
            if (at >= 0 && SendDlgItemMessageA(dialog, IDC_FILE_LOOKIN, CB_GETLBTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof folder)) {
                SendDlgItemMessageA(dialog, IDC_FILE_LOOKIN, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(folder));
                Navigate(fd, dialog, folder);
            }
        }
        return TRUE;
    default: return FALSE;
    }
}

// A change notice: every open dialog listing the changed item's folder (or
// the folder itself) lists it again.
void OnShellChange(LONG, const char* path1, const char* path2) {
    std::vector<FileDialog*> shown;
    // A dialog with a child is in the map twice. Taking just the entry of the frame lists it once,
    // and leaves out a state whose frame is already gone while its child is not. The copy also
    // keeps the refreshes from running inside the walk over the map.
    for (const auto& [window, fd] : FileDialogs())
        if (fd && window == fd->self && std::find(shown.begin(), shown.end(), fd) == shown.end()) shown.push_back(fd);
    for (FileDialog* fd : shown) {
        bool listed = false;
        for (const char* path : {path1, path2}) {
            if (!path || !*path) continue;
            const std::string full = FullPath(path);
            // With "/docs" shown, a change to "/docs/a.txt" or to "/docs" itself counts, one to
            // "/docs/old/b.txt" does not. Either of the two paths is enough.
            listed = listed || FolderOf(full) == fd->folder || full == fd->folder;
        }
        if (listed) Refresh(*fd, fd->self);
    }
}

// Checks the structure, sets up the state and runs the dialog until it ends. Clearing the extended
// error first lets the caller tell a cancelled dialog, FALSE with error 0, from a failed one.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save) {
    SetExtendedError(0);
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // The result is written to this buffer, and AcceptFiles uses it without testing the pointer
    // again.
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    platform::RegisterListViewClasses();
    platform::shell::AddChangeListener(OnShellChange);
    HMODULE bundle = Bundle();
    if (!bundle) {
        SetExtendedError(CDERR_FINDRESFAILURE);
        return FALSE;
    }
    FileDialog fd;
    fd.ofn = ofn;
    fd.save = save;
    // A save dialog takes one name even if the caller allows several.
    fd.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    fd.filters = ParseFilters(ofn->lpstrFilter);
    fd.fileOkMessage = RegisterWindowMessageA(FILEOKSTRINGA);
    fd.shareMessage = RegisterWindowMessageA(SHAREVISTRINGA);
    // OFN_EXPLORER alone changes nothing here; the child dialog and its notifications come in when
    // there is also a hook or a template.
    fd.explorer = (ofn->Flags & OFN_EXPLORER) && (ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE));
    int templateId = fd.multi ? IDD_FILE_OPEN_MULTI : IDD_FILE_OPEN;
    INT_PTR result = DialogBoxParamA(bundle, MAKEINTRESOURCE(templateId), ofn->hwndOwner, FileDialogProc,
                                     reinterpret_cast<LPARAM>(&fd));
    FileDialogs().erase(nullptr);
    if (result == IDOK) return TRUE;
    // A dialog that ran and was ended from outside (-1) counts as cancelled.
    if (result == -1 && !fd.created) SetExtendedError(CDERR_DIALOGFAILURE);
    return FALSE;
}

}  // namespace
}  // namespace platform::comdlg

using platform::comdlg::RunFileDialog;

extern "C" PLATFORM_API BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, false); }

extern "C" PLATFORM_API BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, true); }

// Returns 0 when the title was copied, -1 for a name that cannot be used, and otherwise the size
// needed: "/docs/a.txt" with a size of 3 gives 6, five characters and the terminator. The extended
// error is not touched.
extern "C" PLATFORM_API short GetFileTitleA(LPCSTR file, LPSTR title, WORD size) {
    if (!file || !*file) return -1;
    // The program's paths may separate folders with either slash.
    const std::string path(file);
    const size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // A path that ends in a separator leaves no name, and wildcards or the other listed characters
    // cannot be part of one.
    if (name.empty() || name.find_first_of("*?|<>\"") != std::string::npos) return -1;
    // A null title is answered like a buffer that is too small, so the size can be asked for
    // first.
    if (!title || size < name.size() + 1) return static_cast<short>(name.size() + 1);
    std::memcpy(title, name.c_str(), name.size() + 1);
    return 0;
}
