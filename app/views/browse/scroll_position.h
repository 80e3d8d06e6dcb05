// The scroll position of a browse view: the first page row shown with the
// offsets within it, the origin it gives, the scroll bars' thumbs, the page
// rows held in memory, and scrolling a row or a point into view.
#pragma once

#include <cstdint>

#include "browse_state.h"
#include "pane/view_paint.h"
#include "platform/win_types.h"

namespace browse {

using views::RowPos;

// A current record is shown this far (three points) below the window top.
inline constexpr int32_t kScrollTopMargin = 960;

// Offsets beyond a row's height move whole rows, negative offsets move
// back, and a row before the first becomes row 1 offset 0.
RowPos RowPosNormalize(RowPos position, int32_t rowHeight);
// A layout coordinate on a whole device pixel (nearest, `perPixel` layout
// units a pixel).
int32_t SnapToPixels(int32_t value, int32_t perPixel);
// Both offsets of a position snapped for the current pane.
RowPos ViewSnapToDevicePixels(RowPos position);

// The current view's position (row 1 offset 0 without a view), the height
// of one page row and the absolute vertical place of a position.
RowPos ViewScrollPosition();
int32_t ViewRowHeight();
int64_t RowPosTop(const RowPos& position, int32_t rowHeight);
// Origin from the position: the rows above, the offsets and the shift.
void ViewUpdateOrigin();
// The estimate of the view's page rows (1 for forms).
uint16_t ViewRowEstimate();
// The vertical thumb of a position: in points, each of the estimated rows
// taking an equal share of one page height.
int32_t VerticalThumb(const RowPos& position, int32_t rowHeight, uint16_t estimate);

// Stores a position (null: row 1 offset 0): snapped, limited for forms,
// the bars' thumbs set when they or the row changed (or with force), the
// origin updated.
void ViewSetScrollPosition(const RowPos* position, bool force, bool redraw);
// Holds the rows the window shows, recomputes the estimate and the bars.
void ViewSyncRowsToWindow(bool force, bool rebuild);
// Shows the view's records afresh where it stands: the current row read
// again from the tables (unless an edit of it is pending), the rows the
// window shows built again, the field objects reloaded and the pane
// invalidated.
void ViewRedisplayRecords();

// How page rows are built into memory and released; null members use the
// view's page table (a row exists up to its last page when known).
struct HeldRowServices {
    bool (*build)(uint16_t row, bool keep) = nullptr;
    void (*release)(uint16_t row) = nullptr;
};
void InstallHeldRowServices(const HeldRowServices& services);
// Holds page rows first .. last (0, 0 releases every held row); with
// rebuild the rows already held are built again.
void ViewRepaintRows(uint16_t first, uint16_t last, bool rebuild);

// Whether the content fits the window (always, but for a form showing
// data alone in a container's in-place window).
bool ViewContentFitsWindow();
// Scrolls so that a position (and the second one, when given) is shown:
// 0 when nothing had to move, 1 when scrolled. Force jumps (-1 without
// scrolling the window's bits); always scrolls even to a shown place.
int ViewScrollToRow(const RowPos& target, const RowPos* second, int force, bool always);
// Scrolls to a position taken as it is (a scroll bar's move).
int ViewScrollRowPos(RowPos position, int redraw);
// Brings the field in edit into view (a form's field, in its panel row):
// 1 when the view scrolled.
int ViewScrollFieldIntoView();
// Pages left or right until a layout x lies within the window; 1 when it
// does.
int ViewScrollXIntoView(int32_t x);

// After the view moved or its window changed size: the bar of every
// repeating panel is placed and ranged again at its first shown row, and
// in forms every field object places its own scroll bar or list window
// beside its value box again (object message 66).
void ViewRefreshPanels();
// The pane's new size (WM_SIZE) while the view has a current record: the
// scroll position is limited again for the window, the shown rows, the
// view's and the panels' bars follow, and the whole pane is invalidated
// when the position changed.
void ViewOnResize(HWND pane);

// The pane's scroll messages in browse mode: bars of repeating panels and
// objects, else the view. True when handled.
bool ViewOnVScroll(HWND pane, HWND bar, int code, int thumb);
bool ViewOnHScroll(HWND pane, HWND bar, int code, int thumb);

}  // namespace browse
