// The icon bars' files and sets: the folders of the icon tables and set
// files, the icon libraries of a style, showing sets by name, the set-up
// dialog and the list of sets.
#include <algorithm>
#include <cstring>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "bubble_help.h"
#include "icon_bar_manager.h"
#include "neighbours.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "str_helpers.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

constexpr int kSettingIconStyle = 378;
// Characters without the terminator; the buffer that reads the value is one byte larger.
constexpr size_t kSetFolderMax = 29;
// Counts the terminator, so a listed name keeps at most 30 characters.
constexpr size_t kSetNameBytes = 31;
constexpr UINT kCmdNoExtraBars = 1542;

using iconbar::Send;

// An empty string means no override. The function-local static is built at first use, so a caller
// needs no initialization order.
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// An empty folder stays empty: a lone backslash would turn "no folder" into the root of the drive.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

// The name is joined on directly, so the program folder has to arrive with its closing separator.
std::string ProgramFile(const char* name) {
    char program[261] = {};
    AppGetProgramFolder(program);
    return std::string(program) + name;
}

// A library of the style for one window, else the style's own fallback.
void LoadLibraryInto(HWND window, int kind, int style) {
    // The language code goes between stem and extension: with a code of "ENU", style 2 gives
    // VLXICVENU.DLL and style 3 gives VLXIC8ENU.DLL.
    const std::string path =
        ProgramFile((std::string(style == 2 ? "VLXICV" : "VLXIC8") + App().languageCode + ".DLL").c_str());
    // A nonzero answer means the library was taken; on 0 the language-neutral library of the same
    // style is tried, and its result is not checked.
    if (Send(window, kIbmLoadLibrary, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(path.c_str()))) return;
    const std::string fallback = ProgramFile(style == 2 ? "vlxicnv.dll" : "vlxicn8.dll");
    Send(window, kIbmLoadLibrary, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(fallback.c_str()));
}

using iconbar::BarVisible;

}  // namespace

// Hands out a reference to the one stored value, so callers both read and clear it in place.
int& IconBarPendingModeCommand() {
    static int pending = 0;
    return pending;
}

// Values travel as DWORD and are cast back, so a negative default survives: -1 goes in as
// 0xFFFFFFFF and returns as -1.
int IconBarGetPref(int valueId, int defaultValue) {
    return static_cast<int>(RegGetIntById(kKeyIconBars, valueId, static_cast<DWORD>(defaultValue)));
}

void IconBarSetPref(int valueId, int value) { RegWriteIntById(kKeyIconBars, valueId, static_cast<DWORD>(value)); }

// Null or an empty string removes the override and brings back the normal lookup.
void SetIconBarFolder(const char* folder) { FolderOverride() = folder ? folder : ""; }

std::string AppGetIconBarFolder() {
    // Three sources in falling priority: the override, the installation's value, the program
    // folder. Each later one is consulted only while the folder is still empty.
    std::string folder = FolderOverride();
    if (folder.empty()) {
        char installed[261] = {};
        RegReadAppString(IDS_APPKEY_INSTALL, App().languageCode, "", installed, sizeof installed);
        folder = installed;
    }
    if (folder.empty()) {
        char program[261] = {};
        if (AppGetProgramFolder(program)) folder = program;
    }
    return WithSeparator(folder);
}

// `size` counts the terminator, hence the strict comparisons. The separator and the value are
// tested separately: "C:\P\MAINBAR" with value "SET" becomes "C:\P\MAINBAR\SET", 16 characters,
// which fits any size from 17 up. A value that does not fit is left out whole, never cut.
void IconBarAppendSetFolder(std::string& folder, size_t size) {
    char value[kSetFolderMax + 1] = {};
    RegReadAppStringPrefixed(IDS_APPKEY_INSTALL, App().languageCode, "", value, sizeof value);
    if (!value[0]) return;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.size() + 1 < size) folder += '\\';
    if (folder.size() + std::strlen(value) < size) folder += value;
}

std::string IconBarLoadFile(HWND window, int kind) {
    std::string folder = AppGetIconBarFolder();
    if (kind == 0) folder += "MAINBAR";
    else if (kind == 2) folder += "SCRIPT";
    IconBarAppendSetFolder(folder, 261);
    Send(window, kIbmSetFolder, 22, reinterpret_cast<LPARAM>(folder.c_str()));
    return folder;
}

