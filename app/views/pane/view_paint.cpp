#include "pane/view_paint.h"

#include <algorithm>
#include <map>
#include <memory>

#include "design/parts.h"
#include "layout/layout_panels.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "pane/colours.h"
#include "pane/draw_state.h"
#include "pane/page_frame.h"
#include "pane/view_pane.h"
#include "pane/shared_drawing.h"
#include "platform/win_user.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "trace.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int32_t kClipLimit = 0x7FFF;
constexpr uint32_t kPanelAlternateRows = 0x1000;
constexpr uint32_t kPanelFixedRows = 0x800;
constexpr uint32_t kPanelNotifyFirstRow = 0x10000;
constexpr uint32_t kPanelPlainRect = 0x8;
constexpr UINT kMsgNotifyFirstRow = 122;

PaneRowSource& RowSource() {
    static PaneRowSource source;
    return source;
}

HDC Dc() { return app::CurrentView().drawDC; }

// Layout rectangle to the view's logical (window) units.
LRect ToLogical(const LRect& r) {
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    LRect shifted = r;
    const POINT off = ObjDrawing().offset;
    shifted.left += off.x, shifted.right += off.x, shifted.top += off.y, shifted.bottom += off.y;
    return ViewLayoutToWindowRect(shifted, v ? v->origin : none, ObjCurrentScale());
}

bool Meets(const LRect& a, const LRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool PageView(uint32_t flags) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    return v && l && (v->options & kViewOptPageView) && !(v->mode & kViewModeFind) && !(l->kind & kKindFormLike) &&
           !(flags & kPaintNoPageView);
}

bool HasBackground(const ObjStyleBlock& s) {
    return !ColourIsNone(s.lineColour) || !ColourIsNone(s.fillColour) || s.lineKind != 0;
}

// The background of a panel, band or area block (logical rectangle).
void DrawBlockBackground(const LRect& block, ObjStyleBlock style, uint16_t sides, bool noFill) {
    HDC dc = Dc();
    if (!dc) return;
    if (noFill) style.fillColour = kColourNone;
    if (!HasBackground(style)) return;
    DrawSelectObjectPens(StyleOfPart(style), 0);
    const RECT r{block.left, block.top, block.right, block.bottom};
    DrawObjectShadow(dc, r, style.lineWidth, &Rectangle, ObjCurrentScale());
    DrawFrameBorders(dc, block.left, block.top, block.right, block.bottom, style, sides, ObjCurrentScale());
}

// The objects of a part code (and panel) that meet the block, in list or
// tab order, through the filter.
int WalkObjects(PartRecord* panel, uint16_t code, const PaintFrame& frame, const LRect& update, uint32_t flags,
                PaintFilter filter) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return 1;
    LayoutPageEntry& page = l->current;
    auto visit = [&](uint16_t i) {
        ObjSlot& s = page.objects[i];
        if (!s.proc || s.part.code != code) return 1;
        if ((code == kPartPanel || PartCodeIsBand(code)) && s.part.part != panel) return 1;
        if (!(flags & kPaintEveryObject)) {
            LRect r{};
            ObjSend(&s, OM_GETRECT, 0x41, reinterpret_cast<LPARAM>(&r));
            if (!Meets(r, update)) return 1;
        }
        return filter(i, frame);
    };
    if (flags & kPaintTabOrder) {
        uint16_t n = 0;
        for (int16_t i = page.tabFirst; i > 0 && i < page.capacity && n++ < kMaxPageObjects;
             i = static_cast<int16_t>(page.objects[i].tabNext))
            if (!visit(static_cast<uint16_t>(i))) return 0;
        return 1;
    }
    uint16_t n = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity && n++ < kMaxPageObjects; i = page.objects[i].next)
        if (!visit(i)) return 0;
    return 1;
}

int PanelRowCount(const PartRecord* panel) {
    if (panel->kind & kPanelFixedRows) return std::max<int>(1, static_cast<int>(panel->kind & 0xFF));
    if (RowSource().panelRows) return std::max(1, RowSource().panelRows(panel));
    return 1;
}

// Whether the rows of a repeating panel list the panel's own records: on
// forms, labels and worksheets, and on pages; never while the design is
// shown. In find mode the walk steps through the panel table's requests:
// the request's own row, the rows below empty.
bool PanelWalksRecords(const LayoutRecord* l, const ViewInstance* v, uint32_t flags) {
    if (!l || !v || (v->mode & kViewModeDesign)) return false;
    return (l->kind & (kKindFormLike | kKindLabelLike | kKindGrid)) || PageView(flags);
}

// Whether a panel lists a table of the document other than the view's
// main table (a panel without one shows its parent's record on every row).
bool PanelListsOwnTable(const LayoutRecord* l, int number) {
    const DocumentRecord* doc = app::CurrentView().document;
    const uint16_t main = app::CurrentMainTable();
    const uint16_t table = LayoutPanelTable(l, number, main);
    return doc && number > kBodyPanelNumber && table && table <= doc->tableCount && table != main;
}

struct RowFree {
    void operator()(app::RecPosBuffer* row) const { app::RecPosFree(row); }
};
using OwnedRow = std::unique_ptr<app::RecPosBuffer, RowFree>;

