// Layouts wider than one page: how their objects are shown when the pages
// across are laid side by side on the design surface with a gap between
// them (the surface extent is the pitch of the shown pages), and where an
// object goes while one page across is drawn.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// Object message: non-zero when the object is drawn across every page.
inline constexpr UINT kObjMsgSpansPages = 90;

// The width of one page (at least 1) and the pages across beyond the first
// (0: one page) of a layout wider than its page.
int32_t LayoutPageWidth(const LayoutRecord* layout);
int LayoutPagesAcross(const LayoutRecord* layout);

// Adds one page width (page right - page left) to the right edges of the
// four areas and of the root panel and recomputes the parts: one more page
// across.
void LayoutAddPageWidth(LayoutRecord* layout);

// Layout x to shown x: an edge on page n (counted from 0 by the content
// width from the content's left) moves right by n gaps (surface extent
// less content width). Unchanged without pages across.
LRect LayoutToDisplayRect(const LayoutRecord* layout, const LRect& r);
// The same for a point, x first raised to the content's left.
POINT LayoutToDisplayPoint(const LayoutRecord* layout, POINT p);
// Shown x back to layout x, for the left and the right edge; a point in a
// gap between two shown pages is the right edge of the page before it.
LRect DisplayToLayoutRect(const LayoutRecord* layout, const LRect& r);
// Where a rectangle is drawn while page across `page` (1-based) is drawn:
// an object spanning every page moves by whole surface pitches, one on
// another page moves out of sight above the view, any other moves by the
// gaps before its page.
LRect ObjPlaceInPageAcross(const LayoutRecord* layout, const ViewInstance* view, const LRect& r, uint16_t page,
                           bool spansAllPages);
// Turns the shown-pages transform of `ObjGetDrawRect` on or off (only in
// design mode without the blank-layout option of the current view); the
// previous setting comes back.
bool ViewSetPagesAcrossDisplay(bool on);
// The bounds of a drawing tool's drag in a layout with pages across: a text
// object may reach over every page (and the whole height unless the view
// previews); a line is bounded by the object's own edge, its right edge for
// drags 1 and 3, its left one otherwise. Other tools and layouts without
// pages across keep `bounds`.
LRect DragBoundsForTool(const LRect& bounds, uint16_t toolType, int dragKind, const LRect* object);

}  // namespace views
