/*
 * Places the title, date, time and page-number texts in the layout being built. Each placement
 * scales the part's rectangle to layout units, finds the target area, works out a final rectangle
 * and creates one text object, returning its slot or 0. The date, time and page number share one
 * preparation step and one rectangle rule, while the title has its own centring and clamping and
 * can push later parts of its owner down. Date and time also register a format in the document and
 * store its index in the field text. An area's rectangle is read after the area is prepared, so it
 * reflects what the preparation did.
 */
#include "text_parts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_state.h"
#include "design/drag_tracking.h"
#include "design/parts.h"
#include "display_format.h"
#include "format_list.h"
#include "format_templates.h"
#include "locale_settings.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_resources.h"
#include "text_tokens.h"

namespace asst {

namespace {

// How far a title that starts above its target goes below the target's top.
constexpr int32_t kTitleDrop = 640;

// A range test, so the area constants must stay contiguous between these two.
bool IsAreaTarget(int target) { return target >= kTargetHeader && target <= kTargetTitleFooter; }

views::LRect Moved(views::LRect r, int32_t dx, int32_t dy) { return views::LRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The date, time and page-number objects fill their area from the top
// offset down; in the body they keep their own (clamped) height.
views::LRect AreaObjectRect(const views::LRect& area, int target, int32_t offset, int32_t left, int32_t right,
                            const views::LRect& scaled) {
    if (!IsAreaTarget(target)) {
        views::LRect r = AsstClampIntoTarget(scaled, area);
        // Only the top and bottom of the clamped rectangle survive; the caller decides the
        // horizontal edges.
        r.left = left, r.right = right;
        return r;
    }
    return views::LRect{left, area.top + offset, right, area.bottom};
}

// Where a date, time or page-number object goes: its target part, made
// ready, and the part's own rectangle scaled into layout units.
struct AreaPlacement {
    views::LayoutRecord* layout = nullptr;
    views::PartRef ref{};
    int32_t offset = 0;
    views::LRect area{};
    views::LRect scaled{};
};

// Fails only when there is no layout, and then the remaining fields keep their defaults. The
// target is prepared before its rectangle is read, and callers rely on that order when they add
// the offset to the area's top.
bool PrepareAreaPlacement(ATargetPartAssistant& part, int32_t xScale, int32_t yScale, AreaPlacement* at) {
    at->layout = AsstBuildLayout();
    if (!at->layout) return false;
    at->ref = AsstTargetRef(at->layout, part.Target());
    at->offset = AsstPrepareTarget(part, part.Target(), xScale, yScale);
    at->area = views::LayoutGetPartRefRect(at->layout, at->ref);
    at->scaled = AsstToLRect(part.ScaledRect(xScale, yScale));
    return true;
}

std::string StoredField(uint32_t id, uint16_t format) {
    objects::StoredRef ref;
    ref.id = id;
    ref.instance = 1;
    ref.format = format;
    return objects::FormatStoredRef(ref);
}

}  // namespace

// Compiles the locale's long date pattern into the template string and returns the index of the
// matching format in the document, adding it if needed. Any failing step returns 0, and the date
// object is still created with that value.
uint16_t AsstLongDateFormat(DocumentRecord* doc) {
    char pattern[128] = {}, templateText[256] = {};
    if (app::LocaleLongDateFormat(pattern, sizeof pattern, true) <= 0 ||
        app::LoadStringLocalized(records::kStringDateFormatTemplate, templateText, sizeof templateText) <= 0)
        return 0;
    // The compile call receives no buffer length, so the buffer must have the full maximum size.
    std::vector<uint8_t> blob(records::kFormatBlobMax);
    if (!records::FmtCompileArgFormula(templateText, blob.data(), pattern)) return 0;
    return records::FmtFindOrAdd(doc, blob.data());
}

uint16_t AsstTimeFormat(DocumentRecord* doc) {
    const app::LocaleRecord& locale = app::Locale();
    // The leading space separates the marker from the digits: a text of "AM" becomes " AM".
    const std::string morning = std::string(" ") + locale.amText;
    const std::string afternoon = locale.clock24 ? std::string(" ") : std::string(" ") + locale.pmText;
    // The locale keeps the separator as a single character, but the compiler takes a terminated
    // string.
    const char separator[2] = {locale.timeSep, '\0'};
    std::vector<uint8_t> blob(records::kFormatBlobMax);
    if (!records::FmtCompileTemplateFormula(blob.data(), 1, locale.clock24 ? 1 : 0, morning.c_str(), afternoon.c_str(),
                                            separator))
        return 0;
    return records::FmtFindOrAdd(doc, blob.data());
}

int ATitlePartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout) return 0;
    // A single form body takes the title whatever area the template names.
    const bool formBody = layout->root && (layout->root->kind & 0x100);
    const int target = formBody ? kTargetBody : Target();
    const views::PartRef ref = AsstTargetRef(layout, target);
    views::LRect r = AsstToLRect(ScaledRect(xScale, yScale));
    views::LRect t = views::LayoutGetPartRefRect(layout, ref);
    // For a screen-fit owner the target is cut to the size of the working area, measured from the
    // target's own top-left corner, so the title is centred in that part and not across a wider
    // body.
    if (Owner() && Owner()->GetScreenFit()) {
        const RECT work = AsstWorkingAreaInLayoutUnits();
        t.right = std::min<int32_t>(t.right, t.left + (work.right - work.left));
        t.bottom = std::min<int32_t>(t.bottom, t.top + (work.bottom - work.top));
    }
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const int32_t targetWidth = t.right - t.left, targetHeight = t.bottom - t.top;
    // Centred when narrower than the target, else from its left edge; a
    // title is only ever moved right here.
    const int32_t dx = targetWidth > width ? t.left + (targetWidth - width) / 2 - r.left : t.left - r.left;
    if (dx >= 0) r = Moved(r, dx, 0);
    // A title 100 above the target moves down by 100 + 640, so it ends 640 below the target's top.
    if (r.top < t.top) r = Moved(r, 0, t.top - r.top + kTitleDrop);
    // Kept inside the target: the top-left corner clamped, the bottom-right
    // one moved with it and clamped; the size kept where it fits.
    POINT topLeft{r.left, r.top};
    views::PointClampToRect(t, &topLeft);
    POINT bottomRight{r.right + (topLeft.x - r.left), r.bottom + (topLeft.y - r.top)};
    views::PointClampToRect(t, &bottomRight);
    r = views::LRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    // Clamping one corner can squeeze the title, so its size is restored from the bottom-right
    // corner: a 4000 wide title at 8000 whose right edge is pulled back to 10000 gets a left edge
    // of 6000. A title larger than the target stays squeezed.
    if (width <= targetWidth) r.left = r.right - width;
    if (height <= targetHeight) r.top = r.bottom - height;
    // The top-left corner on the grid; the bottom-right one stays.
    const POINT snapped = views::ViewSnapToGrid(nullptr, POINT{r.left, r.top});
    r.left = snapped.x, r.top = snapped.y;
    if (!formBody && target != kTargetBody) {
        const int32_t offset = AsstPrepareTarget(*this, target, xScale, yScale);
        // Read again because the earlier rectangle dates from before the preparation.
        const views::LRect area = views::LayoutGetPartRefRect(layout, ref);
        if (target == kTargetHeader || target == kTargetTitleHeader) {
            const int32_t doubleLine = AsstAreaDoubleLine(layout, target);
            // Moves the title only if it would touch the double line: with the area at 5000, a
            // line depth of 300 and the title at 5100, it moves down 200.
            if (r.top < area.top + doubleLine) r = Moved(r, 0, area.top + doubleLine - r.top);
        } else {
            r = Moved(r, 0, offset);
        }
    }
    const uint16_t slot = AsstCreateText(layout, ref, r, m_text, false, Style());
    // The scale is tested because it is the divisor below.
    if (slot && Owner() && yScale != 0) {
        views::LRect outer{};
        if (views::ObjSlot* object = views::ObjCurrentSlot(slot))
            views::ObjSend(object, views::OM_GETRECT, 1, reinterpret_cast<LPARAM>(&outer));
        // Back to the part's unscaled units, so it compares with Rect(): a top of 12000 at scale
        // 100 is 120, and a part drawn at 90 shifts the later ones by 30.
        const int32_t placedTop = outer.top / yScale;
        if (placedTop > Rect().top) ShiftLaterParts(placedTop - Rect().top);
    }
    return slot;
}

