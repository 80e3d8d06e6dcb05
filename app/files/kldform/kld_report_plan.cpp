/*
 * Turns a converted form into plain plan data: rectangles, texts, flags and style references,
 * without creating any view object. PlanReport places the page texts first, because the space they
 * take trims the detail part and the date and page symbols in them decide whether separate date
 * and page parts are added. The detail fields, their headings, the bands and the crosstab axes are
 * worked out by separate functions on the caller's data. Bands keep pointers to the form's columns
 * and breaks, so the form has to outlive them.
 */
#include "kld_report_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace kldimport {
namespace {

using kldform::FormString;
using kldform::FormTextBlock;
using kldform::FormTextLine;

constexpr int kTitlePointSize = 12;
constexpr char kBlankLine[] = "     ";

int Width(const RECT& r) { return static_cast<int>(r.right - r.left); }
int Height(const RECT& r) { return static_cast<int>(r.bottom - r.top); }

// Work area over the assistant's rectangle, in whole numbers, at least 1.
int Scale(long area, int extent) {
    // An empty or inverted rectangle gives scale 1, and fractions are dropped: 1000 over 300 gives
    // 3.
    if (extent <= 0) return 1;
    return std::max(1, static_cast<int>(area / extent));
}

// A reference beyond the style table becomes 0, so a short table does not make the plan fail.
int32_t StyleAt(const std::vector<int32_t>& styles, int n) {
    return n >= 0 && static_cast<size_t>(n) < styles.size() ? styles[static_cast<size_t>(n)] : 0;
}

bool IsColumnPosition(int position) { return position > 0 && position < kldform::kTextLeft; }

// Blank lines become parts of their own and run through the same set-up as text lines, so they
// take the same kind of height. For a footing each one is inserted before those already placed, as
// the lines grow upwards.
int PlaceBlankLines(int y, int kind, int count, const PageTextMetrics& metrics,
                    const std::function<MergeTextResult(FormString&)>& merge, std::vector<TitlePartPlan>& parts,
                    size_t insertAt) {
    FormTextLine blank;
    blank.position = kldform::kTextLeft;
    for (int i = 0; i < count; ++i) {
        blank.text = kBlankLine;
        TitlePartPlan part;
        y = SetUpTitlePart(part, blank, y, kind, metrics, merge);
        if (kind == kPageHeading)
            parts.push_back(std::move(part));
        else
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(part));
    }
    return y;
}

}  // namespace

int SnapTo(int value, int step, int origin) {
    // Also keeps a step of 0 out of the divisions below.
    if (step <= 1) return value;
    const int from = value - origin;
    // Integer division cuts towards zero, so negative distances are rounded down by hand: -5 with
    // step 4 gives -8, not -4.
    const int down = from >= 0 ? from / step * step : -((-from + step - 1) / step * step);
    // A remainder of half a step or more goes up: with step 4, 10 becomes 12 and 9 becomes 8.
    return origin + (from - down >= (step + 1) / 2 ? down + step : down);
}

// Uses the same factors as the height in SetUpTitlePart, so skipped lines and placed lines match.
// A blank 20 high at a vertical scale of 4 gives 20 * 16 / 5 = 64, since 1.3 * 4 is floored to 5.
int PageLineHeight(const PageTextMetrics& metrics) {
    const SIZE blank = metrics.measure(" ", kTitlePointSize);
    const int vertical = Scale(metrics.workArea.cy, Height(metrics.assistantRect));
    const int divisor = std::max(1, static_cast<int>(std::floor(1.3 * vertical)));
    return static_cast<int>(blank.cy) * 16 / divisor;
}

