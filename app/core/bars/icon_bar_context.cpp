// The icon bars follow the current view: the context's icons, the mode and
// find icons pressed, the icons' enabled states, the drawing bar shown in
// design contexts, and the room the docked extra bars take.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "find_combo.h"
#include "icon_bar_manager.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "preferences.h"
#include "smart_butt_bar.h"
#include "view_context.h"

namespace app {

namespace {

// Turns the current view's mode and layout kind into a context code and brings the icon bars in
// line with it. IconBarSelectContext keeps the code in the shared manager record, loads the
// matching icons and shows or hides the bars; the pressed, enabled and drawing-bar refreshes then
// work from that record. A contextCode of 0 means no context is set up yet, and the first refresh
// replaces it with 0xFFFF, which matches no real code and so counts as a change. The drawing bar
// appears in two steps: a pending flag is set here, and IconBarShowPendingDrawing acts on it.
constexpr uint32_t kModeDesign = 0x01, kModeData = 0x02, kModeFind = 0x04, kModePreview = 0x40;
constexpr uint32_t kForceChoice = 0xFFFF;
constexpr int kPrefIconBar = 590;
constexpr int kGroupModes = 3, kGroupFind = 4;
constexpr int kIconDesign = 4321, kIconBrowse = 4322, kIconPreview = 4324, kIconFind = 4401;

struct ContextIndex {
    uint32_t code;
    int index;
};
// Codes without a row, such as 1 and 2, fall back to index 0 in IconContextIndex, so a new code
// needs a row here to get icons of its own.
constexpr ContextIndex kContextIndexes[] = {{10, 1},  {12, 7},  {14, 6}, {16, 11}, {18, 12}, {20, 14},
                                            {22, 3},  {24, 5},  {25, 8}, {26, 10}, {27, 13}, {28, 2}};

bool AlwaysAvailable(UINT) { return true; }
bool NeverChecked(UINT) { return false; }
// These defaults let the refreshes run before a caller has supplied real queries: icons count as
// available and none as checked.
IconCommandQuery g_available = AlwaysAvailable;
IconCommandQuery g_checked = NeverChecked;

using iconbar::Send;

using iconbar::BarVisible;

// Without a view the mode is 0, which IconContextCode turns into context 2.
uint32_t CurrentMode() {
    const CurrentViewContext& c = CurrentView();
    return c.view ? Neighbour().views->ViewModeWord(c.view) : 0;
}

// The icon bars are wanted (the document's setting stands for preference
// 590 until documents carry it).
bool IconBarsWanted() { return GetPreference(kPrefIconBar, 1) != 0; }

// Group 0 is refused because records without a group carry that number. Only the choice is
// written; unlike IconBarSetGroupChoice, this leaves a latched icon latched.
void SetModeChoice(int group, int id) {
    IconBarManager* m = IconBars();
    if (m && group > 0 && group < kIconGroups) m->groupChoice[group] = static_cast<uint16_t>(id);
}

// Not every code that design mode yields counts: 20, 22, 24 and 28 also come from it but get no
// drawing bar.
bool DesignContext(uint32_t code) { return code == 12 || code == 18 || code == 25 || code == 26 || code == 27; }

// Works in two ways. The first call after a reset walks the window's icons, sends each one its
// state and remembers it. Later calls ask again for the remembered ids and send a message only
// where the answer differs. Whoever changes the window's icons must reset the cache, or the ids of
// the old set go on being asked.
void RefreshCache(HWND window, IconBarEnabledCache& cache) {
    if (!window) return;
    if (cache.made) {
        for (size_t i = 0; i < cache.ids.size(); ++i) {
            const uint16_t now = g_available(cache.ids[i]) ? 1 : 0;
            if (now == cache.states[i]) continue;
            // The enable and disable messages act on the window's current icon, so the icon has to
            // be found first. The new state is remembered even when the window has no such icon.
            if (Send(window, kIbmFindIcon, cache.ids[i])) Send(window, now ? kIbmEnableIcon : kIbmDisableIcon);
            cache.states[i] = now;
        }
        return;
    }
    cache.made = true;
    cache.ids.clear();
    cache.states.clear();
    Send(window, kIbmWalkStart);
    // The limit is tested before the walk moves on, so icons past kIconBarCachedIcons are neither
    // remembered nor sent a state.
    while (cache.ids.size() < kIconBarCachedIcons && Send(window, kIbmWalkNext)) {
        const auto id = static_cast<uint16_t>(Send(window, kIbmIconId));
        const uint16_t state = g_available(id) ? 1 : 0;
        cache.ids.push_back(id);
        cache.states.push_back(state);
        Send(window, state ? kIbmEnableIcon : kIbmDisableIcon);
    }
}

}  // namespace

// A null query puts the default back, so the refreshes can call both pointers without testing
// them.
void SetIconBarCommandQueries(IconCommandQuery available, IconCommandQuery checked) {
    g_available = available ? available : AlwaysAvailable;
    g_checked = checked ? checked : NeverChecked;
}

// Returned by reference so that callers can set and clear the one shared flag: 1 means the drawing
// bar is waiting to be shown by IconBarShowPendingDrawing.
uint16_t& IconBarDrawingPending() {
    static uint16_t pending = 0;
    return pending;
}

bool& IconBarSuppressed() {
    static bool suppressed = false;
    return suppressed;
}

// The order of the tests decides when several bits are set. Find wins over everything, so mode
// 0x05 gives 14. Design comes before preview, so mode 0x41 is settled by the layout: kind 0x1020
// gives 22 and kind 0x20 gives 18. Preview without design gives 16. Design and data read different
// kind bits for the same codes: 0x1000 or 0x10 for 22, 0x800 or 0x8 for 20. The result is never 0,
// which stays free to mean "not set up".
uint32_t IconContextCode(uint32_t viewMode, bool hasLayout, uint32_t kind) {
    if (viewMode == 0) return 2;
    if (viewMode & kModeFind) return 14;
    if (viewMode & kModeDesign) {
        if (!hasLayout) return 12;
        if (kind & 0x1000) return 22;
        if (kind & 0x800) return 20;
        if (kind & 0x100) return 25;
        if (kind & 0x8000) return 24;
        if (kind & 0x40) return 26;
        if ((kind & 0x4020) == 0x4020) return 28;
        if (!(kind & 0x20)) return 12;
        return 18;
    }
    if (viewMode & kModePreview) return 16;
    if (!(viewMode & kModeData)) return 1;
    if (kind & 0x10) return 22;
    if (kind & 0x8) return 20;
    return 10;
}

int IconContextIndex(uint32_t code) {
    for (const ContextIndex& c : kContextIndexes)
        if (c.code == code) return c.index;
    return 0;
}

void IconBarSelectContext(uint32_t viewMode) {
    if (ASmartButtBar* bar = MainToolBar()) bar->SelectForMode(viewMode);
    IconBarManager* m = IconBars();
    // Nothing is done until a caller has moved contextCode off 0, so code that wants the first
    // context must set kForceChoice beforehand.
    if (!m || m->contextCode == 0 || !m->windows[kIconMain]) return;
    // While the document is active in place, the main window's icons are not the ones in use, so
    // the context is left as it was.
    if (CurrentView().document && OleIsInPlaceDocument(CurrentView().document)) return;
    HWND main = m->windows[kIconMain], drawing = m->windows[kIconDrawing];
    HWND frame = App().mainWindow;
    // Both visibilities are taken before any bar is created below. A bar made in this call
    // therefore counts as hidden before, which is what makes the later comparison show it.
    const bool mainVisible = BarVisible(main, m->mainBar);
    const bool drawingVisible = BarVisible(drawing, m->drawingBar);
    const bool frameShown = frame && IsWindowVisible(frame);
    const bool mainWanted = IconBarsWanted() && frameShown;
    const CurrentViewContext& c = CurrentView();
    const uint32_t kind = c.layout ? Neighbour().views->LayoutKindWord(c.layout) : 0;
    const uint32_t code = IconContextCode(viewMode, c.layout != nullptr, kind);
    if (!m->mainBar) IconBarCreateBar(0);
    // The marker property on the frame records that the user's drawing bar is on. Its value can be
    // 1 or -1, and either one counts here, so a bar hidden by an earlier context change is wanted
    // again in the next design context.
    const bool drawingWanted = frameShown && frame && GetPropA(frame, kDrawingBarMarker) && DesignContext(code);
    if (drawingWanted && !m->drawingBar) IconBarCreateBar(1);
    // Must be worked out before contextCode is overwritten further down. A new code counts as a
    // change even when the bar's visibility already matches.
    const bool drawingChanged = code != m->contextCode || drawingVisible != drawingWanted;

    Send(main, kIbmFirstSet);
    if (!Send(main, kIbmIconId)) {
        SIZE size{};
        Send(main, kIbmWalkNext);
        Send(main, kIbmIconSize, 0, reinterpret_cast<LPARAM>(&size));
        Send(main, kIbmWalkStart);
    }
    if (Send(main, kIbmLoadSetFile, 0, reinterpret_cast<LPARAM>("default.tbs")))
        Send(main, kIbmApplySet, static_cast<WPARAM>(m->mainBar));
    m->preview = (viewMode & kModePreview) != 0;
    AppQueueBarRefresh();

    const bool codeChanged = code != m->contextCode;
    m->contextCode = code;
    // With the same code and the same visibility the bar is left alone, so repeated calls in one
    // context do not reload its icons.
    if (codeChanged || mainVisible != mainWanted) {
        IconBarSuppressed() = false;
        if (mainWanted) {
            Send(main, kIbmSelectContext, static_cast<WPARAM>(IconContextIndex(code)));
            // The context may bring a set of other icons: their enabled
            // states are walked again at the next idle time.
            if (codeChanged) m->mainCache = IconBarEnabledCache{};
            Send(main, kIbmShowBar, static_cast<WPARAM>(m->mainBar));
            Send(main, kIbmBarApplied, static_cast<WPARAM>(m->mainBar));
        } else {
            Send(main, kIbmNoMainIcons);
        }
    }
    if (drawingChanged && m->drawingBar) {
        if (drawingWanted) {
            IconBarDrawingPending() = 1;
        } else {
            // The marker goes from 1 to -1 before the bar is hidden. The notification for a hidden
            // bar removes a marker of 1, as for a bar the user closed; a value of -1 survives it
            // and lets the bar come back in the next design context.
            if (frame && reinterpret_cast<intptr_t>(GetPropA(frame, kDrawingBarMarker)) == 1)
                SetPropA(frame, kDrawingBarMarker, reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
            Send(drawing, kIbmHideBar, static_cast<WPARAM>(m->drawingBar));
            IconBarDrawingPending() = 0;
        }
    }
}

void IconBarUpdateModeButtons() {
    IconBarManager* m = IconBars();
    if (!m) return;
    const uint32_t mode = CurrentMode();
    if (m->contextCode == 0) {
        if (!IconBarCreateWindows()) return;
        m = IconBars();
        // The forced code differs from any result of IconContextCode, so the selection below runs
        // in full; left at 0, it would return at once.
        m->contextCode = kForceChoice;
        IconBarSelectContext(mode);
    }
    switch (m->contextCode) {
    case 2: case 10: case 20: case 22:
        SetModeChoice(kGroupFind, 0);
        // Preview wins over design, and design counts only without find. Context 22 with mode 0x41
        // presses 4324, with mode 0x01 it presses 4321, and context 2 with mode 0 falls through to
        // 4322.
        SetModeChoice(kGroupModes, (mode & kModePreview) ? kIconPreview
                                   : ((mode & kModeDesign) && !(mode & kModeFind)) ? kIconDesign : kIconBrowse);
        break;
    case 12: case 18:
        SetModeChoice(kGroupFind, 0);
        // In these design contexts preview is read from bit 0x2 of the view's flags and not from
        // the mode word.
        SetModeChoice(kGroupModes, (Neighbour().views->ViewFlags(CurrentView().view) & 0x2) ? kIconPreview : kIconDesign);
        break;
    case 14:
        SetModeChoice(kGroupFind, kIconFind);
        SetModeChoice(kGroupModes, (mode & kModePreview) ? kIconPreview : kIconBrowse);
        break;
    case 16:
        SetModeChoice(kGroupFind, 0);
        SetModeChoice(kGroupModes, kIconPreview);
        break;
    default: break;
    }
    for (HWND window : {m->windows[kIconMain], m->windows[kIconDrawing]}) {
        if (!window) continue;
        for (IconRecord& r : m->icons->Records()) {
            // A record whose twin has the higher id is passed over, so a pair is handled once,
            // from its higher id, which then deals with both buttons.
            if (r.twin && r.id < r.twin) continue;
            if (r.checked) {
                Send(window, kIbmFindIcon, r.id) && Send(window, g_checked(r.id) ? kIbmPress : kIbmRelease);
            } else if (r.sticky) {
                for (int id : {static_cast<int>(r.id), static_cast<int>(r.twin)})
                    if (id && Send(window, kIbmFindIcon, static_cast<WPARAM>(id))) Send(window, kIbmSticky, 0, 1);
            } else if (r.group) {
                // Both buttons of a pair are reset before the choice is applied, since either half
                // may be the one on the bar.
                for (int id : {static_cast<int>(r.id), static_cast<int>(r.twin)})
                    if (id && Send(window, kIbmFindIcon, static_cast<WPARAM>(id))) Send(window, kIbmGroupReset);
                const int choice = m->groupChoice[r.group];
                // The twin is tested for zero first; otherwise a group with no choice, stored as
                // 0, would match each record that has no twin.
                const bool chosen = choice == r.id || (r.twin && choice == r.twin);
                // A latched icon's button carries the alternate command, so it is switched first
                // and then pressed under the offset id. In the other branch the normal face goes
                // back before the press, because the button is looked up by its own id.
                if (r.latchable && r.latched) {
                    IconBarShowLatched(window, r.id);
                    IconBarPressIcon(window, r.id + kLatchedFaceOffset);
                } else {
                    if (r.latchable) IconBarShowNormalFace(window, r.id);
                    chosen ? IconBarPressIcon(window, r.id) : IconBarReleaseIcon(window, r.id);
                }
            }
        }
    }
}

void IconBarUpdateEnabled() {
    IconBarManager* m = IconBars();
    if (!m) return;
    if (m->contextCode == 0) {
        m->contextCode = kForceChoice;
        IconBarSelectContext(CurrentMode());
    }
    // The context's refresh is done; the button states (a flag of their
    // own) follow at a later idle turn.
    App().idle.iconBarContext = false;
    // While the document is active in a container, the in-place window's
    // icons are the ones shown; the main window's are asked again later.
    if (CurrentView().document && OleIsInPlaceDocument(CurrentView().document)) {
        RefreshCache(m->windows[kIconInPlace], m->inPlaceCache);
        // Emptying the main window's cache makes the next pass outside the container walk its
        // icons afresh and send every cached state again.
        m->mainCache = IconBarEnabledCache{};
        return;
    }
    RefreshCache(m->windows[kIconMain], m->mainCache);
}

namespace {

constexpr int kSkippedCommand = 3426;
constexpr LRESULT kControlToolStyle = 0x1;

// Makes a button current; false when the window has none of that command.
bool MakeCurrent(HWND window, int id) { return id && Send(window, kIbmFindIcon, static_cast<WPARAM>(id)) != 0; }

void RefreshRecordButtons(HWND window, IconBarManager* m, const IconRecord& r) {
    const int id = r.id, pair = r.twin;
    // The three kinds are tested separately here, so one record can be checked, sticky and grouped
    // at once; IconBarUpdateModeButtons treats them as alternatives.
    if (r.checked && MakeCurrent(window, id)) Send(window, g_checked(static_cast<UINT>(id)) ? kIbmPress : kIbmRelease);
    if (r.sticky && m->drawingBar)
        for (int one : {id, pair})
            if (MakeCurrent(window, one)) Send(window, kIbmSticky, 0, 1);
    if (!r.group) return;
    for (int one : {id, pair})
        if (MakeCurrent(window, one)) Send(window, kIbmGroupReset);
    const int set = IconBarGetSetId(r.group);
    // The pair is tested for zero because an empty group choice is 0 too and would otherwise press
    // an icon without a twin.
    if (set == id || (pair && set == pair)) IconBarPressIcon(window, id);
    else IconBarReleaseIcon(window, id);
    if (!r.latchable) return;
    if (r.latched) {
        IconBarUseAlternate(window, id);
        // After the swap the button answers to the offset id, so the press has to use that id and
        // not the record's own.
        IconBarPressIcon(window, id + kLatchedFaceOffset);
    } else {
        IconBarRestoreCommand(window, id);
    }
}

// Every control-tool button released, the one whose text reads as the
// chosen control tool's number pressed.
void RefreshControlTools(HWND window) {
    if (!Send(window, kIbmWalkStart)) return;
    const long tool = Neighbour().views->DesignCurrentControlTool();
    while (Send(window, kIbmWalkNext)) {
        if (!(Send(window, kIbmIconFlags) & kControlToolStyle)) continue;
        // Each tool button is released before its text is compared, so the previously chosen tool
        // comes up without anyone remembering which it was.
        Send(window, kIbmRelease);
        const auto* text = reinterpret_cast<const char*>(Send(window, kIbmValueText));
        // The text read as a signed number from its leading digits.
        if (text && std::strtol(text, nullptr, 10) == tool) Send(window, kIbmPress);
    }
}

}  // namespace

void IconBarRefreshButtons() {
    IconBarManager* m = IconBars();
    if (!m || !m->icons) return;
    App().idle.iconBarButtons = false;
    HWND window = m->windows[kIconDrawing];
    if (!window) return;
    for (const IconRecord& r : m->icons->Records()) {
        // Command 3426 is shared by the drawing bar's number-carrying buttons, so a search by
        // command cannot tell them apart. RefreshControlTools goes by their text instead.
        if ((r.twin && r.twin > r.id) || r.id == kSkippedCommand) continue;
        RefreshRecordButtons(window, m, r);
    }
    RefreshControlTools(window);
}

void IconBarSwitchSet(int id, bool post) {
    IconBarManager* m = IconBars();
    if (!m) return;
    const int group = m->icons->Group(id);
    const int choice = m->groupChoice[group];
    IconRecord* current = choice ? m->icons->Find(choice) : nullptr;
    // Nothing happens when the group's chosen icon is latched or is already the one asked for, so
    // a latched tool is not dropped by a mere switch.
    if ((current && current->latched) || choice == id) return;
    for (HWND window : {m->windows[kIconMain], m->windows[kIconDrawing]}) {
        if (!window) continue;
        if (choice) IconBarReleaseIcon(window, choice);
        if (current && current->latched) IconBarShowNormalFace(window, choice);
        IconBarPressIcon(window, id);
    }
    m->groupChoice[group] = static_cast<uint16_t>(id);
    // The command is posted, not sent, so its handler runs after the new choice has been stored.
    // GetDlgItem gives null for a command without a control, and the message then carries no
    // control handle.
    if (post && App().mainWindow)
        PostMessageA(App().mainWindow, WM_COMMAND, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(GetDlgItem(App().mainWindow, id)));
    AppQueueBarRefresh();
}

// Any `which` other than 1 means the main bar together with the extra bars. The result is 1 when
// at least one of them was enabled before the call, so a caller can restore that state; it is 0
// when all were disabled or there was no bar to change.
int IconBarEnable(int which, bool on) {
    IconBarManager* m = IconBars();
    if (!m) return 0;
    HWND window = m->windows[which == 1 ? kIconDrawing : kIconMain];
    std::vector<LONG> bars;
    if (which == 1) {
        if (m->drawingBar) bars.push_back(m->drawingBar);
    } else {
        if (m->mainBar) bars.push_back(m->mainBar);
        for (const ExtraIconBar& e : m->extraBars) bars.push_back(e.bar);
    }
    if (!window || bars.empty()) return 0;
    int previous = 0;
    // The old state is asked for before the first bar is changed, since the loop below overwrites
    // it.
    for (LONG bar : bars)
        if (Send(window, kIbmBarEnabled, static_cast<WPARAM>(bar))) {
            previous = 1;
            break;
        }
    for (LONG bar : bars) Send(window, on ? kIbmEnableBar : kIbmDisableBar, static_cast<WPARAM>(bar));
    return previous;
}

void IconBarNextSet() {
    IconBarManager* m = IconBars();
    if (!m || !m->mainBar) return;
    HWND main = m->windows[kIconMain];
    // The bar is made current first because the set messages that follow name no bar. After the
    // last set the walk starts again at the first.
    Send(main, kIbmCurrentBar, static_cast<WPARAM>(m->mainBar));
    if (!Send(main, kIbmNextSet)) Send(main, kIbmFirstSet);
    Send(main, kIbmApplySet, static_cast<WPARAM>(m->mainBar));
}

void IconBarToggleDrawing() {
    IconBarManager* m = IconBars();
    if (!m || !m->windows[kIconDrawing]) return;
    // Hiding takes effect at once and also cancels a waiting show; showing only raises the pending
    // flag.
    if (BarVisible(m->windows[kIconDrawing], m->drawingBar)) {
        Send(m->windows[kIconDrawing], kIbmHideBar, static_cast<WPARAM>(m->drawingBar));
        IconBarDrawingPending() = 0;
        return;
    }
    if (!m->drawingBar) IconBarCreateBar(1);
    IconBarDrawingPending() = 1;
}

void IconBarShowPendingDrawing() {
    IconBarManager* m = IconBars();
    if (!m) return;
    if (!m->drawingBar) IconBarCreateBar(1);
    if (m->drawingBar) Send(m->windows[kIconDrawing], kIbmShowBar, static_cast<WPARAM>(m->drawingBar));
    // Cleared even when no bar could be made, so a failed creation is not tried again on each
    // later call.
    IconBarDrawingPending() = 0;
}

namespace {

constexpr int kStrUserBar = 818;

std::string UserBarName() {
    char name[64] = {};
    if (App().resources) LoadStringA(App().resources, kStrUserBar, name, sizeof name);
    return name;
}

// Makes `bar` the window's current bar in order to read its set name, and leaves it current. The
// comparison ignores case, and an unavailable name matches no bar.
bool IsUserBar(HWND main, LONG bar, const std::string& name) {
    if (name.empty() || !Send(main, kIbmCurrentBar, static_cast<WPARAM>(bar))) return false;
    const auto* set = reinterpret_cast<const char*>(Send(main, kIbmSetName));
    return set && lstrcmpiA(set, name.c_str()) == 0;
}

}  // namespace

LONG IconBarFindUserBar() {
    IconBarManager* m = IconBars();
    if (!m) return 0;
    const std::string name = UserBarName();
    for (const ExtraIconBar& e : m->extraBars)
        if (IsUserBar(m->windows[kIconMain], e.bar, name)) return e.bar;
    return 0;
}

bool IconBarIsUserBarVisible() {
    IconBarManager* m = IconBars();
    return m && BarVisible(m->windows[kIconMain], IconBarFindUserBar());
}

LONG IconBarShowUserBar(bool show) {
    IconBarManager* m = IconBars();
    const LONG bar = IconBarFindUserBar();
    // A bar is found only when the manager exists, so the test of `bar` also guards the use of
    // `m`.
    if (bar) Send(m->windows[kIconMain], show ? kIbmShowBar : kIbmHideBar, static_cast<WPARAM>(bar));
    return bar;
}

// Returns 0 on failure, 1 when the user bar already exists and the new bar's number when it is
// made here, so the result tells success but is not always a bar number. The bar is not added to
// extraBars here; the show notification does that.
LONG IconBarMakeUserBar() {
    IconBarManager* m = IconBars();
    if (!m || !m->windows[kIconMain]) return 0;
    if (IconBarFindUserBar()) return 1;
    HWND main = m->windows[kIconMain];
    const LONG bar = static_cast<LONG>(Send(main, kIbmCreateBar, 0, reinterpret_cast<LPARAM>(App().mainWindow)));
    if (!bar) return 0;
    const std::string name = UserBarName();
    Send(main, kIbmSelectSet, 0, reinterpret_cast<LPARAM>(name.c_str()));
    Send(main, kIbmApplySet, static_cast<WPARAM>(bar));
    Send(main, kIbmShowBar, static_cast<WPARAM>(bar));
    return bar;
}

bool IconBarIsMainBarVisible() {
    IconBarManager* m = IconBars();
    return m && m->mainBar && BarVisible(m->windows[kIconMain], m->mainBar);
}

void IconBarSetMainWanted(bool wanted) {
    // Stored before the selection, because IconBarSelectContext reads preference 590 again to
    // decide whether the main bar is wanted.
    PrefSetInt(kPrefIconBar, wanted ? 1 : 0);
    IconBarManager* m = IconBars();
    if (!m || !m->mainBar || !m->windows[kIconMain]) return;
    // Showing takes the current context's set; hiding only hides.
    if (wanted && m->contextCode != 0) IconBarSelectContext(CurrentMode());
    else if (!wanted) Send(m->windows[kIconMain], kIbmHideBar, static_cast<WPARAM>(m->mainBar));
}

bool IconBarIsBarVisible(int which) {
    IconBarManager* m = IconBars();
    if (!m) return false;
    if (which == 1) return BarVisible(m->windows[kIconDrawing], m->drawingBar);
    if (!IconBarsWanted() || !m->windows[kIconMain] || !m->mainBar) return false;
    const std::string user = UserBarName();
    // The user bar is left out of the answer. Flags are refreshed only up to the first visible
    // bar, so those of later bars keep their last value.
    for (ExtraIconBar& e : m->extraBars) {
        if (IsUserBar(m->windows[kIconMain], e.bar, user)) continue;
        e.visible = BarVisible(m->windows[kIconMain], e.bar);
        if (e.visible) return true;
    }
    return false;
}

namespace {

// A docked bar's room taken from `rect` (screen coordinates) on its side.
void TakeRoom(HWND window, LONG bar, RECT* rect) {
    RECT r{};
    Send(window, kIbmBarRect, static_cast<WPARAM>(bar), reinterpret_cast<LPARAM>(&r));
    // Sides 1 to 4 are left, top, right and bottom; a floating bar, side 5, takes no room. Max and
    // min let the rectangle only shrink: with left at 0, a bar ending at 40 moves it to 40, and a
    // second one ending at 30 leaves it there.
    switch (Send(window, kIbmBarSide, static_cast<WPARAM>(bar)) & 0xFF) {
    case 1: rect->left = std::max(rect->left, r.right); break;
    case 2: rect->top = std::max(rect->top, r.bottom); break;
    case 3: rect->right = std::min(rect->right, r.left); break;
    case 4: rect->bottom = std::min(rect->bottom, r.top); break;
    default: break;
    }
}

}  // namespace

void IconBarAdjustClientRect(RECT* rect) {
    IconBarManager* m = IconBars();
    if (!m || !rect) return;
    HWND main = m->windows[kIconMain];
    // Needs both the remembered flag and the window's own answer, so a bar that was hidden without
    // its flag being updated takes no room.
    for (const ExtraIconBar& e : m->extraBars)
        if (e.visible && BarVisible(main, e.bar)) TakeRoom(main, e.bar, rect);
}

void IconBarAdjustForMainBar(RECT* rect) {
    IconBarManager* m = IconBars();
    if (m && rect && BarVisible(m->windows[kIconMain], m->mainBar)) TakeRoom(m->windows[kIconMain], m->mainBar, rect);
}

}  // namespace app
