// The panes of a grid view: the auto-scroll timers, message 2100, the
// headers with their axis, the corner box, and body painting cell by cell.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "axis_walk.h"
#include "cell_edges.h"
#include "cell_format.h"
#include "grid_items.h"
#include "grid_view.h"
#include "heading_paint.h"
#include "message_box.h"

namespace gridview {
namespace {

// Draws the headers and bodies and keeps them scrolling while the cursor rests at an edge. Each
// header holds the first visible position of its axis; a body has none of its own and walks rows,
// then columns, from the positions of its two headers. For each cell it calls
// DrawWorksheetCellText, which settles the format and records the thick borders in the view's
// edges, and right after that it reads those edges to choose the lines. The rows it walked go to
// the row header for the rest of the pass.
constexpr uint32_t kGridLineColour = 0xC0C0C0;
constexpr int kErrorMarkString = 33585;

// Keeps the three colour bytes, 0x01C0C0C0 becoming 0xC0C0C0; a set top byte would make GDI read
// the value as a palette reference.
COLORREF Plain(uint32_t colour) { return colour & 0xFFFFFF; }

// The width of one device pixel in logical units, from mapping two neighbouring points: 15 in
// twips at 96 dpi. It is never below 1, because the text placement divides by it and the lines
// take their thickness from it.
int PanePixel(HDC dc) {
    POINT p[2] = {{0, 0}, {1, 1}};
    if (!dc || !DPtoLP(dc, p, 2)) return 1;
    return std::max(1, static_cast<int>(p[1].x - p[0].x));
}

// Callers work out strips that can come out empty or inverted, such as the area below rows that
// already fill the pane; those are dropped here.
void FillTwips(HDC dc, const RECT& r, HBRUSH brush) {
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, brush);
}

// The font of a cell format; its height is in twips, the unit of the grid's
// contexts (the context's own font would be a few twips high there).
using grid::CreateFormatFont;

int TextWidth(HDC dc, const std::string& text) {
    // DT_CALCRECT only measures. DT_NOPREFIX counts an ampersand as a character, as ExtTextOutA
    // draws it.
    RECT measure{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return measure.right - measure.left;
}

// A column title on one line in its heading format: left 3 pixels in,
// centred or 3 pixels from the right; at the top, the middle or the bottom.
void DrawHeadingTitle(HDC dc, const RECT& cell, const std::string& title, const grid::CellFormat& format, int px) {
    HFONT font = CreateFormatFont(format);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, grid::IsColour(format.textColour) ? Plain(format.textColour) : GetSysColor(COLOR_BTNTEXT));
    // In these bits 0x20 centres, 0x40 sets to the right and the rest sets to the left. A text 600
    // wide in a cell from 0 to 1500 starts at 450 centred, or at 855 on the right with 15 units to
    // the pixel.
    const int horizontal = format.fontStyle & 0x70;
    int x = cell.left + 3 * px;
    if (horizontal == 0x20 || horizontal == 0x40) {
        const int width = TextWidth(dc, title);
        x = horizontal == 0x20 ? cell.left + (cell.right - cell.left - width + 1) / 2 : cell.right - 3 * px - width;
    }
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // For the bottom position the line height is rounded up to whole pixels and one pixel is
    // added: 240 units at 15 a pixel give 239 / 15 + 2 = 17 pixels, so the text starts 255 units
    // above the cell's bottom.
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
    int y = cell.top;
    if (format.fontStyle & 0x0800) y = (cell.top + cell.bottom) / 2 - tm.tmHeight / 2 - px;
    else if (format.fontStyle & 0x1000) y = cell.bottom - px * ((lineHeight - 1) / px + 2);
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &cell, title.c_str(), static_cast<UINT>(title.size()), nullptr);
    // The font must be out of the DC before it can be deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

}  // namespace

GridPaneBase::GridPaneBase(GridView* owner, RECT* rect) : mmChildWin(owner, rect, 0), owner_(owner) {}

