// What a crosstab heading shows for the value it stands on: its caption,
// the formats and extent of that value, and the sizes measured from its
// values' texts.
#include <algorithm>
#include <memory>
#include <string>

#include "grid_env.h"
#include "grid_items.h"
#include "grid_measure.h"
#include "grid_parts.h"
#include "screen_units.h"

namespace grid {

namespace {

// The room of the shared text buffer the value texts are made in.
constexpr size_t kValueTextRoom = 342;
// Measured in place of values when a heading has no value text to measure.
constexpr const char kStandInText[] = "BOGUS";
// Pixel counts are multiplied by Pixel() before use, since sizes here are kept in twips: 6 pixels
// at 15 twips each are 90.
constexpr int32_t kMarginPixels = 6;
constexpr int32_t kLinePaddingPixels = 2;
constexpr int32_t kLayoutLimit = 15000;

// Never below 1, because ToPixels divides by it.
int32_t Pixel() { return std::max(1, app::ScreenTwipsPerPixel()); }

// Rounds to the nearest whole pixel but stays in twips: at 15 twips per pixel, 100 becomes 107 /
// 15 = 7 pixels, so 105.
int32_t ToPixels(int64_t twips) {
    const int32_t u = Pixel();
    return static_cast<int32_t>((twips + u / 2) / u * u);
}

std::string FieldName(uint32_t fieldId) {
    std::string name;
    // The name stays empty when no lookup is installed.
    if (const auto displayName = FieldServices().displayName) displayName(fieldId, name);
    return name;
}

int32_t Width(const CellFormat& format, const std::string& text) {
    const auto measure = TextMetrics().textWidth;
    // With no measuring function the width is 0, and sizes come down to their margins.
    return measure ? measure(format, text) : 0;
}

int32_t LineHeight(const CellFormat& format) {
    const auto measure = TextMetrics().lineHeight;
    return measure ? measure(format) : 0;
}

// An override's extent as a value's extent: whole pixels (unless the view
// keeps exact sizes), never past the layout limit.
int32_t ValueExtent(int32_t stored) {
    // -1 marks a value with no extent of its own and must pass untouched; rounding it at 15 twips
    // per pixel would make it a real extent of 0.
    if (stored == -1) return -1;
    const int32_t e = ViewOptions().exactSizes ? stored : ToPixels(stored);
    return std::min(e, kLayoutLimit);
}

}  // namespace

// An override's format wins over the heading's own. The pointer refers to a format the heading or
// override owns, so it lasts only until that format is replaced.
const CellFormat* CrosstabHeading::FormatA() {
    if (CrosstabHeadingOverride* o = FindOverride(); o && o->formatA) return o->formatA.get();
    return headingFormat.get();
}

const CellFormat* CrosstabHeading::FormatB() {
    if (CrosstabHeadingOverride* o = FindOverride(); o && o->formatB) return o->formatB.get();
    return bodyFormat.get();
}

void CrosstabHeading::SetFormatA(std::unique_ptr<CellFormat> format) {
    if (CrosstabHeadingOverride* o = FindOverride()) {
        o->formatA = std::move(format);
    } else if (!IsGroupHeading()) {
        headingFormat = std::move(format);
    } else {
        // A group heading has many values, so the format goes into a new override under the
        // present caption and the other values keep the shared one.
        auto value = std::make_unique<CrosstabHeadingOverride>();
        value->formatA = std::move(format);
        overrides[caption] = std::move(value);
    }
    drawFormat = nullptr;  // it may have been the replaced one
}

// Chooses its target as SetFormatA does, but leaves drawFormat alone, since that is taken from
// FormatA only.
void CrosstabHeading::SetFormatB(std::unique_ptr<CellFormat> format) {
    if (CrosstabHeadingOverride* o = FindOverride()) {
        o->formatB = std::move(format);
    } else if (!IsGroupHeading()) {
        bodyFormat = std::move(format);
    } else {
        auto value = std::make_unique<CrosstabHeadingOverride>();
        value->formatB = std::move(format);
        overrides[caption] = std::move(value);
    }
}

// A negative value asks for the field name, any other for the text of that value. The extent and
// format of the previous value are cleared first, so they cannot linger when one of the early
// returns is taken.
void CrosstabHeading::RefreshCaption(int32_t value, bool perValueFormats) {
    overrideExtent = -1;
    drawFormat = nullptr;
    if (!IsGroupHeading()) {
        if ((flags & kItemSummaryValue) && value < 0) caption = FieldName(baseField);
        return;
    }
    if (value < 0 || ViewOptions().fieldNamesOnly) {
        caption = FieldName(fieldId);
        return;
    }
    std::string text;
    if (summaryContext) summaryContext->ValueText(summaryIndex, value, 0, &text);
    if (text.size() > kValueTextRoom) text.resize(kValueTextRoom);
    // Overrides are stored under the caption, so the plain text is set before FormatA and
    // FindOverride are used; the formatted text may replace it only after that.
    caption = text;
    if (!perValueFormats) return;
    drawFormat = FormatA();
    if (const CrosstabHeadingOverride* o = FindOverride()) overrideExtent = ValueExtent(o->extent);
    if (drawFormat && drawFormat->displayFormat && summaryContext) {
        std::string formatted;
        // If the formatted text cannot be made, the plain caption set above remains.
        if (summaryContext->ValueText(summaryIndex, value, drawFormat->displayFormat, &formatted)) {
            if (formatted.size() > kValueTextRoom) formatted.resize(kValueTextRoom);
            caption = formatted;
        }
    }
}

// Borrows RefreshCaption to get the name and then puts back the three fields it writes. A further
// field changed there would have to be saved here as well.
std::string CrosstabHeading::DisplayName() {
    const std::string saved = caption;
    const int32_t savedExtent = overrideExtent;
    const CellFormat* savedFormat = drawFormat;
    RefreshCaption(-1);
    std::string name = caption;
    caption = saved;
    overrideExtent = savedExtent;
    drawFormat = savedFormat;
    return name;
}

CellFormat CrosstabHeading::DrawFormat(const CrosstabAxis& axis, int positionDepth) {
    // The format chosen for the current value comes first, then the heading's, then the axis's. It
    // is copied because the alignment bits are changed below.
    const CellFormat* chosen = drawFormat ? drawFormat : FormatA();
    CellFormat format(chosen ? *chosen : axis.headingFormat);
    // The first level of values: 2 when a summary level of a single value
    // (or one not sharing the band) comes first, else 1.
    int firstValueLevel = 1;
    if (axis.summaryLevelFlag) {
        const bool sharesBand = (axis.axisMode & 0x1) && axis.Level(0)->Count() != 1;
        if (!sharesBand) firstValueLevel = 2;
    }
    format.fontStyle = static_cast<uint16_t>(format.fontStyle & ~0x1800);
    // The two vertical alignment bits are cleared and one is set again: 0x0800 centres and 0x1000
    // puts the title at the bottom. With a first value level of 2, depth 3 is centred and depth 2
    // sits at the bottom.
    format.fontStyle |= positionDepth > firstValueLevel ? 0x0800 : 0x1000;
    return format;
}

void CrosstabHeading::Measure(const CrosstabAxis& axis, const CrosstabSummaryContext* context, uint16_t index,
                              int levels, bool across, bool withText) {
    // The context is kept but not owned; RefreshCaption reads values through it later, so it must
    // live as long as the heading uses it.
    summaryContext = context;
    summaryIndex = index;
    const bool total = (flags & kItemTotal) && !(flags & kItemSummaryValue);
    const bool namesOnly = ViewOptions().fieldNamesOnly;
    if (!IsGroupHeading() || namesOnly) valueCount = 1;
    else valueCount = context ? context->ValueCount(index) : 0;
    // Without text only the context and the value count are renewed; the sizes stay as they were.
    if (!withText) return;

    const CellFormat* own = FormatA();
    const CellFormat& format = own ? *own : axis.headingFormat;
    int32_t widest = 0;
    if ((flags & kItemSummaryValue) || namesOnly) {
        widest = Width(format, FieldName(fieldId));
    } else {
        bool anyText = false;
        if (total) {
            widest = Width(format, kStandInText);
            anyText = true;
        } else {
            // Every value is measured in its display format, so the heading has room for the
            // widest one and not only for the one shown now.
            for (uint32_t v = 0; v < valueCount; ++v) {
                std::string text;
                if (context) context->ValueText(index, static_cast<int32_t>(v), format.displayFormat, &text);
                if (text.empty()) continue;
                anyText = true;
                widest = std::max(widest, Width(format, text));
            }
        }
        if (!anyText) widest = Width(format, kStandInText);
    }
    if (total && !across) {
        uint32_t band = 0;
        for (int level = 1; level <= levels; ++level) band += axis.DefaultExtent(level);
        depth = static_cast<uint16_t>(std::min<uint32_t>(band, 0xFFFF));
        flags |= kItemExplicitDepth;
    }
    const int32_t u = Pixel();
    textWidth = widest + kMarginPixels * u;
    // The padding goes in before rounding: a line of 200 at 15 twips per pixel becomes 230 and
    // then 225.
    const int32_t line = ToPixels(LineHeight(format) + kLinePaddingPixels * u);
    const bool layout = (axis.axisMode & kAxisNeedsLayout) != 0;
    if (layout) {
        if (total && !across) lengthTwips = static_cast<uint32_t>(line);
        else lengthTwips = static_cast<uint32_t>(across ? ToPixels(textWidth) : line);
    }
    if ((flags & kItemExplicitDepth) || layout) {
        // Depth is the dimension that lengthTwips does not hold: one line for a heading across,
        // the text width otherwise. It is kept in 16 bits, hence the clamp.
        const int32_t d = across ? line : ToPixels(textWidth + kMarginPixels * u);
        depth = static_cast<uint16_t>(std::clamp<int32_t>(d, 0, 0xFFFF));
    }
}

void CrosstabHeading::SetExtentOnAxis(CrosstabAxis& axis, int32_t extent, int positionDepth) {
    const bool total = (flags & kItemTotal) && !(flags & kItemSummaryValue);
    // Only a total heading reaches for another item; the rest store the extent for their own
    // caption.
    if (!total) {
        SetExtentForCaption(extent, positionDepth);
        return;
    }
    // Level 1 is read below, so the axis needs at least two levels.
    if (!axis.summaryLevelFlag || axis.levelCount < 2) return;
    for (GridItem* item : axis.Level(1)->items) {
        // The extent goes to the first item that is not a total, and the search ends there.
        if (item && !(item->flags & kItemTotal)) {
            item->SetExtent(static_cast<uint32_t>(std::max(extent, 0)));
            return;
        }
    }
}

std::unique_ptr<FieldColumnItem> CrosstabHeading::MakeCaptionItem() {
    const CellFormat* own = FormatA();
    // Used only for measuring when the heading has no format of its own.
    const CellFormat fallback(true);
    const int32_t width = Width(own ? *own : fallback, caption) + kMarginPixels * Pixel();
    return std::make_unique<FieldColumnItem>(FieldForKind(-1), caption, static_cast<uint32_t>(std::max(width, 0)));
}

}  // namespace grid