int SetUpTitlePart(TitlePartPlan& part, const FormTextLine& line, int y, int kind, const PageTextMetrics& metrics,
                   const std::function<MergeTextResult(FormString&)>& merge) {
    part.kind = kind;
    part.justify = line.TextAlignment();
    const int sx = Scale(metrics.workArea.cx, Width(metrics.assistantRect));
    const int sy = Scale(metrics.workArea.cy, Height(metrics.assistantRect));
    const int cx = std::max(1, static_cast<int>(std::floor(0.71 * sx)));
    const int cy = std::max(1, static_cast<int>(std::floor(1.3 * sy)));

    // The merge rewrites a copy; the form's line keeps its host text. Measuring comes after it, so
    // the size is that of the merge text.
    FormString text = line.text;
    part.merge = merge ? merge(text) : MergeTextResult{};
    part.text = text.Text();
    const SIZE size = metrics.measure(part.text, kTitlePointSize);
    const long length = static_cast<long>(part.text.size());
    // The average character width, which also serves as the unit for column positions; an empty
    // text gets 0 instead of a division by zero.
    const long c = length > 0 ? size.cx / length : 0;
    long w = size.cx;
    // A text with a time field gets five characters of extra width.
    if (part.merge.hasTime) w += 5 * c;
    // Positions that are not columns start at the left edge, and `justify` carries their
    // alignment.
    const long k = IsColumnPosition(line.position) ? line.position : 0;
    // The right edge has one character to spare. With c = 8, w = 80 and column 3, left is 16 * 24
    // = 384 and right is 16 * 112 = 1792; a cx of 7 turns them into 54 and 256.
    const long left = 16 * c * k, right = 16 * (c + w + c * k), height = 16 * static_cast<long>(size.cy);
    if (kind == kPageHeading) {
        part.rect = {static_cast<LONG>(left / cx), y, static_cast<LONG>(right / cx), static_cast<LONG>(y + height / cy)};
        return static_cast<int>(part.rect.bottom);
    }
    part.rect = {static_cast<LONG>(left / cx), static_cast<LONG>(y - height / cy), static_cast<LONG>(right / cx), y};
    return static_cast<int>(part.rect.top);
}

int PlacePageText(FormTextBlock& block, int start, int kind, const PageTextMetrics& metrics,
                  const std::function<MergeTextResult(FormString&)>& merge, std::vector<TitlePartPlan>& parts) {
    if (block.lines.empty()) return start;
    // The loop below compares neighbours only, so texts of the same line must stand next to each
    // other.
    block.SortByLineNumber();
    const size_t insertAt = parts.size();
    const int lineHeight = PageLineHeight(metrics);
    // Blank lines on the side of `start` only shift the first line; those on the far side are
    // placed as parts at the end.
    int y = kind == kPageHeading ? start + lineHeight * block.linesBefore : start - lineHeight * block.linesAfter;
    // A footing grows upwards from its bottom: its last line is placed
    // first, so that the lines read in their own order.
    std::vector<const FormTextLine*> order;
    for (const auto& line : block.lines) order.push_back(line.get());
    if (kind == kPageFooting) std::reverse(order.begin(), order.end());
    int next = y;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i]->lineNumber != order[i - 1]->lineNumber) y = next;
        TitlePartPlan part;
        next = SetUpTitlePart(part, *order[i], y, kind, metrics, merge);
        // Inserting at a fixed index turns the reversed footing order round again, so the list
        // holds the lines in reading order, after any parts already there.
        if (kind == kPageHeading)
            parts.push_back(std::move(part));
        else
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(part));
    }
    const int blanks = kind == kPageHeading ? block.linesAfter : block.linesBefore;
    return blanks >= 1 ? PlaceBlankLines(next, kind, blanks, metrics, merge, parts, insertAt) : next;
}

// --- the detail line ---

