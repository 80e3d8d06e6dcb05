/*
 * Bands are prepared as plain values, inserted into the body and from then on found by their code
 * in the layout's root. Field objects are first created as a template outside the layout and then
 * placed in the band with that code. Headings go through three stages that share the recorded
 * strips: the constructor opens one at the bottom of each header, Put fills them and tracks the
 * lowest edge, and Finish sets the final bottoms from it.
 */
#include "band_objects.h"

#include <algorithm>

#include "design/part_geometry.h"
#include "design/parts.h"
#include "objects/obj_list.h"
#include "fields/field_objects.h"
#include "names.h"
#include "objects/obj_slots.h"
#include "part_placement.h"
#include "platform/win_gdi.h"
#include "summary_rules.h"
#include "view_context.h"

namespace asst {

namespace {

constexpr int32_t kBandLineWidth = 320;
constexpr WPARAM kValueChars = 30;
// One line and the gap under the headings; a heading's room beside its text.
constexpr int32_t kHeadingGap = 3200;
constexpr int32_t kHeadingRoom = 320;
// A character and a line when no reference context measures them.
constexpr int32_t kGuessCharWidth = 7 * 15 * 16;
// Ten characters are thus guessed at 16800 by 3840 layout units.
constexpr int32_t kGuessLineHeight = 240 * 16;
// Reference-context units to layout units.
constexpr int32_t kLayoutPerReference = 16;

}  // namespace

// Just the low 16 bits of `flags` are kept. BandInit has to run first, since the assignments after
// it replace what it set.
views::BandEntry AsstNewBand(uint32_t flags, uint32_t key) {
    views::BandEntry band;
    views::BandInit(&band);
    band.flags = static_cast<uint16_t>(flags);
    band.breakValue = key;
    band.style.lineColour = views::kColourNone;
    band.style.fillColour = views::kColourNone;
    band.style.textColour = views::kColourNone;
    band.style.shadowColour = views::kColourNone;
    band.style.lineWidth = kBandLineWidth;
    return band;
}

// The loop stops at kMaxBands as well as at the count, so a count that is too large does not read
// past the array. The pointer leads into the panel itself: a write through it changes the layout.
views::BandEntry* AsstBandOf(views::PartRecord* panel, uint16_t code) {
    if (!panel) return nullptr;
    for (uint16_t i = 0; i < panel->bandCount && i < views::kMaxBands; ++i)
        if (panel->bands[i].code == code) return &panel->bands[i];
    return nullptr;
}

// The insert receives the ref by address and turns it from the body into the new band, so the code
// is read after the call.
uint16_t AsstAddBodyBand(views::LayoutRecord* layout, views::BandEntry band) {
    views::PartRef ref = AsstTargetRef(layout, kTargetBody);
    if (!views::LayoutInsertBand(layout, &ref, &band)) return 0;
    return ref.code;
}

uint16_t AsstCreateBandField(views::LayoutRecord* layout, uint16_t code, const views::LRect& rect,
                             const FieldObjectPlacing& placing) {
    views::FldCreateParams params;
    params.base.rect = rect;
    params.field = placing.field;
    params.noLabel = placing.label == nullptr;
    params.label = placing.label;
    // The default flags are kept for a labelled field alone; without a label they are cleared
    // along with setting noLabel.
    params.flags = placing.label ? params.flags : 0;
    if (placing.style >= 0) {
        params.base.styleIndex = static_cast<int16_t>(placing.style & 0xFFFF);
        params.base.styleKind = 0;
    }
    views::ObjSlot templ;
    views::FldInitTemplate(&templ);
    if (!views::ObjSend(&templ, views::OM_CREATE, kValueChars, reinterpret_cast<LPARAM>(&params))) return 0;
    (void)placing.inset;  // field objects keep their own frame inset
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, views::PartRef{code, layout->root});
    // Until it is placed, the created template belongs to this function, so a refused one has to
    // be destroyed here.
    if (!slot) views::ObjSend(&templ, views::OM_DESTROY);
    return slot;
}