// A row that stands on a panel's record; false when it has none.
bool OnPanelRecord(const app::RecPosBuffer* row, int number) {
    const LayoutRecord* l = ObjCurrentLayout();
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = LayoutPanelTable(l, number, app::CurrentMainTable());
    return row && doc && table && app::RecPosStatus(doc, row, table) != app::kRowEmpty;
}

// The record of the first row a repeating panel shows for the parent's
// record: the kept one, else the panel's first record stepped on by the
// panel's first row. Null when the panel shows no record.
OwnedRow PanelFirstShownRecord(const PartRecord* panel, int number, const void* parent) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !parent) return nullptr;
    if (RowSource().panelFirstRecord)
        if (const void* kept = RowSource().panelFirstRecord(panel))
            return OwnedRow(app::RecPosDuplicateFor(doc, static_cast<const app::RecPosBuffer*>(kept)));
    OwnedRow row(app::RecPosDuplicateFor(doc, static_cast<const app::RecPosBuffer*>(parent)));
    if (!row || !app::RecMoveFirstForPanel(row.get(), number) || !OnPanelRecord(row.get(), number)) return nullptr;
    const uint16_t first = RowSource().panelFirstRow ? RowSource().panelFirstRow(panel) : 0;
    for (uint16_t i = 0; i < first; ++i)
        if (!app::RecMoveNextForPanel(row.get(), number) || !OnPanelRecord(row.get(), number)) return nullptr;
    return row;
}

void DefaultRowMark(HDC dc, const LRect& row) {
    const int32_t pixel = std::max<int32_t>(1, ObjDrawing().pixel);
    const RECT bar{row.left, row.top, row.left + 3 * pixel, row.bottom};
    FillRect(dc, &bar, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The page of a row and column (1-based) in layout units: the layout's
// page moved down by whole page heights and across by page widths.
LRect PageOfRow(const LayoutRecord* l, int row, int column) {
    const int32_t width = l->page.right - l->page.left, height = l->page.bottom - l->page.top;
    return LRect{l->page.left + (column - 1) * width, l->page.top + (row - 1) * height,
                 l->page.right + (column - 1) * width, l->page.bottom + (row - 1) * height};
}

// The page frame of a row and column: the grey surface beside it up to the
// surface extent (or the update's edge for the last column and row), the
// outline and its shadow.
void PaintPageFrame(const LRect& update, int row, int column, bool lastColumn, bool lastRow) {
    HDC dc = Dc();
    const LayoutRecord* l = ObjCurrentLayout();
    if (!dc || !l) return;
    const LRect page = PageOfRow(l, row, column);
    const int32_t extraX = l->surfaceExtent[0] > l->page.right ? l->surfaceExtent[0] - l->page.right : 4800;
    const int32_t extraY = l->surfaceExtent[1] > l->page.bottom ? l->surfaceExtent[1] - l->page.bottom : 4800;
    const LRect surface = ToLogical(LRect{page.left, page.top, page.right + extraX, page.bottom + extraY});
    ViewDrawPageFrame(dc, update, ToLogical(page), POINT{surface.right, surface.bottom}, lastColumn, lastRow,
                      ObjDrawing().pixel);
    // Designing with records shown: the grid lies on the frame, under the
    // parts and objects painted next.
    const ViewInstance* v = ObjCurrentView();
    const PaneServices& services = InstalledPaneServices();
    if (v && (v->mode & kViewModeDesign) && (v->options & kViewOptDesignGrid) && services.designGrid)
        services.designGrid(POINT{page.left, page.top}, update);
}

// A form made as one (layout option 0x1) shown with data alone, neither
// designed nor previewed.
bool FormFillsWindow(const ViewInstance* v, const LayoutRecord* l) {
    return v && l && (l->kind & kKindFormLike) && (v->mode & 0x43) == kViewModeData && (l->options & kLayoutOptNewForm);
}

// Whether the current view shows a report's areas fixed at the window's
// top and bottom (browse outside page view, or find mode).
bool FixedAreas() {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    return v && l && (l->kind & kKindReportLike) && !(l->kind & kKindFormLike) &&
           (!(v->options & kViewOptPageView) || (v->mode & kViewModeFind)) && !(v->mode & kViewModeDesign);
}

// The drawing offset of a fixed area whose top stands at a window height
// (logical). Across, the area stays where the layout puts it, above and
// below the columns of the rows, and scrolls sideways with them.
POINT FixedAreaOffset(const LRect& area, int32_t y) {
    const ViewInstance* v = ObjCurrentView();
    const int32_t scale = static_cast<int32_t>(ObjCurrentScale());
    const int32_t oy = v ? v->origin[1] : 0;
    return POINT{0, y * scale + oy - area.top};
}

// Where a fixed area's objects are drawn: header at the client top, footer
// at the client bottom.
POINT FixedAreaOffsetFor(int area) {
    const LayoutRecord* l = ObjCurrentLayout();
    const LRect client = ViewClientLogical();
    const LRect& rect = l->areas[area - 1];
    if (area == kPartAreaFooter || area == kPartAreaFooter2) {
        const int32_t height = (rect.bottom - rect.top) / static_cast<int32_t>(ObjCurrentScale());
        return FixedAreaOffset(rect, client.bottom - height);
    }
    return FixedAreaOffset(rect, client.top);
}

}  // namespace

void InstallPaneRowSource(const PaneRowSource& source) { RowSource() = source; }

int PaintFilterNormal(uint16_t object, const PaintFrame& frame) {
    LayoutRecord* l = ObjCurrentLayout();
    if (object && l && l->current.objects)
        ObjSend(&l->current.objects[object], OM_PAINT, 16, reinterpret_cast<LPARAM>(&frame));
    return 1;
}

int PaintFilterPageView(uint16_t object, const PaintFrame& frame) {
    LayoutRecord* l = ObjCurrentLayout();
    if (object && l && l->current.objects)
        ObjSend(&l->current.objects[object], OM_PAINT, 48, reinterpret_cast<LPARAM>(&frame));
    return 1;
}

int PaintFilterAll(uint16_t, const PaintFrame&) { return 1; }

int ObjPaintCallback(uint16_t object, const PaintFrame& frame) { return PaintFilterPageView(object, frame); }

namespace {
int& StaleTable() {
    static int table = -1;
    return table;
}
}  // namespace

int ObjInvalidateIfHitCallback(uint16_t object, const PaintFrame& frame) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!object || !l || !l->current.objects || object >= l->current.capacity) return 1;
    ObjSlot* s = &l->current.objects[object];
    ObjRefreshQuery query{frame.record, StaleTable()};
    // 0x100: the object's area is invalidated (0x40: inside its frame).
    if (ObjSend(s, kObjMsgShowsChange, 0, reinterpret_cast<LPARAM>(&query))) ObjSend(s, OM_INVALIDATE, 0x140);
    return 1;
}

