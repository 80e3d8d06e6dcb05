/*
 * Places assistant parts in the layout of the current view: it maps target codes to part
 * references, works on the grid, resizes header and footer areas and creates text objects.
 * AsstPrepareTarget ties the area work together. It styles the area first and fits it second,
 * because the fitting adds room for the frame line width read from the area's style. Functions
 * that fetch the layout themselves do nothing, or return 0, when there is none.
 */
#include "part_placement.h"

#include <algorithm>

#include "design/drag_tracking.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "fields/field_paint.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/layout_services.h"
#include "platform/win_gdi.h"
#include "platform/win_system.h"
#include "platform/win_user.h"
#include "style_apply.h"
#include "text_object_ops.h"
#include "view_context.h"

namespace asst {

namespace {

constexpr int32_t kDefaultGridStep = 1920;

bool IsHeaderTarget(int target) { return target == kTargetHeader || target == kTargetTitleHeader; }
bool IsFooterTarget(int target) { return target == kTargetFooter || target == kTargetTitleFooter; }

}  // namespace

views::LayoutRecord* AsstBuildLayout() { return static_cast<views::LayoutRecord*>(app::CurrentView().layout); }

views::PartRef AsstTargetRef(const views::LayoutRecord* layout, int target) {
    if (target == kTargetBody) return views::PartRef{views::kPartPanel, layout ? layout->root : nullptr};
    return views::PartRef{static_cast<uint16_t>(target), nullptr};
}

POINT AsstGridStep() {
    const views::ViewInstance* view = views::ObjCurrentView();
    // Each axis falls back separately: view steps of 0 and 960 give 1920 across and 960 down.
    POINT step{kDefaultGridStep, kDefaultGridStep};
    if (view && view->gridStep[0] > 0) step.x = static_cast<LONG>(view->gridStep[0]);
    if (view && view->gridStep[1] > 0) step.y = static_cast<LONG>(view->gridStep[1]);
    return step;
}

// With origin 0 and step 1920, 2900 leaves a remainder of 980; doubled that is 1960, at least one
// step, so the result is 3840. For 2800 the doubled remainder is 1760 and the result is 1920. A
// step of 0 or less returns the value unchanged and avoids dividing by zero.
int32_t AsstGridRound(int32_t value, int32_t origin, int32_t step) {
    if (step <= 0) return value;
    const int32_t distance = value - origin;
    int32_t steps = distance / step;
    if (2 * (distance % step) >= step) ++steps;
    return origin + step * steps;
}

// With origin 0 and step 1920, 3840 becomes 5760 while 3841 stays as it is.
int32_t AsstGridBump(int32_t value, int32_t origin, int32_t step) {
    return step > 0 && (value - origin) % step == 0 ? value + step : value;
}

views::LRect AsstToLRect(const RECT& r) { return views::LRect{r.left, r.top, r.right, r.bottom}; }

views::LRect AsstClampIntoTarget(const views::LRect& rect, const views::LRect& target) {
    POINT topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
    views::PointClampToRect(target, &topLeft);
    views::PointClampToRect(target, &bottomRight);
    // The snap comes after the clamping and moves just this corner, so it can change the width and
    // height.
    topLeft = views::ViewSnapToGrid(nullptr, topLeft);
    return views::LRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

int32_t AsstAreaDoubleLine(views::LayoutRecord* layout, int area) {
    views::PartRecord scratch;
    views::PartInit(&scratch);
    if (!views::PartGetStyle(layout, AsstTargetRef(layout, area), &scratch)) return 0;
    return 2 * static_cast<int32_t>(scratch.style.lineWidth);
}

void AsstGiveTitlePage(views::LayoutRecord* layout) {
    // Testing the bit first means the option flag is set only when the title page is made here; a
    // repeated call changes nothing.
    if (layout->kind & 0x1) return;
    layout->kind |= 0x1;
    layout->options |= views::kLayoutOptTitleAreasMade;
}

void AsstStyleAreas(views::LayoutRecord* layout, int target, int headerStyle, int footerStyle) {
    const bool header = IsHeaderTarget(target);
    if (!header && !IsFooterTarget(target)) return;
    const int style = header ? headerStyle : footerStyle;
    if (style < 0) return;
    const auto ref = static_cast<uint32_t>(style & 0xFFFF);
    const int titleArea = header ? kTargetTitleHeader : kTargetTitleFooter;
    // areaParts is indexed by target code minus one, so target 1 styles entries 2 and 0, and
    // target 3 entry 2 alone.
    styles::StyleApplyToPart(ref, &layout->areaParts[titleArea - 1]);
    if (target == kTargetHeader || target == kTargetFooter) styles::StyleApplyToPart(ref, &layout->areaParts[target - 1]);
}

void FitHeaderArea(const APartAssistant& part, int32_t xScale, int32_t yScale, bool titlePage) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout) return;
    if (titlePage) AsstGiveTitlePage(layout);
    const views::PartRef ref = AsstTargetRef(layout, titlePage ? kTargetTitleHeader : kTargetHeader);
    views::LRect area = views::LayoutGetPartRefRect(layout, ref);
    const RECT scaled = part.ScaledRect(xScale, yScale);
    // The area must reach the part's bottom and also be as tall as the part. With the area
    // starting at 600 and a part from 400 to 1500, the height of 1100 gives 1700, which beats
    // 1500.
    const int32_t candidate = std::max<int32_t>(scaled.bottom, area.top + (scaled.bottom - scaled.top));
    if (candidate > area.bottom) area.bottom = candidate;
    // The frame's room is added whether or not the area grew.
    area.bottom += AsstAreaDoubleLine(layout, ref.code);
    views::LayoutSetPartRefRect(layout, ref, &area);
}