// Answers 0 on both paths, so the result does not tell whether the icons were loaded.
int IconBarLoadDrawingIcons(int style) {
    IconBarManager* m = IconBars();
    if (!m) return 0;
    LoadLibraryInto(m->windows[kIconDrawing], 4, style);
    IconBarRefreshButtons();
    if (m->drawingBar) {
        // The size is asked for after the library is loaded, because the floating rectangle must
        // match the new icons. It is three icons wide and seven high: icons of 24 by 24 give 72 by
        // 168.
        SIZE icon{};
        Send(m->windows[kIconDrawing], kIbmIconSize, 0, reinterpret_cast<LPARAM>(&icon));
        RECT r{0, 0, 3 * icon.cx, 7 * icon.cy};
        Send(m->windows[kIconDrawing], kIbmSetFloatRect, static_cast<WPARAM>(m->drawingBar), reinterpret_cast<LPARAM>(&r));
    }
    return 0;
}

int IconBarLoadIconSet(int style, bool force) {
    IconBarManager* m = IconBars();
    if (!m || (style != 2 && style != 3)) return 0;
    // The record starts with style 0, so the first valid call counts as a change. A forced reload
    // of the same style skips the drawing window and reloads only the three below.
    if (style != m->iconStyle) IconBarLoadDrawingIcons(style);
    else if (!force) return 1;
    m->iconStyle = static_cast<uint8_t>(style);
    LoadLibraryInto(m->windows[kIconMain], 2, style);
    LoadLibraryInto(m->windows[kIconScript], 6, style);
    LoadLibraryInto(m->windows[kIconInPlace], 29, style);
    return 1;
}