DetailPlacement PlaceDetailFields(const std::vector<DetailField>& fields, const DetailArrangement& a) {
    DetailPlacement out;
    if (fields.empty()) return out;
    // All stacks and lines start from the first field's indent; when stacking, the indents of
    // later fields are not used.
    const int startX = SnapTo(static_cast<int>(a.area.left) + fields[0].indent * a.charWidth, a.gridX);
    // The first line on the first grid line inside the area, never above it.
    int top = SnapTo(static_cast<int>(a.area.top), a.gridY);
    // Snapping may round down: a top of 12 on a grid of 10 becomes 10 and is then moved to 20.
    if (top < a.area.top) top += std::max(1, a.gridY);
    int x = startX, y = top, xLimit = a.xLimit;
    int stackRight = x;
    bool fresh = true;          // at the start of a line, stack or page: nothing placed there yet
    bool previousPaged = false;  // the previous column needed a new page
    size_t i = 0;
    // Each pass either places field i or moves to a new stack, line or page and tries the same
    // field again. `fresh` stops the search when a new stack or line does not hold it either.
    while (i < fields.size()) {
        const DetailField& f = fields[i];
        const RECT r{x, y, x + f.width, y + f.height};
        if (r.bottom > a.yLimit) {
            if (!a.down || fresh) break;  // across: no room below; down: not even a fresh stack holds it
            // `stackRight` is the furthest right edge so far, so a wide field in the middle of a
            // stack still clears the next one.
            x = SnapTo(stackRight + kStackGap, a.gridX);
            y = top;
            fresh = true;
            continue;
        }
        if (r.right > xLimit) {
            if (a.down) break;
            if (a.withHeadings) {
                if (a.pageWidth <= 0) break;
                // The layout grows by a page and the field moves to that page's left margin. If it
                // is still too wide, x stays and only the limit grows, so the field may span
                // several pages.
                xLimit += a.pageWidth;
                ++out.pagesAdded;
                if (!previousPaged) x = xLimit - a.pageWidth + static_cast<int>(a.area.left);
                previousPaged = true;
                fresh = true;
                continue;
            }
            if (fresh) break;  // a field wider than a whole line fits no fresh line either
            x = SnapTo(startX + kNewLineIndent, a.gridX);
            // Starts under the lowest object so far, not under the last one, so fields of
            // different heights do not collide.
            y = SnapTo(out.lowest + kLineGap, a.gridY);
            fresh = true;
            continue;
        }
        out.objects.push_back(r);
        // Fields are placed strictly in order, so objects[i] belongs to fields[i];
        // PlanColumnHeadings relies on this.
        out.placed = i + 1;
        out.lowest = std::max(out.lowest, static_cast<int>(r.bottom));
        stackRight = std::max(stackRight, static_cast<int>(r.right));
        fresh = false;
        previousPaged = false;
        ++i;
        if (a.down) {
            y = SnapTo(static_cast<int>(r.bottom) + kLineGap, a.gridY);
        } else if (i < fields.size()) {
            x = static_cast<int>(r.right) + fields[i].indent * a.charWidth;
            // Rounds up only, unlike SnapTo, so that the grid cannot pull a field back over its
            // neighbour: on a grid of 10, 43 becomes 50.
            if (a.gridX > 1 && x % a.gridX) x += a.gridX - x % a.gridX;
        }
    }
    return out;
}

int AlignmentBits(const char* keyword) {
    // A null keyword counts as an empty one and so gives 0x40.
    const std::string k = keyword ? keyword : "";
    if (k == "LEFT") return 0;
    return k == "CENTER" ? 0x20 : 0x40;
}

std::vector<DetailField> DetailFieldsOf(const std::vector<kldform::FormColumn*>& columns, int charWidth,
                                        int lineHeight) {
    std::vector<DetailField> fields;
    // Negative indents and widths count as 0. A width of 10 at 100 units per character gives (10 +
    // 1) * 100 = 1100.
    for (const kldform::FormColumn* c : columns)
        fields.push_back({std::max(0, c->indent), (std::max(0, c->width) + 1) * charWidth, lineHeight});
    return fields;
}