int32_t FitFooterArea(const APartAssistant& part, int32_t xScale, int32_t yScale, bool titlePage) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout) return 0;
    const RECT scaled = part.ScaledRect(xScale, yScale);
    // A footer reaches down to the bottom of the whole assistant rectangle.
    int32_t bottom = scaled.bottom;
    if (const AAssistant* owner = part.Owner()) {
        RECT whole{};
        owner->GetRect(&whole);
        // The owner's rectangle is unscaled, so its bottom is multiplied to match the scaled part.
        bottom = whole.bottom * yScale;
    }
    if (titlePage) AsstGiveTitlePage(layout);
    const views::PartRef ref = AsstTargetRef(layout, titlePage ? kTargetTitleFooter : kTargetFooter);
    const int32_t doubleLine = AsstAreaDoubleLine(layout, ref.code);
    const int32_t textHeight = views::FldMeasureFont(views::ObjStyleFromPreferences().font).height;
    // A flat part still gets room for one line in the preferences font.
    const int32_t height = std::max<int32_t>(bottom - scaled.top, textHeight);
    views::LRect area = views::LayoutGetPartRefRect(layout, ref);
    // The footer keeps its bottom and grows upwards. For a bottom of 12000, a height of 3840, a
    // page top of 0 and a step of 1920, the bump makes the height 5760 and the candidate 6240; a
    // double line of 40 then puts the top at 6200, unless it was already higher.
    const int32_t candidate = area.bottom - AsstGridBump(height, layout->page.top, AsstGridStep().y);
    area.top = std::min(area.top, candidate) - doubleLine;
    views::LayoutSetPartRefRect(layout, ref, &area);
    return doubleLine;
}

int32_t AsstPrepareTarget(const APartAssistant& part, int target, int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout) return 0;
    if (part.Owner()) AsstStyleAreas(layout, target, part.HeaderStyle(), part.FooterStyle());
    if (IsHeaderTarget(target)) FitHeaderArea(part, xScale, yScale, target == kTargetTitleHeader);
    if (IsFooterTarget(target)) return FitFooterArea(part, xScale, yScale, target == kTargetTitleFooter);
    return 0;
}

uint16_t AsstCreateText(views::LayoutRecord* layout, const views::PartRef& ref, const views::LRect& rect,
                        const std::string& text, bool stored, int style) {
    if (!layout) return 0;
    views::ObjSlot templ;
    views::ObjInitSlot(&templ);
    views::ObjGetProc(views::kObjText, &templ);
    views::ObjCreateParams params;
    params.rect = rect;
    // Stored text is left out of the creation and set afterwards by TextSetStoredPlain.
    params.text = stored ? nullptr : text.c_str();
    if (style >= 0) {
        params.styleIndex = static_cast<int16_t>(style & 0xFFFF);
        params.styleKind = 0;
    }
    if (!views::ObjSend(&templ, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return 0;
    templ.rect = rect;
    if (stored && !objects::TextSetStoredPlain(&templ, text)) {
        views::ObjSend(&templ, views::OM_DESTROY);
        return 0;
    }
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, ref);
    // Until the layout accepts the template this function has to destroy it, both here and when
    // setting the stored text fails.
    if (!slot) views::ObjSend(&templ, views::OM_DESTROY);
    return slot;
}

RECT AsstWorkingAreaInLayoutUnits() {
    const int width = ::GetSystemMetrics(SM_CXFULLSCREEN), height = ::GetSystemMetrics(SM_CYFULLSCREEN);
    HDC screen = ::GetDC(nullptr);
    // Without a screen DC, or with a reported resolution of 0 or less, 96 dpi is assumed, so the
    // divisions below have a positive divisor.
    int dpiX = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96, dpiY = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    if (dpiX <= 0) dpiX = 96;
    if (dpiY <= 0) dpiY = 96;
    // At 96 dpi, 960 pixels are 10 inches, or 14400 twips.
    const views::LRect twips{0, 0, ::MulDiv(width, views::kTwipsPerInch, dpiX), ::MulDiv(height, views::kTwipsPerInch, dpiY)};
    const views::LRect units = views::RectToLayoutUnits(twips);
    return RECT{units.left, units.top, units.right, units.bottom};
}

}  // namespace asst
