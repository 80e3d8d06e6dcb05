/*
 * Draws one column heading with GDI, or hands its title to a callback and draws nothing.
 * PaintHeading chooses the format, sets font and colours in the device context and measures the
 * title, which decides between the wrapped and the one-line painter. Both painters fill the whole
 * cell, so the edge lines must come after them. Distances given in pixels are scaled by the pixel
 * size from HeadingPaint.
 */
#include "heading_paint.h"

#include <algorithm>
#include <optional>
#include <string>

namespace grid {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kIndentPixels = 3;

COLORREF FillOf(const CellFormat& format, const HeadingPaint& how) {
    // The button face follows the system colours on screen, but turns white for output.
    if (format.fillColour == kButtonFace) return how.forOutput ? kWhite : GetSysColor(COLOR_BTNFACE);
    return PlainColour(format.fillColour);
}

// The title wrapped at words inside the cell, moved down by the free height
// as the vertical alignment asks.
void DrawWrapped(HDC dc, const RECT& rect, const std::string& title, uint16_t style, int px) {
    const uint16_t horizontal = style & 0x70;
    RECT area = rect;
    // Anything other than left or right is centred here, whereas DrawOneLine centres only 0x20 and
    // otherwise starts at the left.
    UINT align = DT_CENTER;
    if (horizontal == 0x10) {
        area.left += kIndentPixels * px;
        align = DT_LEFT;
    } else if (horizontal == 0x40) {
        area.right -= kIndentPixels * px;
        align = DT_RIGHT;
    }
    // DT_CALCRECT overwrites the rectangle it is given, so the measuring is done on a copy.
    RECT measure = area;
    const UINT flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | align;
    DrawTextA(dc, title.c_str(), static_cast<int>(title.size()), &measure, flags | DT_CALCRECT);
    const int free = (rect.bottom - rect.top) - (measure.bottom - measure.top);
    // With a cell 60 high and text 40 high, 20 are free: centred text moves down 10, bottom text
    // 20. Text that is too tall stays at the top.
    if (free > 0) {
        if (style & 0x0800) area.top += free / 2;
        else if (style & 0x1000) area.top += free;
    }
    // Fills the whole cell with the background colour, because DrawTextA paints only behind its
    // text.
    ExtTextOutA(dc, rect.left, rect.top, ETO_OPAQUE, &rect, "", 0, nullptr);
    DrawTextA(dc, title.c_str(), static_cast<int>(title.size()), &area, flags);
}

void DrawOneLine(HDC dc, const RECT& rect, const std::string& title, uint16_t style, const HeadingPaint& how,
                 const TEXTMETRICA& tm, int width) {
    const int px = how.pixel;
    const uint16_t horizontal = style & 0x70;
    int x = rect.left + kIndentPixels * px;
    if (horizontal == 0x20) x = rect.left + (rect.right - rect.left - width) / 2;
    else if (horizontal == 0x40) x = rect.right - kIndentPixels * px - width;
    const int leading = how.noLeading ? 0 : tm.tmExternalLeading;
    int y = rect.top;
    // The line height is rounded up to whole pixels and one more is left below: 200 at 15 per
    // pixel gives 199 / 15 + 2 = 15 pixels, so y lies 225 above the bottom.
    if (style & 0x1000) y = rect.bottom - px * ((tm.tmHeight + leading - 1) / px + 2);
    else if (style & 0x0800) y = (rect.top + rect.bottom) / 2 - tm.tmHeight / 2 - px;
    // Clips the title and fills the cell in one call, so no separate fill is needed.
    ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &rect, title.c_str(), static_cast<UINT>(title.size()), nullptr);
}

// LineTo leaves out its end point, which is why some callers pass right + 1. The old pen goes back
// in before the new one is deleted, as a selected pen must not be deleted.
void Line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawLines(HDC dc, const RECT& rect, const CellFormat& format, const HeadingPaint& how) {
    const int px = how.pixel;
    // Without a line colour the closing lines lie one pixel further in.
    const int in = IsColour(format.lineColour) ? 0 : px;
    // The right and bottom edges of a rectangle lie just outside it: a right edge of 100 with a
    // pixel of 1 gives 99, or 98 without a line colour.
    const int left = rect.left, top = rect.top, right = rect.right - px - in, bottom = rect.bottom - px - in;
    if (how.forOutput || how.intoForm) {
        const COLORREF black = 0;
        Line(dc, black, left, bottom, left, top);
        // Output and forms get plain black lines, the top one only on column headings; a heading
        // of depth one goes without its right and bottom lines.
        if (how.columnHeading) Line(dc, black, left, top, right + 1, top);
        if (!how.depthOne) {
            Line(dc, black, right, top, right, bottom);
            Line(dc, black, left, bottom, right + 1, bottom);
        }
        return;
    }
    const bool face = format.fillColour == kButtonFace;
    auto colourOf = [&](int side, int system) {
        // A button face takes its light and dark edges from the system; other fills use the border
        // colour of each side.
        return face ? GetSysColor(system) : PlainColour(format.borders[static_cast<size_t>(side)].colour);
    };
    // From the bottom-left corner round: left, top, right, bottom.
    Line(dc, colourOf(0, COLOR_BTNHIGHLIGHT), left, bottom, left, top);
    Line(dc, colourOf(1, COLOR_BTNHIGHLIGHT), left, top, right, top);
    Line(dc, colourOf(2, COLOR_BTNSHADOW), right, top, right, bottom);
    Line(dc, colourOf(3, COLOR_BTNSHADOW), right, bottom, left, bottom);
}

}  // namespace

HFONT CreateFormatFont(const CellFormat& format) {
    // A negative height asks for character height rather than cell height, and 0 would mean a
    // default size, hence the minimum of 1. The caller must delete the font.
    return CreateFontA(-std::max(1, static_cast<int>(format.fontHeight)), 0, 0, 0,
                       (format.fontStyle & 0x1) ? FW_BOLD : FW_NORMAL, (format.fontStyle & 0x2) ? 1 : 0,
                       (format.fontStyle & 0x4) ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
}

void PaintHeading(const GridItem& item, HDC dc, const RECT& rect, const GridPart& part, const HeadingPaint& how) {
    if (!item.IsFieldColumn()) return;
    const std::optional<std::string>* title = item.GetTitle();
    const std::string text = title && *title ? **title : std::string();
    // Text output ends here, before any GDI object is made.
    if (how.textOutput) {
        how.textOutput(text);
        return;
    }
    const CellFormat& format = *item.HeadingFormatFor(part.headingFormat);
    HFONT font = CreateFormatFont(format);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Background mode and both colours stay set in the device context afterwards; only the font is
    // put back.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, FillOf(format, how));
    SetTextColor(dc, IsColour(format.textColour) ? PlainColour(format.textColour) : GetSysColor(COLOR_BTNTEXT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Wrapping needs a title that is too wide and a cell higher than five thirds of a line: for a
    // line of 15, height 25 stays on one line and 26 wraps.
    if (size.cx > width && height * 3 > lineHeight * 5) DrawWrapped(dc, rect, text, format.fontStyle, how.pixel);
    else DrawOneLine(dc, rect, text, format.fontStyle, how, tm, size.cx);
    DrawLines(dc, rect, format, how);
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

}  // namespace grid
