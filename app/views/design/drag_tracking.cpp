/*
 * Turns pointer positions into rectangles being drawn, moved or resized on the design surface,
 * with feedback that a second drawing erases. The trackers share the one record behind
 * DesignDrag() and expect the order begin, move, end: begin fixes the anchor or starting
 * rectangle, move replaces the feedback, and end erases it and gives the result. Pointer pixels
 * become layout units first; constraint, grid and clamping work on those, and conversion back
 * happens for drawing. Each tracker holds a FeedbackDC while it draws, which makes an inverting DC
 * the current view's drawing DC.
 */
#include "design/drag_tracking.h"

#include <algorithm>
#include <cstdlib>

#include "design/parts.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

// How far one move may pull an object back into its part.
constexpr int32_t kPartPullBack = 4800;

// With a view the pointer leads into the view itself; the zero pair is static so that it outlives
// the call when there is none.
const int32_t* Origin() {
    static const int32_t none[2] = {0, 0};
    const ViewInstance* v = ObjCurrentView();
    return v ? v->origin : none;
}

// Falls back to 96 without a window or DC. The result is a divisor in DesignDeviceToLayout, so a
// reported 0 is raised to 1.
int Dpi(bool vertical) {
    HWND window = app::CurrentView().window;
    HDC dc = window ? GetDC(window) : nullptr;
    int dpi = 96;
    if (dc) {
        dpi = std::max(1, GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX));
        ReleaseDC(window, dc);
    }
    return dpi;
}

