/*
 * Draws the layout design view with GDI and finds which part label lies under a point. DesignPaint
 * runs the layers from back to front: background, part fills, grid, objects, part frames, labels,
 * selection handles, active frame. The painters share the current layout, view and drawing DC,
 * which they fetch themselves rather than receive. Parts are stored in layout units, so they pass
 * through ToWindow before being compared with the update rectangle or drawn. DesignDrawActiveFrame
 * also changes state: its erase mode ends the active part and clears the drag state.
 */
#include "design/mouse/design_paint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "design/parts.h"
#include "design/selection.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/win_user.h"
#include "names.h"
#include "platform/win_resources.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace views {

namespace {

constexpr int32_t kFramePixels = 4;           // the active frame's width
constexpr int32_t kUnitsOffClip = 320;        // frame edges pushed out past the clip
constexpr COLORREF kLabelFill = 0x80FFFF;
constexpr COLORREF kLabelShadow = 0x808080;
constexpr UINT kMsgPrepareRowObjects = 122;   // objects of a child panel before its fill
constexpr int kLabelChars = 80;

HDC Dc() { return app::CurrentView().drawDC; }
// One screen pixel in logical units, held to at least 1 so that line widths and margins built from
// it cannot shrink to nothing.
int32_t Pixel() { return std::max<int32_t>(1, ObjDrawing().pixel); }

// Without a current view the origin counts as 0,0, so callers need no check of their own before
// converting.
LRect ToWindow(const LRect& r) {
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    return ViewLayoutToWindowRect(r, v ? v->origin : none, ObjCurrentScale());
}

bool Meets(const LRect& a, const LRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A part with page 0 belongs to all pages; another part shows when its page number equals the
// layout's current one.
bool OnCurrentPage(const LayoutRecord* l, const PartTableEntry& e) {
    if (!e.part || !e.part->parent) return true;   // areas, the page and the root panel
    return e.part->page == 0 || e.part->page == l->currentPage;
}

bool IsPanelEntry(const PartTableEntry& e) { return e.code == kPartPanel || e.code == kPartRepeatBlock; }

// Gives an empty string when the resource cannot be loaded, which callers treat as no label. Text
// beyond 255 characters is cut.
std::string LoadText(UINT id) {
    char text[256] = {};
    if (LoadStringA(app::App().resources, id, text, sizeof text) <= 0) return {};
    return text;
}

// A format with one %d or %s filled with `value` (never handed to a printf
// family call: the strings come from outside).
std::string FillFormat(const std::string& format, const std::string& value) {
    // Writing the test as i + 1 < size keeps an empty format from wrapping the unsigned size. The
    // first placeholder alone is replaced: "Band %d" with "3" gives "Band 3".
    for (size_t i = 0; i + 1 < format.size(); ++i)
        if (format[i] == '%' && (format[i + 1] == 'd' || format[i + 1] == 's'))
            return format.substr(0, i) + value + format.substr(i + 2);
    // A format without a placeholder comes back unchanged and the value is dropped.
    return format;
}

// Picks one of four consecutive strings: base for a numbered band, base + 1 for one named after
// its field, and the same pair two higher for a grand summary. The text is left untouched when the
// panel has no band with this code or no flag applies.
void BandLabelText(const LayoutRecord* l, const PartRecord* panel, uint16_t code, std::string* text) {
    int index = -1;
    // The loop runs to the end, so the last band with the code wins. Its zero-based index becomes
    // the one-based number in the label.
    for (int i = 0; i < panel->bandCount; ++i)
        if (panel->bands[i].code == code) index = i;
    if (index < 0) return;
    const BandEntry& b = panel->bands[index];
    UINT base = (b.flags & kBandMadeTrailing) ? VDES_STR_COLUMN_BAND : VDES_STR_SUMMARY_BAND;
    if (b.flags & kBandGrandSummary) {
        *text = LoadText(base + 2);
        // A grand summary keeps the plain string just loaded unless one of the next branches
        // replaces it, and those now read from the shifted base.
        base += 2;
    }
    if (b.flags & 0x1) {
        *text = FillFormat(LoadText(base), std::to_string(index + 1));
    } else if (b.flags & kBandBreakField) {
        // The field's name, with its table's when the document has several.
        char name[256] = {};
        // Without a document the name stays empty, and the placeholder is then replaced by
        // nothing.
        if (l->document) schema::FldGetDisplayName(l->document, b.breakValue, name, sizeof name, 0);
        *text = FillFormat(LoadText(base + 1), name);
    }
}

// The grid's device columns and rows of a rectangle (device units).
struct DeviceRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Converts with the mapping the DC has at the moment of the call, so it must run before any switch
// to MM_TEXT.
DeviceRect ToDevice(HDC dc, const LRect& r) {
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc, p, 2);
    return DeviceRect{static_cast<int>(p[0].x), static_cast<int>(p[0].y), static_cast<int>(p[1].x),
                      static_cast<int>(p[1].y)};
}

}  // namespace

