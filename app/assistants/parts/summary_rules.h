// The rules the group, summary and calculated-summary parts and their step
// pages share: where a band goes beside the field area, the second band on
// the other side, a band's size from its objects, the kind and key of a
// summary band, the break objects' columns and what the summary-line page
// hands its part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "element_parts.h"
#include "model/view_records.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Band flags: where the band sits beside the field area, whether it follows
// the records, and its kind (keyed by a field, summary, grand summary).
inline constexpr uint32_t kBandAbove = 0x100;
inline constexpr uint32_t kBandBelow = 0x200;
inline constexpr uint32_t kBandRightOf = 0x400;
inline constexpr uint32_t kBandLeftOf = 0x800;
inline constexpr uint32_t kBandTrailing = 0x40;
inline constexpr uint32_t kBandKindKeyed = 0x2;
inline constexpr uint32_t kBandKindSummary = 0x4;
inline constexpr uint32_t kBandKindGrand = 0x10;

// The summary line's commands: 8700 shows the summarised field itself,
// 8701 to 8707 its average, count, total, minimum, maximum, standard
// deviation and variance (the calculation page's function numbers 0 to 6
// from 8701 on).
inline constexpr int kSummaryFieldItself = 8700;
inline constexpr int kFirstSummaryCommand = 8701, kLastSummaryCommand = 8707;
// The calculated fields' function codes: average 4425 on, in that order.
inline constexpr int kFirstSummaryFunctionCode = 4425;
// Label strings: a summary's heading (a format with the field's name) and
// its label beside the value, by command and by function number.
inline constexpr int kSummaryHeadingOffset = 1399, kSummaryLabelOffset = 16;
inline constexpr int kFunctionHeadingBase = 10100, kFunctionLabelBase = 8717;
// Group and summary pages take at most this many break fields (a crosstab 4).
inline constexpr int kMaxBreakFields = 15;
inline constexpr int kMaxCrosstabBreakFields = 4;

// 0, -1 and the fill pattern 0xAAAAAAAA all mean "no field".
bool AsstIsNoField(uint32_t fieldId);
// A field of a table (table in the high 16 bits), not a table or a code.
bool AsstIsRealField(uint32_t fieldId);

// Where a group or summary band goes beside the field area (both
// rectangles scaled): left, right, below or above, following the records
// when the area starts above the part; `kind` is added. Without a field
// area `noArea` with the kind.
uint32_t AsstBandPlacement(const RECT* area, const RECT& part, uint32_t kind, uint32_t noArea);
// Where the calculated-summary band goes: as above, except that "above"
// is chosen when the part ends before the area starts.
uint32_t AsstCalcBandPlacement(const RECT* area, const RECT& part);
// The band on the opposite side of `flags`: the trailing bit toggled, and
// above and below swapped for a band above or below.
uint32_t AsstOppositeBand(uint32_t flags);
// True for a band above or below the field area (its size is a height).
bool AsstBandIsVertical(uint32_t flags);
// A band's size after its objects are placed: `dimension` + 160, one grid
// step more when that lands on a grid line from `origin`, never smaller
// than the band's present size.
int32_t AsstBandSizeFor(int32_t present, int32_t dimension, int32_t origin, int32_t step);

// The lefts of the break objects of a group part whose bands lie above or
// below the field area: each column starts 3200 into the band, on the
// grid from the page's left, and the next starts half an inch after it.
std::vector<int32_t> AsstBreakColumns(int count, int32_t pageLeft, int32_t bandLeft, int32_t step);

// The kind and key of a summary part's first band.
struct SummaryBandKey {
    uint32_t kind = 0;
    uint32_t key = 0;
};
// Part type 31 breaks on `ownerBreakField` (the owner's summary line); a
// break field without the grand-summary flag makes a keyed band; otherwise
// a summary band (grand with the flag) keyed by the summarised field's
// table when it is a real field.
SummaryBandKey AsstSummaryBandKey(int partType, uint32_t breakField, uint32_t summarised, bool grand,
                                  uint32_t ownerBreakField);
