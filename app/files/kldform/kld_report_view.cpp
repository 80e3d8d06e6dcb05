/*
 * Builds a report layout out of a finished plan. The layout is created, locked and made current,
 * and then filled in a fixed order: page heading and footing lines, date and page number, detail
 * line, bands. The order matters, because the helpers share one locked layout record and change it
 * as they go: growing the header or footer moves or shortens the body that the detail line is
 * arranged in, and the bands look up detail objects to find their x positions. Objects are first
 * made as loose templates and then handed to the layout, or destroyed when it does not take them.
 */
#include "kld_report_view.h"

#include <algorithm>

#include "design/mouse/summary_commands.h"
#include "design/parts.h"
#include "display_format.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "fields/field_paint.h"
#include "fields/layout_from_fields.h"
#include "kld_edit_formats.h"
#include "kld_merge_formats.h"
#include "kld_text_formats.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "message_box.h"
#include "model/view_records.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "pane/layout_services.h"
#include "platform/win_memory.h"
#include "schema.h"
#include "view_bind_services.h"
#include "vlmrexpr.h"
#include "text_object_ops.h"

namespace kldimport {
namespace {

using views::LRect;
using views::ObjSlot;

// Upper limit, in characters, of the width requested for a field object; a column of 75 characters
// is created with 60.
constexpr uint16_t kWidestColumn = 60;
// Space kept between an area's edge and its texts. Height requests count it twice, once above and
// once below the lines.
constexpr int32_t kAreaMargin = 640;

// The look shared by the texts of one report. The height is that of one text line with its
// margins, and row spacing and area growth are computed from it.
struct TextStyle {
    views::ObjStyleBlock style;
    views::ObjFontPart font;
    int32_t height = 0;
};

// A text object in an area, or nothing when it cannot be made. `stored`,
// when given, is the object's text in the stored form of its merge fields.
void AddText(views::LayoutRecord* l, uint16_t area, const std::string& text, const LRect& rect, const TextStyle& s,
             int alignment = 0, const std::string* stored = nullptr) {
    // The slot is a loose template until the layout takes it. Each failure after OM_CREATE
    // therefore has to send OM_DESTROY, while after a successful hand-over the template must not
    // be destroyed here.
    ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(views::kObjText, &t);
    views::ObjCreateParams p;
    p.rect = rect;
    p.text = text.c_str();
    if (!views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&p))) return;
    // The stored form is set on the object once it exists. If that fails the text is left out
    // altogether, so the layout never gets an object whose merge fields lack their formats.
    if (stored && !objects::TextSetStoredPlain(&t, *stored)) {
        views::ObjSend(&t, views::OM_DESTROY);
        return;
    }
    // Rectangle, style and font are written after creation, so these values are the ones the
    // layout receives.
    t.rect = p.rect;
    t.style = s.style;
    t.font = s.font;
    // The alignment bits are cleared before the new ones are set; otherwise an alignment already
    // in the font would mix with the requested one.
    t.font.style = static_cast<uint16_t>((t.font.style & ~views::kFontAlignMask) | alignment);
    if (!views::ObjCreateFromTemplate(l, &t, 0, views::PartRef{area, nullptr})) views::ObjSend(&t, views::OM_DESTROY);
}

// A merge text's object: its merge fields stored with the locale's date
// and time formats and the formats of their columns' edit codes.
void AddMergeText(views::LayoutRecord* l, DocumentRecord* doc, uint16_t area, const std::string& display,
                  const MergeTextResult& merge, const LRect& rect, const TextStyle& s, int alignment = 0) {
    // Formats start at 0 and are looked up just for the kinds of field the merge reports, so a
    // text without a date or time keeps 0 there.
    ImportTextFormats formats;
    if (merge.hasDate) formats.date = FmtLocaleShortDate(doc);
    if (merge.hasTime) formats.time = FmtLocaleTime(doc);
    formats.placeholders = MergeFieldFormats(doc, merge.placeholders);
    objects::DocumentTextFields fields(doc, nullptr, 1);
    const std::string stored = KldStoredMergeText(display, merge, formats, &fields);
    AddText(l, area, display, rect, s, alignment, &stored);
}