void ViewInvalidateStaleObjects(int table) {
    StaleTable() = table;
    ViewPaint(ViewClientLogical(), &ObjInvalidateIfHitCallback, 0, false);
    StaleTable() = -1;
}

void ViewDrawPartBackground(const LRect& logical, const ObjStyleBlock& style, uint16_t sides) {
    DrawBlockBackground(logical, style, sides, false);
}

int ViewWalkPartObjects(PartRecord* panel, uint16_t code, const PaintFrame& frame, const LRect& update, uint32_t flags,
                        PaintFilter filter) {
    return filter ? WalkObjects(panel, code, frame, update, flags, filter) : 1;
}

RECT ClipRectCapped(const LRect& r) {
    auto cap = [](int32_t v) { return std::clamp<int32_t>(v, -kClipLimit, kClipLimit); };
    return RECT{cap(r.left), cap(r.top), cap(r.right), cap(r.bottom)};
}

LRect PartBandRect(const LayoutRecord* l, PartRecord* panel, uint16_t code, uint32_t /*bandMask*/) {
    if (!l) return LRect{};
    if (code >= kPartAreaHeader && code <= kPartAreaFooter2) return l->areas[code - 1];
    if (code == kPartPage) return l->page;
    if (!panel) return LRect{};
    if (panel->kind & kPanelPlainRect) return panel->rect;
    return LayoutGetPartRefRect(l, PartRef{code == kPartRepeatBlock ? kPartPanel : code, panel});
}

namespace {

// One band of a panel's row, `dy` below its designed place: its background
// and its objects (and, visiting, its frame).
int PaintBand(PartRecord* panel, int index, const PaintFrame& row, int32_t dy, const LRect& update, uint32_t flags,
              PaintFilter filter) {
    LayoutRecord* l = ObjCurrentLayout();
    BandEntry& band = panel->bands[index];
    LRect br = PartBandRect(l, panel, band.code, 0);
    br.top += dy, br.bottom += dy;
    if ((flags & kPaintDraw) && Dc()) DrawBlockBackground(ToLogical(br), band.style, band.frameFlags, false);
    PaintFrame bf = row;
    bf.partCode = band.code;
    bf.rect = br;
    bf.style = &band.style;
    if ((flags & kPaintVisit) && (flags & kPaintBandFrames) && !filter(0, bf)) return 0;
    return WalkObjects(panel, band.code, bf, update, flags, filter);
}

}  // namespace

