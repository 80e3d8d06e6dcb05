/*
 * Gives the common answer to each message a layout object can receive: creating, drawing, hit
 * testing, resizing, styling, storing and naming. ObjDefaultProc switches on the message and hands
 * the work to the helpers above it, which often put a further question through ObjSend instead of
 * reading the slot, so that an object's own procedure can answer differently. The layout, view and
 * drawing contexts come from app::CurrentView(), so the right view must be current before a call.
 * Rectangles are worked out in layout units and turned into window units only for drawing and
 * mouse tests. ObjAlignSelection drives several of these messages in a fixed order over the
 * selected objects.
 */
#include "objects/obj_default.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "app_state.h"
#include "design/design_undo.h"
#include "design/drag_tracking.h"
#include "design/parts.h"
#include "design/selection.h"
#include "doc_file.h"
#include "document_records.h"
#include "layout/units.h"
#include "neighbours.h"
#include "objects/obj_records.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {

namespace {

// Half the side of a handle in window units, not in pixels or layout units: HandleRects adds it to
// corners that are already converted to window coordinates.
constexpr int32_t kHandleHalf = 40;   // selection handles: (-40, -40)-(40, 40)

// With no current view the answer is data mode, so DataOutsideDesign is then true and objects
// flagged as hidden in data stay hidden.
uint16_t Mode() {
    const ViewInstance* v = ObjCurrentView();
    return v ? v->mode : kViewModeData;
}

// True only when the data bit is set and the design bit is clear; a view with both bits set counts
// as design.
bool DataOutsideDesign() { return (Mode() & (kViewModeData | kViewModeDesign)) == kViewModeData; }

// Without a view the origin falls back to zero and the scale to kScale100, so the conversion still
// gives a usable rectangle.
LRect ToWindow(const LRect& r) {
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    return ViewLayoutToWindowRect(r, v ? v->origin : none, ObjCurrentScale());
}

// Frame extents (left, top, right, bottom) in layout units.
LRect FrameExtents(const ObjSlot* s, WPARAM which) {
    // The size of one screen pixel in layout units at the current scale; the extents below are
    // counted in whole pixels and multiplied by it at the end.
    const int32_t unit = static_cast<int32_t>(ObjCurrentScale()) * ObjDrawing().pixel;
    // Selector 0x80 on a plain line asks for the true line width, without rounding to pixels;
    // other line kinds go on to the pixel counts below.
    if (s->style.lineKind == 0 && which == 0x80) {
        const int32_t w = s->style.lineWidth;
        return LRect{w, w, w, w};
    }
    // The frame's thickness in pixels. A plain line narrower than one pixel still counts as 1, and
    // a unit of zero or less is caught before the division.
    int32_t n = 1;
    switch (s->style.lineKind) {
        case 0: n = unit > 0 ? s->style.lineWidth / unit : 1; if (n < 1) n = 1; break;
        case 1: case 2: n = 5; break;
        case 7: n = 3; break;
        default: n = 1; break;
    }
    // Selector 0x100 gives the part of the frame outside the rectangle and 0x200 the part inside;
    // on each side the two add up to n. With n = 5 that is 2 outside and 3 inside all round; with
    // n = 2 it is 1 and 1 at the left and top, 0 and 2 at the right and bottom. Any other selector
    // puts the whole thickness at the right and bottom.
    LRect e{0, 0, n, n};
    if (which == 0x100) e = LRect{n / 2, n / 2, (n + 1) / 2 - 1, (n + 1) / 2 - 1};
    else if (which == 0x200) e = LRect{(n + 1) / 2, (n + 1) / 2, n / 2 + 1, n / 2 + 1};
    return LRect{e.left * unit, e.top * unit, e.right * unit, e.bottom * unit};
}

// Bit 1 widens the drawing rectangle to the outer edge of the frame, bit 2 shrinks it to the inner
// edge, and bit 0x40 converts the result to window units. The conversion has to come last because
// FrameExtents answers in layout units.
LRect GetRect(const ObjSlot* s, WPARAM w) {
    LRect r = ObjGetDrawRect(s);
    if (w & 1) {
        const LRect e = FrameExtents(s, 0x100);
        r.left -= e.left, r.top -= e.top, r.right += e.right, r.bottom += e.bottom;
    }
    // An object with none of its four low flag bits set has no inner edge to step back to, so its
    // rectangle stays as it is.
    if ((w & 2) && (s->flags & 0xF)) {
        const LRect e = FrameExtents(s, 0x200);
        r.left += e.left, r.top += e.top, r.right -= e.right, r.bottom -= e.bottom;
    }
    if (w & 0x40) r = ToWindow(r);
    return r;
}

bool Inside(const LRect& r, int32_t x, int32_t y) { return RectContainsPoint(r, x, y); }

bool Transparent(const ObjSlot* s) { return (s->style.fillColour >> 24) == 0xFF; }

// Answers two kinds of question. With w of 1 or 2, l points to a rectangle in layout units: 1 asks
// whether the object touches it, 2 whether it lies wholly within it. With any other w, l packs a
// mouse position in window units. The checks on hidden objects come first and apply to both kinds.
intptr_t HitTest(ObjSlot* s, WPARAM w, LPARAM l) {
    if (ObjDrawing().hitTestOff) return 0;
    if ((s->flags32 & kObjHiddenInData) && DataOutsideDesign()) return 0;
    // In preview outside design, an object that answers OM_PAGEHIDE with yes cannot be hit, unless
    // its flags32 let it show in page view.
    if ((Mode() & kViewModePreview) && !(Mode() & kViewModeDesign) && ObjSend(s, OM_PAGEHIDE, kOmQuery) &&
        !(s->flags32 & kObjShownInPageView))
        return 0;
    const bool transparent = ObjSend(s, OM_ISTRANSPARENT) != 0;
    if (w == 1 || w == 2) {
        const auto* q = reinterpret_cast<const LRect*>(l);
        if (!q) return 0;
        if (w == 2) {
            // Uses the plain rectangle without the frame, so a thick line that sticks out of the
            // selection rectangle does not keep the object from being enclosed.
            const LRect plain = GetRect(s, 0);
            return plain.left >= q->left && plain.top >= q->top && plain.right <= q->right && plain.bottom <= q->bottom;
        }
        // Touching is tested against the outer edge of the frame, so a rectangle that meets only
        // the line still counts.
        const LRect framed = GetRect(s, 1);
        if (!RectIntersect(nullptr, framed, *q)) return 0;
        if (!transparent) return 1;
        // A transparent object is hit by its frame alone: when both corners of the query lie in
        // the hollow inside, the query touches no line and the answer is 0.
        const LRect inner = GetRect(s, 2);
        return !(Inside(inner, q->left, q->top) && Inside(inner, q->right, q->bottom));
    }
    if (DataOutsideDesign() && ObjSend(s, OM_INERT, kOmQuery) == 0) return 0;
    // Each half is taken as a signed 16-bit number, since a position left of or above the window's
    // origin is negative.
    const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
    const LRect framed = GetRect(s, 1 | 0x40);
    if (!Inside(framed, x, y)) return 0;
    if (!transparent) return 1;
    // As with rectangles, a transparent object answers only on its frame. A point strictly inside
    // the inner edge misses, so whatever lies behind can be hit; a point on the inner edge itself
    // still hits.
    const LRect inner = GetRect(s, 2 | 0x40);
    return !(x > inner.left && x < inner.right && y > inner.top && y < inner.bottom);
}

// With bit 8, or with none of the edge bits in 0x6F0, the given rectangle is stored directly in
// s->rect. Otherwise only the chosen edges of the drawing rectangle change, and the result goes
// back through ObjSetRectFromDraw.
void SetRect(ObjSlot* s, WPARAM w, const LRect* in) {
    if (!in) return;
    if (!(w & 8) && (w & 0x6F0)) {
        LRect r = ObjGetDrawRect(s);
        if (w & 0x10) r.left = in->left;
        if (w & 0x20) r.top = in->top;
        if (w & 0x40) r.right = in->right;
        if (w & 0x80) r.bottom = in->bottom;
        // Bits 0x200 and 0x400 take over the given width and height and measure them from the left
        // and top as they now stand, so they must follow the edge bits. With left moved to 300 by
        // bit 0x10 and a given width of 500, right becomes 800.
        if (w & 0x200) r.right = r.left + (in->right - in->left);
        if (w & 0x400) r.bottom = r.top + (in->bottom - in->top);
        // Each edge is held to the page on its own, so an object reaching over the border is cut,
        // not shifted: on a page from 0 to 1000, edges 900 and 1100 become 900 and 1000. Without a
        // current layout nothing is clamped.
        if (const LayoutRecord* l = ObjCurrentLayout()) {
            auto clampX = [&](int32_t v) { return v < l->page.left ? l->page.left : v > l->page.right ? l->page.right : v; };
            auto clampY = [&](int32_t v) { return v < l->page.top ? l->page.top : v > l->page.bottom ? l->page.bottom : v; };
            r = LRect{clampX(r.left), clampY(r.top), clampX(r.right), clampY(r.bottom)};
        }
        ObjSetRectFromDraw(s, r);
        return;
    }
    s->rect = *in;
}

// Sets or clears the one bit when w carries kOmSet, by whether l is nonzero, and in either case
// answers the state after the change as 1 or 0.
intptr_t FlagBit(ObjSlot* s, WPARAM w, LPARAM l, uint16_t bit) {
    if (w & kOmSet) {
        if (l) s->flags |= bit;
        else s->flags &= static_cast<uint16_t>(~bit);
    }
    return (s->flags & bit) ? 1 : 0;
}

// Setting changes the stored bit 0x8000, but a query answers whether the object is hidden in the
// current view. In page view outside find mode, kObjShownInPageView overrides the bit; elsewhere
// the bit is the answer. A caller that needs the raw bit has to read the flags.
intptr_t PageHide(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & kOmSet) return FlagBit(s, w, l, 0x8000);
    const ViewInstance* v = ObjCurrentView();
    const bool pageView = v && (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
    if (pageView) return (s->flags & 0x8000) && !(s->flags32 & kObjShownInPageView);
    return (s->flags & 0x8000) ? 1 : 0;
}

// Bits 1, 2, 4 and 8 of w stand for fill, line, text and shadow colour, in the order of the array.
// Setting may name several at once and gives them all the same colour; a query must name exactly
// one, and any other combination answers 0.
intptr_t Colours(ObjSlot* s, WPARAM w, LPARAM l) {
    uint32_t* colours[4] = {&s->style.fillColour, &s->style.lineColour, &s->style.textColour, &s->style.shadowColour};
    if (w & kOmSet) {
        for (int i = 0; i < 4; ++i)
            if (w & (1u << i)) *colours[i] = static_cast<uint32_t>(l);
        return 0;
    }
    const WPARAM which = w & 0xF;
    for (int i = 0; i < 4; ++i)
        if (which == (1u << i)) {
            if (l) *reinterpret_cast<uint32_t*>(l) = *colours[i];
            return 1;
        }
    return 0;
}

// The style and font part exchanged by message 7.
using StyleAndFont = ObjStyleAndFont;

// The name blocks handed out by ObjNameBlockNew and not yet adopted.
std::unordered_set<char*>& LooseNameBlocks() {
    // A block is in this set from ObjNameBlockNew until an object adopts it or ObjNameBlockFree
    // releases it, so membership tells who has to free it.
    static std::unordered_set<char*> blocks;
    return blocks;
}

// Every block has the full kBlockTextSize bytes whatever the text's length. It is zeroed first and
// at most 256 characters are copied, so the name is always terminated and longer text is cut.
char* CopyName(const char* text) {
    char* block = static_cast<char*>(std::calloc(kBlockTextSize, 1));
    if (block && text) std::strncpy(block, text, kBlockTextSize - 1);
    return block;
}

// A query returns the slot's own pointer, which the object keeps owning and which stops being
// valid once the name is changed or the object destroyed. Setting a null name removes the name.
intptr_t Name(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!(w & kOmSet)) return reinterpret_cast<intptr_t>(s->name);
    char* given = reinterpret_cast<char*>(l);
    // Handing the object its own pointer back must change nothing: going on would free the block
    // while the caller still holds that pointer.
    if (given && given == s->name) return 1;   // already its name
    char* name = nullptr;
    if (given) {
        // Only a block of the object model's allocator is adopted; any other
        // text (a literal, a caller's buffer) is copied, since the object
        // later frees its name with free.
        if (!(w & 0x8000) && LooseNameBlocks().erase(given)) name = given;
        else name = CopyName(given);
    }
    // The old name is freed only after the new one has been made, because the given text may lie
    // inside the old block.
    std::free(s->name);
    s->name = name;
    return 1;
}