// Grows an area to hold `lines` lines of text below its top (header) or
// above its bottom (footer); the body gives way. A body pushed down by the
// header keeps its depth and takes its objects along.
void GrowArea(views::LayoutRecord* l, uint16_t area, int32_t need) {
    // Area codes start at 1 and the array at 0. This is a reference, so the changes below go
    // straight into the layout.
    LRect& a = l->areas[area - 1];
    if (area == views::kPartAreaHeader) {
        if (a.bottom - a.top < need) a.bottom = a.top + need;
        // How far the header now reaches into the body. A header of 0 to 700 that needs 1900 ends
        // at 1900; a body of 700 to 1400 then moves down by 1200, to 1900 to 2600. If a gap
        // already separated the two, the growth uses that up first.
        const int32_t down = a.bottom - l->root->rect.top;
        if (down <= 0) return;
        l->root->rect.top += down, l->root->rect.bottom += down;
        // Object rectangles are not relative to the body, so those standing in it must move by the
        // same distance. The links run by index, and 0 ends the list.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (ObjSlot& s = l->current.objects[i]; s.part.part == l->root) s.rect.top += down, s.rect.bottom += down;
    } else {
        // The footer keeps its bottom edge and grows upwards. With a footer of 9000 to 9700 and a
        // need of 1900, its top becomes 7800, and a body that ended at 8500 is cut to 7800.
        if (a.bottom - a.top < need) a.top = a.bottom - need;
        if (l->root->rect.bottom > a.top) l->root->rect.bottom = a.top;
    }
}

// The font style's alignment bits of a justification (0 left, 1 centre,
// 2 right).
int JustifyBits(int justify) {
    // Any value other than 1 or 2 counts as left.
    return justify == 2 ? views::kFontRightAligned : justify == 1 ? views::kFontCentred : 0;
}

// Writes the column's data alignment into a new field object's font.
void AlignData(views::LayoutRecord* l, uint16_t index, const kldform::FormColumn* column) {
    // Index 0 means that no object was made, and without a column there is no alignment to apply.
    if (!index || !column) return;
    ObjSlot* slot = &l->current.objects[index];
    views::ObjFontPart font;
    // The font is queried, changed in its alignment bits alone and set again, so face and size
    // survive. An object that does not answer the query keeps its font.
    if (!views::ObjSend(slot, views::OM_FONT, views::kOmQuery, reinterpret_cast<LPARAM>(&font))) return;
    font.style = static_cast<uint16_t>((font.style & ~views::kFontAlignMask) | AlignmentBits(column->DataAlignText()));
    views::ObjSend(slot, views::OM_FONT, views::kOmSet, reinterpret_cast<LPARAM>(&font));
}

// The x of a text in an area by its justification.
int32_t TextLeft(const LRect& area, int32_t width, int justify, int32_t indent) {
    // In an area from 0 to 10000, a text 2000 wide starts at 7360 when right-aligned, at 4000 when
    // centred and at 640 plus the indent otherwise. The lower bound keeps a text wider than the
    // area from starting left of it.
    if (justify == 2) return std::max(area.left, area.right - kAreaMargin - width);
    if (justify == 1) return std::max(area.left, area.left + (area.right - area.left - width) / 2);
    return area.left + kAreaMargin + indent;
}