// The buffer ends up terminated whenever it exists and has room for a character, even if the part
// has no label. DesignDrawPartLabels relies on this and skips parts whose text is empty.
void PartLabelText(const LayoutRecord* l, const PartRef& ref, char* text, int size) {
    if (!text || size <= 0) return;
    std::string label;
    if (ref.code >= kPartAreaHeader && ref.code <= kPartPage) {
        // Area strings are numbered in step with the part codes, so a change to either numbering
        // must be matched in the other.
        label = LoadText(VDES_STR_BODY + ref.code);
    } else if ((ref.code == kPartPanel || ref.code == kPartRepeatBlock) && ref.part) {
        label = LoadText(ref.part->parent ? VDES_STR_PANEL : VDES_STR_BODY);
    } else if (PartCodeIsBand(ref.code) && ref.part && l) {
        BandLabelText(l, ref.part, ref.code, &label);
    }
    // Leaves room for the terminator and caps the label at 80 characters: a size of 10 copies at
    // most 9, a size of 200 at most 80.
    const size_t n = std::min<size_t>(label.size(), static_cast<size_t>(std::min(size - 1, kLabelChars)));
    std::memcpy(text, label.data(), n);
    text[n] = '\0';
}

// Walks the linked object list in its own order, so an object later in the list is painted over an
// earlier one it overlaps.
void DesignPaintObjects(const LRect& update, WPARAM paintFlags) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return;
    LayoutPageEntry& page = l->current;
    // The drawing offset is shared state. It is zeroed for this pass and put back at the end, so
    // leaving the loop early by a return would upset later drawing.
    const POINT saved = ObjDrawing().offset;
    ObjDrawing().offset = POINT{0, 0};   // objects lie where their parts are
    // Index 0 ends the list, so slot 0 is not an object here. The capacity test stops the walk at
    // a link outside the table.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.proc) continue;
        const LRect part = LayoutGetPartRefRect(l, s.part);
        if (part.bottom <= part.top) continue;
        LRect r{};
        ObjSend(&s, OM_GETRECT, 0x41, reinterpret_cast<LPARAM>(&r));
        if (!Meets(r, update)) continue;
        // The frame hands the object its part and that part's rectangle in layout units, not the
        // object's own rectangle, which served for the update test.
        PaintFrame frame;
        frame.panel = s.part.part;
        frame.partCode = s.part.code;
        frame.rect = part;
        ObjSend(&s, OM_PAINT, paintFlags, reinterpret_cast<LPARAM>(&frame));
    }
    ObjDrawing().offset = saved;
}