// The calculated field's function code of a summary command; 0 for the
// field itself and for a command that is no summary.
int AsstSummaryFunctionCode(int command);
// The same for a calculation page's function number.
int AsstCalcFunctionCode(int function);

// A summary line: a band with the summarised field's summary and the field
// it breaks on.
class ASummaryPartAssistant : public APartAssistant {
public:
    ASummaryPartAssistant(int partType, AAssistant* owner, const RECT& rect, uint32_t summarised, uint32_t breakField,
                          int command, int grand, int style, int summaryStyle, int valueStyle, int headerStyle)
        : APartAssistant(partType, owner, rect, style, headerStyle, -1), m_breakField(breakField),
          m_summarised(summarised), m_command(command), m_summaryStyle(summaryStyle), m_valueStyle(valueStyle),
          m_grand(grand) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::unique_ptr<APartAssistant>(new ASummaryPartAssistant(*this));
    }
    // The break field, then the summarised field (a chart's x axis and its
    // value); none when `max` is below 2. Returns how many were written.
    int GetFieldIds(uint32_t* ids, int max) const override;
    int GetKind() const override { return m_command; }
    uint32_t GetKeyField() const override { return m_breakField; }
    uint32_t SummarisedField() const { return m_summarised; }
    int SummaryStyle() const { return m_summaryStyle; }
    int ValueStyle() const { return m_valueStyle; }
    bool IsGrand() const { return m_grand != 0; }
    // A band (or two, and a value band) in the body with the summary and
    // the break field's value; headings in the header without a field area.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;

private:
    uint32_t m_breakField;
    uint32_t m_summarised;
    int m_command;
    int m_summaryStyle;
    int m_valueStyle;
    int m_grand;
};

// What the summary-line page read from its controls.
struct SummaryPageState {
    int partType = 29;
    uint32_t summarised = 0xFFFFFFFFu;  // the current item of 102, -1 none
    uint32_t breakField = 0xFFFFFFFFu;  // the current item of 125, -1 none
    bool hasSummaryCheck = false;      // 251 exists
    bool summaryChecked = false;
    bool hasBreakCheck = false;        // 252 exists
    bool breakChecked = false;
    int function = -1;                 // 204's selection, -1 without 204
    StyleWords styles;                 // the template's style words
};
// The summary part the page builds from that state.
std::unique_ptr<ASummaryPartAssistant> AsstSummaryPartFromPage(const SummaryPageState& page, AAssistant* owner,
                                                               const RECT& rect);
// The fields the summary page puts in use (their tables join the query).
std::vector<uint32_t> AsstSummaryFieldsInUse(const SummaryPageState& page);

// The calculation page's function for a field until the user picks one:
// 3 for a number field, 2 for any other.
int AsstDefaultCalcFunction(bool numberField);
// Whether a group page may add `selected` more fields to `chosen`.
bool AsstCanAddBreakFields(int selected, int chosen, bool crosstab);

}  // namespace asst

namespace asst {

// The column of a calculated summary of `field`, scanning the layout's
// objects in list order from `runningX`: the left of the first object bound
// to the field (never left of `runningX`), else right of the last
// field-like object + 960 (one grid step more on a grid line from
// `origin`).
int32_t AsstCalcColumnX(views::LayoutRecord* layout, uint32_t field, int32_t runningX, int32_t origin, int32_t step);

// The calculation page's function list while the user has not picked a
// function: cleared without a current field, else the field's default.
inline constexpr int kClearFunction = -1;
inline constexpr int kKeepFunction = -2;
int AsstCalcFunctionToShow(bool touched, bool hasField, bool numberField);

// A list whose selection a check box puts to use: unchecking remembers the
// selection and clears it, checking again gives it back.
class ACheckedSelection {
public:
    // The selection the list shows after the box is set to `checked` while
    // the list shows `current` (-1 none).
    int Toggle(bool checked, int current) {
        if (checked) return m_remembered;
        m_remembered = current;
        return -1;
    }

private:
    int m_remembered = -1;
};

}  // namespace asst

