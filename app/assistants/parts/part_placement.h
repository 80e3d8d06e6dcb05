// The placement rules every part assistant shares: the grid, corners kept
// inside a target, the header and footer areas grown to hold a part, and
// the one text object most parts make.
#pragma once

#include <cstdint>
#include <string>

#include "model/view_records.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Target codes of a part: the header and footer areas, those of the title
// page only, and the body of the current page.
inline constexpr int kTargetHeader = 1;
inline constexpr int kTargetFooter = 2;
inline constexpr int kTargetTitleHeader = 3;
inline constexpr int kTargetTitleFooter = 4;
inline constexpr int kTargetBody = 16;

// The screen's working area in layout units (for screen fit).
RECT AsstWorkingAreaInLayoutUnits();

// The layout being built (the current one); null outside a build.
views::LayoutRecord* AsstBuildLayout();
// The reference of a target code (16: the body of the current page).
views::PartRef AsstTargetRef(const views::LayoutRecord* layout, int target);

// The current view's grid steps (1920 layout units without a view).
POINT AsstGridStep();
// `value` on the nearest grid line from `origin` (halves away from it).
int32_t AsstGridRound(int32_t value, int32_t origin, int32_t step);
// One step further when `value` lies exactly on a grid line.
int32_t AsstGridBump(int32_t value, int32_t origin, int32_t step);

// Both corners clamped into `target` (along an axis it has room on), the
// top-left one then snapped to the grid when the view snaps.
views::LRect AsstClampIntoTarget(const views::LRect& rect, const views::LRect& target);
views::LRect AsstToLRect(const RECT& r);

// Twice the line width of an area's frame.
int32_t AsstAreaDoubleLine(views::LayoutRecord* layout, int area);
// The layout gets a title page (kind bit 0x1) unless it has one.
void AsstGiveTitlePage(views::LayoutRecord* layout);
// A header or footer target's areas take the part's header or footer style
// (both the title page's and the page's area for targets 1 and 2); none
// for a style of -1 or another target.
void AsstStyleAreas(views::LayoutRecord* layout, int target, int headerStyle, int footerStyle);

// The header (the title-page header with `titlePage`) made tall enough for
// the part and then twice its line width taller.
void FitHeaderArea(const APartAssistant& part, int32_t xScale, int32_t yScale, bool titlePage);
// The footer (the title page's with `titlePage`) raised to hold the part
// down to the bottom of its owner's rectangle, on the grid; returns twice
// the footer's line width (where objects start inside it).
int32_t FitFooterArea(const APartAssistant& part, int32_t xScale, int32_t yScale, bool titlePage);
// Styles and fits the area of a header or footer target; the top offset of
// an object inside it (0 for headers and the body).
int32_t AsstPrepareTarget(const APartAssistant& part, int target, int32_t xScale, int32_t yScale);

// A text object in `ref` at `rect`, given `text` (with `stored` its field
// references in their stored form) and the named style `style` (-1 none).
// The new object's slot, 0 when the layout refused it.
uint16_t AsstCreateText(views::LayoutRecord* layout, const views::PartRef& ref, const views::LRect& rect,
                        const std::string& text, bool stored, int style);

}  // namespace asst