// Page heading and footing lines, one text object each, in the order and
// rows of the plan.
void PlaceTitles(views::LayoutRecord* l, DocumentRecord* doc, const ReportPlan& plan, const TextStyle& s) {
    // Rows stand a quarter of a line height apart: a height of 400 gives a step of 500.
    const int32_t lineStep = s.height + s.height / 4;
    for (int kind : {kPageHeading, kPageFooting}) {
        std::vector<const TitlePartPlan*> lines;
        for (const TitlePartPlan& t : plan.titles)
            if (t.kind == kind) lines.push_back(&t);
        if (lines.empty()) continue;
        // Rows from the plan's relative tops, top to bottom.
        std::vector<LONG> rows;
        // Lines with the same relative top share a row. Tops of 0, 0 and 250 reduce to the rows 0
        // and 250, so the first two lines land in row 0 and the third in row 1; the size of the
        // gap between tops is not kept.
        for (const TitlePartPlan* t : lines) rows.push_back(t->rect.top);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const uint16_t area = kind == kPageHeading ? views::kPartAreaHeader : views::kPartAreaFooter;
        GrowArea(l, area, static_cast<int32_t>(rows.size()) * lineStep + 2 * kAreaMargin);
        // Copied after GrowArea, since the call may have moved the edge that the rows are measured
        // from.
        const LRect a = l->areas[area - 1];
        // Heading rows count down from the header's top margin. Footing rows are placed as a block
        // that ends at the footer's bottom margin.
        const int32_t top = kind == kPageHeading ? a.top + kAreaMargin
                                                 : a.bottom - kAreaMargin - static_cast<int32_t>(rows.size()) * lineStep;
        for (const TitlePartPlan* t : lines) {
            const int32_t row = static_cast<int32_t>(std::find(rows.begin(), rows.end(), t->rect.top) - rows.begin());
            const int32_t width = views::FldTextWidth(s.font, t->text) + 2 * views::FldTextMargin();
            // The plan gives the left edge in thousandths of the area's width: 250 in an area 8000
            // wide is an indent of 2000. TextLeft ignores it for centred and right-aligned lines.
            const int32_t indent = static_cast<int32_t>(t->rect.left) * (a.right - a.left) / 1000;
            const int32_t x = TextLeft(a, width, t->justify, indent);
            const int32_t y = top + row * lineStep;
            AddMergeText(l, doc, area, t->text, t->merge, LRect{x, y, x + width, y + s.height}, s, JustifyBits(t->justify));
        }
    }
}

// The date text's width: its symbol's, or a printed date's when that is
// wider (a late day of a late month in the short date format), so that
// printing never cuts the date.
int32_t DateTextWidth(DocumentRecord* doc, const TextStyle& s, const std::string& symbol) {
    int32_t width = views::FldTextWidth(s.font, symbol);
    char printed[64] = {};
    // If formatting yields nothing, the width of the symbol stands.
    if (records::FmtFormatDate(printed, sizeof printed, toDate(2000, 12, 28), FmtLocaleShortDate(doc)) > 0)
        width = std::max(width, views::FldTextWidth(s.font, printed));
    return width + 2 * views::FldTextMargin();
}

// The date (left) and page-number (right) texts in the footer.
void PlaceDateAndPage(views::LayoutRecord* l, DocumentRecord* doc, const ReportViewInputs& in, const TextStyle& s) {
    const bool date = in.plan->Find(kPartDate) != nullptr, page = in.plan->Find(kPartPageNumber) != nullptr;
    if (!date && !page) return;
    // Date and page number share one row, so room for a single line is enough even when both are
    // present.
    GrowArea(l, views::kPartAreaFooter, s.height + 2 * kAreaMargin);
    const LRect a = l->areas[views::kPartAreaFooter - 1];
    const int32_t y = a.bottom - kAreaMargin - s.height;
    if (date) {
        const int32_t width = DateTextWidth(doc, s, in.dateText);
        AddMergeText(l, doc, views::kPartAreaFooter, in.dateText, MergeTextResult{true, false, false, {}},
                     LRect{a.left + kAreaMargin, y, a.left + kAreaMargin + width, y + s.height}, s);
    }
    if (page) {
        const int32_t width = views::FldTextWidth(s.font, in.pageText) + 2 * views::FldTextMargin();
        const int32_t x = TextLeft(a, width, 2, 0);
        AddMergeText(l, doc, views::kPartAreaFooter, in.pageText, MergeTextResult{false, false, true, {}},
                     LRect{x, y, x + width, y + s.height}, s);
    }
}

