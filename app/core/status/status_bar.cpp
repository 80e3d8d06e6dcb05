/*
 * Creates a status bar through a library bound by ordinal, fills it with panes from a resource
 * table, and keeps those panes in step with the current view. StatusBarCreate loads the table, the
 * library and its entry points, then builds the main bar; drawing and layout calls do nothing
 * until that has worked. The mode word picks a stretch of the table, and both adding and removing
 * panes walk that stretch, so old panes must go before the mode changes. Handles, mode and flags
 * live in the one object System returns, and ActiveBarOf picks the bar to work on.
 */
#include "status_bar.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app_state.h"
#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "shared_components.h"
#include "status_source.h"
#include "status_state.h"
#include "trace.h"

namespace status {

namespace {

constexpr int kStatusBarComponent = 1;
constexpr int kMsgTableMissing = 32770;
constexpr int kMsgEntryMissing = 33356;
// Read with a default of 1, so the bar is shown until the preference says otherwise.
constexpr int kPrefStatusShown = 589;

// Ordinals in binding order, beside the slot each fills.
template <typename F>
void* Slot(F& f) {
    return reinterpret_cast<void*>(&f);
}

// Stops at the first ordinal the library lacks. Slots before it are filled by then, so on false
// the caller must discard the whole binding.
bool Bind(HMODULE module, StatusBinding& b) {
    const struct {
        int ordinal;
        void* slot;
    } order[] = {
        {2, Slot(b.createBar)},   {5, Slot(b.destroyBar)},   {3, Slot(b.placeBar)},    {6, Slot(b.barRect)},
        {8, Slot(b.textWidth)},   {4, Slot(b.showBar)},      {17, Slot(b.hideBar)},    {7, Slot(b.redrawBar)},
        {9, Slot(b.setFont)},     {10, Slot(b.barHeight)},   {24, Slot(b.setMeter)},   {27, Slot(b.sysColorChange)},
        {11, Slot(b.addPane)},    {14, Slot(b.removePane)},  {12, Slot(b.redrawPane)}, {15, Slot(b.enablePane)},
        {13, Slot(b.paneRect)},   {16, Slot(b.paneEnabled)}, {19, Slot(b.panePressed)}, {20, Slot(b.meterPosition)},
        {22, Slot(b.pressPane)},
    };
    for (const auto& entry : order) {
        FARPROC proc = GetProcAddress(module, QrnbEntryName(entry.ordinal));
        if (!proc) return false;
        // Copies the pointer's bits, since the slots have different function types and a FARPROC
        // cannot be assigned to them directly.
        std::memcpy(entry.slot, &proc, sizeof proc);
    }
    return true;
}

// Reads the table once; later calls return at the flag. The locked resource needs no release, as
// its memory belongs to the module, and the entries are copied into s.table anyway.
bool LoadPaneTable(StatusSystem& s) {
    if (s.tableLoaded) return true;
    HINSTANCE bundle = app::App().resources;
    HRSRC found = bundle ? FindResourceA(bundle, MAKEINTRESOURCE(kPaneTableId), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(bundle, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes) return false;
    StatusReadPaneTable(bytes, SizeofResource(bundle, found), s.table);
    s.tableLoaded = true;
    return true;
}

// Builds the panes of s.mode on the given bar, so the mode must be set first. Each new pane is
// handed the last one that was created, which makes the table order the pane order; a pane that
// fails leaves a null slot and does not break the chain.
void AddPanes(StatusSystem& s, HWND bar) {
    int height = 0;
    s.binding->barHeight(bar, &height);
    const PaneRange range = StatusPaneRange(s.mode);
    QrnbPane* previous = nullptr;
    std::string shown;
    for (int i = range.first; i <= range.last; ++i) {
        const PaneEntry& e = s.table[i];
        if (!e.paneId) continue;
        // The width scales with the bar's height and is cut to 16 bits: height 20 and factor 6
        // give 120.
        const uint32_t width = static_cast<uint32_t>(height * e.widthFactor) & 0xFFFF;
        QrnbPane* pane = s.binding->addPane(bar, nullptr, previous, width, e.flags);
        s.panes[e.paneId] = pane;
        if (pane) {
            previous = pane;
            shown += ' ' + std::to_string(e.paneId);
        }
    }
    if (bar == s.mainBar) app::Trace("status bar mode %u panes%s", static_cast<unsigned>(s.mode), shown.c_str());
}

// Must run while s.mode is still the mode the panes were built for, because the range to remove
// comes from it. Clearing the slots afterwards keeps later redraws away from handles that are
// gone.
void RemovePanes(StatusSystem& s) {
    const PaneRange range = StatusPaneRange(s.mode);
    for (int i = range.first; i <= range.last; ++i) {
        const int id = s.table[i].paneId;
        if (id && s.panes[id]) s.binding->removePane(s.panes[id]);
    }
    std::fill(std::begin(s.panes), std::end(s.panes), nullptr);
    s.meter = s.meterBar = nullptr;
}

// Keeps the bits StatusPaneRange tests, plus 0x02. Mode bits 0x25 and kind bits 0x0900 give 0x21 |
// 0x0800 = 0x0821, which selects entries 35 to 47.
uint16_t ModeOfCurrentView() {
    StatusViewSource& v = Source();
    return static_cast<uint16_t>((v.ModeBits() & 0x23) | (v.KindBits() & 0x1800));
}

HWND BarWindowParent(HWND bar) { return bar ? GetParent(bar) : nullptr; }

// The test callers make before using the binding. Several of them fetch the active bar first,
// which is harmless as that only looks at window handles and may give null.
bool Bound() {
    const StatusSystem& s = System();
    return s.binding && s.mainBar;
}

// The in-place bar while the current view's document is shown in place,
// the bar exists and the main window is hidden; the main bar otherwise.
HWND ActiveBarOf(StatusSystem& s) {
    if (s.inPlaceBar && IsWindow(s.inPlaceBar) && Source().HasView() && Source().ShownInPlace()) {
        HWND main = app::App().mainWindow;
        if (!main || !IsWindowVisible(main)) return s.inPlaceBar;
    }
    return s.mainBar;
}

// Shown when preference 589 says so, else hidden and placed nowhere.
void ShowOrHide(StatusSystem& s, HWND bar, bool show) {
    if (show) {
        s.binding->showBar(bar);
    } else {
        s.binding->hideBar(bar);
        s.binding->placeBar(bar, 0, 0, 0, 0);
    }
}

// A list box made without WS_VISIBLE and placed outside the parent's client area, so it never
// shows by itself.
HWND CreateHiddenList(HWND parent, DWORD style) {
    return CreateWindowExA(0, "LISTBOX", "", WS_CHILD | style, -100, -100, 1, 1, parent, nullptr, nullptr, nullptr);
}

}  // namespace

// Resetting assigns over this same object, so a reference held across StatusBarDestroy stays valid
// but then finds a null binding and null bars.
StatusSystem& System() {
    static StatusSystem system;
    return system;
}

// The tests run in order and the first match wins: 0x1020 gives 26 to 33 even though bit 0x01 is
// clear. The starting mode 2 gives 14 to 24, 0x0801 gives 35 to 47, and 0x1801 gives 0 to 12
// because both kind bits are set.
PaneRange StatusPaneRange(uint16_t mode) {
    if ((mode & 0x20) && (mode & 0x1000)) return {26, 33};
    if (!(mode & 0x01)) return {14, 24};
    if ((mode & 0x1800) == 0x800) return {35, 47};
    return {0, 12};
}

void StatusReadPaneTable(const uint8_t* bytes, size_t size, PaneEntry out[kPaneTableEntries]) {
    for (int i = 0; i < kPaneTableEntries; ++i) {
        out[i] = PaneEntry{};
        const size_t at = static_cast<size_t>(i) * 8;
        if (!bytes || at + 8 > size) continue;
        const uint8_t* e = bytes + at;
        const uint16_t id = static_cast<uint16_t>(e[2] | (e[3] << 8));
        if (id >= kPaneSlots) continue;
        out[i].widthFactor = static_cast<uint16_t>(e[0] | (e[1] << 8));
        out[i].paneId = id;
        out[i].flags = static_cast<uint32_t>(e[4]) | (static_cast<uint32_t>(e[5]) << 8) |
                       (static_cast<uint32_t>(e[6]) << 16) | (static_cast<uint32_t>(e[7]) << 24);
    }
}

// Answers 0 both when the bar exists and when it must not be tried again, so a caller that polls
// does not repeat a failed creation.
int StatusBarMissing() {
    StatusSystem& s = System();
    // The bar went with the main window: let the library go, never again.
    if (s.mainBar && !IsWindow(s.mainBar)) StatusBarDestroy();
    if (s.destroyed || s.failed) return 0;
    return s.binding && s.library && s.mainBar ? 0 : 1;
}

// Returns 1 only when this call made the bar; a bar that already exists gives 0. A failure sets
// s.failed, which keeps later calls from trying again and repeating the message box.
int StatusBarCreate(HWND mainWindow) {
    StatusSystem& s = System();
    if (s.destroyed || s.failed || s.mainBar || !mainWindow) return 0;
    if (!LoadPaneTable(s)) {
        s.failed = true;
        app::ShowMessageId(kMsgTableMissing, MB_ICONSTOP, {});
        return 0;
    }
    if (!s.library) {
        s.library = app::LoadSharedComponent(kStatusBarComponent);
        if (!s.library) {
            // LoadSharedComponent has said which component is missing.
            s.failed = true;
            return 0;
        }
    }
    auto* binding = new StatusBinding{};
    if (!Bind(s.library, *binding)) {
        delete binding;
        // The binding points into the library, so both are dropped together.
        FreeLibrary(s.library);
        s.library = nullptr;
        s.failed = true;
        app::ShowMessageId(kMsgEntryMissing, MB_ICONSTOP, {});
        return 0;
    }
    s.binding = binding;
    s.mode = 2;
    // Kept in the system object rather than on the stack, because the library is given its address
    // and the in-place bar is created with the same record.
    s.callbacks = StatusCallbackRecord{StatusPaneText, StatusPaneBitmap, StatusPaneClick,
                                       StatusListPrepare, StatusListItemText, StatusListChoose};
    s.mainBar = s.binding->createBar(mainWindow, sizeof s.callbacks, &s.callbacks);
    if (!s.mainBar) {
        s.failed = true;
        return 0;
    }
    s.unsortedList = CreateHiddenList(mainWindow, 0);
    s.sortedList = CreateHiddenList(mainWindow, LBS_SORT);
    s.binding->placeBar(s.mainBar, 0, 0, 300, 10);
    AddPanes(s, s.mainBar);
    const bool shown = app::GetPreference(kPrefStatusShown, 1) != 0;
    ShowOrHide(s, s.mainBar, shown);
    // Has the window lay itself out at once, now that the bar takes up part of it.
    if (shown) SendMessageA(mainWindow, WM_SIZE, SIZE_RESTORED, 0);
    return 1;
}

// Makes the main bar's system first when needed, since the binding and callbacks come from there.
// A living in-place bar is reused and only its visibility is settled again.
int StatusBarCreateInPlace(HWND frameWindow) {
    StatusSystem& s = System();
    if (!frameWindow) return 0;
    if (!Bound() && !StatusBarCreate(app::App().mainWindow)) return 0;
    s.mode = 2;
    if (!s.inPlaceBar || !IsWindow(s.inPlaceBar)) {
        s.inPlaceWindow = frameWindow;
        s.inPlaceBar = s.binding->createBar(frameWindow, sizeof s.callbacks, &s.callbacks);
        if (!s.inPlaceBar) return 0;
        s.binding->placeBar(s.inPlaceBar, 0, 0, 300, 10);
        AddPanes(s, s.inPlaceBar);
    }
    HWND main = app::App().mainWindow;
    // The main window must be hidden too, the same condition under which ActiveBarOf picks this
    // bar.
    const bool shown = app::GetPreference(kPrefStatusShown, 1) != 0 && (!main || !IsWindowVisible(main));
    ShowOrHide(s, s.inPlaceBar, shown);
    if (shown) SendMessageA(s.inPlaceWindow, WM_SIZE, SIZE_RESTORED, 0);
    return 1;
}

// Compares the left, top and right edges with where the bar belongs. In an 800 by 600 client area
// with a bar 20 high the top should be 580, so a bar at 560 gives 1.
int StatusBarInPlaceMoved() {
    StatusSystem& s = System();
    if (!Bound() || !s.inPlaceBar || ActiveBarOf(s) != s.inPlaceBar) return 0;
    RECT client{};
    GetClientRect(s.inPlaceWindow, &client);
    int l = 0, t = 0, r = 0, b = 0, height = 0;
    s.binding->barRect(s.inPlaceBar, &l, &t, &r, &b);
    s.binding->barHeight(s.inPlaceBar, &height);
    return l != client.left || t != client.bottom - height || r != client.right ? 1 : 0;
}

// The order matters: the bars are destroyed through the binding, so they go before it is deleted
// and before the library that holds the functions is freed.
void StatusBarDestroy() {
    StatusSystem& s = System();
    if (s.binding && s.inPlaceBar && IsWindow(s.inPlaceBar)) s.binding->destroyBar(s.inPlaceBar);
    if (s.binding && s.mainBar) s.binding->destroyBar(s.mainBar);
    for (HWND list : {s.unsortedList, s.sortedList})
        if (list && IsWindow(list)) DestroyWindow(list);
    delete s.binding;
    if (s.library) FreeLibrary(s.library);
    // Worked out before the reset below wipes the handles; the flag then blocks StatusBarCreate.
    const bool destroyed = s.mainBar != nullptr || s.library != nullptr;
    s = StatusSystem{};
    s.destroyed = destroyed;
}

HWND StatusActiveBar() { return ActiveBarOf(System()); }

// Takes -1 to get the bar's right edge, 1 to show it and 0 to hide it; other values give 0.
// Showing only asks the idle work for a rebuild, while hiding also shrinks the bar to nothing and
// posts a size message so the parent reclaims the space.
int StatusBarShow(int what) {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    if (!Bound()) return 0;
    switch (what) {
    case -1: {
        int l = 0, t = 0, r = 0, b = 0;
        s.binding->barRect(bar, &l, &t, &r, &b);
        return r;
    }
    case 1:
        app::App().idle.statusBar = true;
        return s.binding->showBar(bar);
    case 0: {
        s.binding->redrawBar(bar, 0);
        const int result = s.binding->hideBar(bar);
        s.binding->placeBar(bar, 0, 0, 0, 0);
        if (HWND parent = BarWindowParent(bar)) PostMessageA(parent, WM_SIZE, 0, 0);
        return result;
    }
    default: return 0;
    }
}

bool StatusBarShown() {
    HWND bar = ActiveBarOf(System());
    return Bound() && bar && IsWindowVisible(bar);
}

// The preference is stored even when the bar is already in the wanted state; only the showing,
// hiding and new layout are skipped then.
void StatusBarSetShown(bool shown) {
    if (!Bound()) return;
    app::PrefSetInt(kPrefStatusShown, shown ? 1 : 0);
    if (shown == StatusBarShown()) return;
    StatusBarShow(shown ? 1 : 0);
    if (HWND parent = BarWindowParent(ActiveBarOf(System()))) SendMessageA(parent, WM_SIZE, SIZE_RESTORED, 0);
    if (app::TraceEnabled()) app::Trace("status bar %s", shown ? "shown" : "hidden");
}

// A hidden bar counts as height 0, so it takes no room in a layout that subtracts this value.
int StatusBarGetHeight() {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    if (!Bound() || !IsWindowVisible(bar)) return 0;
    int height = 0;
    s.binding->barHeight(bar, &height);
    return static_cast<uint16_t>(height);
}

// Puts the bar along the bottom of its parent: a client area of 800 by 600 and a height of 20 give
// left 0, top 580 and right 800.
void StatusBarLayout() {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    if (!Bound() || !IsWindowVisible(bar)) return;
    RECT client{};
    GetClientRect(BarWindowParent(bar), &client);
    int height = 0;
    s.binding->barHeight(bar, &height);
    s.binding->placeBar(bar, client.left, client.bottom - height, client.right, 0);
    s.binding->redrawBar(bar, 0);
}

void StatusBarRebuild() {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    // Cleared before the bound test, so the request does not stay pending when there is no bar to
    // rebuild.
    app::App().idle.statusBar = false;
    if (!Bound()) return;
    s.binding->placeBar(bar, 0, 0, 2, 2);
    StatusBarLayout();
    // Without a view there is no mode to read, so the existing panes stay and are only redrawn.
    if (Source().HasView()) {
        RemovePanes(s);
        s.mode = ModeOfCurrentView();
        AddPanes(s, bar);
    } else {
        s.binding->redrawBar(bar, 0);
    }
    if (HWND parent = BarWindowParent(bar)) PostMessageA(parent, WM_SIZE, 0, 0);
    s.binding->redrawBar(bar, 0);
}

// Rebuilds the panes only when the mode word differs; otherwise a redraw is enough. With no
// current view the old mode is kept.
void StatusBarSyncMode() {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    if (!Bound()) return;
    const uint16_t mode = Source().HasView() ? ModeOfCurrentView() : s.mode;
    if (mode == s.mode) {
        StatusBarRefresh();
        return;
    }
    RemovePanes(s);
    s.mode = mode;
    AddPanes(s, bar);
    StatusRedrawModePanes();
}

void StatusRedrawModePanes() {
    StatusSystem& s = System();
    if (!Bound()) return;
    const PaneRange range = StatusPaneRange(s.mode);
    for (int i = range.first; i <= range.last; ++i) {
        const int id = s.table[i].paneId;
        if (id && s.panes[id]) s.binding->redrawPane(s.panes[id], 1);
    }
}

int StatusBarRefresh() {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    if (!Bound()) return 0;
    s.binding->redrawBar(bar, 1);
    return 1;
}

// Ids that are out of range or not built in this mode are ignored, so callers can name a pane
// without checking the mode.
void StatusBarRefreshPane(int paneId) {
    StatusSystem& s = System();
    if (Bound() && paneId > 0 && paneId < kPaneSlots && s.panes[paneId]) s.binding->redrawPane(s.panes[paneId], 0);
}

// Sets or clears just the given bits: flags 5 with bits 4 turned off become 1. Both panes are
// named because the refresh skips whichever is not built.
void StatusSetFlagBits(uint16_t bits, bool on) {
    StatusSystem& s = System();
    s.flags = static_cast<uint16_t>(on ? (s.flags | bits) : (s.flags & ~bits));
    StatusBarRefreshPane(10);
    StatusBarRefreshPane(21);
    app::App().idle.iconBarButtons = true;
}

uint16_t StatusBarGetFlags() { return System().flags; }

void StatusBarSysColorChange() {
    if (Bound()) System().binding->sysColorChange();
}

uint16_t StatusModeWord() { return System().mode; }

QrnbPane* StatusPaneHandle(int paneId) {
    return paneId >= 0 && paneId < kPaneSlots ? System().panes[paneId] : nullptr;
}

// Null is turned away first, since it would match the first slot that holds no pane.
int StatusPaneId(QrnbPane* pane) {
    if (!pane) return 0;
    const StatusSystem& s = System();
    for (int id = 0; id < kPaneSlots; ++id)
        if (s.panes[id] == pane) return id;
    return 0;
}

// Computed from the table as AddPanes does, so the pane need not have been created.
int StatusPaneWidth(int paneId) {
    StatusSystem& s = System();
    HWND bar = ActiveBarOf(s);
    if (!Bound()) return 0;
    const PaneRange range = StatusPaneRange(s.mode);
    for (int i = range.first; i <= range.last; ++i) {
        if (s.table[i].paneId != paneId) continue;
        int height = 0;
        s.binding->barHeight(bar, &height);
        return height * s.table[i].widthFactor;
    }
    return 0;
}

void StatusString(int id, char* out, size_t size) {
    if (!size) return;
    // Leaves an empty string when there are no resources or the id is not found. Longer strings
    // are cut to fit with their terminator.
    out[0] = 0;
    if (app::App().resources) LoadStringA(app::App().resources, static_cast<UINT>(id), out, static_cast<int>(size));
}

void StatusResetForTest() {
    StatusBarDestroy();
    // Clears the destroyed flag that StatusBarDestroy may have set, so a test can create the bar
    // again.
    System() = StatusSystem{};
}

}  // namespace status