// 0 means only that there is no record; 1 is also the answer when the window could not be made. An
// existing window is kept, and the new owner is then ignored.
int IconBarCreateInPlaceWindow(HWND owner) {
    if (!IconBarManagerCreate()) return 0;
    IconBarManager* m = IconBars();
    if (m->windows[kIconInPlace]) return 1;
    HWND w = CreateWindowExA(0, kIconBarManagerClass, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    if (!w) return 1;
    m->windows[kIconInPlace] = w;
    Send(w, kIbmLanguage, 0, reinterpret_cast<LPARAM>(App().languageCode));
    Send(w, kIbmInstall, 0, reinterpret_cast<LPARAM>(&m->callbacks[kIconInPlace]));
    Send(w, 1100, 1, 0);
    Send(w, 1092);
    const std::string table = IconBarLoadFile(w, 3) + "\\OLE.TBL";
    Send(w, kIbmLoadTable, 0, reinterpret_cast<LPARAM>(table.c_str()));
    return 1;
}

int IconBarShowBar(const char* setName) {
    IconBarManager* m = IconBars();
    if (!m) return 0;
    HWND main = m->windows[kIconMain];
    if (setName) {
        if (!m->mainBar) IconBarCreateBar(0);
        // Selecting makes the named set current in the manager, and applying then puts it on the
        // bar, so the order matters. An unknown name answers 0; a set that is found but not
        // applied still answers 1, without the mode buttons being updated.
        if (!Send(main, kIbmSelectSet, 0, reinterpret_cast<LPARAM>(setName))) return 0;
        if (!Send(main, kIbmApplySet, static_cast<WPARAM>(m->mainBar))) return 1;
        IconBarUpdateModeButtons();
        return 1;
    }
    // Without a name the call works as a toggle: one visible extra bar is enough to hide them all.
    // Otherwise all are shown, or the set-up dialog opens when there is no main bar yet.
    bool anyVisible = false;
    for (const ExtraIconBar& e : m->extraBars) anyVisible = anyVisible || BarVisible(main, e.bar);
    if (anyVisible) {
        IconBarSuppressed() = false;
        for (const ExtraIconBar& e : m->extraBars)
            if (BarVisible(main, e.bar)) Send(main, kIbmHideBar, static_cast<WPARAM>(e.bar));
    } else if (!m->mainBar) {
        IconBarCustomize();
    } else {
        IconBarSuppressed() = false;
        for (const ExtraIconBar& e : m->extraBars) Send(main, kIbmShowBar, static_cast<WPARAM>(e.bar));
        if (!IconBarIsBarVisible(0)) Send(main, kIbmNoneVisible);
    }
    return 1;
}

int IconBarCustomize() {
    IconBarManager* m = IconBars();
    if (!m) return 0;
    if (!m->mainBar) IconBarCreateBar(0);
    HWND main = m->windows[kIconMain];
    // Taken before the dialog, which can change the setting; the comparison afterwards decides
    // whether the drawing window must follow.
    const bool bubblesBefore = Send(main, kIbmBubblesShown) != 0;
    const int result = static_cast<int>(Send(main, kIbmSetupDialog, static_cast<WPARAM>(m->mainBar)));
    // Only 1 counts as confirmed; any other result leaves the preferences untouched.
    if (result != 1) return result;
    const bool bubbles = Send(main, kIbmBubblesShown) != 0;
    PrefSetInt(kPrefBubbles, bubbles ? 1 : 0);
    if (bubbles != bubblesBefore) Send(m->windows[kIconDrawing], bubbles ? kIbmBubblesOn : kIbmBubblesOff);
    IconBarSetPref(kSettingIconStyle, m->iconStyle);
    AppQueueBarRefresh();
    if (!IconBarIsBarVisible(0) && App().mainWindow) SendMessageA(App().mainWindow, WM_COMMAND, kCmdNoExtraBars, 0);
    Send(main, kIbmRefresh);
    return result;
}

// The list is read by moving the manager's own current set from first to last, so that position
// has to be put back at the end. On false, `out` is left as it was.
bool IconBarListSets(IconBarSetList* out) {
    IconBarManager* m = IconBars();
    HWND main = m ? m->windows[kIconMain] : nullptr;
    const auto* currentName = reinterpret_cast<const char*>(Send(main, kIbmSetName));
    if (!main || !currentName) return false;
    // Copied, since the walk below changes the manager's current set and the returned pointer may
    // not keep this name.
    const std::string current = currentName;
    const bool mainShown = BarVisible(main, m->mainBar);
    out->names.clear();
    out->current = -1;
    for (LRESULT more = Send(main, kIbmFirstSet); more; more = Send(main, kIbmNextSet)) {
        const auto* name = reinterpret_cast<const char*>(Send(main, kIbmSetName));
        std::string kept = name ? std::string(name).substr(0, kSetNameBytes - 1) : "";
        // The position is the list size before the push, so it is zero-based; with equal names the
        // first one wins.
        if (out->current < 0 && mainShown && kept == current) out->current = static_cast<int>(out->names.size());
        out->names.push_back(std::move(kept));
    }
    // Undoes the walk, which would otherwise leave the manager without the set that was current
    // before.
    Send(main, kIbmSelectSet, 0, reinterpret_cast<LPARAM>(current.c_str()));
    return true;
}

void IconBarAttachScript(HWND editor) {
    IconBarManager* m = IconBars();
    // Until a context has been chosen the editor gets no bar, only the manager windows. The zeroed
    // words tell the other script functions that there is nothing to act on.
    if (!m || m->contextCode == 0) {
        IconBarCreateWindows();
        SetWindowLongPtrA(editor, 0, 0);
        SetWindowLongPtrA(editor, sizeof(LONG_PTR), 0);
        return;
    }
    HWND script = m->windows[kIconScript];
    const LONG bar = static_cast<LONG>(Send(script, kIbmCreateBar, 0, reinterpret_cast<LPARAM>(editor)));
    Send(script, 1090, static_cast<WPARAM>(bar));
    Send(script, 1075, static_cast<WPARAM>(bar));
    IconBarLoadFile(script, 2);
    if (Send(script, kIbmLoadSetFile, 0, reinterpret_cast<LPARAM>("SCRIPT.TBS"))) {
        Send(script, kIbmApplySet, static_cast<WPARAM>(bar));
        Send(script, kIbmShowBar, static_cast<WPARAM>(bar));
        Send(script, kIbmBarApplied, static_cast<WPARAM>(bar));
    }
    // The window class of the editor must reserve two pointer-sized extra words: the first holds
    // the manager window, the second the bar id. Detach, toggle, customize and set loading all
    // start from them.
    SetWindowLongPtrA(editor, 0, reinterpret_cast<LONG_PTR>(script));
    SetWindowLongPtrA(editor, sizeof(LONG_PTR), bar);
    if (bar) m->scriptEditors[bar] = editor;
    // The bar was placed before the manager knew its frame: again, now.
    if (bar) Send(script, kIbmBarApplied, static_cast<WPARAM>(bar));
}

// The words are read first and zeroed last, so a second call finds no bar and sends nothing.
// Erasing an id that is not in the map has no effect.
void IconBarDetachScript(HWND editor) {
    HWND script = reinterpret_cast<HWND>(GetWindowLongPtrA(editor, 0));
    const LONG_PTR bar = GetWindowLongPtrA(editor, sizeof(LONG_PTR));
    if (script && bar) Send(script, kIbmDestroyBar, static_cast<WPARAM>(bar));
    if (IconBarManager* m = IconBars()) m->scriptEditors.erase(static_cast<LONG>(bar));
    SetWindowLongPtrA(editor, 0, 0);
    SetWindowLongPtrA(editor, sizeof(LONG_PTR), 0);
}

namespace {
constexpr UINT kIbmResetBar = 1090, kIbmBeginSet = 1075, kIbmEndSet = 1076;

HWND ScriptManagerOf(HWND editor) { return reinterpret_cast<HWND>(GetWindowLongPtrA(editor, 0)); }
WPARAM ScriptBarOf(HWND editor) { return static_cast<WPARAM>(GetWindowLongPtrA(editor, sizeof(LONG_PTR))); }
}  // namespace

bool IconBarLoadScriptSet(HWND editor, bool debugging) {
    HWND script = editor ? ScriptManagerOf(editor) : nullptr;
    const WPARAM bar = editor ? ScriptBarOf(editor) : 0;
    // The stored handle can outlive the script window, so it is checked before use.
    if (!script || !bar || !IsWindow(script)) return false;
    Send(script, kIbmResetBar, bar);
    // The folder must be set before the load below, which passes only a bare file name.
    IconBarLoadFile(script, 2);
    if (!Send(script, kIbmLoadSetFile, 0, reinterpret_cast<LPARAM>(debugging ? "SCRDEB.TBS" : "SCRIPT.TBS")))
        return false;
    // Begin and end bracket the applying and must stay paired; the end is sent even when the set
    // was refused.
    Send(script, kIbmBeginSet, bar);
    const bool applied = Send(script, kIbmApplySet, bar) != 0;
    Send(script, kIbmEndSet, bar);
    Send(script, kIbmShowBar, bar);
    Send(script, kIbmBarApplied, bar);
    return applied;
}

void IconBarToggleScriptBar(HWND editor) {
    HWND script = editor ? ScriptManagerOf(editor) : nullptr;
    const WPARAM bar = editor ? ScriptBarOf(editor) : 0;
    if (!script || !bar) return;
    if (BarVisible(script, static_cast<LONG>(bar))) {
        Send(script, kIbmHideBar, bar);
    } else {
        Send(script, kIbmShowBar, bar);
        Send(script, kIbmBarApplied, bar);
    }
    // Posted rather than sent, so the editor lays itself out after this call has returned. The
    // size in the message is 0, so a handler has to ask for the client area itself.
    PostMessageA(editor, WM_SIZE, SIZE_RESTORED, 0);
}

void IconBarCustomizeScriptBar(HWND editor) {
    HWND script = editor ? ScriptManagerOf(editor) : nullptr;
    const WPARAM bar = editor ? ScriptBarOf(editor) : 0;
    if (!script || !bar) return;
    // Keeps the editor from taking input while the dialog is up. It is enabled again before the
    // result is tested, so a cancelled dialog cannot leave it locked.
    EnableWindow(editor, FALSE);
    const LRESULT confirmed = Send(script, kIbmSetupDialog, bar);
    EnableWindow(editor, TRUE);
    if (confirmed != 1) return;
    // The toggle is called only for a hidden bar, since it would hide a visible one.
    if (!BarVisible(script, static_cast<LONG>(bar))) IconBarToggleScriptBar(editor);
    Send(script, kIbmRefresh);
}

void IconBarSyncScript() {
    IconBarManager* m = IconBars();
    // The flag stops recursion: the refresh is sent synchronously, and a notification it raises
    // could lead back here.
    if (!m || !m->windows[kIconScript] || m->scriptSync) return;
    m->scriptSync = true;
    Send(m->windows[kIconScript], kIbmRefresh);
    m->scriptSync = false;
}

LONG IconBarUserBarCommand(LONG value) {
    IconBarManager* m = IconBars();
    const LONG bar = IconBarFindUserBar();
    // A bar can be found only when there is a record, so `m` needs no test of its own. The caller
    // gets the bar id, not the manager's answer.
    if (bar) Send(m->windows[kIconMain], kIbmUserValue, static_cast<WPARAM>(bar), value);
    return bar;
}

}  // namespace app