// The detail line: field objects laid out by the plan's arrangement, with
// their headings in the header over an across line. Returns the number
// placed.
size_t PlaceDetail(views::LayoutRecord* l, DocumentRecord* doc, const ReportViewInputs& in, const TextStyle& s) {
    const ReportPartPlan* part = in.plan->Find(kPartDetail);
    if (!part || in.fieldIds.empty()) return 0;
    // Secondary headings apply to the side-by-side arrangement alone; fields set one below the
    // other never get any here.
    const bool down = in.plan->variant.firstOption == 1, headings = !down && in.plan->variant.secondOption == 1;
    // This must come before the body rectangle is read, because growing the header can push the
    // body down.
    if (headings) GrowArea(l, views::kPartAreaHeader, 2 * s.height + 2 * kAreaMargin);
    // Templates, field ids and columns run in parallel by index, and the placement's rectangles
    // are matched to them in the same way.
    std::vector<ObjSlot> templates(in.fieldIds.size());
    std::vector<DetailField> fields;
    const int32_t average = std::max<int32_t>(1, views::FldMeasureFont(s.font).averageWidth);
    size_t made = 0;
    // The first field that cannot be created ends the loop, so the templates below `made` are
    // exactly those that hold an object needing a hand-over or a destroy.
    for (; made < in.fieldIds.size(); ++made) {
        const kldform::FormColumn* column = made < in.columns.size() ? in.columns[made] : nullptr;
        views::FldCreateParams p;
        p.base.rect = LRect{0, 0, 0, 0};
        p.flags = 0;  // no label: the heading stands over the column
        p.field = in.fieldIds[made];
        p.format = column ? FmtIdFromEditCode(doc, *column) : 0;
        // The requested width is kept between 1 and 60 characters; a field without a column asks
        // for 10.
        const uint16_t chars = static_cast<uint16_t>(std::clamp(column ? column->width : 10, 1, int{kWidestColumn}));
        views::FldInitTemplate(&templates[made]);
        if (!views::ObjSend(&templates[made], views::OM_CREATE, chars, reinterpret_cast<LPARAM>(&p))) break;
        const LRect& r = templates[made].rect;
        // The arrangement works with the size the object took on when created, and a negative
        // indent counts as none.
        fields.push_back({column ? std::max(0, column->indent) : 0, r.right - r.left, r.bottom - r.top});
    }
    const LRect body = l->root->rect;
    DetailArrangement a;
    a.down = down;
    a.withHeadings = headings;
    a.area = RECT{static_cast<LONG>(body.left), static_cast<LONG>(body.top), static_cast<LONG>(body.right),
                  static_cast<LONG>(body.bottom)};
    a.xLimit = body.right;
    a.yLimit = body.bottom;
    a.charWidth = average;
    a.gridX = a.gridY = views::kDefaultGridStep / 4;
    a.pageWidth = views::LayoutPageWidth(l);
    const DetailPlacement placement = PlaceDetailFields(fields, a);
    // The added pages have to exist before the objects are put on them, since the arrangement may
    // have used their width.
    for (int n = 0; n < placement.pagesAdded; ++n) views::LayoutAddPageWidth(l);
    const views::PartRef bodyRef{views::kPartPanel, l->root};
    size_t placed = 0;
    for (size_t i = 0; i < made; ++i) {
        // Fields beyond the arrangement's count found no room. Their objects belong to no layout
        // yet and are destroyed here.
        if (i >= placement.placed) {
            views::ObjSend(&templates[i], views::OM_DESTROY);
            continue;
        }
        const RECT& r = placement.objects[i];
        templates[i].rect = LRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                                  static_cast<int32_t>(r.bottom)};
        const uint16_t index = views::ObjCreateFromTemplate(l, &templates[i], 0, bodyRef);
        if (!index) {
            views::ObjSend(&templates[i], views::OM_DESTROY);
            continue;
        }
        AlignData(l, index, i < in.columns.size() ? in.columns[i] : nullptr);
        // Counts the objects the layout really took, which can be fewer than the arrangement had
        // room for.
        ++placed;
    }
    if (headings) {
        const LRect header = l->areas[views::kPartAreaHeader - 1];
        // Headings sit on the last line of the header, just above its bottom margin.
        const int32_t top = header.bottom - kAreaMargin - s.height;
        for (const HeadingPlan& h : PlanColumnHeadings(in.columns, placement, top, s.height))
            AddText(l, views::kPartAreaHeader, h.text,
                    LRect{static_cast<int32_t>(h.rect.left), static_cast<int32_t>(h.rect.top),
                          static_cast<int32_t>(h.rect.right), static_cast<int32_t>(h.rect.bottom)},
                    s, h.alignment);
    }
    // A record takes its fields' depth and the empty lines the form asks for.
    // (The headings may have pushed the detail line down since it was placed.)
    if (placement.placed)
        l->root->rect.bottom = DetailBodyBottom(l->root->rect.top - body.top, placement.lowest, in.lineSpacing, s.height);
    return placed;
}

