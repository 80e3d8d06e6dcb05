/*
 * Draws wrapped and one-line text, frame sides, shadows and folded clips, reads stored points, and
 * keeps one page table per view. Both text routines work from a line's length and the position
 * after its break, and draw through the same tab-aware helpers, so measured and drawn widths
 * agree. Page tables live in one static map keyed by the view's address. A table has to be ensured
 * before its rows can be asked for; replacing or erasing it frees the rows and deletes its spill
 * file.
 */
#include "pane/shared_drawing.h"

#include <algorithm>
#include <cstring>

#include "layout/units.h"
#include "model/byte_io.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "platform/win_files.h"
#include "rec_pos.h"

namespace views {

namespace {

constexpr int32_t kPointMargin = 20;   // one point in logical units (twips)

// NUL counts as a line end, so the scans below stop at the end of the text without knowing its
// length.
bool LineEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }
bool Blank(char c) { return c == ' ' || c == '\t'; }

int32_t RunWidth(HDC dc, const char* text, size_t n) {
    SIZE s{0, 0};
    if (n) GetTextExtentPoint32A(dc, text, static_cast<int>(n), &s);
    return s.cx;
}

// A tab advances to the next stop, every eight average characters as in
// the field's edit window; the font has no picture for the character
// itself. Draws the runs between tabs when `draw` is set; the width.
int32_t TabbedLine(HDC dc, const char* text, size_t n, int32_t x, int32_t y, UINT options, const RECT* clip,
                   bool draw) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // With an average width of 8 the stops lie 64 apart; the minimum of 1 keeps the division below
    // from dividing by zero.
    const int32_t every = std::max<int32_t>(1, 8 * tm.tmAveCharWidth);
    int32_t pen = 0;
    size_t start = 0;
    // The pass at i == n handles the run after the last tab.
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != '\t') continue;
        if (draw && i > start)
            ExtTextOutA(dc, x + pen, y, options, clip, text + start, static_cast<UINT>(i - start), nullptr);
        pen += RunWidth(dc, text + start, i - start);
        // With stops 64 apart a pen at 130 moves to 192, and one already on 128 also moves to 192,
        // so a tab has a width even on a stop. Stops count from the line's own start, not from x.
        if (i < n) pen = (pen / every + 1) * every;
        start = i + 1;
    }
    return pen;
}

bool HasTab(const char* text, size_t n) { return n && std::memchr(text, '\t', n) != nullptr; }

int32_t Width(HDC dc, const char* text, size_t n) {
    return HasTab(text, n) ? TabbedLine(dc, text, n, 0, 0, 0, nullptr, false) : RunWidth(dc, text, n);
}

// One line of text, its tabs at their stops; an opaque line fills its clip
// once, behind every run.
void DrawLine(HDC dc, int32_t x, int32_t y, UINT options, const RECT* clip, const char* text, size_t n) {
    if (!HasTab(text, n)) {
        ExtTextOutA(dc, x, y, options, clip, text, static_cast<UINT>(n), nullptr);
        return;
    }
    // The background is filled first with an empty string. Left on for the runs, the opaque option
    // would fill the whole clip again each time and wipe out the runs before.
    if (options & ETO_OPAQUE) ExtTextOutA(dc, x, y, options, clip, "", 0, nullptr);
    TabbedLine(dc, text, n, x, y, options & ~static_cast<UINT>(ETO_OPAQUE), clip, true);
}

// Where the next line starts after a line ending at `end`.
size_t SkipBreak(const char* text, size_t end, bool atBlank) {
    if (atBlank) return end + 1;
    // Looking one character past the CR stays inside the text, since at worst that is the
    // terminating NUL.
    if (text[end] == '\r') return text[end + 1] == '\n' ? end + 2 : end + 1;
    if (text[end] == '\n') return end + 1;
    return end;
}

int32_t LineX(HDC dc, const char* text, size_t n, const RECT& r, uint32_t alignment) {
    if (alignment & kTextLeft) return r.left;
    const int32_t w = Width(dc, text, n);
    // Right-aligned text stops one point short of the edge. A line too wide for that starts at the
    // left edge, so its beginning stays visible.
    if (alignment & kTextRight) return std::max<int32_t>(r.left, r.right - kPointMargin - w);
    if (alignment & kTextCentre) return r.left + (r.right - r.left - w) / 2;
    return r.left;
}

