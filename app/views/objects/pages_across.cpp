/*
 * Converts x positions between a layout's own coordinates and the design surface, where the pages
 * across lie side by side with gaps between them. AcrossOf gathers the numbers once per call, and
 * the conversions apply them to one edge at a time, leaving y alone. With a count of 0 they hand
 * their input back unchanged.
 */
#include "objects/pages_across.h"

#include <algorithm>

#include "design/drag_tracking.h"
#include "design/parts.h"
#include "objects/obj_slots.h"
#include "objects/obj_default.h"

namespace views {

namespace {

// The defaults stand for a null layout: count 0 turns the conversions off, and a width and pitch
// of 1 keep the divisions valid.
struct Across {
    int32_t left = 0, right = 0, width = 1, pitch = 1;
    int count = 0;
};

Across AcrossOf(const LayoutRecord* l) {
    Across a;
    if (!l) return a;
    a.left = l->content.left;
    a.right = l->content.right;
    a.width = std::max<int32_t>(1, a.right - a.left);
    // The pitch is never below the width, so the gap (pitch less width) cannot be negative.
    a.pitch = std::max<int32_t>(a.width, l->surfaceExtent[0]);
    a.count = LayoutPagesAcross(l);
    return a;
}

// Floor division (layout x may lie left of the content).
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// With left 100, width 1000 and pitch 1200, x 1150 gives n = 1 and is shown at 1350. An x left of
// the content keeps n = 0 and stays.
int32_t ToDisplayX(const Across& a, int32_t x) {
    const int32_t n = std::max<int32_t>(0, FloorDiv(x - a.left, a.width));
    return x + n * (a.pitch - a.width);
}

int32_t ToLayoutX(const Across& a, int32_t x) {
    int32_t n = FloorDiv(x, a.pitch);
    int32_t r = x - n * a.pitch;
    // With left 100, right 1100 and pitch 1200, shown x 1250 gives n = 1 and r = 50, short of that
    // page's content, so it becomes 1100, the end of the page before.
    if (r < a.left && n > 0) {
        r = a.right;
        --n;
    } else {
        r = std::min(r, a.right);
    }
    return r + n * a.width;
}

}  // namespace

int32_t LayoutPageWidth(const LayoutRecord* layout) {
    return std::max<int32_t>(1, layout->page.right - layout->page.left);
}

int LayoutPagesAcross(const LayoutRecord* layout) {
    if (!layout) return 0;
    // A part page is dropped: 2500 units beyond the content at a page width of 1000 count as 2
    // pages.
    return std::max(0, (layout->areas[0].right - layout->content.right) / LayoutPageWidth(layout));
}

void LayoutAddPageWidth(LayoutRecord* layout) {
    if (!layout) return;
    const int32_t width = LayoutPageWidth(layout);
    for (LRect& area : layout->areas) area.right += width;
    if (layout->root) layout->root->rect.right += width;
    const ViewInstance* v = ObjCurrentView();
    LayoutRecalcParts(layout, v ? v->mode : 0);
    LayoutMarkChanged(layout);
}

LRect LayoutToDisplayRect(const LayoutRecord* layout, const LRect& r) {
    const Across a = AcrossOf(layout);
    if (a.count <= 0) return r;
    return LRect{ToDisplayX(a, r.left), r.top, ToDisplayX(a, r.right), r.bottom};
}

POINT LayoutToDisplayPoint(const LayoutRecord* layout, POINT p) {
    const Across a = AcrossOf(layout);
    if (a.count <= 0) return p;
    return POINT{ToDisplayX(a, std::max<int32_t>(static_cast<int32_t>(p.x), a.left)), p.y};
}

LRect DisplayToLayoutRect(const LayoutRecord* layout, const LRect& r) {
    const Across a = AcrossOf(layout);
    if (a.count <= 0) return r;
    return LRect{ToLayoutX(a, r.left), r.top, ToLayoutX(a, r.right), r.bottom};
}

LRect ObjPlaceInPageAcross(const LayoutRecord* layout, const ViewInstance* view, const LRect& rect, uint16_t page,
                           bool spansAllPages) {
    const Across a = AcrossOf(layout);
    LRect r = rect;
    if (!page) return r;
    const int32_t k = page - 1;
    // An object may touch several pages, so its first and last page are both found and page k is
    // tested against that range.
    const int32_t first = std::max<int32_t>(0, FloorDiv(r.left - a.left, a.width));
    const int32_t last = std::max<int32_t>(0, FloorDiv(r.right - a.left, a.width));
    int32_t dx = 0, dy = 0;
    if (spansAllPages) {
        dx = k * a.pitch;
    } else if (k < first || k > last) {
        // Not on this page: its bottom just above what the view shows.
        dy = -(view ? view->origin[1] : 0) - r.bottom;
    } else {
        dx = k * (a.pitch - a.width);
    }
    RectMoveClamped(&r, &dx, &dy, nullptr);
    return r;
}

bool ViewSetPagesAcrossDisplay(bool on) {
    ObjDrawState& d = ObjDrawing();
    const bool previous = d.pagesAcrossShown;
    const ViewInstance* v = ObjCurrentView();
    const bool design = v && (v->mode & kViewModeDesign) && !(v->options & kViewOptBlankLayout);
    // Callers can restore the previous setting through this same function, but turning it on again
    // still needs the current view to pass the design test.
    d.pagesAcrossShown = on && design;
    return previous;
}

LRect DragBoundsForTool(const LRect& bounds, uint16_t toolType, int dragKind, const LRect* object) {
    const LayoutRecord* l = ObjCurrentLayout();
    const Across a = AcrossOf(l);
    if (!l || a.count <= 0) return bounds;
    LRect r = bounds;
    if (toolType == kObjText) {
        r.right = r.left + a.width * (a.count + 2);
        const ViewInstance* v = ObjCurrentView();
        if (!(v && (v->mode & kViewModePreview))) r.top = l->page.top, r.bottom = l->page.bottom;
    } else if (toolType == kObjLine && object) {
        if (dragKind == 1 || dragKind == 3) r.right = object->right;
        else r.left = object->left;
    }
    return r;
}

}  // namespace views
