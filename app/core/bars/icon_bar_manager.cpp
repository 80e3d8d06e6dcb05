// The icon-bar manager record: making it, the manager windows and bars, the
// notifications, choosing icons in their groups and pressing them.
#include "icon_bar_manager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "bar_components.h"
#include "bubble_help.h"
#include "neighbours.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "preferences.h"
#include "str_helpers.h"
#include "view_context.h"

namespace app {

namespace {

// Owns the one icon-bar manager record and speaks for the program to the manager windows.
// IconBarManagerCreate loads the component library and the icon records, IconBarCreateWindows
// makes the windows and installs a callback table in each, and IconBarCreateBar puts bars into
// them. The windows answer through IconBarNotify, which turns clicks into group choices and posted
// commands, and supplies docking areas, positions and set names. Group choices and latches live in
// the record; the press and face functions only bring the buttons in line with them. The library
// must outlive the windows, so it is released last.
constexpr UINT kIconRecordsResource = 26991;
constexpr int kNoManagerChoice = 3410;
constexpr int kValueIconCommand = 3426;
constexpr UINT kPlainCommand = 1540;
constexpr int kSettingDrawingRect = 841;
constexpr int kStrDrawingFolder = 9150;
constexpr int kDrawingColumns = 3, kDrawingRows = 7;
constexpr int kStrSetNames = 35000, kSetNameSources = 15, kSetNameChars = 30;

std::unique_ptr<IconBarManager>& Record() {
    static std::unique_ptr<IconBarManager> record;
    return record;
}

// Never cleared, not even by IconBarDestroy: after one failed attempt, later calls return at once
// instead of loading the component again.
bool& CreationFailed() {
    static bool failed = false;
    return failed;
}

// `set` tells an area that was really given from the zeroed start value, so an empty area can
// still be a valid one.
struct DockArea {
    bool set = false;
    RECT rect{};
};
DockArea& FrameDockArea() {
    static DockArea area;
    return area;
}


// The block is moveable, so the result is a handle and must go through MemLock before its bytes
// are used.
HGLOBAL MemAlloc(DWORD bytes) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes); }
// Added bytes are zeroed too. The returned handle may differ from the old one; on failure it is
// null and the old block is still valid.
HGLOBAL MemRealloc(HGLOBAL block, DWORD bytes) { return GlobalReAlloc(block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT); }
void* MemLock(HGLOBAL block) { return GlobalLock(block); }
// Returns TRUE in any case, because GlobalUnlock gives zero when the last lock is released, which
// a caller would read as failure.
BOOL MemUnlock(HGLOBAL block) {
    GlobalUnlock(block);
    return TRUE;
}
DWORD MemSize(HGLOBAL block) { return static_cast<DWORD>(GlobalSize(block)); }
// GlobalFree returns null on success, so its result is replaced by a plain TRUE.
BOOL MemFree(HGLOBAL block) {
    GlobalFree(block);
    return TRUE;
}

// A notification does not say which role its window plays. One instance for each role supplies
// that, and so the four tables differ only in this function.
template <IconBarWindow W>
LONG NotifyOf(HWND window, HWND manager, LONG bar, LONG code, LONG value, void* pointer) {
    return IconBarNotify(W, window, manager, bar, code, value, pointer);
}

IconBarCallbacks TableFor(LONG (*notify)(HWND, HWND, LONG, LONG, LONG, void*)) {
    return IconBarCallbacks{MemAlloc, MemRealloc, MemLock, MemUnlock, MemSize, MemFree, notify};
}

using iconbar::Send;

template <typename T>
LPARAM Ptr(T* p) {
    return reinterpret_cast<LPARAM>(p);
}

// The size message works on the current icon. With none current, the walk steps to the first icon,
// measures it and goes back to the start, so the window again has no current icon. A null window
// gives 0 by 0.
SIZE IconSize(HWND window) {
    SIZE size{0, 0};
    if (!Send(window, kIbmIconId)) {
        Send(window, kIbmWalkNext);
        Send(window, kIbmIconSize, 0, Ptr(&size));
        Send(window, kIbmWalkStart);
    } else {
        Send(window, kIbmIconSize, 0, Ptr(&size));
    }
    return size;
}