// Sorts the corners so that left <= right and top <= bottom whichever way the drag went. The
// direction is lost here, so ObjTrackDrag keeps the raw point in `last` as well.
LRect Normalised(POINT a, POINT b) {
    return LRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool SameRect(const LRect& a, const LRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Shift or Control keep the point on an axis or the diagonal of the anchor.
void Constrain(POINT* p, POINT anchor, uint32_t keys) {
    if (!(keys & (MK_SHIFT | MK_CONTROL))) return;
    const int32_t e = std::abs(p->x - anchor.x), h = std::abs(p->y - anchor.y);
    // From anchor (0, 0) with the axis flag, (300, 100) has ratio 3 and becomes (300, 0), while
    // (150, 100) has ratio 1 and falls through to the diagonal as (100, 100), the shorter way
    // setting both. The zero tests come first because they guard the divisions.
    if (keys & kTrackAxisAllowed) {
        // A way along one axis only keeps to that axis (the diagonal
        // would take it back to the anchor).
        if (h == 0 || e / h >= 2) {
            p->y = anchor.y;
            return;
        }
        if (e == 0 || h / e >= 2) {
            p->x = anchor.x;
            return;
        }
    }
    if (e >= h) p->x = p->x >= anchor.x ? anchor.x + h : anchor.x - h;
    else p->y = p->y >= anchor.y ? anchor.y + e : anchor.y - e;
}

// A callback replaces both the grid and the clamp into the bounds; its point is taken as it comes
// back.
POINT Adjusted(TrackAdjust adjust, void* user, POINT p) {
    DesignDragRecord& d = DesignDrag();
    if (adjust) adjust(&p, d.start, d.anchor, user);
    else p = ViewSnapToGrid(d.haveBounds ? &d.bounds : nullptr, p);
    return p;
}

// The object's outline (message 13) at a layout rectangle.
void DrawOutline(ObjSlot* s, const LRect& r) {
    LRect w = ViewLayoutToWindowRect(r, Origin(), ObjCurrentScale());
    ObjSend(s, OM_OUTLINE, 0, reinterpret_cast<LPARAM>(&w));
}

// The page a resize stays inside.
LRect PageBounds() {
    const LayoutRecord* l = ObjCurrentLayout();
    return l ? l->page : LRect{};
}

// The corner a resize drags to: snapped, kept on the page, and for objects
// with a text line the height in whole lines of their font.
POINT ResizePoint(ObjSlot* s, POINT p) {
    DesignDragRecord& d = DesignDrag();
    // Snap first, clamp second: rounding to the grid could otherwise carry the point off the page
    // again.
    p = ViewSnapToGrid(nullptr, p);
    PointClampToRect(PageBounds(), &p);
    LRect minimum{};
    // The positive font height also keeps `line` from being a zero divisor below. An object that
    // answers 0 to the minimum size message keeps the plain snapped point.
    if (s->font.height > 0 && ObjSend(s, OM_MINSIZE, 0, reinterpret_cast<LPARAM>(&minimum))) {
        const int32_t line = s->font.height * static_cast<int32_t>(kScale100);
        int32_t height = std::abs(p.y - d.anchor.y);
        // Rounds to the nearest whole line: with line = 240, a height of 500 gives (500 + 120) /
        // 240 = 2 lines, so 480, and 600 gives 3 lines, so 720. At least one line remains, and a
        // larger minimum height overrides the result.
        int32_t lines = (height + line / 2) / line;
        height = std::max({lines, 1} ) * line;
        height = std::max(height, minimum.bottom - minimum.top);
        p.y = p.y >= d.anchor.y ? d.anchor.y + height : d.anchor.y - height;
        if (ObjSend(s, OM_GETTYPE) == kObjText) {
            const int32_t width = std::max(std::abs(p.x - d.anchor.x), minimum.right - minimum.left);
            p.x = p.x >= d.anchor.x ? d.anchor.x + width : d.anchor.x - width;
        }
    }
    return p;
}

}  // namespace

LRect DesignDragMovedRect(POINT p, uint32_t keys) {
    DesignDragRecord& d = DesignDrag();
    if (keys & MK_SHIFT) {
        // Equal distances count as horizontal, so a drag of (50, 50) keeps its x way and drops y.
        if (std::abs(p.x - d.start.x) >= std::abs(p.y - d.start.y)) p.y = d.start.y;
        else p.x = d.start.x;
    }
    // Each step starts again from the original rectangle, not the last drawn one, so snapping
    // corrections do not add up over a long drag.
    LRect r = d.original;
    int32_t dx = p.x - d.start.x, dy = p.y - d.start.y;
    // A press released where it began moves nothing: the grid does not
    // pull a clicked object onto itself.
    if (!dx && !dy) return r;
    RectMoveClamped(&r, &dx, &dy, d.haveBounds ? &d.bounds : nullptr);
    return r;
}

DesignDragRecord& DesignDrag() {
    static DesignDragRecord record;
    return record;
}

// This also overwrites the rectangle whose address ObjTrackMove and ObjTrackResize return, so a
// caller must be done with that result first.
void DesignDragReset() { DesignDrag() = DesignDragRecord{}; }

POINT DesignDeviceToLayout(int32_t x, int32_t y) {
    // The products are 64-bit so that large coordinates do not overflow before the division. At 96
    // dpi, x = 10 is 10 * 1440 / 96 = 150 twips, which the scale then multiplies and the origin
    // shifts.
    const int64_t lx = int64_t{x} * kTwipsPerInch / Dpi(false), ly = int64_t{y} * kTwipsPerInch / Dpi(true);
    return POINT{static_cast<LONG>(lx * ObjCurrentScale() + Origin()[0]), static_cast<LONG>(ly * ObjCurrentScale() + Origin()[1])};
}

RECT DesignLayoutToDevice(const LRect& r) {
    const LRect w = ViewLayoutToWindowRect(r, Origin(), ObjCurrentScale());
    const int dx = Dpi(false), dy = Dpi(true);
    // Rounds towards minus infinity on both sides of zero, where plain division would round
    // negative values up. At 96 dpi, 16 gives pixel 1 and -16 gives pixel -2.
    auto px = [](int32_t v, int dpi) {
        const int64_t n = int64_t{v} * dpi;
        return static_cast<LONG>(n >= 0 ? n / kTwipsPerInch : -((-n + kTwipsPerInch - 1) / kTwipsPerInch));
    };
    return RECT{px(w.left, dx), px(w.top, dy), px(w.right, dx), px(w.bottom, dy)};
}

POINT ViewSnapToGrid(const LRect* bounds, POINT p) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    if (v && (v->options & kViewOptSnapToGrid)) {
        const int32_t ox = l ? l->page.left : 0, oy = l ? l->page.top : 0;
        // With step 100 and the page starting at 20, x = 165 is 145 from the page edge: 1 + 45 * 2
        // / 100 = 1 step, so 120. For x = 175 it is 1 + 55 * 2 / 100 = 2 steps, so 220. A step of
        // 0 or less leaves its axis alone.
        const auto sx = static_cast<int32_t>(v->gridStep[0]), sy = static_cast<int32_t>(v->gridStep[1]);
        // Truncating division: halves go away from the origin's side.
        if (sx > 0) p.x = sx * ((p.x - ox) / sx + ((p.x - ox) % sx) * 2 / sx) + ox;
        if (sy > 0) p.y = sy * ((p.y - oy) / sy + ((p.y - oy) % sy) * 2 / sy) + oy;
    }
    if (bounds) PointClampToRect(*bounds, &p);
    return p;
}