int GridPaneBase::DefaultInput(PaneMessage& message) {
    if (message.message != WM_TIMER) return 0;
    HWND window = owner_->HostWindow();
    // The delay timer fires once and hands over to the repeating one, which ticks every 50 ms
    // until it is killed elsewhere.
    if (message.wParam == kAutoScrollDelayTimer) {
        KillTimer(window, kAutoScrollDelayTimer);
        SetTimer(window, kAutoScrollTimer, 50, nullptr);
        return 1;
    }
    if (message.wParam != kAutoScrollTimer) return 0;
    // A timer message doesn't say where the mouse is now, so the cursor is asked for and brought
    // into the window's coordinates, in which the pane's rectangle is also given.
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    const RECT pane = RectOffsetByParents();
    GridPaneBase* scroller = nullptr;
    if ((owner_->dragState & 0x2) && !(owner_->dragState & 0x4) && !owner_->IsCrosstab()) {
        // In this drag only a band of kAutoScrollEdge pixels just inside the pane's border
        // scrolls. A cursor outside the pane or well within it uses up the tick with nothing done.
        RECT inner = pane;
        InflateRect(&inner, -kAutoScrollEdge, -kAutoScrollEdge);
        if (!PtInRect(&pane, cursor) || PtInRect(&inner, cursor)) return 1;
        // A body has its column header test the edges for it; a pane that is neither body nor
        // header leaves the scroller null and does nothing.
        if (IsBody()) scroller = static_cast<GridBodyPane*>(this)->ColumnHeader();
        else if (IsHeader()) scroller = this;
    } else if (mode != 0) {
        scroller = this;
    }
    if (!scroller) return 1;
    const int pixel = owner_->PixelTwips();
    // The edge test takes twips from the pane's corner, while the mouse message built below takes
    // pixels.
    const POINT local{(cursor.x - pane.left) * pixel, (cursor.y - pane.top) * pixel};
    const int edges = scroller->EdgeTest(local);
    if (!edges) return 1;
    const int width = pane.right - pane.left, height = pane.bottom - pane.top;
    // Bits 1 and 2 are the top and bottom edge, 4 and 8 the left and right. The coordinate is
    // pulled to just inside the edge that was hit: with bit 2 in a pane 200 pixels high, y becomes
    // 199.
    const int y = (edges & 2) ? height - 1 : (edges & 1) ? 1 : cursor.y - pane.top;
    const int x = (edges & 8) ? width - 1 : (edges & 4) ? 1 : cursor.x - pane.left;
    // A made-up mouse move lets the pane's usual drag code do the scrolling though the mouse
    // stands still. The casts keep a negative coordinate within its own half of the LPARAM: -5
    // goes in as 0xFFFB.
    PaneMessage move{static_cast<LPARAM>(MAKELONG(static_cast<uint16_t>(x), static_cast<uint16_t>(y))), 0,
                     WM_MOUSEMOVE, window};
    OnMouseMove(move);
    return 1;
}

GridHeaderPane::GridHeaderPane(GridView* owner, RECT* rect, int orientation)
    : GridPaneBase(owner, rect), orientation_(orientation) {}

// Makes the three positions start from one place and takes the axis from that position, so the two
// can't disagree. A null position leaves the header without an axis, and it then paints as an
// empty area.
void GridHeaderPane::SetAxis(const grid::VPos* position) {
    // The position may be one of the pane's own (taking the axis again from
    // its first visible entry): cloned before they go.
    std::unique_ptr<grid::VPos> taken = position ? position->Clone() : nullptr;
    firstVisible_.reset();
    iteration_.reset();
    press_.reset();
    axis_ = nullptr;
    if (!taken) return;
    iteration_ = taken->Clone();
    press_ = taken->Clone();
    // Read before the move below, which empties the pointer.
    axis_ = taken->Owner();
    firstVisible_ = std::move(taken);
}