// Changes the stored rectangles of the parts after the title in list order, so it must run before
// those parts are placed. The owner is used without a test because the caller has already made
// one.
void ATitlePartAssistant::ShiftLaterParts(int32_t shift) {
    APartAssistantList& parts = Owner()->Parts();
    const int title = AsstPartIndexById(parts, PartType(), 0);
    if (title < 0) return;
    RECT whole{};
    Owner()->GetRect(&whole);
    const int last = parts.GetCount() - 1;
    for (int i = title + 1; i <= last; ++i) {
        APartAssistant* part = parts.GetAt(i);
        RECT r = part->Rect();
        r.top += shift, r.bottom += shift;
        if (r.bottom > whole.bottom) {
            if (i == last) {
                r.bottom = whole.bottom;
            } else {
                // Cut halfway to the bottom; the parts after it move less.
                const int32_t room = std::max<int32_t>(0, whole.bottom - r.top);
                // With the bottom at 1000 and a shift of 100, a part from 850 to 950 moves to 950
                // to 1050. Its room is 50, so it ends at 975 and the shift carried to the next
                // parts drops to 75.
                r.bottom = r.top + room / 2;
                shift -= room / 2;
            }
        }
        part->SetRect(r);
    }
}

int ADatePartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    AreaPlacement at;
    if (!PrepareAreaPlacement(*this, xScale, yScale, &at)) return 0;
    // Both points use the area's top, so the clamp can only affect x. This keeps the date inside
    // the area's width; the time and page number use their scaled edges as they are.
    POINT left{at.scaled.left, at.area.top}, right{at.scaled.right, at.area.top};
    views::PointClampToRect(at.area, &left);
    views::PointClampToRect(at.area, &right);
    const views::LRect r = AreaObjectRect(at.area, Target(), at.offset, left.x, right.x, at.scaled);
    return AsstCreateText(at.layout, at.ref, r, StoredField(objects::kDateFieldId, AsstLongDateFormat(at.layout->document)),
                          true, Style());
}

int ATimePartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    AreaPlacement at;
    if (!PrepareAreaPlacement(*this, xScale, yScale, &at)) return 0;
    const views::LRect r = AreaObjectRect(at.area, Target(), at.offset, at.scaled.left, at.scaled.right, at.scaled);
    return AsstCreateText(at.layout, at.ref, r, StoredField(objects::kTimeFieldId, AsstTimeFormat(at.layout->document)),
                          true, Style());
}

int APageNoPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    AreaPlacement at;
    if (!PrepareAreaPlacement(*this, xScale, yScale, &at)) return 0;
    const views::LRect r = AreaObjectRect(at.area, Target(), at.offset, at.scaled.left, at.scaled.right, at.scaled);
    char format[64] = {}, text[96] = {};
    // The doubled percent sign comes out as a plain "%s", so the fallback text is the number token
    // alone.
    if (::LoadStringA(app::App().resources, kStringPageNumberText, format, sizeof format) <= 0)
        std::snprintf(format, sizeof format, "%%s");
    // A resource of "Page %s" becomes "Page <<#>>".
    std::snprintf(text, sizeof text, format, "<<#>>");
    const uint16_t slot = AsstCreateText(at.layout, at.ref, r, text, true, Style());
    // The number ends at the part's right edge, however wide its text.
    if (views::ObjSlot* object = slot ? views::ObjCurrentSlot(slot) : nullptr) {
        views::LRect now{};
        views::ObjSend(object, views::OM_GETRECT, 0, reinterpret_cast<LPARAM>(&now));
        // Both edges move by the same amount, so the width is kept: an object from 7000 to 8600 in
        // a part that ends at 9000 moves 400 to the right.
        const int32_t dx = at.scaled.right - now.right;
        if (dx != 0) {
            now = Moved(now, dx, 0);
            views::ObjSend(object, views::OM_SETRECT, 80, reinterpret_cast<LPARAM>(&now));
        }
    }
    return slot;
}

}  // namespace asst