// std::clamp needs its low limit not above the high one, so an axis without extent is skipped; an
// empty rectangle leaves the point unchanged.
void PointClampToRect(const LRect& r, POINT* p) {
    if (r.left < r.right) p->x = std::clamp<LONG>(p->x, r.left, r.right);
    if (r.top < r.bottom) p->y = std::clamp<LONG>(p->y, r.top, r.bottom);
}

void RectMoveClamped(LRect* r, int32_t* dx, int32_t* dy, const LRect* bounds) {
    if (!r || !dx || !dy) return;
    if (!bounds) {
        // A plain offset: no grid, no part pulls it back.
        r->left += *dx, r->right += *dx, r->top += *dy, r->bottom += *dy;
        return;
    }
    // The grid is applied to the top left corner the move would give; the other edges follow by
    // the same offset, so the size stays.
    const POINT snapped = ViewSnapToGrid(nullptr, POINT{r->left + *dx, r->top + *dy});
    // An edge already on the bound it is pushed against skips the grid, which could pull it away.
    // With bounds ending at 1000, a grid of 100 from 0 and a rectangle from 905 to 1000, dx = 10
    // would snap to 900 and move it back by 5; unsnapped, the clamp below makes dx 0.
    const bool atX = (*dx > 0 && r->right == bounds->right) || (*dx < 0 && r->left == bounds->left);
    const bool atY = (*dy < 0 && r->top == bounds->top) || (*dy > 0 && r->bottom == bounds->bottom);
    if (!atX) *dx = snapped.x - r->left;
    if (!atY) *dy = snapped.y - r->top;
    if (bounds->left < bounds->right) {
        // The left test runs last and so wins: a rectangle wider than the bounds ends up aligned
        // with their left edge. The vertical pair favours the top in the same way.
        if (r->right + *dx > bounds->right) *dx = bounds->right - r->right;
        if (r->left + *dx < bounds->left) *dx = bounds->left - r->left;
    }
    if (bounds->top < bounds->bottom) {
        if (r->bottom + *dy > bounds->bottom) *dy = bounds->bottom - r->bottom;
        if (r->top + *dy < bounds->top) *dy = bounds->top - r->top;
    }
    r->left += *dx, r->right += *dx, r->top += *dy, r->bottom += *dy;
    const uint16_t state = DesignDrag().state;
    if (state != kDragMoveObject && state != kDragMoveGroup) return;
    // A moved object is pulled back into the part under its centre.
    const LayoutRecord* l = ObjCurrentLayout();
    PartRef ref;
    if (!l || !LayoutPartFromPoint(l, ObjCurrentView(), (r->left + r->right) / 2, (r->top + r->bottom) / 2, &ref)) return;
    const LRect part = LayoutGetPartRefRect(l, ref);
    int32_t px = 0, py = 0;
    // Each axis is corrected on its own by at most kPartPullBack: 300 units past the bottom moves
    // the object up 300, but 6000 past it moves it up only 4800. When it sticks out on both sides,
    // the bottom and right edges decide.
    if (r->bottom > part.bottom) py = -std::min(r->bottom - part.bottom, kPartPullBack);
    else if (r->top < part.top) py = std::min(part.top - r->top, kPartPullBack);
    if (r->right > part.right) px = -std::min(r->right - part.right, kPartPullBack);
    else if (r->left < part.left) px = std::min(part.left - r->left, kPartPullBack);
    r->left += px, r->right += px, r->top += py, r->bottom += py;
    *dx += px, *dy += py;
}