int GridHeaderPane::DefaultInput(PaneMessage& message) {
    if (message.message == WM_COMMAND) {
        const int command = LOWORD(message.wParam);
        // On these commands a record axis starts again from its first entry; other axes keep their
        // place.
        if ((command == 4398 || command == 4399 || command == 4408) && axis_ &&
            axis_->TypeCode() == grid::kCodeRecordPart) {
            SetAxis(axis_->First());
            return 0;
        }
    }
    if (message.message == kGridSelectionChanged) {
        // A column header heeds bit 2 and a row header bit 1. A value of 3 repaints both kinds, a
        // value of 1 only the row headers.
        SelectionChanged(static_cast<int>(message.wParam) & (orientation_ == 1 ? 2 : 1));
        return 0;
    }
    return GridPaneBase::DefaultInput(message);
}

void GridHeaderPane::SelectionChanged(int which) {
    if (!which) return;
    ++selectionRepaints;
    InvalidateOwnRect(0, FALSE);
}

void GridHeaderPane::DrawEmptyArea(HDC dc) {
    const RECT logical = GetLogicalRect(dc);
    const int w = logical.right - logical.left, h = logical.bottom - logical.top;
    const int px = PanePixel(dc);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    // System colour brushes belong to Windows and are not deleted.
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    // A column header gets a shadow line at the bottom and a groove six pixels high in the middle,
    // if there is room. With h 300 and 15 units to the pixel the groove starts at 105: light from
    // 105 to 120, shadow from 180 to 195.
    if (orientation_ == 1) {
        FillTwips(dc, RECT{0, h - px, w, h}, shadow);
        if (h > 6 * px) {
            const int top = (h - 6 * px) / 2;
            FillTwips(dc, RECT{0, top, w, top + px}, light);
            FillTwips(dc, RECT{0, top + 5 * px, w, top + 6 * px}, shadow);
        }
    } else {
        FillTwips(dc, RECT{w - px, 0, w, h}, shadow);
        // The groove's lines run eight pixels in from either side, so a narrower header would have
        // them cross.
        if (w > 16 * px) {
            FillTwips(dc, RECT{8 * px, 0, 9 * px, h}, light);
            FillTwips(dc, RECT{w - 9 * px, 0, w - 8 * px, h}, shadow);
        }
    }
}

