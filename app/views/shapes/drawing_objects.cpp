/*
 * Paints, hit-tests and outlines rectangles, ellipses, rounded rectangles and lines in answer to
 * object messages. The three closed shapes share ShapeProc and differ by their Kind, while lines
 * have a procedure of their own because their direction bit matters to painting, hits and handles.
 * What a procedure does not treat specially goes to ObjDefaultProc, and several cases call it
 * first and then correct its result. Where the default should judge a changed style or rectangle,
 * it gets a copy of the slot, so the real one stays as it is. Drawing goes to the current view's
 * drawDC and is left out when there is none.
 */
#include "shapes/drawing_objects.h"

#include <algorithm>

#include "design/drag_tracking.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "shapes/geometry.h"
#include "shapes/object_common.h"
#include "shapes/shape_painter.h"
#include "view_context.h"

namespace views {

namespace {

// In window units: a handle reaches 40 each way from a line's end and so is 80 across.
constexpr int32_t kHandleHalf = 40;
constexpr uint32_t kNoHandles = 0x20000000;   // flags-dword byte 0x20
constexpr uint16_t kPageHiddenBit = 0x8000;

enum class Kind { Rect, Ellipse, RoundRect };

// The shadow and the outline both draw through this function, so they keep the same form as the
// shape.
ShapePrimitiveFn PrimitiveOf(Kind k) {
    switch (k) {
        case Kind::Ellipse: return Ellipse;
        case Kind::RoundRect: return RoundRectPrimitive;
        default: return Rectangle;
    }
}

// Framed and filled shape in the slot's style, its shadow first.
intptr_t PaintShape(ObjSlot* s, WPARAM w, Kind kind) {
    HDC dc = app::CurrentView().drawDC;
    // The exception below lifts the skip for the screen only; on a printer a hidden rounded
    // rectangle stays hidden.
    bool skip = ShapePaintSkipped(s, w);
    // A rounded rectangle with flags bit 1 shows on screen although hidden in page view.
    if (skip && kind == Kind::RoundRect && (s->flags & 0x2) && (s->flags & kPageHiddenBit) && !ShapeOnPrinter(dc) &&
        !((s->flags32 & 0x10000000) && ShapeDataOutsideDesign()))
        skip = false;
    // The result is 0 when nothing was drawn and 1 after painting.
    if (skip || !dc) return 0;
    const RECT r = ShapeWindowRect(s);
    DrawSelectObjectPens(StyleOfSlot(s), 0);
    // Drawn before the shape, which then covers the shadow where the two overlap.
    ShapeShadow(dc, s, r, PrimitiveOf(kind), ShapeScale());
    switch (kind) {
        case Kind::Ellipse: DrawEllipseStyled(dc, r.left, r.top, r.right, r.bottom, s->style); break;
        case Kind::RoundRect: DrawRoundRectStyled(dc, r.left, r.top, r.right, r.bottom, s->style); break;
        default: DrawShapeStyled(dc, r.left, r.top, r.right, r.bottom, s->style); break;
    }
    ShapeTabHighlight(s);
    return 1;
}

RECT ToRect(const LRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Reached only for ellipses and rounded rectangles, since ShapeProc leaves the hit test of plain
// rectangles to the default. Corner 0 makes the rounded test look at all four corners.
bool InsideShape(Kind kind, const RECT& r, int32_t x, int32_t y) {
    if (kind == Kind::Ellipse) return PointInEllipse(r, x, y);
    return RoundRectHitCorner(r, x, y, RoundRectCorner(r), 0);
}

bool MeetsShape(Kind kind, const RECT& shape, const RECT& q) {
    if (kind == Kind::Ellipse) return EllipseMeetsRect(shape, q);
    if (!RectsOverlap(shape, q)) return false;
    // The rectangle reaches the rounded shape unless it lies in a cut-off corner.
    const RECT clipped{std::max(shape.left, q.left), std::max(shape.top, q.top), std::min(shape.right, q.right),
                       std::min(shape.bottom, q.bottom)};
    // It is enough to test the corners of the overlap: if one lies inside the rounded shape, the
    // two meet.
    const POINT corners[4] = {{clipped.left, clipped.top}, {clipped.right, clipped.top},
                              {clipped.left, clipped.bottom}, {clipped.right, clipped.bottom}};
    for (const POINT& c : corners)
        if (RoundRectHitCorner(shape, c.x, c.y, RoundRectCorner(shape), 0)) return true;
    // No corner inside: hit when the clipped part crosses the straight edges.
    const int32_t d = RoundRectCorner(shape) / 2;
    // Catches strips that end in cut-off corners. In a shape from 0 to 100 with corner diameter
    // 40, a strip with x from 1 to 99 and y from 0 to 2 has all four corners cut off, yet it hits
    // because 1 < 80 and 99 > 20.
    return clipped.right - clipped.left > 0 && (clipped.left < shape.right - d && clipped.right > shape.left + d);
}

// The default's skip rules and bounding test, without its treatment of a
// transparent interior (the shape's own test decides that).
bool MeetsBounds(ObjSlot* s, WPARAM w, LPARAM l) {
    // The changes go to a copy, so asking the question leaves the object's colour and flags alone.
    ObjSlot probe = *s;
    // Colour 0 is a real colour, unlike kColourNone, so the default sees a filled interior.
    probe.style.fillColour = 0;
    // For a line these bits include kLineRising, which a test of the bounds alone does not need.
    probe.flags = static_cast<uint16_t>(probe.flags & ~0xF);
    return ObjDefaultProc(&probe, OM_INTERSECTS, w, l) != 0;
}

// The inside of the frame: the plain rectangle less the frame's inward
// extents (message 5 with 0x200), whatever frame sides the flags name.
LRect InnerRect(ObjSlot* s, bool window) {
    LRect r = ObjGetDrawRect(s), e;
    // The answer is a width for each side, not a rectangle. With extents of 30, edges at 100 and
    // 500 become 130 and 470.
    ObjSend(s, OM_GETRECT, 0x200, reinterpret_cast<LPARAM>(&e));
    r = LRect{r.left + e.left, r.top + e.top, r.right - e.right, r.bottom - e.bottom};
    if (!window) return r;
    // Converts to window units by storing the inner rectangle in a copy and asking the default for
    // its window form. The frame side bits are cleared so that they play no part in the
    // conversion.
    ObjSlot probe = *s;
    probe.flags = static_cast<uint16_t>(probe.flags & ~0xF);
    ObjSetRectFromDraw(&probe, r);
    LRect out;
    ObjDefaultProc(&probe, OM_GETRECT, 0x40, reinterpret_cast<LPARAM>(&out));
    return out;
}

// The query kind in w decides how l is read: 1 means a pointer to a rectangle in draw units, 2
// asks for the bounds test only, and otherwise l packs a window point with x in the low word and y
// in the high word. The bounds are tested first and reject most misses before the finer tests.
intptr_t HitShape(ObjSlot* s, WPARAM w, LPARAM l, Kind kind) {
    if (!MeetsBounds(s, w, l)) return 0;
    if (w == 2) return 1;
    const bool transparent = ObjSend(s, OM_ISTRANSPARENT) != 0;
    if (w == 1) {
        const auto* q = reinterpret_cast<const LRect*>(l);
        LRect framed, inner;
        ObjSend(s, OM_GETRECT, 1, reinterpret_cast<LPARAM>(&framed));
        if (!MeetsShape(kind, ToRect(framed), ToRect(*q))) return 0;
        if (!transparent) return 1;
        inner = InnerRect(s, false);
        const RECT in = ToRect(inner);
        // A transparent shape is missed by a rectangle lying wholly in its interior. Four corners
        // are enough to show that, because ellipses and rounded rectangles are convex.
        const bool allInside = InsideShape(kind, in, q->left, q->top) && InsideShape(kind, in, q->right, q->top) &&
                               InsideShape(kind, in, q->left, q->bottom) && InsideShape(kind, in, q->right, q->bottom);
        return allInside ? 0 : 1;
    }
    // Both halves are signed, so points left of or above the origin keep their negative values.
    const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
    if (!InsideShape(kind, ShapeWindowRect(s, 1), x, y)) return 0;
    if (!transparent) return 1;
    // With a transparent interior only the ring between the outer and inner shape is hit.
    return InsideShape(kind, ToRect(InnerRect(s, true)), x, y) ? 0 : 1;
}

bool OutlineAsRectangle() {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->options & kViewOptPlacementList);
}

// Draws at the rectangle passed in, not at the slot's own, with no fill and whatever the slot's
// position.
intptr_t OutlineShape(ObjSlot* s, const LRect* r, Kind kind) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc || !r) return 0;
    DrawSelectPensNoFill(StyleOfSlot(s), 0);
    if (OutlineAsRectangle()) kind = Kind::Rect;
    PrimitiveOf(kind)(dc, r->left, r->top, r->right, r->bottom);
    return 0;
}