std::vector<HeadingPlan> PlanColumnHeadings(const std::vector<kldform::FormColumn*>& columns,
                                            const DetailPlacement& placement, int headerBottom, int bandHeight) {
    std::vector<HeadingPlan> headings;
    // Columns whose fields were left out get no heading.
    for (size_t i = 0; i < placement.placed && i < columns.size(); ++i) {
        const RECT& field = placement.objects[i];
        HeadingPlan h;
        h.rect = {field.left, headerBottom, field.right, headerBottom + bandHeight};
        h.text = columns[i]->heading.Text();
        h.alignment = AlignmentBits(columns[i]->HeadingAlignText());
        headings.push_back(h);
    }
    return headings;
}

int DetailBodyBottom(int top, int lowest, int lineSpacing, int lineHeight) {
    // With top 100, lowest 500, spacing 3 and line height 200 the bottom is 100 + 2 * 200 + 500 =
    // 1000.
    return top + std::max(0, lineSpacing - 1) * lineHeight + lowest;
}

// --- breaks and summaries ---

int BandPositionFlags(const RECT& part, const RECT& detail) {
    int flags = 0;
    // At most one of the four side bits is set. Above and below are tested first, so a part that
    // is both above and to the left counts as above; touching edges count as outside, and an
    // overlapping part gets none.
    if (part.bottom <= detail.top)
        flags = kBandAbove;
    else if (part.top >= detail.bottom)
        flags = kBandBelow;
    else if (part.right <= detail.left)
        flags = kBandLeftOfDetail;
    else if (part.left >= detail.right)
        flags = kBandRightOfDetail;
    if (part.top > detail.top) flags |= kBandTrailing;
    return flags;
}

int BandsPlan::LargestGroupIndex() const {
    int largest = 0;
    // Bands without a break are passed over, and the result is 0 when no band qualifies.
    for (const BandPlan& b : bands)
        if ((b.flags & kBandTrailing) && (b.flags & kBandSubSummary) && b.brk) largest = std::max(largest, b.groupIndex);
    return largest;
}

namespace {

void CopyLines(const FormTextBlock& block, std::vector<FormTextLine>& to) {
    for (const auto& line : block.lines) to.push_back(*line);
}

bool SuppressesValue(const kldform::FormColumn& column) {
    // Trimming first makes the last character count even when blanks follow it.
    const std::string usage = FormTrimmed(column.usage).Text();
    return !usage.empty() && usage.back() == 'X';
}

}  // namespace