int32_t LineHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // Never below 1, because TextDrawWrapped divides by it.
    return tm.tmHeight > 0 ? tm.tmHeight : 1;
}

std::map<const ViewInstance*, std::unique_ptr<PageTable>>& Tables() {
    static std::map<const ViewInstance*, std::unique_ptr<PageTable>> tables;
    return tables;
}

}  // namespace

// Tries the whole rest of the line first, then the last blank that fits, then single characters.
// The text must end in NUL. With room for "alpha beta" only, "alpha beta gamma" gives length 10
// and next 11.
LineBreak TextNextLine(HDC dc, const char* text, size_t start, int32_t width) {
    LineBreak b;
    size_t end = start;
    while (!LineEnd(text[end])) ++end;
    // The whole rest of the line fits.
    if (Width(dc, text + start, end - start) <= width) {
        b.length = end - start;
        b.next = SkipBreak(text, end, false);
        // A break at the very end of the text opens no further empty line: "abc" with CR LF gives
        // length 3, next 5 and ended.
        b.ended = text[end] == 0 || text[b.next] == 0;
        return b;
    }
    // Word by word while the line still fits.
    size_t fitted = start;
    bool atBlank = false;
    for (size_t i = start; i < end; ++i) {
        if (!Blank(text[i])) continue;
        // Measured from the line's start each time, because a tab's width depends on what stands
        // before it.
        if (Width(dc, text + start, i - start) > width) break;
        fitted = i;
        atBlank = true;
    }
    // A blank at the very start of the line is no use as a break, since it would give an empty
    // line; such a line is broken by characters instead.
    if (atBlank && fitted > start) {
        b.length = fitted - start;
        b.next = fitted + 1;
    } else {
        // No break that fits: by characters, at least one.
        size_t n = 1;
        while (start + n < end && Width(dc, text + start, n + 1) <= width) ++n;
        b.length = n;
        b.next = start + n;
        // Only one blank is dropped at a break; further ones open the next line.
        if (Blank(text[b.next])) ++b.next;
    }
    b.ended = text[b.next] == 0;
    return b;
}

// With an out rectangle: the lines laid out (with flag 0x8000 the lines
// that fit, 0x8000 added when the whole text fitted); without one: 1 when
// the whole text was drawn with no line skipped or cut, else 0. Neither
// drawing nor measuring (no text) fills a light grey placeholder unless
// flag 0x20 is set.
int TextDrawWrapped(HDC dc, const char* text, const RECT& rect, RECT* out, uint32_t flags, uint32_t alignment,
                    int skipLines) {
    if (!dc) return 0;
    if (!text) {
        if (!(flags & kWrapNoPlaceholder)) {
            HBRUSH grey = CreateSolidBrush(0xC0C0C0);
            FillRect(dc, &rect, grey);
            DeleteObject(grey);
        }
        return 0;
    }
    const int32_t lineHeight = LineHeight(dc);
    // Right alignment gives up a point on each side, so a rectangle 1000 wide breaks its lines at
    // 960.
    const int32_t width = std::max<int32_t>(1, rect.right - rect.left - ((alignment & kTextRight) ? 2 * kPointMargin : 0));
    const int fitting = std::max<int32_t>(0, (rect.bottom - rect.top) / lineHeight);
    const bool measureOnly = (flags & (kWrapCountFitting | kWrapCountAll)) != 0;
    int lines = 0;
    int drawn = 0;
    bool whole = true;
    int32_t widest = 0, firstWidth = 0;
    size_t at = 0;
    SetBkMode(dc, (flags & kWrapOpaque) ? OPAQUE : TRANSPARENT);
    while (true) {
        // The test on lines lets an empty text still count as one line, which gives the caller a
        // height.
        if (text[at] == 0 && lines > 0) break;
        const LineBreak b = TextNextLine(dc, text, at, width);
        const int32_t w = Width(dc, text + at, b.length);
        if (lines == 0) firstWidth = w;
        widest = std::max(widest, w);
        // Checked before the line is counted: five lines in room for three return 3, while exactly
        // three return 0x8003.
        if ((flags & kWrapCountFitting) && lines >= fitting) {
            whole = false;
            break;
        }
        if (!measureOnly && lines >= skipLines) {
            const int32_t y = rect.top + (lines - skipLines) * lineHeight;
            if (y + lineHeight > rect.bottom + lineHeight / 2) {
                whole = false;
                break;
            }
            RECT clip{rect.left, y, rect.right, std::min<LONG>(rect.bottom, y + lineHeight)};
            const UINT options = ETO_CLIPPED | ((flags & kWrapOpaque) ? ETO_OPAQUE : 0);
            DrawLine(dc, LineX(dc, text + at, b.length, rect, alignment), y, options, &clip, text + at, b.length);
            ++drawn;
        } else if (!measureOnly) {
            whole = false;   // skipped by scrolling
        }
        ++lines;
        at = b.next;
        if (b.ended) break;
    }
    if (out) {
        out->left = rect.left;
        out->top = rect.top;
        out->right = rect.left + (lines > 1 ? widest : firstWidth);
        out->bottom = rect.top + lines * lineHeight;
    }
    // The counting flag decides the result even when an out rectangle was given.
    if (flags & kWrapCountFitting) return lines | (whole ? 0x8000 : 0);
    if (out) return lines;
    return whole && drawn == lines ? 1 : 0;
}