int ViewPaintPanelRows(const void* record, PartRecord* panel, const RowPos& row, const LRect& update, uint32_t bandMask,
                       uint32_t flags, PaintFilter filter) {
    LayoutRecord* l = ObjCurrentLayout();
    ViewInstance* v = ObjCurrentView();
    if (!l || !panel || !filter) return 1;
    const bool draw = (flags & kPaintDraw) != 0;
    const bool isBody = panel == l->root;
    const LRect base = PartBandRect(l, panel, kPartPanel, bandMask);
    const int32_t rowHeight = std::max<int32_t>(1, base.bottom - base.top);
    const int rows = isBody ? 1 : PanelRowCount(panel);
    const int32_t dy = isBody ? 0 : row.y - base.top;
    const int firstRow = v ? v->firstRow : 1;
    // A repeating panel lists its own records row by row; rows past them
    // are drawn empty.
    int number = !isBody && record && PanelWalksRecords(l, v, flags) ? LayoutPanelNumber(l, panel) : 0;
    if (!PanelListsOwnTable(l, number)) number = 0;
    OwnedRow own = number ? PanelFirstShownRecord(panel, number, record) : nullptr;
    for (int r = 0; r < rows; ++r) {
        if (r > 0 && own && !(app::RecMoveNextForPanel(own.get(), number) && OnPanelRecord(own.get(), number)))
            own.reset();
        const void* rowRecord = number ? own.get() : record;
        LRect block = base;
        block.top += dy + r * rowHeight;
        block.bottom = block.top + rowHeight;
        const LRect logical = ToLogical(block);
        if (logical.bottom < update.top) continue;
        if (logical.top > update.bottom && !(flags & kPaintNoStop)) break;
        PaintFrame frame;
        frame.record = rowRecord;
        frame.panel = panel;
        frame.row = RowPos{row.row, row.column, block.left, block.top};
        frame.rect = block;
        frame.partCode = kPartPanel;
        frame.style = &panel->style;
        frame.groupStart = flags & kPaintGroupStart;
        frame.flags = flags;
        if (draw) {
            if (r == 0 && (panel->kind & kPanelNotifyFirstRow) && l->current.objects)
                for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next)
                    if (l->current.objects[i].part.part == panel && l->current.objects[i].part.code == kPartPanel)
                        ObjSend(&l->current.objects[i], kMsgNotifyFirstRow);
            ObjStyleBlock style = panel->style;
            // A body without a fill shows the button face, never white; on
            // paper it stays unfilled.
            const bool paper = GetDeviceCaps(Dc(), TECHNOLOGY) == DT_RASPRINTER;
            if (isBody && ColourIsNone(style.fillColour) && !paper) style.fillColour = GetSysColor(COLOR_BTNFACE);
            const bool shaded = (panel->kind & kPanelAlternateRows) && ((r + firstRow) % 2 == 1);
            DrawBlockBackground(logical, style, panel->frameFlags, shaded);
        }
        // The body of a form lays its sliding objects out for the record.
        if (isBody && (l->kind & kKindFormLike) && ViewSlideTable(v)) LayoutBuildObjectOrder(v);
        if (flags & kPaintVisit) {
            if (!filter(0, frame)) return 0;
        } else if (number && !rowRecord) {
            // An empty row: its background only.
        } else {
            const POINT saved = ObjDrawing().offset;
            ObjDrawing().offset = POINT{0, dy + r * rowHeight};
            const int go = WalkObjects(panel, kPartPanel, frame, update, flags, filter);
            ObjDrawing().offset = saved;
            if (!go) return 0;
        }
        // The active bands.
        for (int b = 0; b < panel->bandCount; ++b)
            if ((bandMask & (1u << b)) && !PaintBand(panel, b, frame, dy + r * rowHeight, update, flags, filter))
                return 0;
        // Repeating panels inside this one, on the page shown.
        for (int c = 0; c < panel->childCount; ++c) {
            PartRecord* child = panel->children[c];
            if (!child || (child->page && child->page != l->currentPage)) continue;
            RowPos childRow = frame.row;
            childRow.x = child->rect.left;
            childRow.y = child->rect.top + dy + r * rowHeight;
            // Rows past a panel's records hold no panels of their own.
            if ((!number || rowRecord) && !ViewPaintPanelRows(rowRecord, child, childRow, update, 0, flags, filter))
                return 0;
        }
    }
    return 1;
}

int ViewPaintArea(int area, const RowPos* row, const LRect& update, int32_t /*x*/, int32_t y, uint32_t flags,
                  PaintFilter filter) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || area < 1 || area > 4 || !filter) return 1;
    if ((l->kind & kKindAreaVariant) && row && row->row == 1 && area <= 2) area += 2;
    const LRect rect = l->areas[area - 1];
    if (rect.bottom <= rect.top) return 1;
    const POINT saved = ObjDrawing().offset;
    if (!row) {
        // Fixed areas of a browse report: placed at a window height.
        ObjDrawing().offset = FixedAreaOffset(rect, y);
    } else {
        ObjDrawing().offset = POINT{0, row->y - l->page.top};
    }
    const LRect logical = ToLogical(rect);
    const PartRecord& part = l->areaParts[area - 1];
    if ((flags & kPaintDraw) && !(flags & (kPaintHtml | kPaintHtml2)))
        DrawBlockBackground(logical, part.style, part.frameFlags, false);
    PaintFrame frame;
    frame.rect = rect;
    frame.partCode = static_cast<uint16_t>(area);
    frame.style = &part.style;
    frame.flags = flags;
    if (row) frame.row = *row;
    int go = 1;
    if (flags & kPaintVisit) go = filter(0, frame);
    else go = WalkObjects(nullptr, static_cast<uint16_t>(area), frame, update, flags, filter);
    ObjDrawing().offset = saved;
    return go;
}