void GridHeaderPane::DrawDropButton(HDC dc, const RECT& rect) {
    const int px = PanePixel(dc);
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
    // The highlight goes over the frame's top and left sides and stops a pixel short, which leaves
    // the shadow whole at the far corners.
    FillTwips(dc, RECT{rect.left, rect.top, rect.right - px, rect.top + px}, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FillTwips(dc, RECT{rect.left, rect.top, rect.left + px, rect.bottom - px}, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    HBITMAP arrow = LoadBitmapA(nullptr, MAKEINTRESOURCE(OBM_COMBO));
    // Without the system's arrow bitmap the button stays blank.
    if (!arrow) return;
    BITMAP info{};
    GetObjectA(arrow, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, arrow);
    // Each bitmap pixel is stretched to one device pixel's worth of logical units. SRCAND then
    // lets the white of the bitmap show the button face and draws only the dark arrow.
    const int w = info.bmWidth * px, h = info.bmHeight * px;
    const int x = rect.left + (rect.right - rect.left - w) / 2;
    const int y = rect.top + (rect.bottom - rect.top - h) / 2;
    StretchBlt(dc, x, y, w, h, memory, 0, 0, info.bmWidth, info.bmHeight, SRCAND);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(arrow);
}

void GridHeaderPane::PaintEntry(HDC dc, grid::GridItem& item, int offset, int extent, int depth, int px,
                                HBRUSH face) {
    // The offset and extent run along the axis and the depth across it. Offset 1500, extent 900
    // and depth 300 give a column the rectangle 1500, 0, 2400, 300 and a row 0, 1500, 300, 2400.
    const RECT cell = orientation_ == 1 ? RECT{offset, 0, offset + extent, depth} : RECT{0, offset, depth, offset + extent};
    if (orientation_ == 1 && item.IsFieldColumn()) {
        // A column's heading in its own format: fill, title and edges.
        grid::HeadingPaint how;
        how.pixel = px;
        how.forOutput = (owner_->state & kStateMetafile) != 0;
        how.intoForm = (owner_->state & kStateForm) != 0;
        grid::PaintHeading(item, dc, RECT{cell.left, cell.top, cell.right, cell.bottom - px}, *axis_, how);
        // Set again for the entries that follow, whose titles are drawn over a face already
        // filled.
        SetBkMode(dc, TRANSPARENT);
        return;
    }
    // A heading covers the empty area's groove; the header's outer shadow
    // edge stays.
    FillTwips(dc, orientation_ == 1 ? RECT{cell.left, cell.top, cell.right, cell.bottom - px}
                                    : RECT{cell.left, cell.top, cell.right - px, cell.bottom},
              face);
    if (orientation_ == 1) {
        // Drawn with the pen that PaintSelf selected. LineTo leaves out its end point, so running
        // to the full depth stays within the header.
        MoveToEx(dc, cell.right - px, 0, nullptr);
        LineTo(dc, cell.right - px, depth);
        if (const auto* title = item.GetTitle(); title && *title) {
            const RECT text{cell.left, cell.top, cell.right - px, cell.bottom};
            DrawHeadingTitle(dc, text, **title, *item.HeadingFormatFor(axis_->headingFormat), px);
        }
    } else {
        MoveToEx(dc, 0, cell.bottom - px, nullptr);
        LineTo(dc, depth, cell.bottom - px);
    }
}

int GridHeaderPane::PaintSelf(HDC dc) {
    DrawEmptyArea(dc);
    if (!axis_ || !firstVisible_) return 0;
    const RECT logical = GetLogicalRect(dc);
    const int limit = orientation_ == 1 ? logical.right - logical.left : logical.bottom - logical.top;
    const int depth = orientation_ == 1 ? logical.bottom - logical.top : logical.right - logical.left;
    const int px = PanePixel(dc);
    // A pen of width 0 is one device pixel wide under any mapping.
    HPEN shadow = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int offset = 0;
    // A crosstab's entry painted last, and whether entries of no extent
    // came after it.
    std::optional<grid::CrosstabPosition> previous;
    bool hidden = false;
    for (AxisWalk at(*this); offset < limit && !at.AtEnd(); at.Next()) {
        grid::GridItem* item = axis_->ItemAt(at.At());
        // An entry without an item ends the walk, as there is no extent to go on from.
        if (!item) break;
        const int extent = std::max(0, static_cast<int>(item->GetExtent()));
        // Rows share one height: at 0 the rest takes no room either.
        if (extent == 0 && axis_->TypeCode() == grid::kCodeRecordPart) break;
        if (at.At().IsKind(grid::kCodeCrosstabAxis)) {
            auto& entry = static_cast<grid::CrosstabPosition&>(at.At());
            if (extent == 0) {
                // Only entries that follow a painted one count as hidden. With extents 900, 0 and
                // 600 the third is painted at offset 900, with the first as its neighbour and the
                // hidden mark set.
                hidden = previous.has_value();
                continue;
            }
            PaintCrosstabEntry(dc, entry, previous ? &*previous : nullptr, offset, extent, depth, limit, hidden, px,
                               face);
            // A copy, because the walk's own position moves on.
            previous.emplace(entry);
            hidden = false;
        } else if (extent > 0) {
            PaintEntry(dc, *item, offset, extent, depth, px, face);
        }
        offset += extent;
    }
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    return 0;
}

int GridCornerBox::PaintSelf(HDC dc) {
    const RECT logical = GetLogicalRect(dc);
    const RECT all{0, 0, logical.right - logical.left, logical.bottom - logical.top};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    return 0;
}

// The two headers are only pointed to: the pane reads its first column and row from them, so they
// must outlive its painting.
GridBodyPane::GridBodyPane(GridView* owner, RECT* rect, GridHeaderPane* columns, GridHeaderPane* rows)
    : GridPaneBase(owner, rect), columns_(columns), rows_(rows) {}

int GridBodyPane::PaneKind() const {
    const grid::GridBody* body = owner_->GridBodyPart();
    return body ? body->TypeCode() : 0;
}

int GridBodyPane::DefaultInput(PaneMessage& message) {
    if (message.message == kGridSelectionChanged) {
        // The mask goes through whole, unlike in a header: a change on either axis alters the
        // cells shown here.
        SelectionChanged(static_cast<int>(message.wParam));
        return 0;
    }
    return GridPaneBase::DefaultInput(message);
}

void GridBodyPane::SelectionChanged(int which) {
    if (!which || IsRectEmpty(&Rect())) return;
    ++selectionRepaints;
    InvalidateOwnRect(0, FALSE);
}

int GridBodyPane::PaintSelf(HDC dc) {
    grid::GridPart* columns = owner_->ColumnAxis();
    grid::GridPart* rows = owner_->RowAxis();
    if (!columns || !rows || !columns_->FirstVisible() || !rows_->FirstVisible()) return 0;
    const uint16_t state = owner_->state;
    const bool rendering = (state & kStateMetafile) != 0;
    const bool form = (state & kStateForm) != 0;
    const bool decorations = !(state & kStateNoDecorations);
    const bool gridLines = decorations && !owner_->NoGridLines() && !form;
    const bool everyRow = (state & kStateEveryRow) != 0;
    const int px = PanePixel(dc);
    const RECT logical = GetLogicalRect(dc);
    // A metafile has no pane to stop at, so a fixed limit takes the place of the pane's size.
    const int limitR = rendering ? kMetafileLimit : logical.right - logical.left;
    const int limitB = rendering ? kMetafileLimit : logical.bottom - logical.top;
    owner_->state = static_cast<uint16_t>(owner_->state & ~kStateRepaint);

    HBRUSH lines = CreateSolidBrush(kGridLineColour);
    // Cloned, since walking the header's own position would scroll the header.
    std::unique_ptr<grid::VPos> row = rows_->FirstVisible()->Clone();
    // The rows walked are kept for the row header and the marks painted
    // after this pane in the same pass (not when every row is painted: a
    // print walks them all, and has no header or marks to serve).
    WalkedRows walked{everyRow ? 0u : owner_->PaintPass(), {}, false};
    // The thick edges' brushes, made again when their colour changes.
    struct EdgeBrush {
        HBRUSH brush = nullptr;
        uint32_t colour = 0;
        HBRUSH For(const grid::CellBorder& border) {
            const uint32_t wanted = grid::IsColour(border.colour) ? (border.colour & 0xFFFFFF) : 0;
            // The test for no brush is needed for black: the colour starts at 0 and would match a
            // black border before a brush was made.
            if (!brush || colour != wanted) {
                if (brush) DeleteObject(brush);
                brush = CreateSolidBrush(wanted);
                colour = wanted;
            }
            return brush;
        }
        ~EdgeBrush() {
            if (brush) DeleteObject(brush);
        }
    } leftEdge, topEdge;
    CellEdges& edges = owner_->edges;
    edges.BeginPass();
    int top = 0, rightReached = 0;
    bool anyRow = false;
    while (top < limitB || everyRow) {
        if (row->AtEnd()) {
            // Set only when the rows ran out, so a walk stopped by the pane's edge isn't taken for
            // the whole set.
            walked.complete = true;
            break;
        }
        grid::GridItem* rowItem = rows->ItemAt(*row);
        if (!rowItem) break;
        const int height = std::max(0, static_cast<int>(rowItem->GetExtent()));
        // With rows of no height top would never grow, and the loop would go through all the
        // records.
        if (height == 0 && rows->TypeCode() == grid::kCodeRecordPart) break;
        // In a form no row is cut: with a height of 1000 and rows of 300 the fourth would end at
        // 1200, so three are painted.
        if (form && top + height > limitB) break;
        // Set around the row's cells only; DrawWorksheetCellText passes it on to the border
        // tracking.
        owner_->state |= kStatePaintPass;
        edges.BeginRow();
        std::unique_ptr<grid::VPos> column = columns_->FirstVisible()->Clone();
        int left = 0;
        while (!column->AtEnd() && (left < limitR || everyRow)) {
            grid::GridItem* columnItem = columns->ItemAt(*column);
            if (!columnItem) break;
            const int width = std::max(0, static_cast<int>(columnItem->GetExtent()));
            if (width > 0) {
                // Comes before the lines, because it fills in the edges read next and its
                // background would cover them.
                owner_->DrawWorksheetCellText(dc, left, top, *column, *row, *rowItem, *columnItem);
                const bool thickTop = decorations && (edges.sides & kThickTop);
                const bool thickLeft = decorations && (edges.sides & kThickLeft);
                // A thin left line starts below a thick top one, two pixels down. Where both sides
                // are thick the top is drawn last and takes the corner.
                if (gridLines && !thickLeft)
                    FillTwips(dc, RECT{left, top + (thickTop ? 2 * px : 0), left + px, top + height}, lines);
                if (gridLines && !thickTop) FillTwips(dc, RECT{left, top, left + width, top + px}, lines);
                if (thickLeft) FillTwips(dc, RECT{left, top, left + 2 * px, top + height}, leftEdge.For(edges.left));
                if (thickTop) FillTwips(dc, RECT{left, top, left + width, top + 2 * px}, topEdge.For(edges.top));
                // Counts the columns that have a width, so hidden ones take no place in the edges'
                // record.
                ++edges.column;
            }
            left += width;
            column->Next();
        }
        owner_->state = static_cast<uint16_t>(owner_->state & ~kStatePaintPass);
        rightReached = std::max(rightReached, left);
        anyRow = true;
        top += height;
        if (walked.pass) walked.rows.push_back(row->Clone());
        row->Next();
    }
    if (walked.pass) rows_->KeepWalkedRows(std::move(walked));
    // Cells draw only their left and top lines, so the outer right and bottom ones are added here,
    // held to the pane. Three rows of 300 in a taller pane close with a line at 900.
    if (gridLines && anyRow) {
        FillTwips(dc, RECT{0, std::min(top, limitB), std::min(rightReached, limitR), std::min(top, limitB) + px}, lines);
        FillTwips(dc, RECT{std::min(rightReached, limitR), 0, std::min(rightReached, limitR) + px, std::min(top, limitB)},
                  lines);
    }
    if (owner_->scrollBarsShown && decorations && !rendering && !form) {
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        if (!face) face = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        // What lies past the closing lines is filled in two strips: below the rows over the full
        // width, then right of the columns down to the last row.
        FillTwips(dc, RECT{0, top + px, limitR + px, limitB + px}, face);
        FillTwips(dc, RECT{rightReached + px, 0, limitR + px, top + px}, face);
    }
    DeleteObject(lines);
    owner_->state = static_cast<uint16_t>(owner_->state & ~kStateRepaint);
    return 0;
}

// The first format found wins: the cell's override, the row's, the column's, then the column
// axis's default. The result may refer to scratch, so it is good only while the caller's scratch
// lives and isn't reused.
const grid::CellFormat& GridView::EffectiveFormat(grid::GridItem& columnItem, grid::GridItem& rowItem,
                                                  grid::CellFormat& scratch, grid::VPos* column,
                                                  grid::VPos* row) const {
    if (column && row && body_ &&
        (body_->TypeCode() == grid::kCodeWorksheetBody || body_->TypeCode() == grid::kCodeCrosstabBody)) {
        auto* sheet = static_cast<grid::WorksheetBody*>(body_.get());
        if (!sheet->overrides.empty())
            if (grid::CellOverride* cell = sheet->FindOverride(*column, *row); cell && cell->format)
                return *cell->format;
    }
    auto withLineBits = [&](const grid::CellFormat& f, uint16_t bits) -> const grid::CellFormat& {
        scratch.Assign(f);
        // The line bits follow the line colour: a column format with flags 0x13 and no line colour
        // comes out as 0x10. It is done on the copy, which leaves the item's format as it was.
        scratch.flags = grid::IsColour(f.lineColour) ? (scratch.flags | bits) : (scratch.flags & ~bits);
        return scratch;
    };
    if (rowItem.bodyFormat) return withLineBits(*rowItem.bodyFormat, 0xC);
    if (columnItem.bodyFormat) return withLineBits(*columnItem.bodyFormat, 0x3);
    if (ColumnAxis()) return ColumnAxis()->bodyFormat;
    return scratch;
}

void GridView::DrawWorksheetCellText(HDC dc, int x, int y, grid::VPos& column, grid::VPos& row,
                                     grid::GridItem& rowItem, grid::GridItem& columnItem) {
    const int px = PanePixel(dc);
    // The right-hand pixel is left out of the cell's text and fill.
    const RECT cell{x, y, x + static_cast<int>(columnItem.GetExtent()) - px, y + static_cast<int>(rowItem.GetExtent())};
    grid::StampedCellFormat scratch;  // keeps the stamps of a stamped format
    const grid::CellFormat& format = EffectiveFormat(columnItem, rowItem, scratch, &column, &row);
    TrackCellBorders(edges, format, (state & kStatePaintPass) != 0);

    CellContent content = CellValue(column, row, rowItem, columnItem);
    // A formula that did not compile is marked with the short error text.
    if (content.error) content.text = app::UtilLoadText(kErrorMarkString).substr(0, 3);
    const std::string& text = content.text;
    const bool number = content.number, memo = content.memo;

    // By default numbers go right (0x40) and other content left (0x10), both at the bottom
    // (0x1000); with flag 0x10 the format's own bits are used instead.
    uint16_t align = number ? 0x3040 : 0x3010;
    if (format.flags & 0x10) align = static_cast<uint16_t>((format.fontStyle & 0x70) | (format.fontStyle & 0x1800) | 0x2000);

    HFONT font = CreateFormatFont(format);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, grid::IsColour(format.textColour) ? Plain(format.textColour) : 0);
    const bool fill = grid::IsColour(format.fillColour);
    if (fill) SetBkColor(dc, Plain(format.fillColour));
    SetBkMode(dc, fill ? OPAQUE : TRANSPARENT);
    const UINT opaque = fill ? ETO_OPAQUE : 0;

    // In a metafile even memos and texts with line breaks go out as one line.
    const bool singleLine = (state & kStateMetafile) || (!memo && text.find_first_of("\r\n\t") == std::string::npos);
    const int horizontal = align & 0x70;
    if (singleLine) {
        int tx = x + 3 * px;
        if (horizontal != 0x10 && !text.empty()) {
            const int textWidth = TextWidth(dc, text);
            tx = horizontal == 0x20 ? x + (cell.right - cell.left - textWidth + 1) / 2 : cell.right - 3 * px - textWidth;
        }
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
        const int ty = cell.bottom - px * ((lineHeight - 1) / px + 2);
        ExtTextOutA(dc, tx, ty, ETO_CLIPPED | opaque, &cell, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    } else {
        RECT area = cell;
        if (horizontal == 0x10) area.left += 3 * px;
        if (horizontal == 0x40) area.right -= 3 * px;
        const UINT hFlag = horizontal == 0x20 ? DT_CENTER : horizontal == 0x40 ? DT_RIGHT : DT_LEFT;
        // Measured on a copy, because DT_CALCRECT rewrites its rectangle. The wrapping flags must
        // match those of the drawing below, or the height would be for other line breaks.
        RECT measure = area;
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measure,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | hFlag);
        // In a cell 900 high, a text of 480 at 15 units to the pixel leaves 405: the middle moves
        // it down 202, the bottom 405. A text too tall gets 0 and starts at the top, losing its
        // end.
        int free = (cell.bottom - cell.top) - (measure.bottom - measure.top) - px;
        if (free < 0) free = 0;
        if (align & 0x0800) OffsetRect(&area, 0, free / 2);
        else if (align & 0x1000) OffsetRect(&area, 0, free);
        // An empty string draws no text but fills the whole cell, with the indents that DrawTextA
        // would leave bare.
        ExtTextOutA(dc, cell.left, cell.top, ETO_CLIPPED | opaque, &cell, "", 0, nullptr);
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | hFlag);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

}  // namespace gridview
