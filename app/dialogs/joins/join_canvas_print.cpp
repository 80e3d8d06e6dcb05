// Printing the join diagram (message 1224): the boxes at their canvas
// positions, scaled to a 10-point font at the printer's resolution, each
// drawn as its caption and one cell per field, with the join lines; the
// diagram is cut into page tiles, left to right, then the next row.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "join_canvas.h"
#include "platform/win_print.h"
#include "platform/win_system.h"

namespace {

// Takes a snapshot of the canvas's list boxes as printer-unit rectangles and strings, works out
// how many pages that covers, and draws it. Measure builds the snapshot, Tiles divides its extent
// by the page size, and the print routine repeats the whole drawing for each tile with the origin
// moved. The join pairs are not part of the snapshot: they are read from the canvas while each
// page is drawn, so the canvas must live until printing ends. The caller supplies the printer DC,
// while the font is made and deleted within each public call.
struct PrintedBox {
    // Index into the canvas's node array; the join pairs name their tables by the same number,
    // which is how lines find their boxes.
    uint16_t node;
    RECT rect;   // printer units, from the diagram's top left
    int caption;  // caption height
    std::string title;
    std::vector<std::string> fields;
};

struct PrintedDiagram {
    std::vector<PrintedBox> boxes;
    int lineHeight = 1;
    // Union of all box rectangles; after Measure's shift, right and bottom count from the page
    // origin at 0.
    RECT extent{};
};

HFONT PrinterFont(HDC printer) {
    LOGFONTA lf{};
    // A negative height asks for character height without internal leading: at 600 dpi, 10 * 600 /
    // 72 gives -83.
    lf.lfHeight = -MulDiv(10, GetDeviceCaps(printer, LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Arial");
    return CreateFontIndirectA(&lf);
}

std::string ItemText(HWND box, int row) {
    const LRESULT length = SendMessageA(box, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    // LB_ERR is -1, so a failed length is raised to 0; the extra byte holds the terminator that
    // LB_GETTEXT writes.
    std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    SendMessageA(box, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The boxes in printer units: positions scaled from screen characters and
// lines to the printer font's, sizes from the printer font.
PrintedDiagram Measure(HWND canvas, HDC printer, HFONT font) {
    PrintedDiagram d;
    uint16_t count = 0;
    const JoinCanvasNode* nodes = JoinCanvasNodes(canvas, &count);
    // Without nodes the diagram stays empty, which Tiles turns into 0 by 0 pages.
    if (!nodes) return d;
    HGDIOBJ old = SelectObject(printer, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(printer, &tm);
    SelectObject(printer, old);
    const int charWidth = static_cast<int>(tm.tmAveCharWidth) + 2, lineHeight = std::max(1, static_cast<int>(tm.tmHeight));
    int screenChar = 1, screenLine = 1;
    JoinCanvasCharSize(canvas, &screenChar, &screenLine);
    // Window positions are relative to the scrolled view; adding the scroll offsets gives places
    // that don't depend on what is currently visible.
    const int sx = GetScrollPos(canvas, SB_HORZ), sy = GetScrollPos(canvas, SB_VERT);
    d.lineHeight = lineHeight;
    bool any = false;
    for (uint16_t k = 1; k < count; ++k) {
        const JoinCanvasNode& n = nodes[k];
        if (!n.box) continue;
        RECT r{};
        GetWindowRect(n.box, &r);
        MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&r), 2);
        PrintedBox box{k, {}, lineHeight + lineHeight / 3, {}, {}};
        char title[300] = {};
        GetWindowTextA(n.box, title, sizeof title);
        box.title = title;
        const LRESULT rows = SendMessageA(n.box, LB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < rows; ++row) box.fields.push_back(ItemText(n.box, static_cast<int>(row)));
        const int left = MulDiv(r.left + sx, charWidth, screenChar), top = MulDiv(r.top + sy, lineHeight, screenLine);
        // With a line height of 83 the caption is 83 + 27 = 110, so a box of five fields is 110 +
        // 415 = 525 high.
        box.rect = RECT{left, top, left + (n.width + 1) * charWidth,
                        top + box.caption + static_cast<int>(box.fields.size()) * lineHeight};
        if (!any) d.extent = box.rect;
        else UnionRect(&d.extent, &d.extent, &box.rect);
        any = true;
        d.boxes.push_back(std::move(box));
    }
    // The diagram starts at the page's top left, with the layout's margin.
    const int dx = std::min(0, static_cast<int>(d.extent.left)), dy = std::min(0, static_cast<int>(d.extent.top));
    // dx and dy are never positive: a left edge at -120 moves everything right by 120, while one
    // at 50 keeps its gap.
    for (PrintedBox& b : d.boxes) OffsetRect(&b.rect, -dx, -dy);
    OffsetRect(&d.extent, -dx, -dy);
    return d;
}

// Null means the table was not measured, and DrawLines then skips the pair.
const PrintedBox* BoxOf(const PrintedDiagram& d, uint16_t node) {
    for (const PrintedBox& b : d.boxes)
        if (b.node == node) return &b;
    return nullptr;
}

void DrawBox(HDC dc, const PrintedBox& b, int lineHeight) {
    Rectangle(dc, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
    RECT caption{b.rect.left + 3, b.rect.top, b.rect.right, b.rect.top + b.caption};
    // DT_NOPREFIX prints an ampersand in a name as itself instead of underlining the next letter.
    DrawTextA(dc, b.title.c_str(), -1, &caption, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    for (size_t row = 0; row < b.fields.size(); ++row) {
        const int top = b.rect.top + b.caption + static_cast<int>(row) * lineHeight;
        Rectangle(dc, b.rect.left, top, b.rect.right, top + lineHeight);
        RECT cell{b.rect.left + 3, top, b.rect.right, top + lineHeight};
        DrawTextA(dc, b.fields[row].c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

void DrawLines(HDC dc, HWND canvas, const PrintedDiagram& d) {
    for (const JoinCanvasPairRef& ref : JoinCanvasPairs(canvas)) {
        const PrintedBox* a = BoxOf(d, ref.tableA);
        const PrintedBox* b = BoxOf(d, ref.tableB);
        if (!a || !b) continue;
        // Aims at the middle of the field's cell, so this must match the row arithmetic in
        // DrawBox: caption 110, line height 83 and row 2 give 110 + 166 + 41 = 317 below the box's
        // top.
        const int ya = a->rect.top + a->caption + ref.rowA * d.lineHeight + d.lineHeight / 2;
        const int yb = b->rect.top + b->caption + ref.rowB * d.lineHeight + d.lineHeight / 2;
        // The line joins the facing edges, from the right side of the box further left to the left
        // side of the other.
        if (a->rect.left <= b->rect.left) {
            MoveToEx(dc, a->rect.right, ya, nullptr);
            LineTo(dc, b->rect.left, yb);
        } else {
            MoveToEx(dc, b->rect.right, yb, nullptr);
            LineTo(dc, a->rect.left, ya);
        }
    }
}

void Tiles(HDC printer, const PrintedDiagram& d, int* across, int* down) {
    const int pageWidth = GetDeviceCaps(printer, HORZRES), pageHeight = GetDeviceCaps(printer, VERTRES);
    *across = *down = 0;
    // Also keeps the divisions below from dividing by zero. They round up: on a page 4800 wide, an
    // extent of 4800 takes one page and 5000 takes two.
    if (d.boxes.empty() || pageWidth <= 0 || pageHeight <= 0) return;
    *across = (static_cast<int>(d.extent.right) + pageWidth - 1) / pageWidth;
    *down = (static_cast<int>(d.extent.bottom) + pageHeight - 1) / pageHeight;
}

}  // namespace

void JoinCanvasPrintTiles(HWND canvas, HDC printer, int* across, int* down) {
    *across = *down = 0;
    if (!printer) return;
    HFONT font = PrinterFont(printer);
    if (!font) return;
    Tiles(printer, Measure(canvas, printer, font), across, down);
    DeleteObject(font);
}

// Returns the number of tiles gone through, 0 without a printer DC or font. StartDoc and EndDoc
// are not called here, so the caller must already have the print job open.
int JoinCanvasPrint(HWND canvas, HDC printer) {
    if (!printer) return 0;
    HFONT font = PrinterFont(printer);
    if (!font) return 0;
    HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The diagram is drawn in device units: a print job hands over its DC
    // mapped in twips.
    const int saved = SaveDC(printer);
    // Must precede Measure: text metrics come back in logical units, and only in MM_TEXT do they
    // agree with the pixel page sizes from GetDeviceCaps.
    SetMapMode(printer, MM_TEXT);
    SetWindowOrgEx(printer, 0, 0, nullptr);
    const PrintedDiagram d = Measure(canvas, printer, font);
    int across = 0, down = 0;
    Tiles(printer, d, &across, &down);
    const int pageWidth = GetDeviceCaps(printer, HORZRES), pageHeight = GetDeviceCaps(printer, VERTRES);
    int pages = 0;
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column) {
            StartPage(printer);
            SetMapMode(printer, MM_TEXT);
            // For page width 4800, column 1 puts x = 5000 at 200; what falls outside the page is
            // clipped, so a box across a seam continues on the next sheet.
            SetViewportOrgEx(printer, -column * pageWidth, -row * pageHeight, nullptr);
            HGDIOBJ oldFont = SelectObject(printer, font);
            // Rectangle fills with the current brush; the null brush leaves just outlines, so
            // overlapping boxes don't blank each other.
            HGDIOBJ oldBrush = SelectObject(printer, GetStockObject(NULL_BRUSH));
            SetBkMode(printer, TRANSPARENT);
            for (const PrintedBox& b : d.boxes) DrawBox(printer, b, d.lineHeight);
            DrawLines(printer, canvas, d);
            SelectObject(printer, oldBrush);
            // The font has to be out of the DC before DeleteObject below can free it.
            SelectObject(printer, oldFont);
            SetViewportOrgEx(printer, 0, 0, nullptr);
            EndPage(printer);
            ++pages;
        }
    // Gives the caller back its own mapping mode and origins.
    RestoreDC(printer, saved);
    DeleteObject(font);
    SetCursor(before);
    return pages;
}