namespace {

// Page view: each page the update rectangle meets, row by row and column by
// column, on its grey surface with its own footer and header; a row past
// the last page the table knows is grey across. 0 when the filter stopped.
int PaintPages(const LRect& update, uint32_t flags, PaintFilter filter, const PageTable* table) {
    const LayoutRecord* l = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    HDC dc = Dc();
    const bool draw = (flags & kPaintDraw) && dc;
    const int32_t width = LayoutPageWidth(l);
    const int32_t height = std::max<int32_t>(1, l->page.bottom - l->page.top);
    const int64_t scale = ObjCurrentScale();
    const auto rowAt = [&](int32_t y) {
        const int64_t layoutY = y * scale + v->origin[1] - l->page.top;
        return static_cast<int>(std::clamp<int64_t>(layoutY < 0 ? 1 : layoutY / height + 1, 1, 0xFFFF));
    };
    const int64_t layoutRight = update.right * scale + v->origin[0] - l->page.left;
    const int across = LayoutPagesAcross(l) + 1;
    const int lastColumn = static_cast<int>(std::clamp<int64_t>(layoutRight < 0 ? 1 : layoutRight / width + 1, 1, across));
    const int firstRow = rowAt(update.top), lastRow = rowAt(update.bottom);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            const bool rightmost = column == lastColumn;
            if (table && table->lastPage && row > table->lastPage) {
                if (draw && rightmost) {
                    const LRect band = ToLogical(PageOfRow(l, row, 1));
                    // Below the last page's outline and shadow.
                    const int32_t top = band.top + 2 * std::max<int32_t>(1, ObjDrawing().pixel);
                    const RECT grey = ClipRectCapped(LRect{update.left, std::max(update.top, top), update.right,
                                                           std::min(update.bottom, band.bottom)});
                    FillRect(dc, &grey, GetSysColorBrush(COLOR_BTNFACE));
                }
                continue;
            }
            if (draw) PaintPageFrame(update, row, column, rightmost, row == lastRow);
            const LRect page = PageOfRow(l, row, column);
            if (flags & kPaintVisit) {
                PaintFrame frame;
                frame.row = RowPos{static_cast<uint16_t>(row), static_cast<uint16_t>(column), page.left, page.top};
                frame.rect = page;
                frame.partCode = kPartPage;
                frame.flags = flags;
                if (!filter(0, frame)) return 0;
            }
            int saved = 0;
            LRect cut = update;
            if (draw) {
                saved = SaveDC(dc);
                const int32_t line = std::max<int32_t>(1, ObjDrawing().pixel);
                LRect clip = ToLogical(page);
                clip = LRect{clip.left - line, clip.top - line, clip.right + line, clip.bottom + line};
                const RECT c = ClipRectCapped(clip);
                IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
                cut = LRect{std::max(update.left, clip.left), std::max(update.top, clip.top),
                            std::min(update.right, clip.right), std::min(update.bottom, clip.bottom)};
            }
            const RowPos at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), l->page.left,
                            PageOfRow(l, row, 1).top};
            int go = ViewPaintArea(kPartAreaFooter, &at, cut, 0, 0, flags, filter);
            if (go) go = ViewPaintArea(kPartAreaHeader, &at, cut, 0, 0, flags, filter);
            if (draw) {
                DrawResetGdiCache();
                RestoreDC(dc, saved);
            }
            if (!go) return 0;
        }
    }
    return 1;
}

}  // namespace

int ViewPaintPageEntry(const void* record, const PageEntry& e, uint16_t page, int32_t rowTop, const LRect& update,
                       uint32_t flags, PaintFilter filter) {
    LayoutRecord* l = ObjCurrentLayout();
    ViewInstance* v = ObjCurrentView();
    if (!l || !v || !l->root) return 1;
    PartRecord* root = l->root;
    const LRect body = PartBandRect(l, root, kPartPanel, 0);
    const int bands = std::min<int>(root->bandCount, kMaxBands);
    const auto shown = [&](int i, uint16_t side) { return (root->bands[i].flags & side) && (e.bandMask & (1u << i)); };
    int32_t bandsHeight = 0;
    for (int i = 0; i < bands; ++i)
        if (shown(i, kBandTop | kBandBottom)) bandsHeight += root->bands[i].size;
    const int32_t bodyHeight = std::max<int32_t>(0, e.bottom - e.top - bandsHeight);
    const int32_t dx = e.left - body.left;
    int32_t y = e.top + rowTop;
    PaintFrame row;
    row.record = record;
    row.panel = root;
    row.row = RowPos{page, 1, e.left, y};
    row.groupStart = flags & kPaintGroupStart;
    row.flags = flags;
    // Draws the body or one band with its designed top moved to `y`.
    const auto at = [&](int32_t designedTop, const auto& paint) {
        const int32_t dy = y - designedTop;
        v->origin[0] -= dx, v->origin[1] -= dy;
        const int go = paint();
        v->origin[0] += dx, v->origin[1] += dy;
        return go;
    };
    const auto band = [&](int i) {
        const int go = at(PartBandRect(l, root, root->bands[i].code, 0).top,
                          [&] { return PaintBand(root, i, row, 0, update, flags, filter); });
        y += root->bands[i].size;
        return go;
    };
    for (int i = 0; i < bands; ++i)
        if (shown(i, kBandTop) && !band(i)) return 0;
    const RowPos bodyRow{page, 1, e.left, y};
    if (!at(body.top, [&] { return ViewPaintPanelRows(record, root, bodyRow, update, 0, flags, filter); })) return 0;
    y += bodyHeight;
    for (int i = bands - 1; i >= 0; --i)
        if (shown(i, kBandBottom) && !band(i)) return 0;
    return 1;
}