void DesignDrawGrid(POINT origin, const LRect& rect) {
    HDC dc = Dc();
    const ViewInstance* v = ObjCurrentView();
    if (!dc || !v || GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER) return;
    const int32_t stepX = static_cast<int32_t>(v->gridStep[0]), stepY = static_cast<int32_t>(v->gridStep[1]);
    // Besides avoiding a solid mass of dots, this keeps the step from being zero, which would
    // divide by zero in firstAfter and keep the loops from advancing.
    if (stepX < 2 || stepY < 2) return;
    const LRect client = ViewClientLogical();
    LRect clip{};
    if (!RectIntersect(&clip, rect, client) || clip.right <= clip.left || clip.bottom <= clip.top) return;
    // The grid in layout units: the first positions at or after the clip.
    const int64_t scale = ObjCurrentScale();
    // Grid positions are worked out in 64-bit layout units, so the multiplication by the scale
    // cannot overflow 32 bits and rounding does not build up from dot to dot.
    const auto toLayoutX = [&](int32_t x) { return x * scale + v->origin[0]; };
    const auto toLayoutY = [&](int32_t y) { return y * scale + v->origin[1]; };
    const auto firstAfter = [](int64_t from, int64_t start, int64_t step) {
        // Rounds up to the next grid position and does not go before the start. From 250 with
        // start 0 and step 100, k is (250 + 99) / 100 = 3, giving 300.
        const int64_t k = from <= start ? 0 : (from - start + step - 1) / step;
        return start + k * step;
    };
    const DeviceRect box = ToDevice(dc, clip);
    const int width = box.right - box.left;
    if (width <= 0) return;
    // One row of dots, white between them, ANDed onto every grid row.
    HDC row = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, 1);
    if (!row || !bitmap) {
        if (row) DeleteDC(row);
        if (bitmap) DeleteObject(bitmap);
        return;
    }
    HGDIOBJ old = SelectObject(row, bitmap);
    // White is all ones, so under SRCAND it leaves the surface as it was, while the black dots
    // turn it black. The fills below therefore stay visible.
    PatBlt(row, 0, 0, width, 1, WHITENESS);
    for (int64_t x = firstAfter(toLayoutX(clip.left), origin.x, stepX); x <= toLayoutX(clip.right); x += stepX) {
        POINT p{static_cast<LONG>((x - v->origin[0]) / scale), 0};
        LPtoDP(dc, &p, 1);
        // Converting to device pixels can round a dot to just outside the strip, so its range is
        // checked again.
        if (p.x >= box.left && p.x < box.right) SetPixel(row, p.x - box.left, 0, 0x000000);
    }
    for (int64_t y = firstAfter(toLayoutY(clip.top), origin.y, stepY); y <= toLayoutY(clip.bottom); y += stepY) {
        POINT p{0, static_cast<LONG>((y - v->origin[1]) / scale)};
        LPtoDP(dc, &p, 1);
        if (p.y < box.top || p.y >= box.bottom) continue;
        // In device units: the row is one pixel high.
        const int saved = SaveDC(dc);
        // The position and width are already device pixels, so one unit must equal one pixel for
        // the copy. The mapping is restored on each pass because the next LPtoDP needs the logical
        // one.
        SetMapMode(dc, MM_TEXT);
        BitBlt(dc, box.left, p.y, width, 1, row, 0, 0, SRCAND);
        RestoreDC(dc, saved);
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(row, old);
    DeleteObject(bitmap);
    DeleteDC(row);
}

// Parts are filled in table order, so a later entry covers an earlier one where they overlap. The
// style is a local copy, which lets it be adjusted without altering the layout.
void DesignPaintPartFills(const LRect& rect) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->partTable || !Dc()) return;
    for (int i = 0; i < l->partCount; ++i) {
        const PartTableEntry& e = l->partTable[i];
        if (!OnCurrentPage(l, e) || e.code == kPartPage) continue;
        const LRect window = ToWindow(e.rect);
        if (!Meets(window, rect)) continue;
        ObjStyleBlock style;
        uint16_t sides = 0;
        if (e.code >= kPartAreaHeader && e.code <= kPartAreaFooter2) {
            // Area records are indexed from zero while the codes start at 1, so code 1 reads entry
            // 0.
            style = l->areaParts[e.code - 1].style;
            sides = l->areaParts[e.code - 1].frameFlags;
        } else if (IsPanelEntry(e) && e.part) {
            style = e.part->style;
            sides = e.part->frameFlags;
            // The root panel without a fill shows the button face (its
            // stored fill stays none).
            if (e.part == l->root && ColourIsNone(style.fillColour)) style.fillColour = GetSysColor(COLOR_BTNFACE);
            // For a nested panel with this kind bit, its own objects get the message first,
            // because the panel's fill is drawn right after this branch.
            if (e.part->parent && (e.part->kind & 0x1) && l->current.objects)
                for (uint16_t k = l->current.firstObject; k && k < l->current.capacity; k = l->current.objects[k].next)
                    if (l->current.objects[k].part.part == e.part) ObjSend(&l->current.objects[k], kMsgPrepareRowObjects);
        } else if (PartCodeIsBand(e.code) && e.part) {
            for (int b = 0; b < e.part->bandCount; ++b)
                if (e.part->bands[b].code == e.code) {
                    style = e.part->bands[b].style;
                    sides = e.part->bands[b].frameFlags;
                }
        } else {
            // An entry with another code, or a panel or band entry without a part record, gets no
            // background.
            continue;
        }
        ViewDrawPartBackground(window, style, sides);
    }
}