// The low bits count from `first` to the start of the next line, break included, so a caller adds
// them to `first` to go on. "ab", CR LF, "cd" returns 4 from 0, then 0x8002 from 4.
uint32_t FldDrawText(HDC dc, const char* text, const RECT& rect, SIZE* extent, uint32_t format, uint32_t alignment,
                     size_t first) {
    if (extent) *extent = SIZE{0, 0};
    if (!dc || !text) return 0x8000;
    const size_t total = std::strlen(text);
    // Nothing left to show answers as ended with no characters, and the extent stays zero.
    if (first >= total) return 0x8000;
    LineBreak b;
    if (format & kFieldWordWrap) {
        b = TextNextLine(dc, text, first, std::max<int32_t>(1, rect.right - rect.left));
    } else {
        size_t end = first;
        while (!LineEnd(text[end])) ++end;
        b.length = end - first;
        b.next = SkipBreak(text, end, false);
        b.ended = text[end] == 0 || text[b.next] == 0;
    }
    SIZE size{0, 0};
    if (b.length) GetTextExtentPoint32A(dc, text + first, static_cast<int>(b.length), &size);
    // The plain measurement above supplies the height; the width is taken again so that tabs count
    // up to their stops.
    size.cx = Width(dc, text + first, b.length);
    if (!size.cy) size.cy = LineHeight(dc);
    if (extent) *extent = size;
    if (!(format & kFieldMeasureOnly)) {
        const UINT options = ETO_CLIPPED | ((format & kFieldOpaque) ? ETO_OPAQUE : 0);
        SetBkMode(dc, (format & kFieldOpaque) ? OPAQUE : TRANSPARENT);
        DrawLine(dc, LineX(dc, text + first, b.length, rect, alignment), rect.top, options, &rect, text + first,
                 b.length);
    }
    // Capped so that a very long line cannot run into the 0x8000 bit.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(b.next - first, 0x7FFF));
    return count | (b.ended ? 0x8000u : 0u);
}