// The part record whose depth-first number is `index` (from 1 at the root).
PartRecord* PartByIndex(PartRecord* node, uint32_t* index) {
    if (!node) return nullptr;
    if (--*index == 0) return node;
    for (int i = 0; i < node->childCount; ++i)
        if (PartRecord* p = PartByIndex(node->children[i], index)) return p;
    return nullptr;
}

// Slot 0 is never an object, hence the strict comparison with the start of the table.
bool InCurrentPage(const ObjSlot* s) {
    const LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return false;
    return s > l->current.objects && s < l->current.objects + l->current.capacity;
}

// Reads the style reference of the part the object is in now, so in SetPart it has to be called
// after the new part is stored. With no layout or no style found it returns a default reference.
StyleRef PartStyleOf(const ObjSlot* s) {
    LayoutRecord* l = ObjCurrentLayout();
    PartRecord style{};
    if (l && PartGetStyle(l, s->part, &style)) return style.styleRef;
    return StyleRef{};
}

StyleApplier& Applier() {
    static StyleApplier applier = nullptr;
    return applier;
}

// An object that follows its part's style (kind bit 0x4000 of its
// reference) takes the style of the part it moves into; the style is
// applied over the old part's, so what the user changed stays.
constexpr int16_t kFollowsPart = 0x4000;
void SetPart(ObjSlot* s, const PartRef& to) {
    // The sign is checked before the bit because a negative kind such as -1 has bit 0x4000 set too
    // and would pass for a following object.
    const bool follows = s->styleRef.kind >= 0 && (s->styleRef.kind & kFollowsPart);
    const bool moved = !(s->part == to);
    s->part = to;
    if (!follows || !moved || !Applier()) return;
    // The part's own reference lacks the follow bit, so the bit is added again before it is passed
    // on; otherwise the object would stop following after its first move. The message is sent only
    // when the reference really differs, which avoids applying the same style twice.
    StyleRef now = PartStyleOf(s);
    if (now.kind < 0 || now.index < 0) return;
    now.kind = static_cast<int16_t>(now.kind | kFollowsPart);
    if (StyleRefWord(now) != StyleRefWord(s->styleRef)) ObjSend(s, OM_STYLEREF, kOmSet, static_cast<LPARAM>(StyleRefWord(now)));
}