void DesignDrawPartFrames(const LRect& rect) {
    LayoutRecord* l = ObjCurrentLayout();
    HDC dc = Dc();
    if (!l || !l->partTable || !dc) return;
    LRect clip{};
    if (!RectIntersect(&clip, rect, ViewClientLogical())) return;
    const int32_t px = Pixel();
    // The margin shrinks as the scale grows: at scale 20 it is 320 / 20 = 16 window units.
    const int32_t off = kUnitsOffClip / static_cast<int32_t>(ObjCurrentScale());
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    HPEN pen = CreatePen(PS_DOT, 0, 0x000000);
    SelectObject(dc, pen);
    // With the null brush Rectangle draws just the outline; a filling brush would cover the
    // objects already painted.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    int32_t lowest = INT32_MIN;
    for (int i = 0; i < l->partCount; ++i) {
        const PartTableEntry& e = l->partTable[i];
        // Measured before the page test, so panels on other pages count too and the grey area does
        // not move when the page changes. If no panel is found, the value stays INT32_MIN and the
        // grey step is skipped.
        if (IsPanelEntry(e)) lowest = std::max(lowest, e.rect.bottom);
        if (!OnCurrentPage(l, e)) continue;
        LRect w = ToWindow(e.rect);
        if (!Meets(w, clip)) continue;
        // These four tests move only edges that already lie outside the clip, so a visible line
        // stays on its part's edge.
        if (w.top < clip.top) w.top -= px;
        if (w.left < clip.left) w.left -= px;
        if (w.bottom > clip.bottom + off) w.bottom += px;
        if (w.right > clip.right + off) w.right += px;
        Rectangle(dc, w.left, w.top, w.right, w.bottom);
    }
    // The body below the lowest panel holds nothing: workspace grey.
    if (lowest != INT32_MIN && !(l->kind & kKindFormLike)) {
        const LRect body = LayoutGetBodyRect(l, 0);
        LRect empty = ToWindow(LRect{body.left, lowest, body.right, body.bottom});
        // The inset can turn a narrow strip inside out, which is why the intersection is tested
        // for positive width and height before it is filled.
        empty = LRect{empty.left + off + px, empty.top + off + px, empty.right - off - px, empty.bottom - off - px};
        LRect shown{};
        if (RectIntersect(&shown, empty, clip) && shown.right > shown.left && shown.bottom > shown.top) {
            const RECT r{shown.left, shown.top, shown.right, shown.bottom};
            FillRect(dc, &r, GetSysColorBrush(COLOR_APPWORKSPACE));
        }
        // Columns: a line at every column start but the first.
        for (int c = 1; c <= l->repeatColumns && c < 10; ++c) {
            // A rectangle of zero width carries the column's x and both ends of the line through
            // one conversion. The line runs from the body's top to the lowest panel's bottom.
            const LRect line = ToWindow(LRect{l->columnStarts[c], body.top, l->columnStarts[c], lowest});
            if (line.left < clip.left || line.left > clip.right) continue;
            MoveToEx(dc, line.left, std::max(line.top, clip.top), nullptr);
            LineTo(dc, line.left, std::min(line.bottom, clip.bottom));
        }
    }
    // Restoring the DC deselects the pen, which must happen before the pen is deleted.
    RestoreDC(dc, saved);
    DeleteObject(pen);
}