// PlaceBands casts the plan's flags straight into the layout's band flags, so both sets of
// constants must keep equal values.
static_assert(kBandSubSummary == views::kBandBreakField && kBandGrandSummary == views::kBandGrandSummary &&
              kBandTrailing == views::kBandMadeTrailing && kBandAbove == views::kBandTop &&
              kBandBelow == views::kBandBottom && kBandRightOfDetail == views::kBandRight &&
              kBandLeftOfDetail == views::kBandLeft);

// The index of the field object of the layout's body bound to `field`; 0
// when none.
uint16_t DetailObjectOf(views::LayoutRecord* l, uint32_t field) {
    // If the field stands in the body more than once, the first object in list order is returned.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const ObjSlot* s = &l->current.objects[i];
        if (s->part.code != views::kPartPanel) continue;
        const views::FldObjData* d = views::FldData(s);
        if (d && d->field == field) return i;
    }
    return 0;
}

// A field object without label at the rectangle in the part.
bool AddField(views::LayoutRecord* l, DocumentRecord* doc, uint32_t field, const kldform::FormColumn* column,
              const LRect& rect, const views::PartRef& part) {
    ObjSlot t;
    views::FldCreateParams p;
    // The rectangle starts empty, so the size comes from the character count and format given at
    // creation.
    p.base.rect = LRect{rect.left, rect.top, rect.left, rect.top};
    p.flags = 0;
    p.field = field;
    p.format = column ? FmtIdFromEditCode(doc, *column) : 0;
    const uint16_t chars = static_cast<uint16_t>(std::clamp(column ? column->width : 10, 1, int{kWidestColumn}));
    views::FldInitTemplate(&t);
    if (!views::ObjSend(&t, views::OM_CREATE, chars, reinterpret_cast<LPARAM>(&p))) return false;
    const int32_t w = t.rect.right - t.rect.left, h = t.rect.bottom - t.rect.top;
    // A wider rectangle from the caller is honoured and a narrower one is not, while the height is
    // the object's own. PlaceBands passes empty rectangles and so gets the natural size.
    t.rect = LRect{rect.left, rect.top, std::max(rect.right, rect.left + w), rect.top + h};
    if (const uint16_t index = views::ObjCreateFromTemplate(l, &t, 0, part)) {
        AlignData(l, index, column);
        return true;
    }
    views::ObjSend(&t, views::OM_DESTROY);
    return false;
}