LRect ViewClientLogical() {
    LRect r{};
    HWND w = app::CurrentView().window;
    if (!w) return r;
    RECT c{};
    GetClientRect(w, &c);
    // Pixels to the view's logical units (twips), whatever the DC's mapping.
    HDC dc = GetDC(w);
    const int dpiX = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) : 96;
    const int dpiY = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) : 96;
    if (dc) ReleaseDC(w, dc);
    return LRect{c.left * kTwipsPerInch / dpiX, c.top * kTwipsPerInch / dpiY, c.right * kTwipsPerInch / dpiX,
                 c.bottom * kTwipsPerInch / dpiY};
}

namespace {

// While the design of a layout wider than its page is walked, its pages
// are shown side by side.
class PagesAcrossShown {
public:
    explicit PagesAcrossShown(const LayoutRecord* l)
        : previous_(ViewSetPagesAcrossDisplay(LayoutPagesAcross(l) > 0 || ObjDrawing().pagesAcrossShown)) {}
    ~PagesAcrossShown() { ViewSetPagesAcrossDisplay(previous_); }
    PagesAcrossShown(const PagesAcrossShown&) = delete;
    PagesAcrossShown& operator=(const PagesAcrossShown&) = delete;

private:
    bool previous_;
};

}  // namespace

void ViewPaint(const LRect& updateIn, PaintFilter filter, uint32_t flags, bool markPass) {
    LayoutRecord* l = ObjCurrentLayout();
    ViewInstance* v = ObjCurrentView();
    if (!l || !v || !filter) return;
    const PagesAcrossShown across(l);
    // The page table of the view (records come from the rows of the view).
    // Design without records shows a list layout's body once, with the
    // blank record, as its parts stand now: it is laid out for each paint.
    if ((v->mode & kViewModeDesign) && !v->recordState && !(l->kind & kKindFormLike)) ViewBuildFirstPage(v);
    PageTable* table = PageTableOf(v);
    if (!table) table = PageTableEnsure(v, 0);
    HDC dc = Dc();
    const bool draw = (flags & kPaintDraw) && dc;
    LRect update = updateIn;
    if (l->kind & kKindFormLike) {
        // A form browsed alone fills the window (`ViewEraseBackground`);
        // every other form and mode shows it on its page.
        if (draw && !FormFillsWindow(v, l)) PaintPageFrame(update, 1, 1, true, true);
        RowPos row{1, 1, l->root ? l->root->rect.left : 0, l->root ? l->root->rect.top : 0};
        ViewPaintPanelRows(v->recordState, l->root, row, update, 0, flags, filter);
        return;
    }
    const bool pageView = PageView(flags);
    const bool report = (l->kind & kKindReportLike) != 0;
    const LRect client = ViewClientLogical();
    int saved = 0;
    if (((flags & kPaintDraw) && report && (!pageView || (v->mode & kViewModeFind))) || (flags & kPaintAreasAlways)) {
        if (draw) {
            DrawResetGdiCache();
            saved = SaveDC(dc);
        }
        const int32_t headerHeight = (l->areas[0].bottom - l->areas[0].top) / static_cast<int32_t>(ObjCurrentScale());
        if (client.top >= update.top || flags & kPaintAreasAlways)
            ViewPaintArea(kPartAreaHeader, nullptr, update, client.left, client.top, flags, filter);
        const int32_t footerHeight = (l->areas[1].bottom - l->areas[1].top) / static_cast<int32_t>(ObjCurrentScale());
        if (client.bottom <= update.bottom || flags & kPaintAreasAlways)
            ViewPaintArea(kPartAreaFooter, nullptr, update, client.left, client.bottom - footerHeight, flags, filter);
        if (draw) {
            DrawResetGdiCache();
            RestoreDC(dc, saved);
            const RECT c = ClipRectCapped(LRect{client.left, client.top + headerHeight, client.right, client.bottom - footerHeight});
            IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
        }
        update.top = std::max(update.top, client.top + headerHeight);
        update.bottom = std::min(update.bottom, client.bottom - footerHeight);
    }
    if (pageView && !(flags & kPaintMarkPass) && !PaintPages(update, flags, filter, table)) return;
    // The rows of the page table that are built.
    const int32_t pageHeight = std::max<int32_t>(1, l->page.bottom - l->page.top);
    for (auto& [page, list] : table->rows) {
        if (!list) continue;
        const int32_t rowTop = (page - 1) * pageHeight;
        for (size_t index = 0; index < list->entries.size(); ++index) {
            const PageEntry& e = list->entries[index];
            // Each entry shows its own record; a page without them (not
            // built by the page builder) shows the current one.
            const void* record = index < list->records.size() && list->records[index].record
                                     ? static_cast<const void*>(list->records[index].record.get())
                                     : v->recordState;
            const LRect rect{e.left, e.top + rowTop, e.right, e.bottom + rowTop};
            const LRect logical = ToLogical(rect);
            if (!(flags & kPaintNoStop) && logical.bottom < update.top) continue;
            if (flags & kPaintMarkPass) {
                const bool marked = RowSource().rowMarked && RowSource().rowMarked(record);
                if (draw && marked) (RowSource().drawRowMark ? RowSource().drawRowMark : DefaultRowMark)(dc, logical);
            } else {
                const uint32_t group = (e.flags & 2) ? kPaintGroupStart : 0;
                if (!ViewPaintPageEntry(record, e, static_cast<uint16_t>(page), rowTop, update, flags | group, filter)) return;
            }
            // Rows below the update rectangle are not walked.
            if (!(flags & kPaintNoStop) && logical.bottom > update.bottom && (l->repeatColumns == 0 || (l->kind & 4)))
                break;
        }
    }
    if (markPass && !(flags & kPaintMarkPass)) ViewPaint(updateIn, &PaintFilterAll, flags | kPaintMarkPass, false);
}