// The low 16 bits select the case, but the default receives the whole message value.
intptr_t ShapeProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l, Kind kind, uint16_t type) {
    switch (message & 0xFFFF) {
        case OM_PAINT:
            return PaintShape(s, w, kind);
        case OM_INTERSECTS:
            if (kind == Kind::Rect) return ObjDefaultProc(s, message, w, l);
            return HitShape(s, w, l, kind);
        case OM_OUTLINE:
            if (kind == Kind::Rect) return ObjDefaultProc(s, message, w, l);
            return OutlineShape(s, reinterpret_cast<const LRect*>(l), kind);
        // Answered here so that the default's font handling never runs for these shapes.
        case OM_FONT:
            return 0;
        case OM_APPLYSTYLE: {
            // The default goes first, so the check that follows sees the style as it stands
            // afterwards. If both colours are none, the line colour becomes 0.
            const intptr_t result = ObjDefaultProc(s, message, w, l);
            // A style never makes the shape invisible.
            if (s->style.lineColour == kColourNone && s->style.fillColour == kColourNone) s->style.lineColour = 0;
            return result;
        }
        case OM_GETTYPE:
            return type;
        default:
            return ObjDefaultProc(s, message, w, l);
    }
}

// ---- Lines -------------------------------------------------------------------------------------

