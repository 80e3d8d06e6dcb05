// The plan of a report built from a converted host form: which parts the
// report gets and where, the page heading and footing lines as text parts,
// the detail line's fields across the page or in stacks, and the bands of
// breaks and summaries. The plan is worked out in the assistant's relative
// units and the layout's units; the view is built from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "form_conversion.h"
#include "form_model.h"
#include "kld_merge_text.h"
#include "kld_part_tables.h"
#include "platform/win_types.h"

namespace kldimport {

// Part ids of the report's parts.
enum FormPartId : int { kPartDetail = 1, kPartTitle = 2, kPartPageNumber = 4, kPartDate = 5, kPartCrossRows = 7,
                        kPartCrossColumns = 8, kPartGroup = 9, kPartBreakSummary = 10, kPartFinalSummary = 11,
                        kPartCrossValues = 20, kPartGroupedSummary = 31 };

// Kinds of a page text block.
enum FormTextKind : int { kPageHeading = 1, kPageFooting = 2 };

// What the page text placement measures with: the screen's work area and
// the assistant's rectangle (for the scales) and the width and height of a
// text in the fixed-pitch font of a point size, in logical units.
struct PageTextMetrics {
    SIZE workArea{};  // layout units
    RECT assistantRect{};
    std::function<SIZE(const std::string& text, int pointSize)> measure;
};

// One page heading or footing line as a text part.
struct TitlePartPlan {
    int kind = kPageHeading;
    int justify = 0;  // 0 left, 1 centre, 2 right
    RECT rect{};      // relative units
    std::string text;
    MergeTextResult merge;
};

// The height of one text line in relative units (never a division by 0: a
// work area lower than the assistant's rectangle counts as scale 1).
int PageLineHeight(const PageTextMetrics& metrics);

// Sets up one line at y (kind 1 below it, kind 2 above it); returns the y
// of the next line.
int SetUpTitlePart(TitlePartPlan& part, const kldform::FormTextLine& line, int y, int kind,
                   const PageTextMetrics& metrics, const std::function<MergeTextResult(kldform::FormString&)>& merge);

// Places the lines of a page heading (downwards from `start`) or page
// footing (upwards from `start`) with the blank lines the block asks for;
// returns the position after the placed parts. Heading parts are appended,
// footing parts inserted at the list's size on entry. A block without
// lines places nothing.
int PlacePageText(kldform::FormTextBlock& block, int start, int kind, const PageTextMetrics& metrics,
                  const std::function<MergeTextResult(kldform::FormString&)>& merge,
                  std::vector<TitlePartPlan>& parts);

// --- the detail line ---

// One field of the detail line: its column's indent and the object's size
// (layout units).
struct DetailField {
    int indent = 0;
    int width = 0, height = 0;
};

struct DetailArrangement {
    bool down = false;          // one under the other, in stacks
    bool withHeadings = false;  // column headings above an across line
    RECT area{};                // the body part's field area
    int xLimit = 0, yLimit = 0;
    int charWidth = 1;  // average character width times the view scale
    int gridX = 1, gridY = 1;
    int pageWidth = 0;  // what a new page adds to the layout's width
};

struct DetailPlacement {
    std::vector<RECT> objects;  // of the fields placed, in order
    size_t placed = 0;          // how many fields (the first ones) were placed
    int pagesAdded = 0;
    int lowest = 0;             // the lowest object's bottom
};

inline constexpr int kStackGap = 6400;    // 20 points between stacks
inline constexpr int kLineGap = 960;      // 3 points between lines and fields
inline constexpr int kNewLineIndent = 3200;

int SnapTo(int value, int step, int origin = 0);

// Lays the fields out; fields that do not fit (not even on a fresh line
// or stack) are left out together with the ones after them.
DetailPlacement PlaceDetailFields(const std::vector<DetailField>& fields, const DetailArrangement& a);

// Alignment bits of a text or field object from an alignment keyword:
// "LEFT" none, "CENTER" 0x20, anything else (right, append) 0x40.
int AlignmentBits(const char* keyword);

// The fields of a detail line from its columns: the indent, and the column's
// width in characters (one more for room) by `charWidth`, one line high.
std::vector<DetailField> DetailFieldsOf(const std::vector<kldform::FormColumn*>& columns, int charWidth,
                                        int lineHeight);

// A column heading over a placed field: the field's x extent in the band
// under the header's bottom, aligned by the column's heading alignment.
struct HeadingPlan {
    RECT rect{};
    std::string text;
    int alignment = 0;
};
std::vector<HeadingPlan> PlanColumnHeadings(const std::vector<kldform::FormColumn*>& columns,
                                            const DetailPlacement& placement, int headerBottom, int bandHeight);

// The body's bottom that leaves `lineSpacing` - 1 empty lines under a record.
int DetailBodyBottom(int top, int lowest, int lineSpacing, int lineHeight);

// --- breaks and summaries ---

// Band flags of the body part.
inline constexpr int kBandSubSummary = 2, kBandGrandSummary = 4, kBandTrailing = 0x40, kBandLeftOfDetail = 0x800,
                     kBandRightOfDetail = 0x400, kBandAbove = 0x100, kBandBelow = 0x200, kBandFootingFlag = 0x10;

// The position bits of a part's rectangle against the detail part's, and
// 0x40 when it starts below the detail part's top.
int BandPositionFlags(const RECT& part, const RECT& detail);

struct BandPlan {
    int flags = 0;
    const kldform::FormColumn* column = nullptr;  // the grouping column; null for the grand summary
    const kldform::FormBreak* brk = nullptr;
    int groupIndex = 0;
    bool showsValue = false;  // the break value moves into a leading band
    // Text lines shown in the band, numbered from 1, with their positions.
    std::vector<kldform::FormTextLine> text;
    int linesBefore = 0, linesAfter = 0;
    int summaryLine = 0;  // 0: the summaries stand below the text
};

struct BandsPlan {
    std::vector<BandPlan> bands;  // leading and trailing bands by level, then the grand summary
    int LargestGroupIndex() const;
};

// The bands of the group and summary parts. `detail` is null without a
// detail part.
BandsPlan PlanBands(const kldform::AKcfForm& form, const kldform::FormConversion& c, const RECT* detail,
                    const RECT& groupRect, const RECT* summaryRect);

// The line of a band on which its summaries stand (1 the band's first).
int SummaryLineOf(const BandPlan& band);

// --- the parts ---

struct ReportPartPlan {
    int id = 0;
    RECT rect{};
    std::vector<int32_t> styles;  // the part's style references
    bool mayResizeFooting = false;
};

struct ReportPlan {
    int reportKind = 0;
    FormPartVariant variant;
    std::vector<TitlePartPlan> titles;  // heading lines, then footing lines
    std::vector<ReportPartPlan> parts;  // detail, group, summary, page number, date
    int headingBottom = 0, footingTop = 0;
    bool showDate = true, showTime = true, showPageNumber = true;
    const ReportPartPlan* Find(int id) const;
};

// Works the report's parts out from the form, its conversion, a part-table
// variant and the style table. False (nothing usable) when the variant
// lacks a part id the report needs.
bool PlanReport(kldform::AKcfForm& form, const kldform::FormConversion& c, const FormPartVariant& variant,
                const std::vector<int32_t>& styles, const PageTextMetrics& metrics,
                const std::function<MergeTextResult(kldform::FormString&)>& merge, ReportPlan& plan);

// --- the crosstab ---

struct AxisEntry {
    uint32_t fieldId = 0;
    const kldform::FormColumn* column = nullptr;  // heading, alignment, format
    bool value = false;
    bool total = false;  // a total part after the field
};

struct AxisPlan {
    std::vector<std::vector<AxisEntry>> slots;
    bool hasValues = false;
    int Count() const { return static_cast<int>(slots.size()); }
};

inline constexpr int kAxisOwnSlots = 4;
inline constexpr size_t kCrossFieldMax = 30;

// An axis of the crosstab: the values (column axis only) in slot 0, then
// each own field in the next slot with the axis column of the same
// position, and a total after it with `totals`.
AxisPlan PlanCrossAxis(const std::vector<uint32_t>& ownIds, const std::vector<kldform::FormColumn*>& axisColumns,
                       const std::vector<uint32_t>& valueIds, const std::vector<kldform::FormColumn*>& valueColumns,
                       bool totals);

}  // namespace kldimport