// The pen of a line kind: none for kind 8 or no colour, one pixel wide for
// the pattern kinds 3 to 6, else the line width at the view's scale.
HPEN MakePen(const ObjStyleBlock& st) {
    if (st.lineKind == 8 || ColourIsNone(st.lineColour) || st.lineWidth == 0) return nullptr;
    const COLORREF colour = st.lineColour & kColourMask;
    const int32_t px = std::max(ObjDrawing().pixel, 1);
    switch (st.lineKind) {
        // The pattern pens stay at one pixel whatever the style's width, because GDI draws a pen
        // from CreatePen as solid once it is wider than that.
        case 3: return CreatePen(PS_DASH, px, colour);
        case 4: return CreatePen(PS_DOT, px, colour);
        case 5: return CreatePen(PS_DASHDOT, px, colour);
        case 6: return CreatePen(PS_DASHDOTDOT, px, colour);
        // The stored width is divided by the scale to get window units and is never allowed below
        // one pixel, so a thin line stays visible at a small scale.
        default: return CreatePen(PS_SOLID, std::max<int32_t>(st.lineWidth / static_cast<int32_t>(ObjCurrentScale()), px), colour);
    }
}

// Frame and fill in the object's style, its shadow first.
intptr_t Paint(ObjSlot* s, WPARAM w) {
    // Bit 0x20 asks to respect page hiding; without it, an object hidden on the page is still
    // drawn.
    if ((w & 0x20) && ObjSend(s, OM_PAGEHIDE, kOmQuery)) return 0;
    if ((s->flags32 & kObjHiddenInData) && DataOutsideDesign()) return 0;
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return 0;
    const LRect r = GetRect(s, 0x40);
    const int32_t px = std::max(ObjDrawing().pixel, 1);
    if (!ColourIsNone(s->style.shadowColour)) {
        // The shadow is shifted by half the line's width in pixels plus 5 pixels. A line of 720
        // units at scale 16 is 45 window units; with 15 units to a pixel that is 3 pixels, so the
        // shift is 3 / 2 + 5 = 6 pixels, or 90 window units. Invalidate allows for the same shift,
        // so the two have to change together.
        const int32_t offset = ((s->style.lineWidth / static_cast<int32_t>(ObjCurrentScale())) / px / 2 + 5) * px;
        HBRUSH shadow = CreateSolidBrush(s->style.shadowColour & kColourMask);
        const RECT sr{r.left + offset, r.top + offset, r.right + offset, r.bottom + offset};
        FillRect(dc, &sr, shadow);
        DeleteObject(shadow);
    }
    HPEN pen = MakePen(s->style);
    HBRUSH brush = ColourIsNone(s->style.fillColour) ? nullptr : CreateSolidBrush(s->style.fillColour & kColourMask);
    // Stock null objects stand in for a missing pen or brush; otherwise Rectangle would draw with
    // whatever was selected in the DC before.
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = brush ? SelectObject(dc, brush) : SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The old pen and brush go back first, since a GDI object must not be deleted while it is
    // selected into a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
    return 1;
}

// A black outline of the rectangle in the style's line width and kind.
intptr_t Outline(const ObjSlot* s, const LRect* r) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc || !r) return 0;
    ObjStyleBlock black = s->style;
    black.lineColour = 0;
    // MakePen returns no pen for kind 8 or for a width of zero, so both are replaced here and an
    // object without a frame still shows an outline while it is dragged. A width equal to the
    // scale comes to one window unit, which MakePen raises to a pixel.
    if (black.lineKind == 8) black.lineKind = 0;
    if (black.lineWidth == 0) black.lineWidth = static_cast<uint16_t>(ObjCurrentScale());
    HPEN pen = MakePen(black);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r->left, r->top, r->right, r->bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    return 0;
}

// Inverts the object's area (the current object of the tab order).
intptr_t Highlight(const ObjSlot* s) {
    // Pending painting is carried out first; if it came later it would draw over the inverted
    // area.
    if (HWND window = app::CurrentView().window) UpdateWindow(window);
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return 0;
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // With a black brush this mode turns each pixel into its inverse, so a second call over the
    // same area restores the picture. RestoreDC below brings back the brush, pen and drawing mode
    // together.
    SetROP2(dc, R2_NOTXORPEN);
    const LRect r = GetRect(s, 2 | 0x40);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    RestoreDC(dc, saved);
    return 0;
}

// A new font that keeps the number of whole text lines the object held
// (a line is the font's height in twips at the scale of layout units).
void SetFont(ObjSlot* s, const ObjFontPart& font) {
    const int32_t oldLine = s->font.height > 0 ? s->font.height * 16 : 0;
    const int32_t newLine = font.height > 0 ? font.height * 16 : 0;
    s->font = font;
    // Without a valid height for both the old and the new font there is no line count to keep, so
    // only the font changes and the rectangle stays.
    if (oldLine <= 0 || newLine <= 0) return;
    const int32_t height = s->rect.bottom - s->rect.top;
    // Rounds to the nearest whole line, with at least one. With a font height of 200 a line is
    // 3200 units, so an object 6500 high holds (6500 + 1600) / 3200 = 2 lines; a new height of 240
    // gives lines of 3840 and an object 7680 high.
    int32_t lines = (height + oldLine / 2) / oldLine;
    if (lines < 1) lines = 1;
    LRect r = ObjGetDrawRect(s);
    r.bottom = r.top + lines * newLine;
    LRect minimum{};
    // An object may ask for a minimum size that is higher than the lines need; an answer of 0,
    // which ObjDefaultProc gives, leaves the height alone.
    if (ObjSend(s, OM_MINSIZE, 10, reinterpret_cast<LPARAM>(&minimum)) && minimum.bottom - minimum.top > r.bottom - r.top)
        r.bottom = r.top + (minimum.bottom - minimum.top);
    // Flag 0x80 moves only the bottom edge, so the object grows or shrinks downwards and its top
    // stays where it was.
    ObjSend(s, OM_SETRECT, 0x80, reinterpret_cast<LPARAM>(&r));
}