bool Rising(const ObjSlot* s) { return (s->flags & kLineRising) != 0; }

// The end point is compared with the corners. In a rectangle from (0,0) to (100,50), ending at
// (100,0) or (0,50) makes a rising line and ending at (100,50) a falling one. In a level line top
// equals bottom, so either end sets the bit.
bool EndMakesRising(const LRect& r, POINT end) {
    return (end.x == r.right && end.y == r.top) || (end.x == r.left && end.y == r.bottom);
}

intptr_t PaintLine(ObjSlot* s, WPARAM w) {
    HDC dc = app::CurrentView().drawDC;
    if (ShapePaintSkipped(s, w) || !dc) return 0;
    const RECT r = ShapeWindowRect(s);
    DrawSelectObjectPens(StyleOfSlot(s), 0);
    // Keeps the gaps of a broken pen from being filled with the background colour; the old mode is
    // put back after drawing.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    LineShadow(dc, s, r, Rising(s), ShapeScale());
    DrawLineStyled(dc, r, Rising(s), s->style.lineKind);
    SetBkMode(dc, oldMode);
    ShapeTabHighlight(s);
    return 1;
}

// Half the line width in window units plus 20.
int32_t LineTolerance(const ObjSlot* s) { return s->style.lineWidth / 2 / static_cast<int32_t>(ShapeScale()) + 20; }

