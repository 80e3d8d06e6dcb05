/*
 * Finds the edge of the active part under the pointer and drags it. One shared EdgeDrag carries
 * the state: PartEdgeBegin fills it with the part, its rectangle and its limits, PartEdgeMove
 * snaps and clamps the pointer and redraws the frame, and PartEdgeEnd applies the result to the
 * layout and resets it. Without a begun drag, move and end do nothing. Drawing the frame a second
 * time removes it, so `shown` has to match what is on screen.
 */
#include "design/mouse/part_edges.h"

#include <algorithm>

#include "design/drag_tracking.h"
#include "design/mouse/design_paint.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int32_t kEdgeBarPixels = 4;

struct EdgeDrag {
    PartRef part;
    // 0 means that no drag is under way.
    int edge = 0;
    LRect rect;      // the feedback rectangle
    LRect bounds;    // where the dragged edge may go
    bool shown = false;
};

EdgeDrag& Drag() {
    static EdgeDrag drag;
    return drag;
}

const PartTableEntry* ActiveEntry(const LayoutRecord* l) {
    // activePart counts from 1, with 0 for none; a number beyond the table gives null.
    return l && l->activePart > 0 && l->activePart <= l->partCount ? &l->partTable[l->activePart - 1] : nullptr;
}

// The rectangle an active entry is dragged by: a form's panel whole.
LRect DraggedRect(const LayoutRecord* l, const PartTableEntry& e) {
    if ((l->kind & kKindFormLike) && e.part && e.code == kPartPanel) return e.part->rect;
    return e.rect;
}

bool Batch() {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->options & kViewOptBlankLayout);
}

void Feedback() {
    FeedbackDC dc;
    const LRect r = Drag().rect;
    DesignDrawActiveFrame(&r, kFrameFeedback);
}

}  // namespace

int PartEdgeAtPoint(const LayoutRecord* l, POINT p) {
    const PartTableEntry* e = ActiveEntry(l);
    if (!e) return 0;
    const LRect r = DraggedRect(l, *e);
    // The difference of two converted points is the size of one pixel, free of any origin offset.
    // At 240 units a pixel the bars are 960 deep; the minimum of 1 keeps them from vanishing when
    // a pixel rounds to 0.
    const POINT one = DesignDeviceToLayout(1, 1), zero = DesignDeviceToLayout(0, 0);
    const int32_t depthX = kEdgeBarPixels * std::max<int32_t>(1, one.x - zero.x);
    const int32_t depthY = kEdgeBarPixels * std::max<int32_t>(1, one.y - zero.y);
    if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) return 0;
    const int sides = (l->kind & kKindFormLike) ? 0xF : e->sides;
    int edge = 0;
    // Later tests win where bars overlap: the top left corner gives left, the bottom right corner
    // gives bottom.
    if ((sides & kEdgeTop) && p.y < r.top + depthY) edge = kEdgeTop;
    if ((sides & kEdgeRight) && p.x > r.right - depthX) edge = kEdgeRight;
    if ((sides & kEdgeLeft) && p.x < r.left + depthX) edge = kEdgeLeft;
    if ((sides & kEdgeBottom) && p.y > r.bottom - depthY) edge = kEdgeBottom;
    return edge;
}

LRect PartRefDragLimits(const LayoutRecord* l, const PartRef& ref) {
    const LRect& page = l->page;
    switch (ref.code) {
        case kPartAreaHeader:
        case kPartAreaHeader2:
            // A header may grow by up to one page height below its present bottom.
            return LRect{page.left, page.top, page.right, l->areas[ref.code - 1].bottom + (page.bottom - page.top)};
        case kPartAreaFooter:
        case kPartAreaFooter2:
            return LRect{page.left, page.top, page.right, page.bottom};
        case kPartPage:
            return (l->kind & kKindLabelLike) ? l->printable : l->content;
        default:
            break;
    }
    if (!ref.part) return page;
    if (ref.code == kPartPanel || ref.code == kPartRepeatBlock) {
        if (!ref.part->parent) {
            // The root panel stays on the page body; a form's on its page.
            if (l->kind & kKindFormLike) return page;
            return LayoutGetBodyRect(l, 0);
        }
        return ref.part->parent->rect;
    }
    return ref.part->rect;   // a band within its panel
}

bool PartEdgeBegin(LayoutRecord* l, int edge, POINT) {
    const PartTableEntry* e = ActiveEntry(l);
    if (!e || !edge) return false;
    EdgeDrag& d = Drag();
    d = EdgeDrag{};
    d.part = PartRef{e->code, e->part};
    // A form's root is dragged as a panel whatever code its entry has, so its limits are the
    // form's page.
    if ((l->kind & kKindFormLike) && e->part && !e->part->parent) d.part = PartRef{kPartPanel, e->part};
    d.edge = edge;
    d.rect = DraggedRect(l, *e);
    d.bounds = PartRefDragLimits(l, d.part);
    DesignDrag().state = kDragPartEdge;
    return true;
}

void PartEdgeMove(LayoutRecord* l, POINT p) {
    EdgeDrag& d = Drag();
    if (!l || !d.edge) return;
    p = ViewSnapToGrid(nullptr, p);
    LRect r = d.rect;
    const LRect& b = d.bounds;
    switch (d.edge) {
        case kEdgeTop: r.top = std::clamp<int32_t>(p.y, b.top, r.bottom); break;
        // std::clamp needs its lower bound not above the upper. With top 1000 and a limit of 800
        // the upper bound becomes 1000, and the bottom edge stops at the top.
        case kEdgeBottom: r.bottom = std::clamp<int32_t>(p.y, r.top, std::max(r.top, b.bottom)); break;
        case kEdgeLeft: r.left = std::clamp<int32_t>(p.x, b.left, r.right); break;
        default: r.right = std::clamp<int32_t>(p.x, r.left, std::max(r.left, b.right)); break;
    }
    // An unchanged rectangle is skipped only while the frame is shown; otherwise the first frame
    // would not appear.
    if (d.shown && r.left == d.rect.left && r.top == d.rect.top && r.right == d.rect.right && r.bottom == d.rect.bottom)
        return;
    if (d.shown) Feedback();   // the old frame away
    d.rect = r;
    Feedback();
    d.shown = true;
    DesignDrag().hit = r;
}

void PartEdgeEnd(LayoutRecord* l, POINT p) {
    EdgeDrag& d = Drag();
    if (!l || !d.edge) return;
    if (d.shown) Feedback();
    d.shown = false;
    // Run once more for the release point, which may differ from the last move. It draws the frame
    // because `shown` is false, and the next line removes it.
    PartEdgeMove(l, p);
    if (d.shown) Feedback();
    LRect r = d.rect;
    // Outside the batch layout a part keeps a height to hold objects.
    if (!Batch() && r.bottom - r.top < kPartMinimumHeight) {
        // The dragged edge gives way: with the bottom at 5000, a top dragged to 4500 goes back to
        // 3720. For the other edges the bottom moves down.
        if (d.edge == kEdgeTop) r.top = r.bottom - kPartMinimumHeight;
        else r.bottom = r.top + kPartMinimumHeight;
    }
    // Copied out first, because `d` is the shared state that the next line resets.
    const PartRef part = d.part;
    d = EdgeDrag{};
    LayoutSetPartRefRect(l, part, &r, true);
}

LRect PartEdgeFeedback() { return Drag().rect; }

}  // namespace views