// The four handle squares (top-left, top-right, bottom-left, bottom-right)
// in window coordinates, one pixel outside the corners.
void HandleRects(const ObjSlot* s, RECT out[4]) {
    const LRect r = GetRect(s, 0x40);
    const int32_t px = ObjDrawing().pixel;
    const POINT corners[4] = {{r.left - px, r.top - px}, {r.right + px, r.top - px},
                              {r.left - px, r.bottom + px}, {r.right + px, r.bottom + px}};
    for (int i = 0; i < 4; ++i)
        out[i] = RECT{corners[i].x - kHandleHalf, corners[i].y - kHandleHalf, corners[i].x + kHandleHalf,
                      corners[i].y + kHandleHalf};
}

// Answers 1 to 4 in the order of HandleRects, or 0 for none. On a small object the squares overlap
// and the first match wins, so the top-left handle is preferred.
intptr_t HitHandle(const ObjSlot* s, LPARAM l) {
    const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
    RECT handles[4];
    HandleRects(s, handles);
    for (int i = 0; i < 4; ++i)
        if (x >= handles[i].left && x <= handles[i].right && y >= handles[i].top && y <= handles[i].bottom) return i + 1;
    return 0;
}

// The handles are drawn by inverting, so drawing them again at the same place removes them; calls
// must therefore come in pairs with the rectangle unchanged in between.
void DrawHandles(const ObjSlot* s) {
    if (s->flags32 & 0x20000000u) return;
    const ViewInstance* v = ObjCurrentView();
    if (s->part.code == kPartPanel && v && (v->options & kViewOptPlacementList) && !(v->options & kViewOptBlankLayout)) return;
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    RECT handles[4];
    HandleRects(s, handles);
    for (const RECT& h : handles) InvertRect(dc, &h);
}

// Does nothing unless w carries bit 0x100. The area covers the outer frame and, at the right and
// bottom, the room the shadow takes, whether or not the object has one.
void Invalidate(const ObjSlot* s, WPARAM w) {
    if (!(w & 0x100)) return;
    HWND window = app::CurrentView().window;
    HDC dc = app::CurrentView().paintDC;
    if (!window) return;
    LRect r = GetRect(s, 1 | 0x40);
    const int32_t shadow = (s->style.lineWidth / (static_cast<int32_t>(ObjCurrentScale()) * std::max(ObjDrawing().pixel, 1))) / 2 + 5;
    const int32_t grow = shadow * ObjDrawing().pixel;
    POINT corners[2] = {{r.left, r.top}, {r.right + grow, r.bottom + grow}};
    // While painting, the DC has its own mapping and LPtoDP gives exact device coordinates.
    if (dc && GetMapMode(dc) != MM_TEXT) {
        LPtoDP(dc, corners, 2);
    } else {
        // Outside painting the window's DC has no mapping: the logical
        // units (twips) become pixels by the screen's resolution, the far
        // corner rounded outwards.
        HDC screen = GetDC(window);
        const int dpiX = screen ? std::max(1, GetDeviceCaps(screen, LOGPIXELSX)) : 96;
        const int dpiY = screen ? std::max(1, GetDeviceCaps(screen, LOGPIXELSY)) : 96;
        if (screen) ReleaseDC(window, screen);
        // Worked in 64 bits so that the product cannot overflow. At 96 dots per inch, 100 twips
        // come to 6.67 pixels: the near corner gets 6 and the far corner 7, so a partly covered
        // pixel is redrawn too.
        auto px = [](int64_t v, int dpi, bool up) {
            constexpr int64_t kTwipsPerInch = 1440;
            const int64_t n = v * dpi;
            return static_cast<LONG>(up ? (n + kTwipsPerInch - 1) / kTwipsPerInch : n / kTwipsPerInch);
        };
        corners[0] = POINT{px(corners[0].x, dpiX, false), px(corners[0].y, dpiY, false)};
        corners[1] = POINT{px(corners[1].x, dpiX, true), px(corners[1].y, dpiY, true)};
    }
    const RECT device{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    InvalidateRect(window, &device, TRUE);
}

// Puts the object into the part under its centre, top-left or bottom-right
// corner (the page does not count); a repeated block stands for its panel.
intptr_t Rehome(ObjSlot* s, LPARAM l) {
    LayoutRecord* layout = ObjCurrentLayout();
    if (!layout) return 0;
    const LRect r = ObjGetDrawRect(s);
    // The order of the points matters: the first one that lies in a part other than the page
    // decides, so the corners count only when the centre finds nothing.
    const POINT probes[] = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, {r.left, r.top}, {r.right, r.bottom}};
    PartRef found;
    bool have = false;
    for (const POINT& p : probes) {
        PartRef ref;
        if (LayoutPartFromPoint(layout, ObjCurrentView(), p.x, p.y, &ref) && ref.code != kPartPage) {
            found = ref;
            have = true;
            break;
        }
    }
    if (!have) return 0;
    // The low byte of the panel's kind is its number of rows. An object higher than one row cannot
    // repeat with it and goes to the body panel instead: in a panel 3000 high with 3 rows, an
    // object 1200 high goes to the root and one 800 high stays in the panel. A row count of 0
    // gives a row height of 0, so any object with height goes to the root.
    if (found.code == kPartRepeatBlock) {
        const PartRecord* panel = found.part;
        const int32_t rowHeight = (panel->kind & 0xFF) ? (panel->rect.bottom - panel->rect.top) / static_cast<int32_t>(panel->kind & 0xFF) : 0;
        found = rowHeight < r.bottom - r.top ? PartRef{kPartPanel, layout->root} : PartRef{kPartPanel, found.part};
    }
    // SetPart is used, not a plain assignment, so that an object following its part's style is
    // restyled as it moves.
    SetPart(s, found);
    if (l) *reinterpret_cast<PartRef*>(l) = found;
    return 1;
}