// Takes the same three query kinds as HitShape, but a line has no interior, so what counts is the
// distance from the stroke.
intptr_t HitLine(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!MeetsBounds(s, w, l)) return 0;
    if (w == 2) return 1;
    if (w == 1) {
        const auto* q = reinterpret_cast<const LRect*>(l);
        const RECT line = ToRect(ObjGetDrawRect(s));
        // The rectangles here are in draw units, so the tolerance is scaled back up. A width of
        // 320 at scale 16 gives 320 / 2 / 16 + 20 = 30 window units, or 480 draw units.
        const int32_t t = LineTolerance(s) * static_cast<int32_t>(ShapeScale());
        const bool rising = Rising(s);
        // Tests the one corner that clears the line last. If the bottom-left corner is above a
        // falling line, the whole rectangle is; for a rising line it is the bottom-right corner.
        // The next test mirrors this for a rectangle below the line.
        if (LineNearPoint(line, rising ? q->right : q->left, q->bottom, t, rising, kLineAbove)) return 0;
        if (LineNearPoint(line, rising ? q->left : q->right, q->top, t, rising, kLineBelow)) return 0;
        return 1;
    }
    const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
    return LineNearPoint(ShapeWindowRect(s), x, y, LineTolerance(s), Rising(s), kLineOn) ? 1 : 0;
}

// The two end points of the line (upper end first).
void LineEnds(const RECT& r, bool rising, POINT ends[2]) {
    // The upper end comes first, and the handle codes in LineHitHandle rely on that order.
    ends[0] = POINT{rising ? r.right : r.left, r.top};
    ends[1] = POINT{rising ? r.left : r.right, r.bottom};
}

RECT HandleAt(POINT p) { return RECT{p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf, p.y + kHandleHalf}; }

void LineHandles(ObjSlot* s) {
    if (s->flags32 & kNoHandles) return;
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    POINT ends[2];
    LineEnds(ShapeWindowRect(s), Rising(s), ends);
    for (const POINT& p : ends) {
        const RECT h = HandleAt(p);
        // Inverting the same handles a second time removes them, so calls that show and hide them
        // must pair up.
        InvertRect(dc, &h);
    }
}

intptr_t LineHitHandle(ObjSlot* s, LPARAM l) {
    const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
    POINT ends[2];
    const bool rising = Rising(s);
    LineEnds(ShapeWindowRect(s), rising, ends);
    // Codes name the corner: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right. A rising line
    // therefore has 2 and 3, a falling one 1 and 4.
    const intptr_t codes[2] = {rising ? 2 : 1, rising ? 3 : 4};
    for (int i = 0; i < 2; ++i)
        if (RectContains(HandleAt(ends[i]), x, y)) return codes[i];
    // No handle was hit.
    return 0;
}

// Only a request with bit 1, none of the 0x380 bits and a place for the answer gets the grown
// rectangle; other requests take the default's answer.
intptr_t LineGetRect(ObjSlot* s, WPARAM w, LPARAM l) {
    if ((w & 0x380) || !(w & 1) || !l) return ObjDefaultProc(s, OM_GETRECT, w, l);
    LRect r = ObjGetDrawRect(s);
    // The stroke reaches past the line's rectangle by half its width, and 320 more is added. With
    // a width of 160 the growth is 400, so edges at 1000 and 2000 become 600 and 2400.
    const int32_t grow = s->style.lineWidth / 2 + 320;
    r = LRect{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
    if (w & 0x40) {
        LRect window;
        // The grown rectangle goes into a copy for conversion to window units; storing it in the
        // slot itself would enlarge the line with each query.
        ObjSlot probe = *s;
        ObjSetRectFromDraw(&probe, r);
        probe.style.lineKind = kLineNone;   // no frame extents on the grown rectangle
        ObjDefaultProc(&probe, OM_GETRECT, 0x40, reinterpret_cast<LPARAM>(&window));
        r = window;
    }
    *reinterpret_cast<LRect*>(l) = r;
    return 0;
}

intptr_t LineOutline(ObjSlot* s, const LRect* r) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc || !r) return 0;
    DrawSelectPensNoFill(StyleOfSlot(s), 0);
    if (OutlineAsRectangle()) {
        Rectangle(dc, r->left, r->top, r->right, r->bottom);
        return 0;
    }
    // The outline is solid whatever the line's own kind.
    DrawLineStyled(dc, ToRect(*r), Rising(s), kLineSolid);
    return 0;
}

