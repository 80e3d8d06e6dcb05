/*
 * Paints object boxes, text effects and field drop-down buttons with direct GDI calls.
 * ObjDrawBackground takes the DC from the current view context, asks the slot for its rectangle,
 * may grow it by the printed extent, and hands it to ObjDrawBorder, which fills first and lays the
 * frame sides on top. Frames and fills all come down to Bar, which skips empty rectangles. The
 * text and button routines need no slot; they work on the DC and the geometry passed in.
 */
#include "fields/object_drawing.h"

#include <algorithm>

#include "app_state.h"
#include "fields/field_objects.h"
#include "fields/print_continued.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

// A filled rectangle without outline (drawn as a rectangle, not a pattern
// copy, so that metafiles keep it as a shape).
void Bar(HDC dc, LONG left, LONG top, LONG right, LONG bottom, COLORREF colour) {
    if (right <= left || bottom <= top) return;
    HBRUSH b = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, b);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // With a null pen GDI leaves the right and bottom edge one unit short; the + 1 makes up for
    // it, so at one unit per pixel a bar from 10 to 14 covers 10, 11, 12 and 13.
    Rectangle(dc, left, top, right + 1, bottom + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // The brush can be deleted only once the old one is selected back into the DC.
    DeleteObject(b);
}

// The selected sides as bars of `width` inside the rectangle, so that
// adjacent sides meet at the corners.
void Sides(HDC dc, const RECT& r, uint16_t sides, LONG width, COLORREF colour) {
    if (sides & 1) Bar(dc, r.left, r.top, r.right, r.top + width, colour);
    if (sides & 2) Bar(dc, r.left, r.bottom - width, r.right, r.bottom, colour);
    if (sides & 4) Bar(dc, r.left, r.top, r.left + width, r.bottom, colour);
    if (sides & 8) Bar(dc, r.right - width, r.top, r.right, r.bottom, colour);
}

// One pass of a raised or sunken frame: top and left in one colour, bottom
// and right in the other.
void FramePass(HDC dc, const RECT& r, uint16_t sides, LONG px, COLORREF topLeft, COLORREF bottomRight) {
    Sides(dc, r, sides & 0x5, px, topLeft);
    // Drawn second, so with all four sides the top-right and bottom-left corners, which both calls
    // cover, end in the bottomRight colour.
    Sides(dc, r, sides & 0xA, px, bottomRight);
}

RECT Inset(const RECT& r, LONG d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A printed field that sizes itself or continues: its box reaches as far
// as the printed text (with the label below or right of it), a continued
// one to the end of its page's band at most.
LRect GrownByPrintedExtent(ObjSlot* slot, LRect r) {
    // The incoming rectangle is in window units, while the extent is worked out in layout units
    // and converted only at the end.
    const FldObjData* d = FldData(slot);
    if (!d || ObjSend(slot, OM_GETTYPE) != kObjField) return r;
    if (!((slot->flags & kFldSizingMask) || (slot->flags32 & kFld32PrintContinues))) return r;
    LRect extent{};
    if (!ObjSend(slot, kFldMsgPrintedExtent, 0, reinterpret_cast<LPARAM>(&extent))) return r;
    const uint16_t side = slot->flags & kFldLabelSideMask;
    const bool label = (slot->flags & kFldLabelShown) != 0;
    if (label && side == kFldLabelBelow) extent.bottom += d->labelHeight;
    if (label && side == kFldLabelRight) extent.right += d->labelWidth;
    // No paint frame is passed, so the band comes from the layout's header and footer on the page
    // that holds the extent's top.
    if (slot->flags32 & kFld32PrintContinues)
        extent.bottom = std::min(extent.bottom, FldPrintPageBands(ObjCurrentLayout(), nullptr, extent.top).bottom);
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    const LRect w = ViewLayoutToWindowRect(extent, v ? v->origin : none, v && v->scale ? v->scale : kScale100);
    // Taking the larger edge means the box can only grow to the right and down; its left and top
    // stay where the slot put them.
    r.right = std::max(r.right, w.right);
    r.bottom = std::max(r.bottom, w.bottom);
    return r;
}

}  // namespace

void ObjDrawBorder(HDC dc, const RECT& rect, const ObjStyleBlock& style, uint16_t flags, int32_t pixel,
                   uint32_t scale) {
    if (!dc || rect.right <= rect.left || rect.bottom <= rect.top) return;
    const LONG px = std::max<int32_t>(pixel, 1);
    // The fill comes before the test of the sides, so an object without a frame still gets its
    // background.
    if (!ColourIsNone(style.fillColour)) Bar(dc, rect.left, rect.top, rect.right, rect.bottom, style.fillColour & kColourMask);
    const uint16_t sides = flags & 0xF;
    if (!sides) return;
    switch (style.lineKind) {
        case kLineRaised:
        case kLineSunken: {
            const bool raised = style.lineKind == kLineRaised;
            // Raised gives an outer ring of light over dark and an inner one of white over black;
            // sunken swaps the colours of both pairs.
            FramePass(dc, rect, sides, px, raised ? kFrameLight : kFrameDark, raised ? kFrameDark : kFrameLight);
            FramePass(dc, Inset(rect, px), sides, px, raised ? kFrameWhite : kFrameBlack,
                      raised ? kFrameBlack : kFrameWhite);
            return;
        }
        case kLineDouble: {
            if (ColourIsNone(style.lineColour)) return;
            const COLORREF c = style.lineColour & kColourMask;
            Sides(dc, rect, sides, px, c);
            // The inner line starts two pixels in, which leaves a gap of one pixel between the two
            // lines.
            Sides(dc, Inset(rect, 2 * px), sides, px, c);
            return;
        }
        case kLineNone:
            return;
        default: {
            if (ColourIsNone(style.lineColour) || style.lineWidth == 0) return;
            // The division rounds down and one pixel is the least: at scale 16 a line width of 40
            // gives 2 units, and 10 gives 0, which is raised to px.
            const LONG width = std::max<LONG>(px, static_cast<LONG>(style.lineWidth / std::max<uint32_t>(scale, 1)));
            Sides(dc, rect, sides, width, style.lineColour & kColourMask);
            return;
        }
    }
}

