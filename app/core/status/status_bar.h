// The status bar along the bottom of the main window: the binding of the
// status-bar library, the panes of each view mode, their texts, the
// progress meter and the position pane. One status bar system per process.
#pragma once

#include <cstdint>

#include "platform/qrnbc70.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

namespace status {

constexpr int kPaneSlots = 25;       // pane ids 0 to 24
constexpr int kPaneTableEntries = 48;
constexpr int kPaneTableId = 26968;

// One entry of the pane table (RCDATA 26968).
struct PaneEntry {
    uint16_t widthFactor = 0;
    uint16_t paneId = 0;  // 0: no pane
    uint32_t flags = 0;
};

// The pane table entries [first, last] used by a mode word.
struct PaneRange {
    int first;
    int last;
};
PaneRange StatusPaneRange(uint16_t modeWord);
// Reads the table from its bytes: missing entries and ids above 24 read as
// no pane.
void StatusReadPaneTable(const uint8_t* bytes, size_t size, PaneEntry out[kPaneTableEntries]);

// 1 while the bar is missing and may still be created.
int StatusBarMissing();
int StatusBarCreate(HWND mainWindow);
// The second bar, on the frame window of the program a document is shown
// in place in (the status system made first when missing).
int StatusBarCreateInPlace(HWND frameWindow);
// 1 when the in-place bar is the active one but no longer lies along the
// bottom of its window.
int StatusBarInPlaceMoved();
void StatusBarDestroy();
int StatusBarShow(int what);
// Whether the active bar is shown. Showing or hiding it is kept in the
// preferences for the next start, and the bar's window is laid out again.
bool StatusBarShown();
void StatusBarSetShown(bool shown);
int StatusBarGetHeight();
void StatusBarLayout();
void StatusBarRebuild();
void StatusBarSyncMode();
int StatusBarRefresh();
void StatusBarRefreshPane(int paneId);
void StatusSetFlagBits(uint16_t bits, bool on);
uint16_t StatusBarGetFlags();
void StatusBarSysColorChange();
// The progress meter: 1 start, 2 stop, 3 set, 4 copy the text, 5 range.
int StatusProgress(int operation, int32_t value, const char* text, char* outText);
// The position panes; a null rectangle only redraws them.
void StatusShowObjectBounds(const RECT* layoutRect);

// The mode word of the panes now built, the pane of an id (null when it is
// not built) and the id of a pane handle (0 when it is none of the bar's).
uint16_t StatusModeWord();
QrnbPane* StatusPaneHandle(int paneId);
int StatusPaneId(QrnbPane* pane);
// The bar the operations work on: the in-place bar while the current view's
// document is shown in place and the main window is hidden.
HWND StatusActiveBar();
// The width of a pane of the current mode, 0 when the mode lacks it.
int StatusPaneWidth(int paneId);
// Line 0: how many lines the text needs in the pane; line n: the length
// of line n in the high word and its start in the low word.
uint32_t StatusFitText(const char* text, int paneId, int line);

// Panes 6, 7 and 8 shown pressed or released.
void StatusPanePress(int paneId);
void StatusPaneRelease(int paneId);

// The pane-text callback.
int StatusPaneText(QrnbPane* pane, char* text, void* reserved);
// The view title as pane 17 shows it: the first line that fits, cut with
// "..." at a word boundary when the title needs more lines.
void StatusCutTitle(const char* title, char* out, size_t size);
// The position text of panes 10 and 21.
void StatusBoundsText(char* out, size_t size);

// Library binding for tests: the folder the library is loaded from is the
// program's; tests reset the process state.
void StatusResetForTest();

}  // namespace status
