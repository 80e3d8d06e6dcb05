// The view pane window ("REVovaRurid"): the window procedure with its mode
// dispatch, its own messages and the view commands, the browse-mode
// handler of keys, mouse and scrolling, and zooming at a point.
#pragma once

#include <cstdint>
#include <cstring>

#include "fieldedit/field_edit_window.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "pane/view_paint.h"
#include "platform/win_user.h"

namespace views {

inline constexpr char kViewPaneClassName[] = "REVovaRurid";
// Whether `w` takes the Tab, Enter and Escape a window laid over a field
// hands on: a tab-order label, a view pane or a document child.
inline bool ViewTakesKeys(HWND w) {
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    return std::strcmp(cls, kTabLabelClass) == 0 || std::strcmp(cls, kViewPaneClassName) == 0 ||
           GetPropA(w, kInstanceProp) != nullptr;
}

// The nearest window above `w` that takes them; null without one.
inline HWND ViewKeyTarget(HWND w) {
    for (HWND p = GetParent(w); p; p = GetParent(p))
        if (ViewTakesKeys(p)) return p;
    return nullptr;
}
inline constexpr int kPrefEnterMovesToNextField = 817;
inline constexpr UINT kCmdRunFind = 3403;
inline constexpr UINT kCmdNextRecord = 4409;
inline constexpr UINT kCmdPreviousRecord = 4410;
inline constexpr UINT kCmdViewEscape = 5550;
inline constexpr UINT kCmdZoomIn = 4326;
inline constexpr UINT kCmdZoomStep = 4327;
inline constexpr UINT kCmdZoomOut = 4328;
inline constexpr UINT kCmdDesign = 4321;
inline constexpr UINT kCmdBrowse = 4322;
inline constexpr UINT kCmdDesign2 = 4338;
inline constexpr UINT kCmdBrowse2 = 4339;
inline constexpr UINT kCmdLeavePageView = 4349;
inline constexpr UINT kCmdTogglePageView = 4340;
inline constexpr UINT kCmdNextPage = 4323;
inline constexpr UINT kCmdPrevPage = 4325;
// Requests of the script side answered through the message result: the
// number of objects of the current page, and a message sent to one of them.
inline constexpr UINT kCmdObjectCount = 4528;
inline constexpr UINT kCmdObjectCall = 4529;
// The record of kCmdObjectCall (lparam): the object's number in drawing
// order from 1, the message with its arguments, and the object's answer.
struct ObjectCallRequest {
    uint32_t number = 0;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    LRESULT answer = 0;
};
inline constexpr UINT kCmdFirstViewEntry = 4701;
inline constexpr UINT kCmdLastViewEntry = 4799;
inline constexpr char kRenderingProp[] = "FSRendering";
inline constexpr UINT kMsgPaneShow = 1025;
inline constexpr UINT kMsgRenderFormat = 1031;
inline constexpr UINT kMsgSetRedraw = 1032;
inline constexpr UINT kMsgToMainWindow = 1039;
inline constexpr UINT kMsgCanDropFiles = 1049;
inline constexpr int kFieldEditorId = 11111;
inline constexpr uint16_t kViewOptDataReady = 0x10;
inline constexpr uint16_t kViewOptRedrawOff = 0x20;

// What the pane calls of browse mode, the rows and the design surface
// before their own code lands; null members do nothing (or refuse).
struct PaneServices {
    void (*tabToNextField)() = nullptr;
    void (*tabToPrevField)() = nullptr;
    void (*revertRecord)() = nullptr;
    // Begins editing the field of an object; true when editing started.
    bool (*beginFieldEdit)(uint16_t object, const HitRecord& hit) = nullptr;
    // Ends the edit of the field in edit; false when it is refused.
    bool (*refreshRecord)() = nullptr;
    // The browse command switch; true when it took the command.
    bool (*browseCommand)(UINT id, UINT code, HWND control) = nullptr;
    // The design command switch (commands the surface's handler left);
    // true when it took the command.
    bool (*designCommand)(UINT id, UINT code, HWND control, LRESULT* result) = nullptr;
    // The design surface's handler; true when it took the message.
    bool (*designMessage)(HWND pane, UINT message, WPARAM, LPARAM, LRESULT* result) = nullptr;
    // Paints the design surface's decorations (selection handles) over the
    // objects, on the paint DC, in design mode.
    void (*designPainted)() = nullptr;
    // Paints the design surface itself in place of the walk (the blank
    // layout), for an update rectangle in logical units.
    void (*designPaint)(const LRect& update) = nullptr;
    // Draws the design grid from an origin (layout units) over a rectangle
    // in logical units: on the page frame while records are designed.
    void (*designGrid)(POINT origin, const LRect& rect) = nullptr;
    // Shows a rectangle (layout units) in the status bar's position panes;
    // null only redraws them.
    void (*showObjectBounds)(const RECT* layoutRect) = nullptr;
    // Shows the context menu of the current view and selection from a
    // point on the screen.
    void (*showContextMenu)(HWND pane, POINT screen) = nullptr;
    // An object's script event (event, x, y relative to the object, keys).
    void (*raiseObjectEvent)(uint16_t object, int event, int32_t x, int32_t y, uint32_t keys) = nullptr;
    // A script event of the current layout (30500: the page shown changed,
    // from page a to page b).
    void (*raiseLayoutEvent)(int event, int32_t a, int32_t b) = nullptr;
    // Whether the document lists a handler for an object's event.
    bool (*objectHasEvent)(uint16_t object, int event) = nullptr;
    // Switches the view's mode (design 1, browse 2); nonzero when switched.
    int (*switchMode)(uint16_t mode) = nullptr;
    // A preference (817: Enter moves to the next field).
    uint32_t (*preference)(int id, uint32_t defaultValue) = nullptr;
    // Browse mode's scrolling (WM_VSCROLL, WM_HSCROLL with the code, the
    // thumb and the bar window); true when it took the message.
    bool (*scroll)(HWND pane, UINT message, int code, int thumb, HWND bar) = nullptr;
    // The editor of the field in edit took the focus (its field is brought
    // into view).
    void (*fieldEditorFocused)() = nullptr;
    // A click met a row of a repeating panel: its record becomes the
    // current row of the panel; false when the record cannot be left.
    bool (*selectPanelRow)(const HitRecord& hit) = nullptr;
    // The pane's size changed while the view has a current record: the
    // scroll position, shown rows and bars follow the new window.
    void (*resized)(HWND pane) = nullptr;
    // A file dropped on a field: whether the field may take one (it exists,
    // may be edited and is not closed to files), and inserting the file
    // into the field in edit (true when it was taken).
    bool (*fieldTakesFile)(uint32_t field) = nullptr;
    bool (*insertFile)(const char* path) = nullptr;
    // Design mode's in-place editing of an object (a text object opened by
    // the text tool): begin gives 1 when the object opened, end stores and
    // closes the object in edit (its index, 0 when none was ended).
    int (*beginObjectEdit)(uint16_t object) = nullptr;
    uint16_t (*endObjectEdit)() = nullptr;
    // A notification of a text control on the pane (its code); true when
    // it was taken.
    bool (*controlNotify)(HWND pane, HWND control, UINT code) = nullptr;
    // The view scrolled by `amount` layout units (code 276 across, 277 down).
    void (*scrolled)(int code, int32_t amount) = nullptr;
};
void InstallPaneServices(const PaneServices& services);
const PaneServices& InstalledPaneServices();

// Registers the pane class (replacing the placeholder class of the core).
bool RegisterViewPaneClass();
LRESULT CALLBACK ViewPaneWndProc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam);
// Browse, find and page view: 0 not handled, 1 handled (result set), 2
// WM_GETDLGCODE.
int ViewWndHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
void ViewOnLButtonDown(HWND pane, uint32_t keys, int x, int y);
void ViewOnLButtonUp(HWND pane, int x, int y, uint32_t keys);
// Files dropped on the pane (message 1049 asks, WM_DROPFILES drops): only
// a picture field object under the drop's point, with data shown, takes
// the file. `path` is the file the main window passes on (its drop point
// is then in the main window's client coordinates); without one the drop
// came to the pane itself and its first file is taken.
bool ViewCanDropFiles(HWND pane, HDROP drop);
bool ViewDropFiles(HWND pane, HDROP drop, const char* path);
// New scale keeping the layout point (logical, at the old scale) near the
// window's centre.
void ViewZoomAtPoint(uint32_t scale, POINT point);
// The new place for a scroll code: lines move by `line`, pages by `page`,
// the thumb goes to its position, top and bottom to 0 and the limit; the
// result lies within 0 .. limit. Codes that do not move (the thumb tracking
// among them) keep the place.
int32_t ScrollCodeTarget(int code, int32_t offset, int32_t line, int32_t page, int32_t limit, int32_t thumb);
// The new offset for a scroll code along one axis: lines move a sixth of
// the window, pages the window, the thumb goes to its position, top and
// bottom to 0 and the limit; the result lies within 0 .. limit. Codes that
// do not move (the thumb tracking among them) keep the offset.
int32_t ViewScrollTarget(int code, int32_t offset, int32_t window, int32_t limit, int32_t thumb);
// The pane's client extent in layout units at the view's scale.
POINT ViewWindowExtent(HWND pane);
// Layout units per device pixel along one axis at the view's scale.
int32_t ViewUnitsPerPixel(HWND pane, bool vertical);
// Scrolls the view along one axis for a scroll code (thumb in points).
void ViewScrollPane(HWND pane, bool vertical, int code, int thumb);
// The scroll limits (the page's far edge less the window) kept in the
// view, and the bars' ranges and thumbs in points.
void ViewUpdateScrollBars(HWND pane);
// Shows page n (1 to the page count) of a multi-page form, the selection
// and the undo record of the page left dropped; 0 when there is no page n.
// In plain browse the field objects of the page left store their values
// (object message 65) and those of the page shown load theirs from the
// record (66 with kLoadValueFromRow); outside design the layout's script
// event kEventPageSwitch tells the old and the new page.
int FormGotoPage(HWND pane, uint16_t page);
inline constexpr int kEventPageSwitch = 30500;
inline constexpr WPARAM kLoadValueFromRow = 4096;
// Redraw off and on (message 1032): switching it on paints what was gathered.
void ViewSetRedraw(HWND pane, bool on);

// Message 1224: the view prints its pages on the printer DC in wParam and
// answers 1. The page printing installs its handler.
inline constexpr UINT kMsgPrintPages = 1224;
using PanePagePrinter = LRESULT (*)(HWND pane, HDC printer);
void InstallPanePagePrinter(PanePagePrinter printer);

// The pointer state of the pane that has the mouse.
struct PanePointerState {
    uint16_t pressed = 0;        // the object that took the capture
    bool inside = false;
    POINT origin{0, 0};
    uint16_t editTarget = 0;
    uint16_t firstHit = 0;
    bool handled = false;
    uint32_t keys = 0;
    HitRecord hit;
    // Where the last press ended (layout units): objects that act by the
    // part of them pressed read it.
    POINT released{0, 0};
};
PanePointerState& PanePointer();

// Installs the pane class and the VIEW and FONT section owners, and gives
// the dialog kit the face table (called once at start-up).
void InstallViewPane();

}  // namespace views