LRect ObjTrackDrag(TrackDraw draw, TrackAdjust adjust, void* user, DragTrack* record, int mode) {
    DesignDragRecord& d = DesignDrag();
    if (!record) return d.hit;
    POINT p = DesignDeviceToLayout(record->x, record->y);
    // On the begin call the anchor still belongs to the previous drag, so the keys cannot
    // constrain anything yet.
    if (mode != kTrackBegin) Constrain(&p, d.anchor, record->keys);
    FeedbackDC feedback;
    switch (mode) {
        case kTrackBegin:
            // The bounds go in before Adjusted runs, so that without a callback the pressed point
            // itself is already clamped. A rectangle without width and height means no bounds.
            d.bounds = record->rect;
            d.haveBounds = record->rect.left < record->rect.right || record->rect.top < record->rect.bottom;
            p = Adjusted(adjust, user, p);
            d.anchor = d.start = d.last = p;
            d.hit = LRect{p.x, p.y, p.x, p.y};
            d.tracking = 1;
            return d.hit;
        case kTrackMove:
            p = Adjusted(adjust, user, p);
            // Erasing must use the rectangle exactly as last drawn, so it comes before `hit`
            // changes. On the first move tracking is still 1 and there is nothing to erase.
            if (d.tracking == 2 && draw) draw(d.hit, user);
            d.hit = Normalised(d.anchor, p);
            d.last = p;
            if (draw) draw(d.hit, user);
            d.tracking = 2;
            record->rect = d.hit;
            return d.hit;
        case kTrackEnd:
        default:
            p = Adjusted(adjust, user, p);
            if (d.tracking != 2) {
                d.hit = LRect{d.anchor.x, d.anchor.y, d.anchor.x, d.anchor.y};
            } else {
                if (draw) draw(d.hit, user);
                d.hit = Normalised(d.anchor, p);
                d.last = p;
            }
            d.tracking = 0;
            record->rect = d.hit;
            return d.hit;
    }
}

void ObjOutlineCallback(const LRect& r, void* user) { DrawOutline(static_cast<ObjSlot*>(user), r); }

void RectDrawCallback(const LRect& r, void*) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    const LRect w = ViewLayoutToWindowRect(r, Origin(), ObjCurrentScale());
    Rectangle(dc, w.left, w.top, w.right, w.bottom);
}

intptr_t ObjTrackMove(ObjSlot* s, WPARAM phase, const DragTrack* record) {
    DesignDragRecord& d = DesignDrag();
    if (!s || !record) return 0;
    const POINT p = DesignDeviceToLayout(record->x, record->y);
    FeedbackDC feedback;
    switch (phase & 7) {
        case kTrackBegin: {
            LRect tracked = ObjGetDrawRect(s);
            // A field whose label slides is moved by its value box.
            const ViewInstance* v = ObjCurrentView();
            if ((s->flags & 0x7000) && ObjSend(s, OM_GETTYPE) == kObjField && v && (v->mode & kViewModeDesign))
                ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&tracked));
            // The pressed point is stored unsnapped. Only its distance to later points counts, and
            // RectMoveClamped puts the grid on the object's corner instead.
            d.start = d.anchor = p;
            d.original = d.hit = tracked;
            d.tracking = 1;
            return 1;
        }
        case kTrackMove:
            if (d.tracking == 2) DrawOutline(s, d.hit);
            d.hit = DesignDragMovedRect(p, record->keys);
            DrawOutline(s, d.hit);
            d.tracking = 2;
            return 1;
        // Any phase besides begin and move ends the drag. The answer points into the shared drag
        // record, so it holds only until the next drag or reset changes `hit`.
        default: {
            if (d.tracking == 2) DrawOutline(s, d.hit);
            d.tracking = 0;
            d.hit = DesignDragMovedRect(p, record->keys);
            if (SameRect(d.hit, d.original)) return 0;
            return reinterpret_cast<intptr_t>(&d.hit);
        }
    }
}