// The code travels in the high word: a code of -1 becomes 0xFFFF, so command 4321 is posted as
// 0xFFFF10E1. Command 1540 goes out without a code. Posting lets the manager window finish its own
// click handling before the command runs.
void PostCommand(int id, int code) {
    HWND frame = App().mainWindow;
    if (!frame) return;
    const WPARAM w = id == static_cast<int>(kPlainCommand) ? static_cast<WPARAM>(id)
                                                          : MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code));
    PostMessageA(frame, WM_COMMAND, w, reinterpret_cast<LPARAM>(GetDlgItem(frame, id)));
}

// The walk of press, release and face messages over an icon and its twin,
// the current icon made current again afterwards.
void OnIconAndTwin(HWND window, int id, UINT message, WPARAM wParam) {
    if (!window) return;
    const LRESULT before = Send(window, kIbmIconId);
    IconBarManager* m = IconBars();
    IconRecord* r = m && m->icons ? m->icons->Find(id) : nullptr;
    // The lookup may return the record of the other half, whose twin is `id`; the partner is then
    // that record's own id. A record without a twin leaves 0, which the loop skips.
    const int ids[2] = {id, r && r->twin ? (r->twin == id ? r->id : r->twin) : 0};
    for (int one : ids) {
        if (!one) continue;
        // An icon that is already current needs no search, and one that cannot be found is skipped
        // so that the message does not hit whichever icon happens to be current.
        if (Send(window, kIbmIconId) != one && !Send(window, kIbmFindIcon, static_cast<WPARAM>(one))) continue;
        Send(window, message, wParam);
    }
    if (before) Send(window, kIbmFindIcon, static_cast<WPARAM>(before));
}

void DrawingBarFloatRect(RECT* rect) {
    IconBarManager* m = IconBars();
    HWND frame = App().mainWindow;
    RECT stored{};
    POINT origin{0, 0};
    // The stored rectangle is relative to the frame's client area, as notification 15 writes it,
    // so the bar keeps its place in the frame when the frame has moved.
    if (frame) ClientToScreen(frame, &origin);
    // A negative or reversed rectangle is refused, and the bar then starts at the top left of the
    // current view's window, or of the frame.
    if (IconBarGetRect(kSettingDrawingRect, &stored) && stored.left >= 0 && stored.top >= 0 &&
        stored.right >= stored.left && stored.bottom >= stored.top) {
        *rect = RECT{stored.left + origin.x, stored.top + origin.y, stored.right + origin.x, stored.bottom + origin.y};
    } else {
        HWND pane = CurrentView().window ? CurrentView().window : frame;
        RECT r{0, 0, 0, 0};
        if (pane) GetWindowRect(pane, &r);
        *rect = r;
    }
    const SIZE icon = IconSize(m ? m->windows[kIconDrawing] : nullptr);
    // Only the corner of either rectangle survives. The size always comes from the icons: 24 by 22
    // icons give 3 * 24 = 72 by 7 * 22 = 154.
    rect->right = rect->left + kDrawingColumns * icon.cx;
    rect->bottom = rect->top + kDrawingRows * icon.cy;
}