// A rectangle passed in takes precedence over the active part's own. With neither there is nothing
// to do, and even the erase mode returns without touching the state.
void DesignDrawActiveFrame(const LRect* rectIn, int mode) {
    LayoutRecord* l = ObjCurrentLayout();
    HDC dc = Dc();
    if (!l) return;
    // The active part number is one-based: 1 means partTable[0], and 0 means none.
    const PartTableEntry* entry =
        l->activePart > 0 && l->activePart <= l->partCount ? &l->partTable[l->activePart - 1] : nullptr;
    LRect frame{};
    if (rectIn) {
        frame = *rectIn;
    } else if (entry) {
        frame = entry->rect;
        // A form frames the whole panel of its active part.
        if ((l->kind & kKindFormLike) && entry->part && entry->code == kPartPanel) frame = entry->part->rect;
    } else {
        return;
    }
    LRect w = ToWindow(frame);
    // Drops a frame that is both flat and at or beyond the 16-bit coordinate limits; a flat frame
    // within them goes on.
    if ((w.left == w.right || w.top == w.bottom) &&
        (w.left <= -32768 || w.top <= -32768 || w.right >= 32767 || w.bottom >= 32767))
        return;
    const int32_t px = Pixel(), h = kFramePixels * px;
    const bool form = (l->kind & kKindFormLike) != 0;
    // Erasing invalidates the window instead of drawing, so this branch comes before the DC check
    // and works outside a paint.
    if (mode == kFrameErase) {
        HWND window = app::CurrentView().window;
        if (window) {
            HDC wdc = GetDC(window);
            const int dpiX = wdc ? std::max(1, GetDeviceCaps(wdc, LOGPIXELSX)) : 96;
            const int dpiY = wdc ? std::max(1, GetDeviceCaps(wdc, LOGPIXELSY)) : 96;
            if (wdc) ReleaseDC(window, wdc);
            // Turns window units into pixels by hand: at 96 dpi, 1500 twips give 1500 * 96 / 1440
            // = 100. The extra pixels on each side make up for the division's rounding.
            const RECT device{(w.left - h) * dpiX / kTwipsPerInch - 1, (w.top - h) * dpiY / kTwipsPerInch - 1,
                              (w.right + h) * dpiX / kTwipsPerInch + 2, (w.bottom + h) * dpiY / kTwipsPerInch + 2};
            InvalidateRect(window, &device, TRUE);
        }
        // Must be cleared before UpdateWindow, which repaints at once: DesignRedrawActiveFrame
        // would otherwise draw the frame again.
        l->activePart = 0;
        std::memset(l->dragState, 0, sizeof l->dragState);
        if (window) UpdateWindow(window);
        return;
    }
    if (!dc) return;
    // The bars are h - px thick, one pixel less than the full frame: with a pixel of 15 units, h
    // is 60 and the bars take 45. The inner outline supplies the last pixel.
    const LRect inner{w.left + h - px, w.top + h - px, w.right - h + px, w.bottom - h + px};
    // The side bars run between the top and bottom bars, so no corner belongs to two of them. An
    // overlap would be inverted twice in feedback mode and vanish.
    const RECT bars[4] = {RECT{w.left, w.top, w.right, inner.top}, RECT{w.left, inner.bottom, w.right, w.bottom},
                          RECT{w.left, inner.top, inner.left, inner.bottom},
                          RECT{inner.right, inner.top, w.right, inner.bottom}};
    // The bottom of a form panel's first row.
    RECT firstRow{0, 0, 0, 0};
    const bool rows = form && entry && entry->part && (entry->part->kind & kPartKindRepeated) && (entry->part->kind & 0xFF);
    if (rows) {
        const LRect row = ToWindow(LayoutGetPartRefRect(l, PartRef{kPartPanel, entry->part}));
        firstRow = RECT{row.left, row.bottom - h, row.right, row.bottom};
    }
    const int saved = SaveDC(dc);
    if (mode == kFrameFeedback) {
        // A hatch inverted into the four strips: twice gives the screen back.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP pattern = CreateCompatibleBitmap(dc, 8, 8);
        HGDIOBJ old = SelectObject(memory, pattern);
        for (int y = 0; y < 8; ++y) {
            // Each set bit is a black pixel. 0x44 sets columns 1 and 5, 0x11 columns 3 and 7, so
            // the rows alternate into a slanted hatch.
            const unsigned bits = (y % 2) ? 0x44 : 0x11;
            for (int x = 0; x < 8; ++x) SetPixel(memory, x, y, (bits & (0x80u >> x)) ? 0x000000 : 0xFFFFFF);
        }
        // The pattern has to leave the memory DC before a brush is made from it.
        SelectObject(memory, old);
        DeleteDC(memory);
        HBRUSH hatch = CreatePatternBrush(pattern);
        SetTextColor(dc, 0x000000);
        SetBkColor(dc, 0xFFFFFF);
        SelectObject(dc, hatch);
        // PATINVERT combines the hatch with the screen by XOR: white pixels flip what is there and
        // black ones leave it. The same call with the same rectangle undoes it.
        for (const RECT& b : bars) PatBlt(dc, b.left, b.top, b.right - b.left, b.bottom - b.top, PATINVERT);
        if (rows) PatBlt(dc, firstRow.left, firstRow.top, firstRow.right - firstRow.left, h, PATINVERT);
        RestoreDC(dc, saved);
        DeleteObject(hatch);
        DeleteObject(pattern);
        return;
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, w.left, w.top, w.right, w.bottom);
    // The bars filled next stop at this rectangle, so its black outline remains along their inner
    // side.
    Rectangle(dc, inner.left, inner.top, inner.right, inner.bottom);
    // Sides: 1 top, 2 bottom, 4 left, 8 right; grey when it may be dragged.
    const uint16_t sideBits[4] = {1, 2, 4, 8};
    // On a form 0xD is 1 + 4 + 8: top, left and right are grey and the bottom is black. Otherwise
    // the part's own sides apply, or all four are grey when the caller gave a rectangle.
    const uint16_t sides = form ? 0xD : (entry && !rectIn ? entry->sides : 0xF);
    for (int i = 0; i < 4; ++i) {
        const bool grey = (sides & sideBits[i]) != 0;
        FillRect(dc, &bars[i], reinterpret_cast<HBRUSH>(GetStockObject(grey ? LTGRAY_BRUSH : BLACK_BRUSH)));
    }
    if (rows) FillRect(dc, &firstRow, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RestoreDC(dc, saved);
}

void DesignRedrawActiveFrame() {
    const LayoutRecord* l = ObjCurrentLayout();
    if (l && l->activePart) DesignDrawActiveFrame(nullptr, kFrameDraw);
}

void DesignDrawLabel(HDC dc, const LRect& r, const char* text) {
    if (!dc) return;
    const int32_t px = Pixel();
    const int saved = SaveDC(dc);
    HBRUSH shadow = CreateSolidBrush(kLabelShadow);
    HBRUSH fill = CreateSolidBrush(kLabelFill);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, shadow);
    // The shadow goes first, shifted 4 pixels right and down, so the box drawn next leaves just
    // its lower right rim showing.
    RoundRect(dc, r.left + 4 * px, r.top + 4 * px, r.right + 4 * px, r.bottom + 4 * px, 12 * px, 12 * px);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, fill);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 8 * px, 8 * px);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x000000);
    const RECT clip{r.left, r.top, r.right, r.bottom};
    ExtTextOutA(dc, r.left + 3 * px, r.top, ETO_CLIPPED, &clip, text, static_cast<UINT>(std::strlen(text)), nullptr);
    RestoreDC(dc, saved);
    DeleteObject(shadow);
    DeleteObject(fill);
}