void ObjDrawBackground(ObjSlot* slot, WPARAM wparam, uint32_t rectRequest) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc || !slot) return;
    // Starts empty, so a slot that leaves it unfilled ends at the empty test below and draws
    // nothing.
    LRect r{};
    ObjSend(slot, OM_GETRECT, rectRequest | 0x40, reinterpret_cast<LPARAM>(&r));
    const ViewInstance* v = ObjCurrentView();
    const bool printLook = v && (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
    // Without a side or a fill there is nothing to stretch, so the extent is not asked for.
    if (((wparam & 0x20) || printLook) && ((slot->flags & 0xF) || !ColourIsNone(slot->style.fillColour)))
        r = GrownByPrintedExtent(slot, r);
    if (r.right <= r.left || r.bottom <= r.top) return;
    ObjDrawBorder(dc, RECT{r.left, r.top, r.right, r.bottom}, slot->style, slot->flags, ObjDrawing().pixel,
                  v && v->scale ? v->scale : kScale100);
    DrawResetGdiCache();
}

int DrawTextWithEffect(HDC dc, const StyleWithFont& style, int x, int y, UINT options, const RECT* clip,
                       const char* text, int length, int32_t pixel) {
    if (!dc || !text) return 0;
    const uint16_t effect = style.font.style & 0xC000;
    const UINT n = static_cast<UINT>(std::max(length, 0));
    // The first pass alone uses the caller's options unchanged, so it is the one that may fill the
    // background.
    ExtTextOutA(dc, x, y, options, clip, text, n, nullptr);
    if (!effect) return 1;
    const int px = std::max<int32_t>(pixel, 1);
    const COLORREF own = GetTextColor(dc);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // An opaque later pass would wipe out the shifted copies drawn before it, hence the
    // transparent mode and the dropped flag.
    const UINT extra = options & ~static_cast<UINT>(ETO_OPAQUE);
    // If both effect bits are set, raised wins.
    const bool raised = (effect & 0x4000) != 0;
    SetTextColor(dc, raised ? kFrameWhite : kFrameBlack);
    ExtTextOutA(dc, x - px, y - px, extra, clip, text, n, nullptr);
    SetTextColor(dc, raised ? kFrameBlack : kFrameWhite);
    ExtTextOutA(dc, x + px, y + px, extra, clip, text, n, nullptr);
    SetTextColor(dc, own);
    // The last pass puts the text in its own colour over both shadows, leaving them visible only
    // at the edges.
    ExtTextOutA(dc, x, y, extra, clip, text, n, nullptr);
    SetBkMode(dc, oldMode);
    return 4;
}

RECT FldDropButtonRect(const RECT& box, int32_t pixel, int32_t margin) {
    const LONG px = std::max<int32_t>(pixel, 1);
    // Sizes follow the system scroll bar: a metric of 17 with a pixel of 20 units gives a width of
    // 15 * 20 = 300. The box's bottom is not consulted, so the button may reach below a low box.
    const LONG width = std::max<LONG>(1, GetSystemMetrics(SM_CXVSCROLL) - 2) * px;
    const LONG height = std::max<LONG>(1, GetSystemMetrics(SM_CYVSCROLL)) * px;
    return RECT{box.right - width, box.top + margin, box.right, box.top + margin + height};
}

bool FldObjDrawDropButton(HDC dc, const RECT& box, const POINT* point, int32_t pixel, int32_t margin) {
    const RECT b = FldDropButtonRect(box, pixel, margin);
    // The hit test comes before the DC check, so a caller asking about a point may pass a null DC.
    // Right and bottom edges are exclusive.
    if (point) return point->x >= b.left && point->x < b.right && point->y >= b.top && point->y < b.bottom;
    if (!dc) return false;
    const LONG px = std::max<int32_t>(pixel, 1);
    Bar(dc, b.left, b.top, b.right, b.bottom, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    // The black frame lies one pixel outside the face, so it passes the box's right edge and does
    // not count in the hit test.
    Sides(dc, RECT{b.left - px, b.top - px, b.right + px, b.bottom + px}, 0xF, px, kFrameBlack);
    // The arrow: a black triangle pointing down in the middle of the face.
    const LONG cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // For a face 15 wide with px 1, half is 3: the arrow spans 6 units across and runs from cy - 1
    // to cy + 1.
    const LONG half = std::max<LONG>(px, (b.right - b.left) / 4);
    const POINT arrow[3] = {{cx - half, cy - half / 2}, {cx + half, cy - half / 2}, {cx, cy + half / 2}};
    HBRUSH black = CreateSolidBrush(kFrameBlack);
    HGDIOBJ oldBrush = SelectObject(dc, black);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, arrow, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(black);
    return true;
}

}  // namespace views