intptr_t ObjTrackResize(ObjSlot* s, WPARAM phase, const DragTrack* record) {
    DesignDragRecord& d = DesignDrag();
    if (!s || !record) return 0;
    FeedbackDC feedback;
    switch (phase & 7) {
        case kTrackBegin: {
            d.original = d.hit = ObjGetDrawRect(s);
            const LRect& r = d.original;
            // The corner across from the dragged handle stays.
            switch (d.handle) {
                case 1: d.anchor = POINT{r.right, r.bottom}; break;
                case 2: d.anchor = POINT{r.left, r.bottom}; break;
                case 3: d.anchor = POINT{r.right, r.top}; break;
                default: d.anchor = POINT{r.left, r.top}; break;
            }
            d.start = DesignDeviceToLayout(record->x, record->y);
            d.tracking = 1;
            return 1;
        }
        case kTrackMove: {
            POINT p = DesignDeviceToLayout(record->x, record->y);
            Constrain(&p, d.anchor, record->keys);
            p = ResizePoint(s, p);
            if (d.tracking == 2) DrawOutline(s, d.hit);
            d.hit = Normalised(d.anchor, p);
            DrawOutline(s, d.hit);
            d.tracking = 2;
            return 1;
        }
        default: {
            if (d.tracking == 2) DrawOutline(s, d.hit);
            const bool moved = d.tracking == 2;
            d.tracking = 0;
            // A press and release without a move between them leaves the object alone, even if the
            // grid or line rounding would have changed its size.
            if (!moved) return 0;
            POINT p = DesignDeviceToLayout(record->x, record->y);
            Constrain(&p, d.anchor, record->keys);
            d.hit = Normalised(d.anchor, ResizePoint(s, p));
            // Only a line (its drag allows an axis) may end without area.
            const bool point = d.hit.left == d.hit.right && d.hit.top == d.hit.bottom;
            // A zero width or height passes only with the axis flag in the keys; a result
            // collapsed to a single point is refused regardless.
            const bool flat = d.hit.left == d.hit.right || d.hit.top == d.hit.bottom;
            if (SameRect(d.hit, d.original) || point || (flat && !(record->keys & kTrackAxisAllowed))) return 0;
            return reinterpret_cast<intptr_t>(&d.hit);
        }
    }
}

FeedbackDC::FeedbackDC() {
    window_ = app::CurrentView().window;
    previous_ = app::CurrentView().drawDC;
    dc_ = window_ ? GetDC(window_) : nullptr;
    if (!dc_) return;
    // The extents take effect only in a scalable mapping mode, so the mode is set first. An inch
    // of twips then maps to the device's pixels per inch, and drawing is in twips.
    SetMapMode(dc_, MM_ANISOTROPIC);
    SetWindowExtEx(dc_, kTwipsPerInch, kTwipsPerInch, nullptr);
    SetViewportExtEx(dc_, std::max(1, GetDeviceCaps(dc_, LOGPIXELSX)), std::max(1, GetDeviceCaps(dc_, LOGPIXELSY)),
                     nullptr);
    // With a black pen this mode inverts the pixels under the line, so the same shape drawn twice
    // restores the screen. The null brush keeps Rectangle from touching the interior.
    SetROP2(dc_, R2_NOTXORPEN);
    SelectObject(dc_, GetStockObject(NULL_BRUSH));
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    app::CurrentView().drawDC = dc_;
}

FeedbackDC::~FeedbackDC() {
    // Without a DC the constructor left drawDC untouched, so there is nothing to put back.
    // Otherwise the previous DC returns, which lets these objects nest.
    if (!dc_) return;
    app::CurrentView().drawDC = previous_;
    ReleaseDC(window_, dc_);
}

}  // namespace views