// Message 8: a new object dragged out with its tool; the end creates it on
// any rectangle but a single point (a level line has no height).
intptr_t DragNew(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* record = reinterpret_cast<DragTrack*>(l);
    if (!record) return 0;
    const LRect r = ObjTrackDrag(&ObjOutlineCallback, nullptr, s, record, static_cast<int>(w & 7));
    // Bit 4 of w marks the end of the drag; before that only the outline follows the mouse and no
    // object is made.
    if (!(w & 4)) return 1;
    if (r.left == r.right && r.top == r.bottom) return 0;
    ObjCreateParams p;
    p.rect = r;
    p.end = DesignDrag().last;
    return ObjSend(s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p));
}

// The nearest multiple of the grid step from the origin, halves rounded up.
int32_t Snap(int32_t v, int32_t origin, int32_t step) {
    // A grid step of zero or less means no grid; returning here also keeps the division below from
    // dividing by zero.
    if (step <= 0) return v;
    const int64_t d = int64_t{v} - origin;
    const int64_t q = d >= 0 ? (d + step / 2) / step : -((-d - (step + 1) / 2) / step);
    return static_cast<int32_t>(origin + q * step);
}

// Only works out where the object should go: the new place is put in q->result, with the size
// unchanged, and the answer tells whether it differs from the present one. The caller moves the
// object.
intptr_t AlignTo(ObjSlot* s, AlignRequest* q) {
    if (!q) return 0;
    const LRect r = ObjGetDrawRect(s);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    int32_t x = r.left, y = r.top;
    const uint16_t f = q->flags;
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    const int32_t gx = v ? static_cast<int32_t>(v->gridStep[0]) : 1920, gy = v ? static_cast<int32_t>(v->gridStep[1]) : 1920;
    const int32_t ox = l ? l->page.left : 0, oy = l ? l->page.top : 0;
    // Snapping takes precedence over lining up and applies to both axes. The object is moved by
    // the distance its chosen edge has to go: with the page at 0 and a step of 1920, a left edge
    // at 2900 snaps to 3840, so x grows by 940.
    if (f & (kAlignSnap | kAlignOwnGrid)) {
        // The chosen edge (or the corner) snapped; the object moves with it.
        const int32_t ex = (f & kAlignRight) ? r.right : (f & kAlignCentre) ? r.left + w / 2 : r.left;
        const int32_t ey = (f & kAlignBottom) ? r.bottom : (f & kAlignMiddle) ? r.top + h / 2 : r.top;
        x += Snap(ex, ox, gx) - ex;
        y += Snap(ey, oy, gy) - ey;
    } else {
        // At most one horizontal and one vertical rule applies, tested in this order, so an
        // alignment flag wins over a spreading flag on the same axis. Spreading needs the previous
        // object's rectangle; without one the position stays.
        if (f & kAlignLeft) x = q->reference.left;
        else if (f & kAlignCentre) x = (q->reference.left + q->reference.right) / 2 - w / 2;
        else if (f & kAlignRight) x = q->reference.right - w;
        else if ((f & (kAlignSpreadX | kAlignSpreadXNoGap)) && q->previous) x = q->previous->right + q->spacing;
        if (f & kAlignTop) y = q->reference.top;
        else if (f & kAlignMiddle) y = (q->reference.top + q->reference.bottom) / 2 - h / 2;
        else if (f & kAlignBottom) y = q->reference.bottom - h;
        else if ((f & (kAlignSpreadY | kAlignSpreadYNoGap)) && q->previous) y = q->previous->bottom + q->spacing;
    }
    q->result = LRect{x, y, x + w, y + h};
    return x != r.left || y != r.top;
}

