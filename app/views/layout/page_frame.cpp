/*
 * Paints solid rectangles around the current page: page and surface are converted from layout to
 * window units with the view's origin and scale, and each piece is cut to the clip before it is
 * filled. View, layout and DC come from the current view context, and nothing is drawn if one is
 * missing. The shadow has to follow the surface, whose fill would otherwise cover it.
 */
#include "layout/page_frame.h"

#include <algorithm>

#include "layout/units.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {

namespace {

// Fills the part of `r` inside `clip`.
void FillClipped(HDC dc, const LRect& r, const LRect& clip, HBRUSH brush) {
    LRect inside{};
    // RectIntersect accepts rectangles that merely touch, so empty results are dropped here; a
    // reversed `r` already fails the intersection.
    if (!RectIntersect(&inside, r, clip) || inside.right <= inside.left || inside.bottom <= inside.top) return;
    const RECT box{inside.left, inside.top, inside.right, inside.bottom};
    FillRect(dc, &box, brush);
}

}  // namespace

void ViewDrawPageFrame(const LRect& clip, POINT shadow, bool fillRight, bool fillBottom) {
    const app::CurrentViewContext& c = app::CurrentView();
    const auto* view = static_cast<const ViewInstance*>(c.view);
    const auto* layout = static_cast<const LayoutRecord*>(c.layout);
    HDC dc = c.drawDC;
    if (!dc || !view || !layout) return;
    const uint32_t scale = view->scale ? view->scale : kScale100;
    const LRect page = ViewLayoutToWindowRect(layout->page, view->origin, scale);
    const LRect surface =
        ViewLayoutToWindowRect(LRect{0, 0, layout->surfaceExtent[0], layout->surfaceExtent[1]}, view->origin, scale);
    const int32_t right = fillRight ? clip.right : surface.right;
    const int32_t bottom = fillBottom ? clip.bottom : surface.bottom;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // This strip also takes the corner below the page, so the next one stops at the page's right
    // edge.
    FillClipped(dc, LRect{page.right, clip.top, right, bottom}, clip, face);
    FillClipped(dc, LRect{clip.left, page.bottom, page.right, bottom}, clip, face);

    // At least one logical unit, or the outline strips would be empty.
    const int32_t pixel = std::max<int32_t>(1, ObjDrawing().pixel);
    const int32_t dx = shadow.x ? shadow.x : pixel, dy = shadow.y ? shadow.y : pixel;
    HBRUSH outline = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillClipped(dc, LRect{page.left, page.top, page.right, page.top + pixel}, clip, outline);
    FillClipped(dc, LRect{page.left, page.bottom - pixel, page.right, page.bottom}, clip, outline);
    FillClipped(dc, LRect{page.left, page.top, page.left + pixel, page.bottom}, clip, outline);
    FillClipped(dc, LRect{page.right - pixel, page.top, page.right, page.bottom}, clip, outline);
    HBRUSH shade = GetSysColorBrush(COLOR_BTNSHADOW);
    FillClipped(dc, LRect{page.right, page.top + dy, page.right + dx, page.bottom + dy}, clip, shade);
    FillClipped(dc, LRect{page.left + dx, page.bottom, page.right + dx, page.bottom + dy}, clip, shade);
}

}  // namespace views