// Just the band's size changes, not the body's rectangle; the caller gets the difference, 0 when
// the band is gone.
int32_t AsstFitBand(views::LayoutRecord* layout, uint16_t code, int32_t dimension, int32_t origin, int32_t step) {
    views::BandEntry* band = AsstBandOf(layout->root, code);
    if (!band) return 0;
    const int32_t before = band->size;
    band->size = AsstBandSizeFor(band->size, dimension, origin, step);
    return band->size - before;
}

SIZE AsstMeasureText(const std::string& text) {
    HDC dc = app::CurrentView().referenceDC;
    // A missing context, a failed call and a zero height all end in the guess, so the height
    // returned is above zero.
    SIZE size{0, 0};
    if (dc && ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size) && size.cy > 0)
        return SIZE{size.cx * kLayoutPerReference, size.cy * kLayoutPerReference};
    return SIZE{static_cast<LONG>(text.size()) * kGuessCharWidth, kGuessLineHeight};
}

std::string AsstFieldName(DocumentRecord* doc, uint32_t field) {
    if (!doc || AsstIsNoField(field)) return std::string();
    char name[256] = {};
    schema::FldGetDisplayName(doc, field, name, sizeof name, 0);
    return name;
}

DocumentRecord* AsstBuildDocument(const views::LayoutRecord* layout) {
    return layout && layout->document ? layout->document : app::CurrentView().document;
}

// Each strip starts at the header's bottom as it was before growing, so that edge is recorded
// first. With the guessed line height a header grows by 3840 + 3200 = 7040.
HeaderHeadings::HeaderHeadings(views::LayoutRecord* layout, int headerStyle) : m_layout(layout) {
    AsstStyleAreas(layout, kTargetHeader, headerStyle, -1);
    const int32_t grow = AsstMeasureText("Xg").cy + kHeadingGap;
    std::vector<int> targets{kTargetHeader};
    if (layout->kind & 0x1) targets.push_back(kTargetTitleHeader);
    for (int target : targets) {
        const views::PartRef ref = AsstTargetRef(layout, target);
        views::LRect area = views::LayoutGetPartRefRect(layout, ref);
        m_strips.push_back(Strip{target, area.bottom, area.bottom, area.bottom});
        area.bottom += grow;
        views::LayoutSetPartRefRect(layout, ref, &area);
    }
}

// The heading is as wide as the wider of column and text, plus its room: left 1000, right 5000 and
// a text 6000 wide give 7000 + 320 = 7320. The same rectangle width is used in each strip, so the
// result holds for both headers.
int32_t HeaderHeadings::Put(int32_t left, int32_t right, const std::string& text) {
    const SIZE size = AsstMeasureText(text);
    const int32_t headingRight = std::max(right, left + static_cast<int32_t>(size.cx)) + kHeadingRoom;
    for (Strip& strip : m_strips) {
        const views::LRect rect{left, strip.top, headingRight, strip.top + size.cy};
        AsstCreateText(m_layout, AsstTargetRef(m_layout, strip.target), rect, text, false, -1);
        strip.lowest = std::max(strip.lowest, rect.bottom);
    }
    return headingRight;
}

// Call this after the last Put. The largest bottom wins, so a header does not shrink: one grown
// from 10000 to 17040 stays there for a heading 3840 high, while one 5000 high moves it to 18200.
void HeaderHeadings::Finish() {
    for (const Strip& strip : m_strips) {
        const views::PartRef ref = AsstTargetRef(m_layout, strip.target);
        views::LRect area = views::LayoutGetPartRefRect(m_layout, ref);
        area.bottom = std::max(area.bottom, std::max(strip.previousBottom, strip.lowest + kHeadingGap));
        views::LayoutSetPartRefRect(m_layout, ref, &area);
    }
}

}  // namespace asst