// Commands in the first group are available only when l is zero, those in the second whatever l
// is, and all others are refused.
bool CommandApplies(WPARAM command, LPARAM l) {
    switch (command) {
        case 853: case 854: case 855: case 4202: case 4203: case 4204: case 4211: case 4800: case 5056:
        case 5272: case 5528:
            return l == 0;
        case 856: case 5549: case 5551: case 5552: case 6000:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The buffer has 56 bytes of room behind the font part, so an object that answers with a longer
// block does not write past it. Only the font part is passed on, and out is left untouched when
// the object answers 0.
intptr_t ObjQueryFont(ObjSlot* s, ObjFontPart* out) {
    struct {
        ObjFontPart font;
        uint8_t rest[56];
    } answer{};
    const intptr_t r = ObjSend(s, OM_FONT, kOmQuery, reinterpret_cast<LPARAM>(&answer));
    if (r && out) *out = answer.font;
    return r;
}

// Each mask bit selects one member, so members without their bit keep the value they have in the
// target. Bit 8 copies nothing itself but cuts every copied colour down to the bits of
// kColourMask.
void CopyStyleMasked(ObjStyleBlock* d, const ObjStyleBlock& s, uint32_t mask) {
    const uint32_t keep = (mask & 8) ? kColourMask : 0xFFFFFFFF;
    if (mask & 1) d->lineColour = s.lineColour & keep;
    if (mask & 2) d->fillColour = s.fillColour & keep;
    if (mask & 0x2000) d->textColour = s.textColour & keep;
    if (mask & 0x4000) d->shadowColour = s.shadowColour & keep;
    if (mask & 4) d->lineWidth = s.lineWidth;
    if (mask & 0x8000) d->lineKind = s.lineKind;
}

TabLabelHandler& LabelHandler() {
    static TabLabelHandler handler = nullptr;
    return handler;
}

void ObjSetTabLabelHandler(TabLabelHandler handler) { LabelHandler() = handler; }

void ObjSetStyleApplier(StyleApplier applier) { Applier() = applier; }

// The caller owns the block until it is given to an object with OM_NAME, which takes it over
// without copying as long as bit 0x8000 is not set. A block that is never given away must go to
// ObjNameBlockFree.
char* ObjNameBlockNew(const char* text) {
    char* block = CopyName(text);
    if (block) LooseNameBlocks().insert(block);
    return block;
}

// Frees only blocks that are still loose. A block an object has adopted is left alone, so calling
// this after handing it over does not free it twice.
void ObjNameBlockFree(char* block) {
    if (block && LooseNameBlocks().erase(block)) std::free(block);
}

LayoutRecord* ObjCurrentLayout() { return static_cast<LayoutRecord*>(app::CurrentView().layout); }
ViewInstance* ObjCurrentView() { return static_cast<ViewInstance*>(app::CurrentView().view); }

// Never returns zero, which the drawing code relies on because it divides by the scale.
uint32_t ObjCurrentScale() {
    const ViewInstance* v = ObjCurrentView();
    return v && v->scale ? v->scale : kScale100;
}

// Returns 0 for a slot outside the current page's table; that cannot be confused with a real
// object because slot 0 is unused.
uint16_t ObjSlotIndex(const ObjSlot* s) {
    return InCurrentPage(s) ? static_cast<uint16_t>(s - ObjCurrentLayout()->current.objects) : 0;
}

void LayoutMarkChanged(LayoutRecord* layout) {
    if (!layout) return;
    layout->modified |= 0x1;
    if (layout->document) layout->document->changedFlags |= 0x01;
}

// Index 0 ends the chain, and 0xFFFF in tabPrevious marks a slot that is not in it, so a new slot
// must carry 0xFFFF before it can be appended. With the chain 3, 5, appending 8 sets slot 5's next
// to 8, slot 8's previous to 5 and tabLast to 8. In an empty chain 8 becomes both first and last.
void TabOrderAppendObject(LayoutPageEntry* page, uint16_t index) {
    ObjSlot* slots = page->objects;
    ObjSlot& s = slots[index];
    if (s.tabPrevious != 0xFFFF) return;  // already chained
    s.tabNext = 0;
    s.tabPrevious = static_cast<uint16_t>(page->tabLast > 0 ? page->tabLast : 0);
    if (page->tabLast > 0) slots[page->tabLast].tabNext = index;
    else page->tabFirst = static_cast<int16_t>(index);
    page->tabLast = static_cast<int16_t>(index);
}

// Joins the two neighbours and then moves the ends if the slot was one of them. Removing 5 from 3,
// 5, 8 links 3 with 8; removing the only object leaves both ends at 0. The slot's own links are
// cleared last because the steps before read them.
void TabOrderRemoveObject(LayoutPageEntry* page, uint16_t index) {
    ObjSlot* slots = page->objects;
    ObjSlot& s = slots[index];
    if (s.tabPrevious == 0xFFFF) return;
    if (s.tabPrevious) slots[s.tabPrevious].tabNext = s.tabNext;
    if (s.tabNext) slots[s.tabNext].tabPrevious = s.tabPrevious;
    if (page->tabFirst == index) page->tabFirst = static_cast<int16_t>(s.tabNext);
    if (page->tabLast == index) page->tabLast = static_cast<int16_t>(s.tabPrevious);
    s.tabNext = 0;
    s.tabPrevious = 0xFFFF;
}

// When setting, the high word of w chooses which border bits change, and a zero there means all of
// them; flag bits outside kObjBorderBits are kept. A query writes the bits through l, since the
// return value is always 1.
intptr_t ObjBorderBits(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & kOmSet) {
        uint16_t mask = static_cast<uint16_t>((w >> 16) & kObjBorderBits);
        if (!mask) mask = kObjBorderBits;
        s->flags = static_cast<uint16_t>((s->flags & ~mask) | (static_cast<uint16_t>(l) & mask));
    } else if ((w & kOmQuery) && l) {
        *reinterpret_cast<uint16_t*>(l) = s->flags & kObjBorderBits;
    }
    return 1;
}

// Only the low word of the message number counts. What w and l mean, and whether l is a number or
// a pointer, depends on the message, so each case casts them itself.
intptr_t ObjDefaultProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case OM_CREATE: {
            const auto* p = reinterpret_cast<const ObjCreateParams*>(l);
            if (p) ObjSetRectFromDraw(s, p->rect);
            s->font.height = 0;
            s->font.face = 0xFFFF;
            s->font.style = 0;
            s->flags = 0;
            s->flags32 = 0;
            std::memset(s->macros, 0, sizeof s->macros);
            // The reference is emptied before the style is applied, so the applier does not find a
            // leftover style in the slot. Index 0 of kind 1 is used when the caller gives no
            // parameters or leaves both members at -1.
            s->styleRef = StyleRef{};
            StyleRef wanted{0, 1};
            if (p && !(p->styleIndex == -1 && p->styleKind == -1)) wanted = StyleRef{p->styleIndex, p->styleKind};
            ObjSend(s, OM_STYLEREF, kOmSet, static_cast<LPARAM>(StyleRefWord(wanted)));
            return 1;
        }
        // Frees the name the object owns and clears the procedure. The tab order is not touched
        // here: taking the slot out of the chain is a separate step through OM_NOTIFY.
        case OM_DESTROY:
            std::free(s->name);
            s->name = nullptr;
            s->proc = nullptr;
            return 0;
        case OM_MOUSE:
            return ObjTrackMove(s, w, reinterpret_cast<const DragTrack*>(l));
        case OM_DRAGHANDLE:
            return ObjTrackResize(s, w, reinterpret_cast<const DragTrack*>(l));
        case OM_DRAG:
            return DragNew(s, w, l);
        case OM_INTERSECTS:
            return HitTest(s, w, l);
        case OM_GETRECT: {
            // The frame selectors answer the extents of the frame, not a position, and return 1; a
            // rectangle query returns 0 although it fills in l.
            if (w & 0x380) {
                if (l) *reinterpret_cast<LRect*>(l) = FrameExtents(s, w & 0x380);
                return 1;
            }
            if (l) *reinterpret_cast<LRect*>(l) = GetRect(s, w);
            return 0;
        }
        case OM_STYLE: {
            auto* block = reinterpret_cast<StyleAndFont*>(l);
            if (!block) return 0;
            // The high word of w is the mask for CopyStyleMasked, so a set request without mask
            // bits changes nothing. A query returns style and font together, but setting takes
            // over only the style; fonts go through OM_FONT.
            if (w & kOmSet) CopyStyleMasked(&s->style, block->style, static_cast<uint32_t>(w >> 16));
            else *block = StyleAndFont{s->style, s->font};
            return 1;
        }
        case OM_PAINT:
            return Paint(s, w);
        case OM_OUTLINE:
            return Outline(s, reinterpret_cast<const LRect*>(l));
        case OM_HIGHLIGHT:
            return Highlight(s);
        case OM_INVALIDATE:
            Invalidate(s, w);
            return 0;
        case OM_HANDLES:
            DrawHandles(s);
            return 0;
        case OM_HITHANDLE:
            return HitHandle(s, l);
        case OM_SETRECT:
            SetRect(s, w, reinterpret_cast<const LRect*>(l));
            return 0;
        case OM_ACTIVATE:
            // Bit 0x10 only asks whether the object can be activated. Otherwise the click is
            // posted, not sent, so the main window handles it after the current message has
            // finished.
            if (w & 0x10) return 1;
            if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, kCmdObjectClicked, 0);
            return 1;
        case OM_WRITE: {
            std::vector<uint8_t> record;
            ObjEncodePageRecord(s, &record);
            return DocWriteBytes(record.data(), static_cast<uint32_t>(record.size())) == 0 ? 1 : 0;
        }
        case OM_WRITESIZE:
            return ObjPageRecordSize(s);
        case OM_READ: {
            const auto* ctx = reinterpret_cast<const ObjReadContext*>(l);
            ObjReadPageRecord(s, ctx ? ctx->version : ObjReadContext{}.version);
            return 1;
        }
        case OM_ALIGNTO:
            return AlignTo(s, reinterpret_cast<AlignRequest*>(l));
        case OM_REHOME:
            return Rehome(s, l);
        case OM_ISTRANSPARENT:
            return Transparent(s) ? 1 : 0;
        case OM_SAVE:
            if (!l) return 0;
            ObjSaveScript(s, PartStyleOf(s), reinterpret_cast<MemBuf*>(l));
            return 1;
        case OM_LOAD:
            return l && ObjLoadScript(s, reinterpret_cast<MemBuf*>(l)) ? 1 : 0;
        case OM_RUNMACRO: {
            // Macro numbers are stored one higher than the queue counts them, so that 0 can mean
            // no macro; a stored 5 runs number 4.
            if (w > 2 || s->macros[w] == 0) return 0;
            const LayoutRecord* layout = ObjCurrentLayout();
            const ViewInstance* view = ObjCurrentView();
            if (app::Neighbour().macros)
                app::Neighbour().macros->MacQueueRun(layout ? layout->document : nullptr, s->macros[w] - 1,
                                                     view ? view->recordState : nullptr);
            return 0;
        }
        case OM_MACRO:
            if (w & kOmSet) {
                // When setting, l holds the event in its high word and the macro in its low word:
                // 0x00020005 stores 5 for event 2. Events above 2 are ignored. A query passes the
                // event alone in l.
                const auto event = static_cast<uint32_t>(l) >> 16;
                if (event <= 2) s->macros[event] = static_cast<uint16_t>(l & 0xFFFF);
                return 0;
            }
            return l >= 0 && l <= 2 ? s->macros[l] : 0;
        case OM_CMDENABLED:
            return CommandApplies(w, l) ? 1 : 0;
        case OM_FLAGS:
            if (w & kOmSet) s->flags |= static_cast<uint16_t>(l);
            else if (w & kOmClear) s->flags &= static_cast<uint16_t>(~l);
            return s->flags;
        case OM_FLAGS32:
            if (w & kOmSet) s->flags32 |= static_cast<uint32_t>(l);
            else if (w & kOmClear) s->flags32 &= ~static_cast<uint32_t>(l);
            return s->flags32;
        case OM_PAGEHIDE:
            return PageHide(s, w, l);
        case OM_FLAG4000:
            return FlagBit(s, w, l, 0x4000);
        case OM_FLAG2000:
            return FlagBit(s, w, l, 0x2000);
        case OM_FLAG1000:
            return FlagBit(s, w, l, 0x1000);
        case OM_GETFLAGS:
            return s->flags;
        case OM_FONT: {
            // Bit 0x400 is refused before l is looked at. A query is tested before a change, so a
            // request carrying both bits only reads.
            if (w & 0x400) return 0;
            auto* font = reinterpret_cast<ObjFontPart*>(l);
            if (!font) return 0;
            if (w & kOmQuery) *font = s->font;
            else if (w & kOmSet) SetFont(s, *font);
            return 1;
        }
        case OM_FONTREMAP: {
            const auto* map = reinterpret_cast<const uint16_t*>(l);
            // The map is indexed by the present face and must have an entry for each face in use;
            // 0xFFFF means no face and is left alone.
            if (map && s->font.face != 0xFFFF) s->font.face = map[s->font.face];
            return 0;
        }
        case OM_FONTCOUNT: {
            auto* counters = reinterpret_cast<uint16_t*>(l);
            ObjFontPart f;
            // Asks through ObjQueryFont, so an object that keeps its font elsewhere is counted as
            // well. Face numbers with the high bit set, 0xFFFF among them, are not used as an
            // index.
            if (counters && ObjQueryFont(s, &f) &&
                static_cast<int16_t>(f.face) >= 0)
                ++counters[f.face];
            return 0;
        }
        case OM_FONTDOUBLE:
            s->font.height *= 2;
            return 0;
        case OM_NOTIFY: {
            LayoutRecord* layout = ObjCurrentLayout();
            // The object concerned is the one named by the slot number in l, not the one that
            // receives the message. Slot 0 and numbers beyond the table are ignored.
            const auto index = static_cast<uint16_t>(l);
            if (!layout || !layout->current.objects || index == 0 || index >= layout->current.capacity) return 0;
            if (w == 1) TabOrderAppendObject(&layout->current, index);
            else if (w == 4) TabOrderRemoveObject(&layout->current, index);
            else if (w == 0x1000) layout->current.objects[index].tabNext = 0, layout->current.objects[index].tabPrevious = 0xFFFF;
            return 0;
        }
        case OM_MOVEBY: {
            const auto* d = reinterpret_cast<const int32_t*>(l);
            if (d) s->rect.left += d[0], s->rect.right += d[0], s->rect.top += d[1], s->rect.bottom += d[1];
            return 0;
        }
        case OM_FIXPART: {
            auto* ref = reinterpret_cast<PartRef*>(l);
            PartRef& target = ref ? *ref : s->part;
            LayoutRecord* layout = ObjCurrentLayout();
            if (layout && (target.code == kPartPanel || PartCodeIsBand(target.code))) {
                // Until this message is handled, the pointer member holds the part's depth-first
                // number, which is replaced here by the real pointer; 0 or a number beyond the
                // tree becomes null. It must run once for each reference, with the part tree
                // already built, because a second run would take the pointer for a number.
                uint32_t index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.part));
                target.part = index ? PartByIndex(layout->root, &index) : nullptr;
            }
            return 0;
        }
        case OM_STYLEREF:
            // Loosens the tie to a style: with l zero the object keeps its style but stops
            // following its part, with l nonzero it drops the reference altogether. The object's
            // look is not changed in either case.
            if (w & 0x8000) {
                if ((s->styleRef.kind & 0x4000) && l == 0) s->styleRef.kind = static_cast<int16_t>(s->styleRef.kind & ~0x4000);
                else if (l) s->styleRef = StyleRef{};
                return 0;
            }
            if (w & kOmSet) {
                // Applied while the object still names its old style.
                if (Applier()) ObjSend(s, OM_APPLYSTYLE, static_cast<WPARAM>(static_cast<uint32_t>(l)), 0);
                s->styleRef = StyleRefFromWord(static_cast<uint32_t>(l));
            }
            return StyleRefWord(s->styleRef);
        case OM_APPLYSTYLE:
            return Applier() ? Applier()(s, w, l) : 0;
        case OM_COLORS:
            return Colours(s, w, l);
        case OM_LINE: {
            auto* block = reinterpret_cast<ObjStyleBlock*>(l);
            if (!block) return 0;
            if (w & kOmSet) {
                s->style.lineWidth = block->lineWidth;
                s->style.lineKind = block->lineKind;
                return 0;
            }
            block->lineWidth = s->style.lineWidth;
            block->lineKind = s->style.lineKind;
            return 1;
        }
        case OM_PART: {
            // Parts belong to the current page's layout, so a slot outside that page's table gets
            // no answer. Setting goes through SetPart and may therefore change the object's style
            // as well.
            if (!InCurrentPage(s) || !l) return 0;
            auto* ref = reinterpret_cast<PartRef*>(l);
            if (w & kOmSet) SetPart(s, *ref);
            else *ref = s->part;
            return 1;
        }
        case OM_TABMARK:
            // A w of 1 clears the bit and any other value sets it.
            if (w == 1) s->flags32 &= ~0x08000000u;
            else s->flags32 |= 0x08000000u;
            return 0;
        case OM_TOGGLE4000000:
            s->flags32 ^= 0x04000000u;
            return 0;
        case OM_TEST4000000:
            return (s->flags32 & 0x04000000u) ? 1 : 0;
        case OM_NAME:
            return Name(s, w, l);
        case OM_TABLABEL:
            // A w of zero only asks whether the message is supported and is answered with 1 even
            // when no handler is installed; real requests without a handler answer 0.
            if (w != 0 && LabelHandler()) return LabelHandler()(s, w, l);
            return w == 0 ? 1 : 0;
        // Zero also serves as the answer to questions not handled above, such as OM_MINSIZE, so a
        // caller has to read it as no answer or no.
        default:
            return 0;
    }
}

