// Design commands of a view that act on the current page's objects.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"

namespace views {

// Select All in design: drops the selection, then selects every object of
// the current page or, when `tool` is a drawing tool (not the selection
// tool), every object of that tool's type; the undo record goes. The number
// of objects selected.
int ViewSelectAll(LayoutRecord* layout, uint16_t tool);

// The drawing order of the selection. Forward and Backward move each
// selected object one place past its unselected neighbour (a run of
// selected objects moves as one); To Front and To Back move the whole
// selection to the top or bottom keeping its own order. Each records the
// selection for Undo first; the number of objects that moved (0 without a
// selection or when nothing could move).
int ViewBringForward(LayoutRecord* layout);
int ViewSendBackward(LayoutRecord* layout);
int ViewBringToFront(LayoutRecord* layout);
int ViewSendToBack(LayoutRecord* layout);

// Groups two or more selected objects into one group object over their
// bounding rectangle, in the part under it, and selects the group; the
// group's index, 0 when nothing was grouped (fewer than two selected, no
// group type registered, the page full).
uint16_t ViewGroupSelection(LayoutRecord* layout);
// Dissolves every selected group; its members stay selected. The number
// of groups dissolved.
int ViewUngroupSelection(LayoutRecord* layout);

// Shows the page header (4510) or footer (4511): the title page's own
// areas where the view shows them (blank layout with a title page, or the
// first row of a layout whose title page is on). An area without height
// gets one: a header reaches down to the bottom of its objects, a footer
// up to their top, never less than kShownAreaMinimum. The area becomes
// the active part. The area code shown, 0 for another command.
inline constexpr int32_t kShownAreaMinimum = 8000;
uint16_t LayoutShowHeaderFooter(LayoutRecord* layout, UINT command);

// Title Page (4512) turns the title page's own header and footer on or off;
// the first time they come on they start as copies of the page header and
// footer, later they keep what they were given. Title Page Off (4527) on a
// layout whose title page shows switches both off. The parts are laid out
// again and the view's window title names the title page while it is on.
// The layout's kind after; 0 without a layout or for another command.
inline constexpr UINT kCmdTitlePage = 4512, kCmdTitlePageOff = 4527;
uint16_t LayoutToggleTitlePage(LayoutRecord* layout, UINT command);

// Layout > Align (4272-4277): the selection lined up on the left edges,
// centres, right edges, top edges, middles or bottom edges of its bounding
// rectangle; objects that come to lie in another part move into it. Wants
// two or more objects selected. The number of objects moved, 0 for another
// command.
inline constexpr UINT kCmdAlignFirst = 4272, kCmdAlignLast = 4277;
int ViewAlignCommand(LayoutRecord* layout, UINT command);

}  // namespace views