std::map<const ViewInstance*, std::vector<SlideEntry>>& SlideTables() {
    static std::map<const ViewInstance*, std::vector<SlideEntry>> tables;
    return tables;
}

std::vector<SlideEntry> LayoutBuildObjectOrder(const ViewInstance* view, bool copy) {
    std::vector<SlideEntry> table;
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return table;
    LayoutPageEntry& page = l->current;
    bool slides = false;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (ObjSend(&s, OM_FLAG4000, kOmQuery) || ObjSend(&s, OM_FLAG2000, kOmQuery) || ObjSend(&s, OM_FLAG1000, kOmQuery))
            slides = true;
        table.push_back(SlideEntry{i, s.rect.left, s.rect.top, s.rect});
    }
    if (!slides) table.clear();
    std::stable_sort(table.begin(), table.end(), [](const SlideEntry& a, const SlideEntry& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    if (!copy) {
        if (table.empty()) SlideTables().erase(view);
        else SlideTables()[view] = table;
    }
    return table;
}

const std::vector<SlideEntry>* ViewSlideTable(const ViewInstance* view) {
    auto it = SlideTables().find(view);
    return it == SlideTables().end() ? nullptr : &it->second;
}

void ViewInvalidatePanels(HWND pane) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !pane) return;
    HDC dc = GetDC(pane);
    const int dpiX = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) : 96;
    const int dpiY = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) : 96;
    if (dc) ReleaseDC(pane, dc);
    auto invalidate = [&](const LRect& layoutRect) {
        const LRect r = ToLogical(layoutRect);
        const RECT device{r.left * dpiX / kTwipsPerInch, r.top * dpiY / kTwipsPerInch,
                          (r.right * dpiX + kTwipsPerInch - 1) / kTwipsPerInch,
                          (r.bottom * dpiY + kTwipsPerInch - 1) / kTwipsPerInch};
        InvalidateRect(pane, &device, FALSE);
    };
    if (!l->root) return;
    invalidate(l->root->rect);
    for (int c = 0; c < l->root->childCount; ++c)
        if (PartRecord* child = l->root->children[c]; child && (!child->page || child->page == l->currentPage))
            invalidate(child->rect);
    if (!l->current.objects) return;
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        const bool inRepeating = s.part.part && s.part.part != l->root && s.part.code == kPartPanel;
        if (!inRepeating && ObjSend(&s, OM_GETFIELD, 0x4040)) ObjSend(&s, OM_INVALIDATE, 64);
    }
}

int ViewEraseBackground(HWND pane, HDC dc) {
    const LayoutRecord* l = ObjCurrentLayout();
    if (!dc || !FormFillsWindow(ObjCurrentView(), l)) return 0;
    const bool own = l->root && !ColourIsNone(l->root->style.fillColour);
    HBRUSH brush =
        CreateSolidBrush(own ? DrawMatchColor(dc, l->root->style.fillColour) : GetSysColor(COLOR_BTNFACE));
    RECT client{};
    GetClientRect(pane, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    return 1;
}

void ViewPaintNoDraw() {
    const LRect client = ViewClientLogical();
    ViewPaint(client, &PaintFilterAll, 0, true);
}

void ViewOnPaint(HWND pane) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(pane, &ps);
    app::ViewMakeCurrent(pane);
    app::CurrentViewContext& ctx = app::CurrentView();
    // Objects marked by a save or a read hear that the layout is shown again.
    if (ctx.layoutHandle) LayoutObjUnmarkAll(ctx.layoutHandle, true, 1);
    HDC previous = ctx.drawDC;
    ctx.drawDC = dc;
    DrawResetGdiCache();
    const int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, kTwipsPerInch, kTwipsPerInch, nullptr);
    SetViewportExtEx(dc, dpi, std::max(1, GetDeviceCaps(dc, LOGPIXELSY)), nullptr);
    ObjDrawing().pixel = std::max(1, kTwipsPerInch / dpi);
    HPALETTE palette = LoadColorMapPalette();
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);
    POINT p[2] = {{ps.rcPaint.left, ps.rcPaint.top}, {ps.rcPaint.right, ps.rcPaint.bottom}};
    DPtoLP(dc, p, 2);
    const ViewInstance* v = ObjCurrentView();
    const bool pageView = v && (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
    const bool design = v && (v->mode & kViewModeDesign);
    const LRect update{p[0].x, p[0].y, p[1].x, p[1].y};
    const PaneServices& services = InstalledPaneServices();
    if (design && (v->options & kViewOptBlankLayout) && services.designPaint) {
        services.designPaint(update);
    } else {
        ViewPaint(update, pageView ? &PaintFilterPageView : &PaintFilterNormal, kPaintDraw, !design);
        if (design && services.designPainted) services.designPainted();
    }
    DrawResetGdiCache();
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    ctx.drawDC = previous;
    EndPaint(pane, &ps);
    if (app::TraceEnabled()) {
        RECT w{}, c{};
        GetWindowRect(pane, &w);
        GetClientRect(pane, &c);
        app::Trace("view pane painted %ld %ld %ld %ld scroll %d %d origin %d client %ld %ld", static_cast<long>(w.left),
                   static_cast<long>(w.top), static_cast<long>(w.right), static_cast<long>(w.bottom),
                   GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL), v ? v->origin[1] : 0,
                   static_cast<long>(c.right - c.left), static_cast<long>(c.bottom - c.top));
    }
}