// A line has no raised or sunken frame.
void DropRelief(uint32_t* kind) {
    if (*kind == kLineRaised || *kind == kLineSunken) *kind = kLineSolid;
}

}  // namespace

intptr_t RectObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    return ShapeProc(s, message, w, l, Kind::Rect, kObjRect);
}

intptr_t EllipseObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    return ShapeProc(s, message, w, l, Kind::Ellipse, kObjEllipse);
}

intptr_t RoundRectObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    return ShapeProc(s, message, w, l, Kind::RoundRect, kObjRoundRect);
}

intptr_t LineObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case OM_CREATE: {
            const intptr_t result = ObjDefaultProc(s, message, w, l);
            const auto* p = reinterpret_cast<const ObjCreateParams*>(l);
            // The bit is cleared before it is set as needed, so without creation parameters the
            // line is a falling one.
            s->flags = static_cast<uint16_t>(s->flags & ~kLineRising);
            if (p && EndMakesRising(p->rect, p->end)) s->flags |= kLineRising;
            // Also clears kNoHandles, so a new line shows its handles.
            s->flags32 = 0;
            return result;
        }
        case OM_PAINT:
            return PaintLine(s, w);
        case OM_INTERSECTS:
            return HitLine(s, w, l);
        case OM_GETRECT:
            return LineGetRect(s, w, l);
        case OM_STYLE: {
            const intptr_t result = ObjDefaultProc(s, message, w, l);
            // On a query the caller's block is corrected too, so it agrees with the slot. On a set
            // the block is input and stays untouched, and only the slot is corrected.
            if (auto* block = reinterpret_cast<ObjStyleBlock*>(l); block && !(w & kOmSet)) DropRelief(&block->lineKind);
            DropRelief(&s->style.lineKind);
            return result;
        }
        case OM_LINE: {
            const intptr_t result = ObjDefaultProc(s, message, w, l);
            if (auto* block = reinterpret_cast<ObjStyleBlock*>(l); block && !(w & kOmSet)) DropRelief(&block->lineKind);
            DropRelief(&s->style.lineKind);
            return result;
        }
        case OM_READ: {
            const intptr_t result = ObjDefaultProc(s, message, w, l);
            // A stored record may carry a raised or sunken kind, so the correction has to follow
            // the read.
            DropRelief(&s->style.lineKind);
            return result;
        }
        case OM_DRAG:
        case OM_DRAGHANDLE:
            // Shift keeps a line level or upright (or on the diagonal)
            // where other objects keep to squares.
            if (auto* track = reinterpret_cast<DragTrack*>(l)) track->keys |= kTrackAxisAllowed;
            return ObjDefaultProc(s, message, w, l);
        // A line has handles at its two ends only, so drawing and hit-testing them both stay here
        // and must use the same ends.
        case OM_HANDLES:
            LineHandles(s);
            return 0;
        case OM_HITHANDLE:
            return LineHitHandle(s, l);
        case OM_OUTLINE:
            return LineOutline(s, reinterpret_cast<const LRect*>(l));
        case OM_FONT:
            return 0;
        case OM_APPLYSTYLE: {
            const intptr_t result = ObjDefaultProc(s, message, w, l);
            DropRelief(&s->style.lineKind);
            return result;
        }
        case OM_GETTYPE:
            return kObjLine;
        default:
            return ObjDefaultProc(s, message, w, l);
    }
}

}  // namespace views