int DrawFrameBorders(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, const ObjStyleBlock& st,
                     uint16_t sides, uint32_t scale) {
    if (!dc) return 1;
    constexpr uint32_t kReal = 0x4000000;
    // One device pixel in logical units, the least thickness of a side.
    const int32_t pixel = std::max<int32_t>(1, ObjDrawing().pixel);
    if (st.fillColour < kReal) {
        HBRUSH fill = CreateSolidBrush(st.fillColour);
        const RECT r{left, top, right, bottom};
        FillRect(dc, &r, fill);
        DeleteObject(fill);
    }
    // The fill is already painted here; only the sides are left out.
    if (st.lineColour >= kReal || st.lineKind == 8) return 1;
    if (st.lineKind != 0) {
        // Patterned lines: one pixel in the kind's pattern.
        const int style = st.lineKind == 3 ? PS_DASH : st.lineKind == 4 ? PS_DOT : st.lineKind == 5 ? PS_DASHDOT
                                                      : st.lineKind == 6 ? PS_DASHDOTDOT : PS_SOLID;
        // GDI keeps the dashes and dots of such a pen only up to one device pixel of width, so the
        // style's line width is not used here.
        HPEN pen = CreatePen(style, pixel, st.lineColour);
        HGDIOBJ old = SelectObject(dc, pen);
        auto line = [&](int x0, int y0, int x1, int y1) {
            MoveToEx(dc, x0, y0, nullptr);
            LineTo(dc, x1, y1);
        };
        if (sides & 1) line(left, top, right, top);
        // The bottom and right lines are moved in by a pixel to lie inside the rectangle, whose
        // far edges are exclusive.
        if (sides & 2) line(left, bottom - pixel, right, bottom - pixel);
        if (sides & 4) line(left, top, left, bottom);
        if (sides & 8) line(right - pixel, top, right - pixel, bottom);
        // The pen has to leave the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
        return 1;
    }
    // The width is divided by the scale and rounded: 40 at scale 16 gives (40 + 8) / 16 = 3. The
    // bands grow inward from the edges.
    const int32_t w = std::max<int32_t>(pixel, (st.lineWidth + static_cast<int32_t>(scale) / 2) / static_cast<int32_t>(scale ? scale : 16));
    HBRUSH brush = CreateSolidBrush(st.lineColour);
    auto band = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        const RECT rc{l, t, r, b};
        FillRect(dc, &rc, brush);
    };
    if (sides & 1) band(left, top, right, top + w);
    if (sides & 2) band(left, bottom - w, right, bottom);
    if (sides & 4) band(left, top, left + w, bottom);
    if (sides & 8) band(right - w, top, right, bottom);
    DeleteObject(brush);
    return 1;
}

void DrawObjectShadow(HDC dc, const RECT& shape, uint16_t lineWidth, ShapePrimitive primitive, uint32_t scale) {
    HBRUSH shadow = DrawCache().shadowBrush;
    if (!dc || !shadow || !primitive) return;
    const int32_t pixel = std::max<int32_t>(1, ObjDrawing().pixel);
    // A line width of 48 at scale 16 with a pixel of 15 gives 48 / 16 / 2 + 75 = 76.
    const int32_t offset = lineWidth / static_cast<int32_t>(scale ? scale : 16) / 2 + 5 * pixel;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, shadow);
    primitive(dc, shape.left + offset, shape.top + offset, shape.right + offset, shape.bottom + offset);
    // The shadow brush belongs to the cache, so it is only deselected here, not deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// The clip is only ever narrowed and stays so on return; a caller that needs the old one back has
// to save and restore the DC.
void ShapeClipFolded(HDC dc, const RECT& clip, const RECT& shape, int orientation, bool noClip) {
    if (!dc) return;
    POINT d[2] = {{shape.left, shape.top}, {shape.right, shape.bottom}};
    // Clip regions are in device units, so the polygon's corners are converted first, while the
    // rectangle calls take logical ones.
    LPtoDP(dc, d, 2);
    const int w = d[1].x - d[0].x, h = d[1].y - d[0].y;
    // A shape of 100 by 40 pixels gets corners of (40 + 2) / 4 = 10.
    const int b = (std::min(w, h) + 2) / 4;
    const int l = d[0].x, t = d[0].y, r = d[1].x, btm = d[1].y;
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (!noClip) {
        POINT poly[6];
        if (orientation == 0) {
            const POINT p[6] = {{l + b, t}, {r, t}, {r, btm - b}, {r - b, btm}, {l, btm}, {l, t + b}};
            std::copy(p, p + 6, poly);
        } else {
            const POINT p[6] = {{l, t}, {r - b, t}, {r, t + b}, {r, btm}, {l + b, btm}, {l, btm - b}};
            std::copy(p, p + 6, poly);
        }
        if (HRGN region = CreatePolygonRgn(poly, 6, ALTERNATE)) {
            ExtSelectClipRgn(dc, region, RGN_AND);
            // Selecting copies the region, so the handle can go at once.
            DeleteObject(region);
            return;
        }
    }
    // The cut corners left out, one pixel row of the staircase at a time.
    POINT unit[2] = {{0, 0}, {1, 1}};
    // The difference of two converted points gives the size of a device pixel without the origin.
    DPtoLP(dc, unit, 2);
    const int px = std::max<int>(1, unit[1].x - unit[0].x), py = std::max<int>(1, unit[1].y - unit[0].y);
    POINT lt{l, t};
    DPtoLP(dc, &lt, 1);
    POINT rb{r, btm};
    DPtoLP(dc, &rb, 1);
    for (int i = 0; i < b; ++i) {
        // The run shrinks by a pixel per row: with b = 10 the outermost row loses 10 pixels, the
        // last one 1.
        const int run = (b - i) * px;
        if (orientation == 0) {
            ExcludeClipRect(dc, lt.x, lt.y + i * py, lt.x + run, lt.y + (i + 1) * py);
            ExcludeClipRect(dc, rb.x - run, rb.y - (i + 1) * py, rb.x, rb.y - i * py);
        } else {
            ExcludeClipRect(dc, rb.x - run, lt.y + i * py, rb.x, lt.y + (i + 1) * py);
            ExcludeClipRect(dc, lt.x, rb.y - (i + 1) * py, lt.x + run, rb.y - i * py);
        }
    }
}