// Drawing and hit testing share one loop, so a point is tested against the very rectangle a label
// is drawn in. With a point, the first matching entry in table order wins; when drawing, the
// result is 0.
int DesignDrawPartLabels(const LRect& rect, const POINT* hit, PartRef* out) {
    LayoutRecord* l = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    HDC dc = Dc();
    if (!l || !v || !l->partTable) return 0;
    // Outside a paint there may be no drawing DC. The window's own is then borrowed, given a
    // mapping in twips so that text is measured in logical units, and released at the end.
    const bool ownDc = !dc;
    if (ownDc) {
        if (!app::CurrentView().window) return 0;
        dc = GetDC(app::CurrentView().window);
        // The mode must be set before the extents, which Windows ignores in the fixed mapping
        // modes.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, kTwipsPerInch, kTwipsPerInch, nullptr);
        SetViewportExtEx(dc, std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), std::max(1, GetDeviceCaps(dc, LOGPIXELSY)),
                         nullptr);
    }
    const int32_t px = Pixel();
    // The floor of 16 limits the font height: 1920 / 16 = 120 units at most, against 96 at scale
    // 20.
    const uint32_t scale = std::max<uint32_t>(v->scale, 16);
    LOGFONTA lf{};
    lf.lfHeight = -static_cast<LONG>(1920 / scale);
    lf.lfWeight = FW_NORMAL;
    const std::string face = v->scale > 16 ? LoadText(VPANE_STR_LABEL_FACE) : std::string("MS Sans Serif");
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
    HFONT font = CreateFontIndirectA(&lf);
    const int saved = SaveDC(dc);
    SelectObject(dc, font);
    auto extent = [&](const char* text) {
        SIZE s{0, 0};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
        return s;
    };
    char first[kLabelChars + 1] = {};
    PartLabelText(l, PartRef{kPartAreaHeader, nullptr}, first, sizeof first);
    // The header label's width is the least width for all labels, so short texts still get a tag
    // of that size.
    const int32_t minimum = extent(first).cx + 8 * px;
    int found = 0;
    for (int i = 0; i < l->partCount && !found; ++i) {
        const PartTableEntry& e = l->partTable[i];
        if (e.code == kPartPage || e.code == 6 || !OnCurrentPage(l, e)) continue;
        char text[kLabelChars + 1] = {};
        PartLabelText(l, PartRef{e.code, e.part}, text, sizeof text);
        if (!*text) continue;
        const LRect at = ToWindow(e.rect);
        const SIZE s = extent(text);
        // With a pixel of 15, a part at 100 and a text 500 wide, the label starts at 130 and is
        // max(620, minimum) wide, so it ends at 750 or further right.
        const LRect label{at.left + 2 * px, at.top + 2 * px, at.left + 2 * px + std::max<int32_t>(s.cx + 8 * px, minimum),
                          at.top + 2 * px + s.cy};
        if (hit) {
            if (RectContainsPoint(label, hit->x, hit->y)) {
                if (out) *out = PartRef{e.code, e.part};
                found = 1;
            }
            continue;
        }
        if (Meets(label, rect)) DesignDrawLabel(dc, label, text);
    }
    RestoreDC(dc, saved);
    DeleteObject(font);
    if (ownDc) ReleaseDC(app::CurrentView().window, dc);
    return found;
}

// The order of the steps matters: the window fill and the part fills would wipe out what was drawn
// before them, and the grid must be down before the objects cover it.
void DesignPaint(const LRect& update) {
    HDC dc = Dc();
    LayoutRecord* l = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    if (!dc || !l || !v) return;
    const RECT r{update.left, update.top, update.right, update.bottom};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    DesignPaintPartFills(update);
    if (v->options & kViewOptDesignGrid) DesignDrawGrid(POINT{l->page.left, l->page.top}, update);
    const bool framesHidden = (v->options & kViewOptHideFrames) != 0;
    // Both values contain 8; hiding the frames adds 32, which tells the objects about it through
    // the paint flags.
    DesignPaintObjects(update, framesHidden ? 40 : 8);
    if (!framesHidden) DesignDrawPartFrames(update);
    if ((v->options & kViewOptPartLabels) && (l->kind & kLayoutKindMask) == kKindReport)
        DesignDrawPartLabels(update, nullptr, nullptr);
    // Handles and the active frame come last so that no other layer covers them.
    DesignShowHandles(l);
    DesignRedrawActiveFrame();
}

}  // namespace views