// A floating bar keeps its columns and rows when the icon style changes.
LONG StyleChangeKeepingShape(IconBarWindow which, HWND manager, int style) {
    // Used without a null test, so this may be called only while the record exists, as
    // IconBarNotify makes sure.
    IconBarManager* m = IconBars();
    const bool own = which == kIconMain;
    if (!own && !m->mainBar) return IconBarLoadIconSet(style, which == kIconInPlace);
    const WPARAM bar = own ? static_cast<WPARAM>(m->mainBar) : reinterpret_cast<WPARAM>(GetModuleHandleA(nullptr));
    int columns = 0, rows = 0;
    // Only a floating bar, side 5, is measured. For a docked one rows stays 0 and the resizing
    // below is skipped.
    if ((Send(manager, kIbmBarSide, bar) & 0xFF) == 5) {
        const SIZE icon = IconSize(manager);
        RECT r{};
        Send(manager, kIbmBarRect, bar, Ptr(&r));
        if (icon.cx > 0 && icon.cy > 0) {
            // Counted with the old icon size, so this must come before the new set is loaded. A 72
            // by 154 bar with 24 by 22 icons has 3 columns and 7 rows.
            columns = (r.right - r.left) / icon.cx;
            rows = (r.bottom - r.top) / icon.cy;
        }
    }
    const int result = IconBarLoadIconSet(style, which == kIconInPlace);
    if (rows > 0) {
        const SIZE icon = IconSize(manager);
        const LONG count = static_cast<LONG>(Send(manager, kIbmIconCount, bar));
        // One column and one row are added to the counts: 3 columns and 7 rows with new 32 by 30
        // icons give 128 by 240. When no whole column was counted, the width is spread from the
        // number of icons over the rows.
        const LONG width = columns ? (columns + 1) * icon.cx : (count + 1) * icon.cx / rows;
        RECT r{0, 0, width, (rows + 1) * icon.cy};
        Send(manager, kIbmSetFloatRect, bar, Ptr(&r));
    }
    return result;
}

LONG FillSetNames(SetNames* names) {
    std::memset(names, 0, sizeof *names);
    int slot = 0;
    for (int n = 0; n < kSetNameSources; ++n) {
        // Two sources are left out and the rest packed together, so a slot and its position part
        // ways: slot 4 holds position 5 and slot 8 holds position 10. Of the 15 sources 13 remain,
        // the number that notification 26 reports; the two must change together.
        if (n == 4 || n == 9) continue;
        if (App().resources) LoadStringA(App().resources, static_cast<UINT>(kStrSetNames + n), names->names[slot], kSetNameChars + 1);
        names->positions[slot++] = n;
    }
    return 1;
}

}  // namespace

IconBarManager* IconBars() { return Record().get(); }

void IconBarSetDockArea(const RECT& area) {
    const DockArea before = FrameDockArea();
    // Stored before the bars are told, because their answer is notification 5, which reads this
    // area.
    FrameDockArea() = DockArea{true, area};
    // The first call goes on even if the area equals the zeroed start value. An unchanged area
    // stops here, so repeated layout passes do not apply the bars again.
    if (before.set && std::memcmp(&before.rect, &area, sizeof area) == 0) return;
    // Docked bars span the area: a wider or narrower frame stretches them.
    IconBarManager* m = IconBars();
    if (!m || !m->windows[kIconMain]) return;
    HWND main = m->windows[kIconMain];
    std::vector<LONG> bars;
    if (m->mainBar) bars.push_back(m->mainBar);
    for (const ExtraIconBar& e : m->extraBars) bars.push_back(e.bar);
    for (LONG bar : bars)
        if (iconbar::BarVisible(main, bar)) Send(main, kIbmBarApplied, static_cast<WPARAM>(bar));
}

