// The program's side of the icon-bar manager component: one record per
// process with the manager windows (main icon bar, drawing tools, script
// editor, in place), their bars, the icon records with the radio groups'
// choices, and the callbacks through which the manager reports what the
// user does. Every operation does nothing (or answers 0) without a record
// or the window or bar it needs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "icon_records.h"
#include "platform/qricnc90.h"

namespace app {

enum IconBarWindow { kIconMain = 0, kIconDrawing = 1, kIconScript = 2, kIconInPlace = 3 };

struct IconBarEnabledCache {
    bool made = false;
    std::vector<uint16_t> ids, states;  // at most kIconBarCachedIcons each
};
inline constexpr size_t kIconBarCachedIcons = 200;

struct ExtraIconBar {
    LONG bar = 0;
    bool visible = false;
};

struct IconBarManager {
    IconBarCallbacks callbacks[4]{};
    uint16_t groupChoice[kIconGroups]{};
    std::unique_ptr<IconRecordTable> icons;
    HMODULE library = nullptr;
    HWND windows[4]{};
    LONG mainBar = 0;
    std::vector<ExtraIconBar> extraBars;
    LONG drawingBar = 0;
    bool busy = false;
    bool scriptSync = false;
    uint32_t contextCode = 0;  // 0 never chosen, 0xFFFF to be chosen
    bool preview = false;
    uint8_t iconStyle = 0;
    IconBarEnabledCache mainCache, inPlaceCache;
    // The script editors' bars (all in the script window) and the editor
    // frame each one docks in.
    std::map<LONG, HWND> scriptEditors;
};

// The record, null when none exists (not made yet, or its making failed).
IconBarManager* IconBars();
// Makes the record once: the component, the icon records, the groups'
// first choices. A failure leaves no record and is not retried.
bool IconBarManagerCreate();
void IconBarDestroy();
// The three manager windows of the main frame, each with its icon table.
int IconBarCreateWindows();
// Kind 0 the main bar, 1 the drawing bar; the bar id, 0 when none.
LONG IconBarCreateBar(int kind);

// The manager's notifications, as the callback tables route them.
LONG IconBarNotify(IconBarWindow which, HWND window, HWND manager, LONG bar, LONG code, LONG value, void* pointer);

// An icon chosen or chosen again (code -1: a plain command).
void IconBarIconChosen(int id, int code);
void IconBarIconRepeated(int id, int code);
// The id chosen in a group (3410 without a manager); setting returns the
// previous choice and unlatches its record.
int IconBarGetGroupChoice(int group);
int IconBarSetGroupChoice(int group, int id);
// Press, release an icon (and its twin) in a manager window; show its
// normal or latched face.
void IconBarPressIcon(HWND window, int id);
void IconBarReleaseIcon(HWND window, int id);
void IconBarShowNormalFace(HWND window, int id);
void IconBarShowLatched(HWND window, int id);
// The buttons of a command and of its pair get their alternate commands
// (id + 30), and back their own.
void IconBarUseAlternate(HWND window, int id);
void IconBarRestoreCommand(HWND window, int id);
// The icon set (button command) chosen for a context index.
int IconBarGetSetId(int contextIndex);
// The icon set of a context in the main manager's set map: the context id's
// own set, else that of id - 30; a set whose first value is below its
// reference id stands for the set of that reference id. Null without a
// manager, a set map or a set.
const IconBarSetRecord* IconBarFindSet(int contextId);

// Icon-bar settings: a rectangle stored as four comma-separated numbers
// (true only when all four read), and numbers.
bool IconBarGetRect(int valueId, RECT* rect);
void IconBarSetRect(int valueId, const RECT& rect);
int IconBarGetPref(int valueId, int defaultValue);
void IconBarSetPref(int valueId, int value);
// Where the icon-bar files are: the per-user installation's value, else
// the program folder (tests point it elsewhere); ends with a separator.
void SetIconBarFolder(const char* folder);
std::string AppGetIconBarFolder();
// The folder of a window's set files (kind 0 main "MAINBAR", 2 script
// "SCRIPT", others the icon-bar folder itself, then the user's set
// folder), sent to the window with 1033; the folder.
std::string IconBarLoadFile(HWND window, int kind);
// Appends the user's set folder (a value of up to 29 characters) when set
// and when it fits in `size`.
void IconBarAppendSetFolder(std::string& folder, size_t size);
// The icon libraries of style 2 or 3 for the main, script and in-place
// windows (the drawing window first when the style changes); 1, or 0 for
// a bad style or without a manager. A refused library falls back to the
// style's own one in the program folder.
int IconBarLoadIconSet(int style, bool force);
int IconBarLoadDrawingIcons(int style);
// The in-place window for a document active in a container.
int IconBarCreateInPlaceWindow(HWND owner);
// The script editor's bar: made in the script window for the editor (its
// window words 0 and 1 pointer wide get the script window and the bar),
// taken away, and the script window told to refresh.
void IconBarAttachScript(HWND editor);
void IconBarDetachScript(HWND editor);
void IconBarSyncScript();
// The script editor's bar takes the set of the editor's state: "SCRDEB.TBS"
// while a script of it runs (`debugging`), else "SCRIPT.TBS". An editor
// without a bar, or a set file that does not load, keeps the buttons it
// shows; true when the bar took the set.
bool IconBarLoadScriptSet(HWND editor, bool debugging);
// Commands 1287 and 1288 of an editor frame: its bar shown or hidden, and
// the bar's set-up dialog (a hidden bar is shown when it was confirmed).
void IconBarToggleScriptBar(HWND editor);
void IconBarCustomizeScriptBar(HWND editor);
// The pending mode command of the manager's help requests (4321, 4322,
// 4323 or 0).
int& IconBarPendingModeCommand();

// --- The icon context of the current view and the bars' states.
// The icon context code of a view mode word and the current layout's kind
// (0 without a layout), and the manager's context index of a code.
uint32_t IconContextCode(uint32_t viewMode, bool hasLayout, uint32_t layoutKind);
int IconContextIndex(uint32_t code);
void IconBarSelectContext(uint32_t viewMode);
void IconBarUpdateModeButtons();
void IconBarUpdateEnabled();
// The drawing window's button states: check states, state flags, the
// context buttons with their alternate commands (the larger id of a pair
// and command 3426 left out), and the control-tool buttons by the number
// of the design mode's control tool. Clears the button-state flag.
void IconBarRefreshButtons();
void IconBarSwitchSet(int id, bool post);
int IconBarEnable(int which, bool on);
void IconBarNextSet();
void IconBarToggleDrawing();
void IconBarShowPendingDrawing();
bool IconBarIsBarVisible(int which);
// Whether the main icon bar is shown; whether the user wants it (kept in the
// preferences), the bar following at once.
bool IconBarIsMainBarVisible();
void IconBarSetMainWanted(bool wanted);
void IconBarAdjustClientRect(RECT* rect);
// The same for the main bar when it is shown docked (the frame's layout
// leaves it its room as it does the extra bars').
void IconBarAdjustForMainBar(RECT* rect);
// Where the main frame docks the icon bars (client coordinates): its client
// area less the status bar and the tool bar's docking sides; the frame
// sets it at each layout.
void IconBarSetDockArea(const RECT& area);
// A set shown by name on the main bar (with none: the extra bars hidden
// when one is visible, else shown); 1.
int IconBarShowBar(const char* setName);
// The manager's set-up dialog for the main bar; its result.
int IconBarCustomize();
// The sets of the main window: names of 31 bytes and the current set's
// position (-1 none, or the main bar hidden).
struct IconBarSetList {
    std::vector<std::string> names;
    int current = -1;
};
bool IconBarListSets(IconBarSetList* out);
LONG IconBarUserBarCommand(LONG value);
// The user's bar: the extra bar showing the set named by string 818.
LONG IconBarFindUserBar();
bool IconBarIsUserBarVisible();
// Shown or hidden; its id (0 without it).
LONG IconBarShowUserBar(bool show);
// Made (owned by the main frame, the user's set applied and shown) when
// missing; the bar, or 1 when it existed.
LONG IconBarMakeUserBar();
// Set to 1 when the drawing bar is to be shown at the next idle time.
uint16_t& IconBarDrawingPending();
bool& IconBarSuppressed();

// Whether a command is available and checked, as the command tables say;
// the main frame installs them (without: available, unchecked).
using IconCommandQuery = bool (*)(UINT id);
void SetIconBarCommandQueries(IconCommandQuery available, IconCommandQuery checked);

// Notification 27 of the main window: the names of the icon sets offered
// (strings 35000 to 35014 less the fifth and the tenth) and their positions.
struct SetNames {
    char names[13][32];
    int32_t positions[13];
};

// The main frame's marker of the drawing bar: 1 visible, -1 closed by a
// view change, 0 none.
inline constexpr char kDrawingBarMarker[] = "VlmrDrawingBar";

// The settings key of the bar list.
inline constexpr int kKeyIconBars = 376;

namespace iconbar {
// A message to a manager window that may be gone: 0 then.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Whether bar `bar` of a manager window is shown.
bool BarVisible(HWND window, LONG bar);
}  // namespace iconbar

}  // namespace app