bool DocReadU32Value(uint32_t* out) {
    DocReader r;
    return U32(r, out);
}

// `out` is written only after both halves were read. In the narrow form 0xFFFF becomes 65535, not
// -1.
bool DocReadPoint(POINT* out, uint32_t version) {
    constexpr uint32_t kFmtWidePoints = 0x80000100;
    DocReader r;
    if (version >= kFmtWidePoints) {
        uint32_t x = 0, y = 0;
        if (!U32(r, &x) || !U32(r, &y)) return false;
        *out = POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        return true;
    }
    uint16_t x = 0, y = 0;
    if (!U16(r, &x) || !U16(r, &y)) return false;
    *out = POINT{x, y};
    return true;
}

POINT LayoutToLogicalPoint(int32_t x, int32_t y) {
    const ViewInstance* v = ObjCurrentView();
    // Without a view, or with a zero scale, the scale is 16; without a view the origin is 0.
    const uint32_t scale = v && v->scale ? v->scale : 16;
    const int32_t ox = v ? v->origin[0] : 0, oy = v ? v->origin[1] : 0;
    return POINT{ViewLayoutToWindow(x, ox, scale), ViewLayoutToWindow(y, oy, scale)};
}

void PageRecordFree::operator()(app::RecPosBufferData* row) const { app::RecPosFree(row); }

PageTable::~PageTable() {
    // An empty path means there is no file to delete.
    if (spillPath[0]) DeleteFileA(spillPath);
}

uint32_t PageTableCapacity(int32_t records) {
    uint32_t c = 16;
    // 100 records want 110 and get 128. The sum is 64 bits wide so that a huge count cannot
    // overflow, and the loop stops at 0x80000000 because doubling that would give 0 and never end.
    const int64_t wanted = int64_t{records} + 10;
    while (c < wanted && c < 0x80000000u) c *= 2;
    return c;
}

PageTable* PageTableOf(const ViewInstance* view) {
    auto it = Tables().find(view);
    return it == Tables().end() ? nullptr : it->second.get();
}

PageTable* PageTableEnsure(const ViewInstance* view, int32_t records) {
    PageTable* t = PageTableOf(view);
    if (t && t->recordCount == records) return t;
    auto made = std::make_unique<PageTable>();
    made->capacity = PageTableCapacity(records);
    made->recordCount = records;
    t = made.get();
    // This destroys the view's earlier table, so pointers to it or its rows are dead after a
    // changed count.
    Tables()[view] = std::move(made);
    return t;
}

void PageTableDropFrom(const ViewInstance* view, uint16_t page) {
    PageTable* t = PageTableOf(view);
    if (!t) return;
    // The row of `page` itself stays: dropping from 3 with rows 1 to 5 leaves 1 to 3, and nextPage
    // becomes 3.
    t->rows.erase(t->rows.upper_bound(page), t->rows.end());
    t->nextPage = page;
}

void ViewFreePages(const ViewInstance* view) {
    PageTableDropFrom(view, 0);
    // A table left behind would be found again by a later view at the same address.
    Tables().erase(view);
}

PageRowList* PageRowListGet(const ViewInstance* view, uint16_t page) {
    PageTable* t = PageTableOf(view);
    if (!t) return nullptr;
    // Asking for a page adds its row when there is none, still empty and not built. Map entries do
    // not move, so the pointer holds until the row is dropped.
    std::unique_ptr<PageRowList>& list = t->rows[page];
    if (!list) {
        list = std::make_unique<PageRowList>();
        list->page = page;
        list->entries.reserve(10);
    }
    return list.get();
}

}  // namespace views