BandsPlan PlanBands(const kldform::AKcfForm& form, const kldform::FormConversion& c, const RECT* detail,
                    const RECT& groupRect, const RECT* summaryRect) {
    BandsPlan plan;
    const bool summaries = summaryRect && !c.summaries.fieldData.empty();
    for (size_t j = 0; j < c.groupColumns.size(); ++j) {
        const kldform::FormColumn* column = c.groupColumns[j];
        BandPlan lead;
        lead.flags = detail ? kBandSubSummary | BandPositionFlags(groupRect, *detail) : kBandSubSummary | kBandAbove;
        // Without a detail part, the last group column's leading band also carries the trailing
        // bit.
        if (!detail && j + 1 == c.groupColumns.size()) lead.flags |= kBandTrailing;
        lead.column = column;
        lead.groupIndex = column->groupIndex;
        lead.showsValue = form.flag1502 && !SuppressesValue(*column);
        const kldform::FormBreak* brk = column->IsBreak() ? form.BreakAt(column->BreakLevel()) : nullptr;
        if (brk) {
            lead.brk = brk;
            CopyLines(brk->heading, lead.text);
            lead.linesBefore = brk->heading.linesBefore;
            lead.linesAfter = brk->heading.linesAfter;
        }
        plan.bands.push_back(lead);
        // A column without a break keeps its leading band but has no footing, so no trailing band
        // follows.
        if (!brk) continue;
        const FormTextBlock& footing = brk->footing;
        // A trailing band is made only if it has something to show: summaries, break marks,
        // footing text or blank lines.
        if (!((summaries && brk->number3202) || form.flag1503 || !footing.lines.empty() || footing.linesBefore ||
              footing.linesAfter))
            continue;
        BandPlan trail;
        trail.flags = lead.flags | kBandTrailing;
        // Swaps above and below, as the footing stands on the other side of the detail. Exactly
        // one of the two bits is set here, so flipping both exchanges them: 0x142 becomes 0x242.
        if (trail.flags & (kBandAbove | kBandBelow)) trail.flags ^= kBandAbove | kBandBelow;
        if (footing.flag) trail.flags |= kBandFootingFlag;
        trail.column = column;
        trail.brk = brk;
        trail.groupIndex = column->groupIndex;
        CopyLines(footing, trail.text);
        trail.linesBefore = footing.linesBefore;
        trail.linesAfter = footing.linesAfter;
        trail.summaryLine = brk->number3202;
        plan.bands.push_back(trail);
    }
    // Marks of the break level where the footing has no text of its own:
    // one asterisk for the innermost level, one more for each level out.
    const int largest = plan.LargestGroupIndex();
    for (BandPlan& band : plan.bands) {
        // A leading band may carry the trailing bit too, but its summaryLine stays 0, so it gets
        // no marks.
        if (!(band.flags & kBandTrailing) || !band.brk || !form.flag1503 || band.summaryLine == 0) continue;
        if (!band.brk->footing.lines.empty()) continue;
        FormTextLine marks;
        marks.position = kldform::kTextRight;
        marks.lineNumber = band.summaryLine;
        // With a largest index of 3, the band of index 3 gets "*" and that of index 1 gets "***".
        marks.text = FormString(static_cast<size_t>(std::max(1, largest - band.groupIndex + 1)), '*');
        band.text.push_back(marks);
    }
    if (c.finalSummary) {
        BandPlan grand;
        // Without both rectangles there is nothing to compare, so the grand summary goes below as
        // a trailing band.
        grand.flags = detail && summaryRect ? kBandGrandSummary | BandPositionFlags(*summaryRect, *detail)
                                            : kBandGrandSummary | kBandBelow | kBandTrailing;
        if (form.finalText.flag) grand.flags |= kBandFootingFlag;
        CopyLines(form.finalText, grand.text);
        grand.linesBefore = form.finalText.linesBefore;
        grand.summaryLine = form.finalSummaryLine;
        plan.bands.push_back(grand);
    }
    return plan;
}

int SummaryLineOf(const BandPlan& band) {
    if (band.summaryLine > 0) return band.summaryLine;
    int highest = 0;
    for (const FormTextLine& line : band.text) highest = std::max(highest, line.lineNumber);
    return highest + 1;
}

// --- the parts ---

const ReportPartPlan* ReportPlan::Find(int id) const {
    for (const ReportPartPlan& p : parts)
        if (p.id == id) return &p;
    return nullptr;
}