// Break and summary bands of the body: the break's heading and footing
// lines, the break value moved out of the detail line, and the summaries
// under their detail fields on the band's summary line.
std::vector<uint16_t> PlaceBands(HGLOBAL layout, views::LayoutRecord* l, DocumentRecord* doc,
                                 const ReportViewInputs& in, const TextStyle& s) {
    // Gets one entry per band of the plan, with 0 for a band the layout refused, so that positions
    // in the two lists keep matching.
    std::vector<uint16_t> codes;
    if (!in.bands) return codes;
    const int32_t lineStep = s.height + s.height / 4;
    for (const BandPlan& plan : in.bands->bands) {
        // A leading band opens a break group and may show the break value; all other bands carry
        // the summaries.
        const bool leading = !(plan.flags & kBandTrailing) && (plan.flags & kBandSubSummary);
        int lines = plan.linesBefore + plan.linesAfter;
        int highest = 0;
        for (const kldform::FormTextLine& t : plan.text) highest = std::max(highest, t.lineNumber);
        lines += std::max({highest, leading ? 1 : SummaryLineOf(plan), 1});
        views::BandEntry band;
        views::BandInit(&band);
        band.flags = static_cast<uint16_t>(plan.flags);
        band.size = lines * lineStep + 2 * kAreaMargin;
        if (plan.column) band.breakValue = static_cast<uint32_t>(plan.column->fieldId);
        // The reference goes in naming the body and is used afterwards as that of the new band.
        views::PartRef ref{views::kPartPanel, l->root};
        if (!views::LayoutInsertBand(l, &ref, &band)) {
            codes.push_back(0);
            continue;
        }
        codes.push_back(ref.code);
        // The parts are recomputed after each insertion, before the band's rectangle is read,
        // because the texts and fields below are positioned from it.
        views::LayoutRecalcParts(l, views::kViewModeDesign);
        const LRect r = views::LayoutGetPartRefRect(l, ref);
        const int32_t top = r.top + kAreaMargin + plan.linesBefore * lineStep;
        for (const kldform::FormTextLine& t : plan.text) {
            // The form's line stays as it is: the band's text is a copy.
            kldform::FormString text = t.text;
            const MergeTextResult merge = in.merge ? in.merge(text) : MergeTextResult{};
            const int32_t width = views::FldTextWidth(s.font, text.Text()) + 2 * views::FldTextMargin();
            const int32_t x = TextLeft(r, width, t.TextAlignment(), 0);
            const int32_t y = top + (std::max(1, t.lineNumber) - 1) * lineStep;
            AddMergeText(l, doc, ref.code, text.Text(), merge, LRect{x, y, std::min(r.right, x + width), y + s.height}, s,
                         JustifyBits(t.TextAlignment()));
        }
        if (leading && plan.showsValue && plan.column) {
            const uint32_t field = static_cast<uint32_t>(plan.column->fieldId);
            int32_t x = r.left + kAreaMargin;
            if (const uint16_t inDetail = DetailObjectOf(l, field)) {
                // The position is read before the object is removed. Once it is gone, a later
                // search for this field in the body no longer finds that object.
                x = l->current.objects[inDetail].rect.left;  // the break value moves out of the detail line
                views::ObjRemoveFromLayout(l, inDetail, false, true);
            }
            const int32_t y = top + highest * lineStep;
            AddField(l, doc, field, plan.column, LRect{x, y, x, y}, ref);
        }
        if (!leading) {
            const int32_t y = top + (SummaryLineOf(plan) - 1) * lineStep;
            for (size_t i = 0; i < in.summaryFieldIds.size(); ++i) {
                // Each summary lines up with the left edge of its detail field. When that field is
                // not in the body, for instance because a heading took it, a fixed offset from the
                // band's left edge is used.
                const uint16_t under = i < in.summaryUnder.size() ? DetailObjectOf(l, in.summaryUnder[i]) : 0;
                const int32_t x = under ? l->current.objects[under].rect.left : r.left + 3200;
                const kldform::FormColumn* column = i < in.summaryColumns.size() ? in.summaryColumns[i] : nullptr;
                // The field is requested anew for every band, because one summary appears in
                // several bands and the id is resolved for the band's code.
                AddField(l, doc, views::SummaryFieldInBand(doc, layout, in.summaryFieldIds[i], ref.code), column, LRect{x, y, x, y},
                         ref);
            }
        }
    }
    return codes;
}

}  // namespace

ReportViewResult KldBuildReportView(DocumentRecord* doc, const ReportViewInputs& inputs) {
    ReportViewResult result;
    if (!doc || !inputs.plan) return result;
    result.layout = views::LayoutCreate(doc, views::kKindReport, nullptr);
    if (!result.layout) return result;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(result.layout));
    if (!l || !l->root) {
        if (l) GlobalUnlock(result.layout);
        return result;
    }
    {
        // Keeps the layout current while the helpers run. The inner block ends this before the
        // record is unlocked, so `l` stays valid throughout.
        views::CurrentLayout current(result.layout, l);
        const views::DefaultObjectStyle d = views::ObjStyleFromPreferences();
        TextStyle s{d.style, d.font, views::FldMeasureFont(d.font).height + 2 * views::FldTextMargin()};
        PlaceTitles(l, doc, *inputs.plan, s);
        PlaceDateAndPage(l, doc, inputs, s);
        // The count is taken before the bands are placed, so a break value that moves into a
        // heading is not reported as missing.
        result.placed = PlaceDetail(l, doc, inputs, s);
        result.bandCodes = PlaceBands(result.layout, l, doc, inputs, s);
        views::LayoutRecalcParts(l, views::kViewModeDesign);
    }
    GlobalUnlock(result.layout);
    // With no fields requested the comparison is 0 < 0, and no message appears.
    if (result.placed < inputs.fieldIds.size())
        app::ShowMessageId(views::kMsgFieldsNotPlaced, MB_ICONEXCLAMATION, {app::MsgArg(static_cast<int>(result.placed))});
    return result;
}

// Stores just the handle and the mode and draws nothing. A handle the view held before is
// overwritten, so a caller who still needs it must keep a copy.
void KldShowInDesign(views::ViewInstance* view, HGLOBAL layout) {
    if (!view) return;
    view->layout = layout;
    view->mode = views::kViewModeDesign;
}

}  // namespace kldimport
