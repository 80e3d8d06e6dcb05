// The rulers of a document window: a corner box, a vertical ruler and a
// horizontal ruler ("FFruler" windows, children of the document window)
// drawn in the view's unit (inches or centimetres) at its zoom and scroll
// origin, with dotted marks following the pointer or the dragged object in
// design mode.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "platform/win_types.h"

namespace views {

inline constexpr char kRulerClass[] = "FFruler";
inline constexpr int kRulerVerticalId = 20;
inline constexpr int kRulerHorizontalId = 21;
inline constexpr int kRulerCornerId = 22;
inline constexpr int kRulerWidth = 24;   // the vertical ruler and the corner box
inline constexpr int kRulerHeight = 37;  // the horizontal ruler and the corner box

// One major step of a ruler on the screen: its length in pixels and how many
// parts its ticks divide it into.
struct RulerScale {
    int32_t stepPixels = 0;
    int subdivisions = 1;
    bool metric = false;
};
// An inch (or, metric, a centimetre) at the view's scale on a screen of
// `dpi` dots per inch.
RulerScale RulerScaleFor(bool metric, uint32_t scale, int dpi);

// A tick of a ruler: where it lies along the ruler (pixels from the ruler's
// start), its length, and the number written at it (-1 none).
struct RulerTick {
    int32_t at = 0;
    int32_t length = 0;
    int32_t label = -1;
};
inline constexpr int32_t kRulerMajorTick = 14;
// The ticks of a ruler `length` pixels long whose zero lies at `zero` (the
// layout's origin in ruler pixels, negative when scrolled past).
std::vector<RulerTick> RulerTicks(const RulerScale& scale, int32_t zero, int32_t length);

// A layout coordinate in pixels along a ruler of the current view (x for
// the horizontal ruler, y for the vertical one).
int32_t RulerPixelOf(int32_t layoutCoordinate, bool vertical);

// Creates the three ruler windows on a document window (hidden); the
// existing ones stay.
void RulersCreate(HWND child);
// Places the rulers below the document window's tab bar; without repaint
// their contents count as drawn.
void RulersLayout(HWND child, bool repaint);
// Shows (without activating) or hides a view's rulers and lays its window
// out again.
void ViewShowRulers(void* view, bool show);
// Whether the current view window's rulers show.
bool RulersShown();
// Scrolls a ruler of the current view with its view (code 276 horizontal,
// 277 vertical) by `amount` layout units.
void RulersScroll(int code, int32_t amount);
// Repaints the current view's rulers when its zoom or scroll origin has
// changed since they were painted (after the view paints in design).
void RulersFollowView();
// Invalidates the vertical ruler (0 or 277) and the horizontal one (0 or 276).
void ViewInvalidateRulers(int code);
// Draws dotted marks at y (and y2) across the vertical ruler and at x (and
// x2) across the horizontal one, in design mode, and remembers them; the
// previous marks are erased first.
void RulerDrawMarks(int32_t x, int32_t y, int32_t x2, int32_t y2);
// Erases the remembered marks and forgets them.
void RulerEraseMarks();
// Shows the paragraph format of an edit window (null: none) on the current
// view's horizontal ruler, repainting it when that changed.
void RulerRefresh(HWND edit);

// With app::kViewSyncToolBar in `flags`: shows or hides the frame's
// standard tool bar as the current view's option kViewOptToolBar asks. A
// bar shown under the pointer moves the pointer down by its height (staying
// within the view); the document window is laid out again and repainted.
void ViewSyncToolbar(uint32_t flags);

// Registers the ruler window class (once).
void RulersRegisterClass();

}  // namespace views