bool PlanReport(kldform::AKcfForm& form, const kldform::FormConversion& c, const FormPartVariant& variant,
                const std::vector<int32_t>& styles, const PageTextMetrics& metrics,
                const std::function<MergeTextResult(FormString&)>& merge, ReportPlan& plan) {
    plan = ReportPlan{};
    plan.reportKind = c.reportKind;
    plan.variant = variant;
    // The page-number entry is needed even when that part is not shown, because its top is where
    // the page footing starts to grow upwards.
    const FormPartEntry* pageNumber = variant.Find(kPartPageNumber);
    if (!pageNumber) return false;
    plan.headingBottom = static_cast<int>(variant.rect.top);
    plan.footingTop = static_cast<int>(pageNumber->rect.top);
    if (!form.pageHeading.lines.empty())
        plan.headingBottom = PlacePageText(form.pageHeading, plan.headingBottom, kPageHeading, metrics, merge, plan.titles);
    if (!form.pageFooting.lines.empty())
        plan.footingTop = PlacePageText(form.pageFooting, plan.footingTop, kPageFooting, metrics, merge, plan.titles);
    // A date, time or page symbol inside a heading or footing text replaces the separate display
    // of it.
    for (const TitlePartPlan& t : plan.titles) {
        if (t.merge.hasDate) plan.showDate = false;
        if (t.merge.hasTime) plan.showTime = false;
        if (t.merge.hasPageNumber) plan.showPageNumber = false;
    }

    // The returned pointer leads into `plan.parts` and may dangle after the next call, so each
    // result is used before another part is added.
    const auto add = [&](int id, std::initializer_list<int> styleRefs) -> ReportPartPlan* {
        const FormPartEntry* entry = variant.Find(id);
        if (!entry) return nullptr;
        ReportPartPlan part;
        part.id = id;
        part.rect = entry->rect;
        for (int n : styleRefs) part.styles.push_back(StyleAt(styles, n));
        plan.parts.push_back(part);
        return &plan.parts.back();
    };
    if (!c.grouped) {
        ReportPartPlan* detail = add(kPartDetail, {0, 7});
        if (!detail) return false;
        // The detail part gives way to the page texts: its top moves down to the end of the
        // headings and its bottom up to the start of the footings.
        detail->rect.top = std::max<LONG>(detail->rect.top, plan.headingBottom);
        detail->rect.bottom = std::min<LONG>(detail->rect.bottom, plan.footingTop);
    }
    if ((c.breakCount > 0 || c.groupCount > 0) && !add(kPartGroup, {8, 9, 10, 7})) return false;
    // At most one summary part is added. An ungrouped form with breaks puts its final summary into
    // the break summary part and does not reach the final summary case.
    if (c.breakCount > 0 && !c.grouped) {
        if ((c.finalSummary || form.flag1503 || c.breakFootingText || c.aggregateCount > 0) &&
            !add(kPartBreakSummary, {9, 10, 7}))
            return false;
    } else if (c.grouped) {
        if (!add(kPartGroupedSummary, {30, 10, 7})) return false;
    } else if (c.finalSummary == 1 && !add(kPartFinalSummary, {9, 10, 7})) {
        return false;
    }
    // The result is used unchecked because the entry was found at the start. Only one part may
    // resize the footing: the date if shown, otherwise the page number.
    if (plan.showPageNumber) add(kPartPageNumber, {3, 7, 6})->mayResizeFooting = !plan.showDate;
    if (plan.showDate) {
        ReportPartPlan* date = add(kPartDate, {4, 7, 6});
        if (!date) return false;
        date->mayResizeFooting = true;
    }
    return true;
}

// --- the crosstab ---

AxisPlan PlanCrossAxis(const std::vector<uint32_t>& ownIds, const std::vector<kldform::FormColumn*>& axisColumns,
                       const std::vector<uint32_t>& valueIds, const std::vector<kldform::FormColumn*>& valueColumns,
                       bool totals) {
    AxisPlan axis;
    axis.hasValues = !valueIds.empty();
    // The value slot comes on top of the own slots, so up to four own fields fit with or without
    // values.
    const size_t slotMax = kAxisOwnSlots + (axis.hasValues ? 1 : 0);
    if (axis.hasValues) {
        std::vector<AxisEntry> values;
        for (size_t i = 0; i < valueIds.size() && i < kCrossFieldMax; ++i)
            values.push_back({valueIds[i], i < valueColumns.size() ? valueColumns[i] : nullptr, true, false});
        // All values share slot 0, and those past the thirtieth are dropped.
        axis.slots.push_back(std::move(values));
    }
    // Ids and columns are paired by position; an id without a matching column keeps a null column
    // rather than being dropped.
    for (size_t i = 0; i < ownIds.size() && i < kCrossFieldMax && axis.slots.size() < slotMax; ++i)
        axis.slots.push_back({{ownIds[i], i < axisColumns.size() ? axisColumns[i] : nullptr, false, totals}});
    return axis;
}

}  // namespace kldimport