namespace {

// The record of the repeating-panel row the last hit test met (kept for
// the caller until the next one; left to the pool at the end).
app::RecPosBuffer*& HitRow() {
    static app::RecPosBuffer* row = nullptr;
    return row;
}

// The shown row of a repeating panel whose copy of an object lies under a
// point (0-based from the panel's first shown row), -1 when none; `record`
// receives that row's record.
int PanelRowUnder(ObjSlot& s, LPARAM point, OwnedRow* record) {
    LayoutRecord* l = ObjCurrentLayout();
    ViewInstance* v = ObjCurrentView();
    PartRecord* panel = s.part.part;
    const int number = LayoutPanelNumber(l, panel);
    if (!v || !v->recordState || !PanelListsOwnTable(l, number) || !PanelWalksRecords(l, v, 0)) return -1;
    const LRect base = PartBandRect(l, panel, kPartPanel, 0);
    const int32_t rowHeight = std::max<int32_t>(1, base.bottom - base.top);
    const int32_t dy = panel->rect.top - base.top;
    OwnedRow row = PanelFirstShownRecord(panel, number, v->recordState);
    const int rows = PanelRowCount(panel);
    const POINT saved = ObjDrawing().offset;
    int found = -1;
    for (int r = 0; r < rows && row; ++r) {
        ObjDrawing().offset = POINT{0, dy + r * rowHeight};
        if (ObjSend(&s, OM_INTERSECTS, 0, point)) {
            found = r;
            break;
        }
        if (!(app::RecMoveNextForPanel(row.get(), number) && OnPanelRecord(row.get(), number))) row.reset();
    }
    ObjDrawing().offset = saved;
    if (found >= 0) *record = std::move(row);
    return found;
}

}  // namespace

uint16_t ViewHitTestRecordObject(int32_t x, int32_t y, HitRecord* hit, uint16_t after) {
    LayoutRecord* l = ObjCurrentLayout();
    ViewInstance* v = ObjCurrentView();
    if (!l || !l->current.objects) return 0;
    LayoutPageEntry& page = l->current;
    const LPARAM point = static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                             static_cast<uint16_t>(x));
    // From the top of the drawing order down, continuing below `after`.
    uint16_t i = after ? page.objects[after].previous : page.lastObject;
    for (uint16_t n = 0; i && i < page.capacity && n++ < kMaxPageObjects; i = page.objects[i].previous) {
        ObjSlot& s = page.objects[i];
        if (!s.proc) continue;
        // Objects of fixed areas are tested where they are drawn.
        const bool area = s.part.code >= kPartAreaHeader && s.part.code <= kPartAreaFooter2;
        const POINT saved = ObjDrawing().offset;
        if (area && FixedAreas()) ObjDrawing().offset = FixedAreaOffsetFor(s.part.code);
        // Objects of repeating panels are met on the rows the panel shows.
        const bool repeated = s.part.code == kPartPanel && s.part.part && s.part.part != l->root &&
                              PanelListsOwnTable(l, LayoutPanelNumber(l, s.part.part));
        OwnedRow rowRecord;
        int panelRow = -1;
        bool meets = false;
        if (repeated && PanelWalksRecords(l, v, 0)) {
            panelRow = PanelRowUnder(s, point, &rowRecord);
            meets = panelRow >= 0;
        } else {
            meets = ObjSend(&s, OM_INTERSECTS, 0, point) != 0;
        }
        ObjDrawing().offset = saved;
        if (!meets) continue;
        if (hit) {
            *hit = HitRecord{};
            hit->record = v ? v->recordState : nullptr;
            if (panelRow >= 0) {
                const uint16_t first = RowSource().panelFirstRow ? RowSource().panelFirstRow(s.part.part) : 0;
                hit->panelRow = first + panelRow;
                app::RecPosFree(HitRow());
                HitRow() = rowRecord.release();
                hit->record = HitRow();
            }
            hit->panel = s.part.part;
            hit->object = i;
            hit->partCode = s.part.code;
            hit->band = PartCodeIsBand(s.part.code) ? s.part.code : 0;
            uint32_t field = 0xAAAAAAAA;
            if (ObjSend(&s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field)) == 0 && field == 0) field = 0xAAAAAAAA;
            hit->field = field;
        }
        return i;
    }
    return 0;
}

}  // namespace views
