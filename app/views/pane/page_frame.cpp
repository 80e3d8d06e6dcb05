#include "pane/page_frame.h"

#include <algorithm>

namespace views {

namespace {

void FillPart(HDC dc, const LRect& clip, int32_t left, int32_t top, int32_t right, int32_t bottom, HBRUSH brush) {
    const RECT r{std::max(left, clip.left), std::max(top, clip.top), std::min(right, clip.right),
                 std::min(bottom, clip.bottom)};
    if (r.left < r.right && r.top < r.bottom) FillRect(dc, &r, brush);
}

}  // namespace

void ViewDrawPageFrame(HDC dc, const LRect& clip, const LRect& page, POINT surface, bool fillRight, bool fillBottom,
                       int32_t pixel) {
    if (!dc || clip.right <= clip.left || clip.bottom <= clip.top) return;
    pixel = std::max<int32_t>(1, pixel);
    const int32_t right = fillRight ? clip.right : std::max<int32_t>(surface.x, page.right);
    const int32_t bottom = fillBottom ? clip.bottom : std::max<int32_t>(surface.y, page.bottom);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // Left of the page (the margin before the first column), right of it,
    // and the band below it across the whole width.
    FillPart(dc, clip, clip.left, page.top, page.left, page.bottom, face);
    FillPart(dc, clip, page.right, page.top, right, page.bottom, face);
    FillPart(dc, clip, std::min(clip.left, page.left), page.bottom, right, bottom, face);
    // The page itself is paper white where its parts leave it bare.
    FillPart(dc, clip, page.left, page.top, page.right, page.bottom,
             reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The outline on the page's edge, one pixel wide, and its shadow one
    // pixel to the right of and below it.
    HBRUSH outline = GetSysColorBrush(COLOR_WINDOWFRAME);
    FillPart(dc, clip, page.left - pixel, page.top - pixel, page.right + pixel, page.top, outline);
    FillPart(dc, clip, page.left - pixel, page.bottom, page.right + pixel, page.bottom + pixel, outline);
    FillPart(dc, clip, page.left - pixel, page.top, page.left, page.bottom, outline);
    FillPart(dc, clip, page.right, page.top, page.right + pixel, page.bottom, outline);
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    FillPart(dc, clip, page.right + pixel, page.top + pixel, page.right + 2 * pixel, page.bottom + 2 * pixel, shadow);
    FillPart(dc, clip, page.left + pixel, page.bottom + pixel, page.right + 2 * pixel, page.bottom + 2 * pixel, shadow);
}

}  // namespace views