// Builds the record aside and publishes it only when complete, so IconBars() never returns one
// without its icon table. Calling it again after success is harmless.
bool IconBarManagerCreate() {
    if (Record()) return true;
    if (CreationFailed()) return false;
    auto m = std::make_unique<IconBarManager>();
    m->callbacks[kIconMain] = TableFor(&NotifyOf<kIconMain>);
    m->callbacks[kIconDrawing] = TableFor(&NotifyOf<kIconDrawing>);
    m->callbacks[kIconScript] = TableFor(&NotifyOf<kIconScript>);
    m->callbacks[kIconInPlace] = TableFor(&NotifyOf<kIconInPlace>);
    m->library = LoadBarComponent(kIconBarManagerComponent);
    HINSTANCE bundle = App().resources;
    HRSRC found = m->library && bundle ? FindResourceA(bundle, MAKEINTRESOURCE(kIconRecordsResource), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(bundle, found) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    std::vector<IconRecord> records;
    // Ends here alike for a missing library, a missing resource and records that cannot be parsed.
    // The library is released by hand because the half-built record is thrown away.
    if (!data || !ParseIconRecords(data, SizeofResource(bundle, found), records)) {
        if (m->library) FreeLibrary(m->library);
        CreationFailed() = true;
        return false;
    }
    // The starting choices are read before the records are moved into the table. If two records of
    // a group are marked as default, the later one wins.
    for (const IconRecord& r : records)
        if (r.group && r.groupDefault) m->groupChoice[r.group] = r.id;
    m->icons = std::make_unique<IconRecordTable>(std::move(records));
    // Moving the pointer does not move the record itself, so the addresses of its callback tables
    // stay valid until IconBarDestroy.
    Record() = std::move(m);
    AppQueueBarRefresh();
    return true;
}

void IconBarDestroy() {
    FrameDockArea() = DockArea{};
    IconBarManager* m = IconBars();
    if (!m) return;
    // The record is still in place while the windows go, because their closing notification 15
    // reads and clears it and saves the drawing bar's position.
    for (HWND& w : m->windows) {
        if (w && IsWindow(w)) DestroyWindow(w);
        w = nullptr;
    }
    // Copied out because the reset destroys the record that holds the handle.
    HMODULE library = m->library;
    Record().reset();
    if (library) FreeLibrary(library);
}

namespace {

// A manager window with its callbacks and icon table: `table`, or with a
// folder kind the table file "VELLOMAR.TBL" in that kind's set folder.
HWND MakeManagerWindow(IconBarWindow which, HWND owner, std::string table, int folderKind) {
    // A folderKind below 0 means `table` is already a full path; otherwise its value is replaced.
    // The window gets the address of the callback table inside the record, not a copy, so the
    // record has to outlive the window.
    IconBarManager* m = IconBars();
    HWND w = CreateWindowExA(0, kIconBarManagerClass, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    if (!w) return nullptr;
    m->windows[which] = w;
    Send(w, kIbmLanguage, 0, Ptr(App().languageCode));
    Send(w, kIbmInstall, 0, Ptr(&m->callbacks[which]));
    Send(w, 1100, 1, 0);
    if (which == kIconMain || which == kIconInPlace) Send(w, 1092);
    if (folderKind >= 0) table = IconBarLoadFile(w, folderKind) + "\\VELLOMAR.TBL";
    Send(w, kIbmLoadTable, 0, Ptr(table.c_str()));
    return w;
}

// No separator is added between the parts or before the file name that callers append, so the
// resource string has to bring its own.
std::string DrawingFolder() {
    char sub[64] = {};
    if (App().resources) LoadStringA(App().resources, kStrDrawingFolder, sub, sizeof sub);
    return AppGetIconBarFolder() + sub;
}

}  // namespace

// Makes only the windows that do not exist yet, so it can be called again after one has closed.
// The result 1 says that the record exists, not that each window could be made. The in-place
// window is not made here.
int IconBarCreateWindows() {
    if (!IconBarManagerCreate()) return 0;
    IconBarManager* m = IconBars();
    HWND frame = App().mainWindow;
    if (!m->windows[kIconMain]) MakeManagerWindow(kIconMain, frame, "", 0);
    if (!m->windows[kIconDrawing]) MakeManagerWindow(kIconDrawing, frame, DrawingFolder() + "DRAWING.TBL", -1);
    if (!m->windows[kIconScript]) MakeManagerWindow(kIconScript, frame, DrawingFolder() + "SCRIPT.TBL", -1);
    return 1;
}

LONG IconBarCreateBar(int kind) {
    if (!IconBars() || IconBars()->contextCode == 0) IconBarCreateWindows();
    IconBarManager* m = IconBars();
    if (!m) return 0;
    HWND frame = App().mainWindow;
    // While this is set, notification 4 does not make the frame lay itself out again, so a bar
    // that is only half set up causes no resizing.
    m->busy = true;
    LONG bar = 0;
    if (kind == 0) {
        HWND w = m->windows[kIconMain];
        Send(w, kIbmSetOwner, 0, Ptr(frame));
        Send(w, 1090);
        if (!GetPreference(kPrefBubbles, 1)) Send(w, kIbmBubblesOff);
        bar = m->mainBar = static_cast<LONG>(Send(w, kIbmCreateBar, 0, Ptr(frame)));
        // Emptied after the creation: a show notification that arrives before mainBar is assigned
        // would have listed the new main bar as an extra one.
        m->extraBars.clear();
    } else {
        HWND w = m->windows[kIconDrawing];
        bar = m->drawingBar = static_cast<LONG>(Send(w, kIbmCreateBar, 0, Ptr(frame)));
        if (bar) {
            // The new drawing bar stays hidden while its set and shape are put in place; the
            // pending flag of the context code shows it later.
            Send(w, kIbmHideBar, static_cast<WPARAM>(bar));
            Send(w, 1128);
            IconBarLoadFile(w, 1);
            if (Send(w, kIbmLoadSetFile, 0, Ptr("DRAWING.TBS"))) Send(w, kIbmApplySet, static_cast<WPARAM>(bar));
            Send(w, kIbmDrawingSetup, 0, 5);
            Send(w, 1073);
            const SIZE icon = IconSize(w);
            RECT r{0, 0, kDrawingColumns * icon.cx, kDrawingRows * icon.cy};
            Send(w, kIbmSetFloatRect, static_cast<WPARAM>(bar), Ptr(&r));
            // The drawing window follows the main window's bubble setting instead of reading the
            // preference itself.
            if (!Send(m->windows[kIconMain], kIbmBubblesShown)) Send(w, kIbmBubblesOff);
        }
    }
    m->busy = false;
    return bar;
}

LONG IconBarNotify(IconBarWindow which, HWND window, HWND manager, LONG bar, LONG code, LONG value, void* pointer) {
    IconBarManager* m = IconBars();
    if (!m) return 0;
    // Asked before the switch, as it belongs to the current icon. In the drawing window such an
    // icon stands for a number: its text "12" is sent as command 3426 with code 12.
    const bool valueIcon = (Send(manager, kIbmIconFlags) & 2) != 0;
    switch (code) {
    case 2: case 7:
        if (which == kIconDrawing && valueIcon) {
            IconBarIconChosen(kValueIconCommand, std::atoi(reinterpret_cast<const char*>(Send(manager, kIbmValueText))));
            return 0;
        }
        IconBarIconChosen(static_cast<int>(Send(manager, kIbmIconId)), -1);
        return 0;
    case 8:
        if (which == kIconDrawing && valueIcon) {
            IconBarIconRepeated(kValueIconCommand, std::atoi(reinterpret_cast<const char*>(Send(manager, kIbmValueText))));
            return 0;
        }
        IconBarIconRepeated(static_cast<int>(Send(manager, kIbmIconId)), -1);
        return 0;
    case 3:  // the current icon's help, shown in the caption for a while
        Neighbour().dialogs->StatusShowHelpTimed(static_cast<int>(Send(manager, kIbmIconId) & 0xFFFF),
                                                 static_cast<const char*>(pointer));
        return 1;
    case 4:
        if (which == kIconDrawing || m->busy) return 0;
        // Sent, not posted, so the frame has made room for the bar by the time the notification
        // returns. The size passed is 0, so the frame cannot take it from the message.
        if (App().mainWindow) SendMessageA(App().mainWindow, WM_SIZE, SIZE_RESTORED, 0);
        return 0;
    case 5: {
        auto* rect = static_cast<RECT*>(pointer);
        if (!rect) return 0;
        if (which == kIconDrawing) {
            *rect = RECT{0, 0, 0, 0};
            return 1;
        }
        // A script editor's bar docks in its own frame.
        if (which == kIconScript) {
            auto editor = m->scriptEditors.find(bar);
            if (editor == m->scriptEditors.end() || !IsWindow(editor->second)) return 0;
            GetClientRect(editor->second, rect);
            return 1;
        }
        // The main window's bars dock in the application frame, the in-place ones in the window
        // that the notification names, with the frame as the fallback.
        HWND area = which == kIconMain ? App().mainWindow : (window ? window : App().mainWindow);
        if (!area) return 0;
        GetClientRect(area, rect);
        if (area != App().mainWindow) return 1;
        // An area given through IconBarSetDockArea replaces the whole client area. Without one,
        // only the status bar's height is taken off the bottom.
        if (FrameDockArea().set) *rect = FrameDockArea().rect;
        else rect->bottom -= Neighbour().dialogs->StatusBarGetHeight();
        return 1;
    }
    case 6: Neighbour().dialogs->StatusCaptionHelpClear(); return 1;
    case 9: return window == App().mainWindow ? m->iconStyle : 0;
    case 10: return which == kIconDrawing ? IconBarLoadDrawingIcons(value) : StyleChangeKeepingShape(which, manager, value);
    case 21:
        if (pointer) *static_cast<uint8_t*>(pointer) = 6;
        return 1;
    case 26:
        if (which != kIconMain) return 0;
        if (pointer) *static_cast<int32_t*>(pointer) = 13;
        return 1;
    case 27: return which == kIconMain && pointer ? FillSetNames(static_cast<SetNames*>(pointer)) : 0;
    case 28: return which == kIconMain ? 1 : 0;
    case 31: case 32: case 37: case 33: case 34: case 38:
        if (which != kIconMain) return 0;
        // The mode is only remembered here; notification 41 later posts command 2007 with this
        // value in its high word. Codes 33 and 34 end in the last branch and give 4323.
        IconBarPendingModeCommand() = code == 31 ? 4322 : (code == 32 || code == 37) ? 4321 : code == 38 ? 0 : 4323;
        return 1;
    case 41:
        if (which != kIconMain || !App().mainWindow) return 0;
        PostMessageA(App().mainWindow, WM_COMMAND, MAKEWPARAM(2007, IconBarPendingModeCommand()),
                     reinterpret_cast<LPARAM>(GetDlgItem(App().mainWindow, 2007)));
        return 1;
    case 12:
        if (HWND target = which == kIconMain || which == kIconDrawing ? CurrentView().window : window) SetFocus(target);
        return 1;
    case 15:
        if (which == kIconDrawing && m->drawingBar) {
            RECT r{};
            if (Send(manager, kIbmFloatRect, static_cast<WPARAM>(m->drawingBar), Ptr(&r))) {
                POINT origin{0, 0};
                if (App().mainWindow) ClientToScreen(App().mainWindow, &origin);
                // Kept relative to the frame's client area, the form that DrawingBarFloatRect adds
                // the origin back to.
                IconBarSetRect(kSettingDrawingRect,
                               RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y});
            }
        }
        // Clearing the entry keeps the handle of a closed window from being used and lets
        // IconBarCreateWindows make a new one.
        m->windows[which] = nullptr;
        return 1;
    case 16:
        if (which != kIconDrawing || !pointer) return 0;
        DrawingBarFloatRect(static_cast<RECT*>(pointer));
        return 1;
    case 17: return which == kIconMain ? static_cast<LONG>(RegGetIntById(kKeyIconBars, 377, 0)) : which == kIconDrawing ? 5 : 2;
    case 18: return static_cast<LONG>(RegGetIntById(kKeyIconBars, 378, 0));
    case 19: return value;
    case 20:
        // Bars of the main window other than the main bar are tracked here, which is how the user
        // bar comes into extraBars.
        if (which == kIconMain && bar != m->mainBar) {
            bool known = false;
            for (ExtraIconBar& e : m->extraBars)
                if (e.bar == bar) e.visible = value != 0, known = true;
            if (!known) m->extraBars.push_back({bar, true});
        } else if (which == kIconDrawing && App().mainWindow) {
            const intptr_t marker = reinterpret_cast<intptr_t>(GetPropA(App().mainWindow, kDrawingBarMarker));
            if (value) SetPropA(App().mainWindow, kDrawingBarMarker, reinterpret_cast<HANDLE>(1));
            else if (marker == 1) RemovePropA(App().mainWindow, kDrawingBarMarker);
        }
        AppQueueBarRefresh();
        return 1;
    default: return 0;
    }
}

int IconBarGetGroupChoice(int group) {
    IconBarManager* m = IconBars();
    if (!m) return kNoManagerChoice;
    return group >= 0 && group < kIconGroups ? m->groupChoice[group] : 0;
}

// Drops the latch of the former choice, so a group does not keep a latch on an icon that is no
// longer chosen. The record's own id is stored, which for a pair may be the partner of the `id`
// passed in. Returns the former choice.
int IconBarSetGroupChoice(int group, int id) {
    IconBarManager* m = IconBars();
    if (!m || group < 0 || group >= kIconGroups) return 0;
    const int previous = m->groupChoice[group];
    if (IconRecord* old = previous ? m->icons->Find(previous) : nullptr) old->latched = 0;
    IconRecord* r = m->icons->Find(id);
    m->groupChoice[group] = static_cast<uint16_t>(r ? r->id : id);
    return previous;
}

void IconBarIconChosen(int id, int code) {
    IconBarManager* m = IconBars();
    if (!m) return;
    if (IconRecord* r = m->icons->Find(id)) {
        uint16_t& choice = m->groupChoice[r->group];
        // A toggle icon switches its group between itself and nothing. In an ordinary group a new
        // icon takes over and the old one loses its latch, while choosing a latched icon again
        // only takes off the latch.
        if (r->toggle) {
            choice = choice == r->id ? 0 : r->id;
        } else if (r->group && choice != r->id) {
            if (IconRecord* old = m->icons->Find(choice)) old->latched = 0;
            choice = r->id;
        } else if (r->group && r->latched) {
            r->latched = 0;
        }
    }
    AppQueueBarRefresh();
    // Posted after the choice has been updated, even for an id without a record; an id of 0 posts
    // nothing.
    if (id) PostCommand(id, code);
}

void IconBarIconRepeated(int id, int code) {
    IconBarManager* m = IconBars();
    IconRecord* r = m ? m->icons->Find(id) : nullptr;
    if (!r) return;
    uint16_t& choice = m->groupChoice[r->group];
    if (r->toggle) {
        choice = 0;
        PostCommand(id, 0);
    } else if (r->group && choice == r->id) {
        // For a latchable icon the first repeat only sets the latch and posts no command; a repeat
        // on an icon already latched, or one that cannot latch, posts the command again.
        if (r->latchable && !r->latched) r->latched = 1;
        else PostCommand(id, code);
    }
    AppQueueBarRefresh();
}

// Pressing or releasing a button and its pair: the current button is
// selected again only when it was another one (so pressing the current
// button of a pair leaves its partner current), and a command without a
// button presses nothing.
void PressOrRelease(HWND window, int id, UINT message) {
    if (!window) return;
    const int current = static_cast<int>(Send(window, kIbmIconId) & 0xFFFF);
    IconBarManager* m = IconBars();
    IconRecord* e = m && m->icons ? m->icons->Find(id) : nullptr;
    // For a pair the search uses the record's own id, so either half may be passed in and both
    // buttons get the message.
    const int c = e ? e->id : id;
    if (current != id && !Send(window, kIbmFindIcon, static_cast<WPARAM>(c))) return;
    Send(window, message);
    if (e && e->twin) {
        Send(window, kIbmFindIcon, e->twin);
        Send(window, message);
    }
    if (current != id) Send(window, kIbmFindIcon, static_cast<WPARAM>(current));
}

void IconBarPressIcon(HWND window, int id) { PressOrRelease(window, id, kIbmPress); }
void IconBarReleaseIcon(HWND window, int id) { PressOrRelease(window, id, kIbmRelease); }
void IconBarShowNormalFace(HWND window, int id) {
    // Looks for the button under its latched id and gives it the plain one back, the reverse of
    // IconBarShowLatched.
    OnIconAndTwin(window, id + kLatchedFaceOffset, kIbmShowFace, static_cast<WPARAM>(id));
}
void IconBarShowLatched(HWND window, int id) { IconBarUseAlternate(window, id); }

namespace {

// Gives the button of a command (and its pair's) the alternate command
// (`to` 30) or its own back (`from` 30): the first button must exist, a
// partner without its button is left alone rather than renaming the
// current button, and the former current button is made current again.
void SwapCommands(HWND window, int id, int from, int to) {
    if (!window) return;
    const int current = static_cast<int>(Send(window, kIbmIconId) & 0xFFFF);
    IconBarManager* m = IconBars();
    IconRecord* e = m && m->icons ? m->icons->Find(id) : nullptr;
    const int c = e ? e->id : id;
    // `from` is part of the search because a swapped button answers only to its offset id.
    // Restoring a button that was never swapped therefore finds nothing and changes nothing.
    if (current != id + from && !Send(window, kIbmFindIcon, static_cast<WPARAM>(c + from))) return;
    Send(window, kIbmShowFace, static_cast<WPARAM>(c + to));
    if (e && e->twin && Send(window, kIbmFindIcon, static_cast<WPARAM>(e->twin + from)))
        Send(window, kIbmShowFace, static_cast<WPARAM>(e->twin + to));
    if (current != id + from) Send(window, kIbmFindIcon, static_cast<WPARAM>(current));
}

}  // namespace

void IconBarUseAlternate(HWND window, int id) { SwapCommands(window, id, 0, kLatchedFaceOffset); }
void IconBarRestoreCommand(HWND window, int id) { SwapCommands(window, id, kLatchedFaceOffset, 0); }

// Despite its name the argument is a group number, as the callers' r.group shows.
int IconBarGetSetId(int contextIndex) { return IconBarGetGroupChoice(contextIndex); }

// Tries the context itself, then the one 30 below it. A set whose `first` is less than its
// referenceId stands for another set, which is fetched in its place; this is followed for one step
// only. Returns null without a main window or a matching set.
const IconBarSetRecord* IconBarFindSet(int contextId) {
    IconBarManager* m = IconBars();
    HWND main = m ? m->windows[kIconMain] : nullptr;
    if (!main) return nullptr;
    auto setOf = [main](int id) {
        return reinterpret_cast<const IconBarSetRecord*>(::SendMessageA(main, kIbmContextSet, static_cast<WPARAM>(id), 0));
    };
    const IconBarSetRecord* set = setOf(contextId);
    if (!set) set = setOf(contextId - 30);
    if (set && set->first < set->referenceId) return setOf(set->referenceId);
    return set;
}


// Accepts exactly four comma-separated numbers, such as "10,20,82,174". A missing number, another
// separator or trailing text gives false and leaves the rectangle zeroed, because it is filled
// only once the whole text has been read.
bool IconBarGetRect(int valueId, RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    char text[61] = {};
    RegGetStringById(kKeyIconBars, valueId, "", text, sizeof text);
    long v[4];
    const char* p = text;
    for (long& n : v) {
        char* end = nullptr;
        n = std::strtol(p, &end, 10);
        // An unmoved end pointer means that no digits were found; strtol's 0 alone could not be
        // told from a real zero.
        if (end == p || n < INT32_MIN || n > INT32_MAX) return false;
        p = end;
        if (&n != &v[3]) {
            if (*p != ',') return false;
            ++p;
        }
    }
    if (*p != '\0') return false;
    *rect = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
    return true;
}

void IconBarSetRect(int valueId, const RECT& rect) {
    // Large enough for any rectangle: four numbers of at most 11 characters and three commas make
    // 47, which also fits the buffer that IconBarGetRect reads into.
    char text[64];
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", static_cast<long>(rect.left), static_cast<long>(rect.top),
                  static_cast<long>(rect.right), static_cast<long>(rect.bottom));
    RegSetStringById(kKeyIconBars, valueId, text);
}

namespace iconbar {

// A null or destroyed window gives 0, which callers read as "no such icon" or "not visible", so
// most of them need no window test. Structures passed for filling then keep their starting values.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window && IsWindow(window) ? SendMessageA(window, message, wParam, lParam) : 0;
}

// Bar 0 means that no bar was made, and is answered without asking the window.
bool BarVisible(HWND window, LONG bar) { return bar && (Send(window, kIbmBarState, static_cast<WPARAM>(bar)) & 0x20); }

}  // namespace iconbar

}  // namespace app