int ObjAlignSelection(LayoutRecord* layout, uint16_t flags) {
    if (!layout || !layout->current.objects) return 0;
    LayoutPageEntry& page = layout->current;
    std::vector<uint16_t> selected;
    // Follows the drawing order from the bottom object up, so without spreading that is the order
    // in which the objects are handled.
    for (uint16_t i = page.firstObject; i; i = page.objects[i].next)
        if (page.objects[i].selected) selected.push_back(i);
    if (selected.empty()) return 0;
    // Has to come before any rectangle changes, so that the selection is recorded as it stood.
    ViewRecordSelection(layout);
    LayoutMarkChanged(layout);
    // The bounding rectangle and the sums of widths and heights.
    LRect bounds = ObjGetDrawRect(&page.objects[selected[0]]);
    int64_t widths = 0, heights = 0;
    for (uint16_t i : selected) {
        const LRect r = ObjGetDrawRect(&page.objects[i]);
        bounds.left = std::min(bounds.left, r.left), bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right), bounds.bottom = std::max(bounds.bottom, r.bottom);
        widths += r.right - r.left;
        heights += r.bottom - r.top;
    }
    // A single object counts as having one gap, which keeps the division below from dividing by
    // zero.
    const int64_t gaps = selected.size() > 1 ? static_cast<int64_t>(selected.size()) - 1 : 1;
    // The free room is shared evenly between the objects: three objects 100 wide in bounds from 0
    // to 500 leave (500 - 300) / 2 = 100 for each gap. Overlapping objects can make the room
    // negative, and the gap is then 0, so they are placed edge to edge.
    int64_t gapX = (bounds.right - bounds.left - widths) / gaps, gapY = (bounds.bottom - bounds.top - heights) / gaps;
    if (gapX < 0 || (flags & kAlignSpreadXNoGap)) gapX = 0;
    if (gapY < 0 || (flags & kAlignSpreadYNoGap)) gapY = 0;
    const bool spreadX = flags & (kAlignSpreadX | kAlignSpreadXNoGap);
    const bool spreadY = flags & (kAlignSpreadY | kAlignSpreadYNoGap);
    if (spreadX || spreadY) {
        // Stable: each object goes after the last one whose key is not greater.
        std::vector<uint16_t> order;
        // Spreading places each object after the one before it, so the objects must first be put
        // in order of position: by left edge when spreading across, otherwise by top edge.
        for (uint16_t i : selected) {
            const LRect r = ObjGetDrawRect(&page.objects[i]);
            const int32_t key = spreadX ? r.left : r.top;
            auto at = order.end();
            while (at != order.begin()) {
                const LRect o = ObjGetDrawRect(&page.objects[*(at - 1)]);
                if ((spreadX ? o.left : o.top) <= key) break;
                --at;
            }
            order.insert(at, i);
        }
        selected = order;
    }
    int moved = 0;
    LRect previous{};
    bool havePrevious = false;
    for (uint16_t i : selected) {
        ObjSlot* s = &page.objects[i];
        AlignRequest q;
        q.flags = flags;
        q.reference = bounds;
        q.spacing = static_cast<int32_t>(spreadX ? gapX : gapY);
        q.previous = havePrevious ? &previous : nullptr;
        // When spreading, the first object is the fixed point and stays where it is. With objects
        // at 0 to 100, 150 to 250 and 400 to 500 and a gap of 100, the second goes to 200 and the
        // third, due at 400, is already in place, so one move is counted.
        const bool first = !havePrevious && (spreadX || spreadY);
        if (!first && ObjSend(s, OM_ALIGNTO, 0, reinterpret_cast<LPARAM>(&q))) {
            // Invalidated before and after the move, so that both the place it leaves and the
            // place it reaches are redrawn.
            ObjInvalidateWithHandles(s);
            ObjSetRectFromDraw(s, q.result);
            // Lined up with objects of another part, it now belongs there.
            PartRef part;
            // Must follow the new rectangle, since Rehome looks for the part under the object's
            // present position.
            ObjSend(s, OM_REHOME, 0, reinterpret_cast<LPARAM>(&part));
            ObjInvalidateWithHandles(s);
            ++moved;
        }
        // Read again after the move, because the next object is placed from where this one now
        // stands.
        previous = ObjGetDrawRect(s);
        havePrevious = true;
    }
    if (moved) {
        const ViewInstance* view = ObjCurrentView();
        // Done once after all the moves, not for each object, and skipped when nothing moved.
        LayoutRecalcParts(layout, view ? view->mode : 0);
    }
    return moved;
}

// Converts the points in place. With a mapped paint DC the conversion is LPtoDP's and farCornerOut
// has no effect; otherwise the units are divided by the size of a pixel.
void ObjWindowToDevice(POINT* points, int count, bool farCornerOut) {
    if (!points || count <= 0) return;
    HDC dc = app::CurrentView().paintDC;
    if (dc && GetMapMode(dc) != MM_TEXT) {
        LPtoDP(dc, points, count);
        return;
    }
    const int64_t twips = std::max(ObjDrawing().pixel, 1);
    const auto px = [twips](LONG v, bool up) {
        const int64_t n = v;
        // With 15 units to a pixel, 100 becomes 6, or 7 when rounded up. Negative values need no
        // correction, because integer division already cuts them towards zero, which is upwards.
        return static_cast<LONG>(up && n > 0 ? (n + twips - 1) / twips : n / twips);
    };
    for (int i = 0; i < count; ++i) {
        // Rounding outwards makes sense only for a rectangle given as two corners, and then only
        // for the second one.
        const bool up = farCornerOut && count == 2 && i == 1;
        points[i] = POINT{px(points[i].x, up), px(points[i].y, up)};
    }
}

}  // namespace views
