/*
 * Measures heading text and line heights through GDI and turns them into column extents, heading
 * depths and a shared row height. Pixel results are multiplied by the screen's twips per pixel, so
 * the sizes stored here are in twips. The layout methods reach GDI through the replaceable
 * function table of TextMetrics(), whose defaults select a format's font into a temporary memory
 * device context. A measure that is missing or fails counts as 0.
 */
#include "grid_measure.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "platform/win_gdi.h"
#include "screen_units.h"

namespace grid {

namespace {

constexpr int32_t kTitleMarginPixels = 6;
constexpr int32_t kRowMarginPixels = 3;
constexpr int32_t kEmptyHeadingPixels = 22;

// The floor of 1 keeps the divisions by this value from dividing by zero.
int32_t PixelTwips() { return std::max(1, app::ScreenTwipsPerPixel()); }

// A memory device context with the format's font selected, for one measure.
class FontOnMemoryDC {
public:
    explicit FontOnMemoryDC(const CellFormat& format) : dc_(CreateCompatibleDC(nullptr)) {
        LOGFONTA font{};
        const int32_t height = std::max<int32_t>(format.fontHeight, 1);
        // Rounds twips to the nearest pixel: at 15 twips per pixel a height of 200 gives (200 + 7)
        // / 15 = 13, stored as -13. The negative sign asks GDI for character height instead of
        // cell height.
        font.lfHeight = -static_cast<LONG>((height + PixelTwips() / 2) / PixelTwips());
        // A height of 0 would make GDI pick its default size, so tiny fonts become one pixel high.
        if (font.lfHeight == 0) font.lfHeight = -1;
        font.lfWeight = 400;
        font_ = CreateFontIndirectA(&font);
        if (dc_ && font_) old_ = SelectObject(dc_, font_);
    }
    ~FontOnMemoryDC() {
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a device context.
        if (dc_ && old_) SelectObject(dc_, old_);
        if (font_) DeleteObject(font_);
        if (dc_) DeleteDC(dc_);
    }
    FontOnMemoryDC(const FontOnMemoryDC&) = delete;
    FontOnMemoryDC& operator=(const FontOnMemoryDC&) = delete;
    // Null unless the context, the font and its selection all succeeded, so callers need only this
    // one check.
    HDC dc() const { return old_ ? dc_ : nullptr; }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

int32_t LineHeightOf(const CellFormat& format) {
    const auto measure = TextMetrics().lineHeight;
    return measure ? measure(format) : 0;
}

int32_t TextWidthOf(const CellFormat& format, const std::string& text) {
    const auto measure = TextMetrics().textWidth;
    return measure ? measure(format, text) : 0;
}

}  // namespace

// Returns a mutable reference to one shared table, so replacing an entry changes all later
// measuring; a null entry measures as 0.
GridTextMetrics& TextMetrics() {
    static GridTextMetrics metrics{PlatformLineHeight, PlatformTextWidth};
    return metrics;
}

int32_t PlatformLineHeight(const CellFormat& format) {
    FontOnMemoryDC on(format);
    TEXTMETRICA tm{};
    if (!on.dc() || !GetTextMetricsA(on.dc(), &tm)) return 0;
    return static_cast<int32_t>(tm.tmHeight + tm.tmExternalLeading) * PixelTwips();
}

int32_t PlatformTextWidth(const CellFormat& format, const std::string& text) {
    if (text.empty()) return 0;
    FontOnMemoryDC on(format);
    SIZE size{};
    if (!on.dc() || !GetTextExtentPointA(on.dc(), text.c_str(), static_cast<int>(text.size()), &size)) return 0;
    return static_cast<int32_t>(size.cx) * PixelTwips();
}

uint32_t GridPart::HeadingLineHeight() const {
    return static_cast<uint32_t>(std::max(LineHeightOf(headingFormat), 0));
}

uint32_t GridListPart::HeadingLineHeight() const {
    int32_t line = LineHeightOf(headingFormat);
    for (const GridItem* item : items)
        if (item && item->headingFormat) line = std::max(line, LineHeightOf(*item->headingFormat));
    return static_cast<uint32_t>(std::max(line, 0));
}

uint32_t GridPart::MaxHeadingDepth() const { return static_cast<uint32_t>(kEmptyHeadingPixels * PixelTwips()); }

uint32_t GridListPart::MaxHeadingDepth() const {
    uint32_t deepest = 0;
    for (const GridItem* item : items)
        if (item) deepest = std::max<uint32_t>(deepest, item->depth);
    // With no items, or only depths of 0, the line height stands in.
    return deepest ? deepest : HeadingLineHeight();
}

void GridListPart::AutoWidth(bool alongTitles) {
    const uint32_t line = HeadingLineHeight();
    for (GridItem* item : items) {
        if (!item) continue;
        const std::optional<std::string>* title = item->GetTitle();
        const std::string text = title && *title ? **title : std::string();
        // Width is taken in the part's heading format, plus six pixels.
        const int32_t width = TextWidthOf(headingFormat, text) + kTitleMarginPixels * PixelTwips();
        const auto w = static_cast<uint32_t>(std::max(width, 0));
        if (alongTitles) {
            item->SetExtent(w);
            item->depth = static_cast<uint16_t>(std::min<uint32_t>(line, 0xFFFF));
        } else {
            // Titles run across the item here, so the two sizes swap roles; depth is capped
            // because it is a 16-bit field.
            item->depth = static_cast<uint16_t>(std::min<uint32_t>(w, 0xFFFF));
            item->SetExtent(line);
        }
        // Both sizes now count as automatic, which drops any earlier explicit setting.
        item->flags &= static_cast<uint16_t>(~(kItemExplicitExtent | kItemExplicitDepth));
    }
}

void GridRecordPart::AutoFit(GridPart* columns, const std::vector<CellOverride>* overrides) {
    if (rowItem.flags & kItemExplicitExtent) return;  // a row height the user set stays
    const int32_t pixel = PixelTwips();
    int32_t tallest = 0;
    auto candidate = [&](const CellFormat& format) {
        const int32_t line = LineHeightOf(format);
        // Rounds the line up to whole pixels and adds two: at 15 twips per pixel, 195 gives 194 /
        // 15 = 12, plus 3 is 15 pixels, or 225 twips.
        tallest = std::max(tallest, pixel * ((line - 1) / pixel + kRowMarginPixels));
    };
    auto* list = dynamic_cast<GridListPart*>(columns);
    if (list) {
        for (GridItem* column : list->items) {
            // The records share one row height: every cell of the column
            // formatted on its own counts with its format, the others with
            // the column's body format, else the row's, else this part's.
            if (overrides) {
                for (const CellOverride& cell : *overrides)
                    if (cell.format && cell.first && list->ItemAt(*cell.first) == column) candidate(*cell.format);
            }
            const CellFormat* format = &bodyFormat;
            if (column && column->bodyFormat) format = column->bodyFormat.get();
            else if (rowItem.bodyFormat) format = rowItem.bodyFormat.get();
            candidate(*format);
        }
    }
    rowItem.SetExtent(static_cast<uint32_t>(std::max(tallest, 0)));
}

}  // namespace grid
