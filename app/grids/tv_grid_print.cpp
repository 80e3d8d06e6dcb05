// Printing the grid control (message 1148): the grid is laid out over the
// page half an inch from the left and an inch from the top, one page per
// pageful of rows, each with the title, the date and the page number.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app_state.h"
#include "locale_settings.h"
#include "platform/win_gdi.h"
#include "platform/win_print.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "tv_grid_pane.h"
#include "VLMRES_ids.h"

namespace tvgrid {
namespace {

std::string PageText(int page) {
    char format[80] = "Page %s";
    if (app::App().resources) LoadStringA(app::App().resources, IDS_GRID_PAGE_NUMBER, format, sizeof format);
    const std::string number = std::to_string(page);
    std::string text;
    const std::string f = format;
    const size_t at = f.find("%s");
    return at == std::string::npos ? f + " " + number : f.substr(0, at) + number + f.substr(at + 2);
}

// Screen pixels as logical units on the printer.
void MapScreenPixels(HDC dc, int screenDpi) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, screenDpi, screenDpi, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
}

}  // namespace

LRESULT PrintGrid(Pane& p, HDC dc, const char* title) {
    if (!dc || !p.model.Columns()) return 0;
    const int screenDpi = 1440 / std::max(1, p.twipsPerPixel);
    const int x = GetDeviceCaps(dc, LOGPIXELSX), y = GetDeviceCaps(dc, LOGPIXELSY);
    const int pageWidth = GetDeviceCaps(dc, HORZRES), pageHeight = GetDeviceCaps(dc, VERTRES);
    if (x <= 0 || y <= 0 || pageWidth <= 0 || pageHeight <= 0) return 0;
    // The page in screen pixels: the grid from (X/2, Y) to half an inch
    // from the right and an inch from the bottom.
    auto toScreen = [&](int device, int dpi) { return device * screenDpi / dpi; };
    const RECT area{toScreen(x / 2, x), toScreen(y, y), toScreen(pageWidth - x / 2, x), toScreen(pageHeight - y, y)};
    char date[32] = {};
    app::FormatTodayDate(date);
    const int keepFirstRow = p.firstRow, keepFirstColumn = p.firstColumn;
    p.printing = true;
    p.printArea = area;
    p.firstColumn = 0;
    const int perPage = std::max(1, p.VisibleRows());
    int page = 0;
    for (int first = 0; page == 0 || first < p.model.Rows(); first += perPage) {
        ++page;
        StartPage(dc);
        MapScreenPixels(dc, screenDpi);
        SetBkMode(dc, TRANSPARENT);
        if (title && *title) TextOutA(dc, area.left, toScreen(y / 2, y), title, static_cast<int>(std::char_traits<char>::length(title)));
        p.firstRow = first;
        PaintInto(p, dc, area);
        const int foot = toScreen(pageHeight - y / 2, y);
        TextOutA(dc, toScreen(x / 4, x), foot, date, static_cast<int>(std::char_traits<char>::length(date)));
        const std::string number = PageText(page);
        SIZE s{};
        GetTextExtentPoint32A(dc, number.c_str(), static_cast<int>(number.size()), &s);
        TextOutA(dc, toScreen(pageWidth - x / 4, x) - s.cx, foot, number.c_str(), static_cast<int>(number.size()));
        EndPage(dc);
    }
    p.printing = false;
    p.firstRow = keepFirstRow;
    p.firstColumn = keepFirstColumn;
    return page;
}

}  // namespace tvgrid
