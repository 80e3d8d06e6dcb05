/*
 * Works out where break and summary bands go, how large they are, what they are keyed by and which
 * fields and function codes they use. Apart from GetFieldIds these are free functions that share
 * no state, so each result depends on its arguments alone. The flags from the two placement
 * functions are the input AsstOppositeBand and AsstBandIsVertical expect, and field tests go
 * through AsstIsNoField. AsstCalcColumnX is the one function that reads a layout, by sending
 * messages to its objects.
 */
#include "summary_rules.h"

#include <algorithm>

#include "objects/obj_slots.h"
#include "part_placement.h"

namespace asst {

namespace {

constexpr int32_t kBandInset = 160;
constexpr int32_t kColumnInset = 3200;
constexpr int32_t kHalfInch = 11520;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The object types that hold a field's value: field, picture, picture-plus
// and check box objects.
bool IsFieldLike(intptr_t type) { return type == 13 || type == 14 || type == 15 || type == 19; }

}  // namespace

bool AsstIsNoField(uint32_t fieldId) { return fieldId == 0 || fieldId == kNone || fieldId == 0xAAAAAAAAu; }

// The bounds admit table numbers 1 to 0xFF, which also rejects all three "no field" values.
bool AsstIsRealField(uint32_t fieldId) { return fieldId >= 0x10000u && fieldId < 0x1000000u; }

// Left and right are tested first, and touching edges count as beside. Equal tops give "above".
uint32_t AsstBandPlacement(const RECT* area, const RECT& part, uint32_t kind, uint32_t noArea) {
    if (!area) return noArea | kind;
    uint32_t flags = kind;
    if (area->left >= part.right)
        flags |= kBandLeftOf;
    else if (part.left >= area->right)
        flags |= kBandRightOf;
    else if (area->top < part.top)
        flags |= kBandBelow;
    else
        flags |= kBandAbove;
    // Tested apart from the side, so a band to the left or right can trail too.
    if (area->top < part.top) flags |= kBandTrailing;
    return flags;
}

// A part that overlaps the area vertically counts as below, yet trails only if it starts lower:
// part 0 to 100 with the area's top at 50 gives 0x204.
uint32_t AsstCalcBandPlacement(const RECT* area, const RECT& part) {
    if (!area) return kBandBelow | kBandTrailing | kBandKindSummary;
    uint32_t flags = kBandKindSummary;
    if (area->left >= part.right)
        flags |= kBandLeftOf;
    else if (part.left >= area->right)
        flags |= kBandRightOf;
    else if (part.bottom < area->top)
        flags |= kBandAbove;
    else
        flags |= kBandBelow;
    if (area->top < part.top) flags |= kBandTrailing;
    return flags;
}

// The kind bits survive: 0x242 (below, trailing, keyed) becomes 0x102. A band at the left or right
// keeps its side and only toggles trailing.
uint32_t AsstOppositeBand(uint32_t flags) {
    if (flags & (kBandAbove | kBandBelow)) return flags ^ (kBandAbove | kBandBelow | kBandTrailing);
    return flags ^ kBandTrailing;
}

bool AsstBandIsVertical(uint32_t flags) { return (flags & (kBandAbove | kBandBelow)) != 0; }

// With origin 0 and step 1920, a dimension of 1760 makes 1920, which lies on a line and becomes
// 3840.
int32_t AsstBandSizeFor(int32_t present, int32_t dimension, int32_t origin, int32_t step) {
    const int32_t candidate = AsstGridBump(dimension + kBandInset, origin, step);
    return std::max(present, candidate);
}

std::vector<int32_t> AsstBreakColumns(int count, int32_t pageLeft, int32_t bandLeft, int32_t step) {
    std::vector<int32_t> lefts;
    int32_t indent = 0;
    for (int i = 0; i < count; ++i) {
        // Rounding is relative to the page's left. With both lefts 0 and step 1920, 3200 rounds to
        // 3840; the next column starts from 3840 + 11520 + 3200 = 18560 and rounds to 19200.
        const int32_t left = pageLeft + AsstGridRound(indent + bandLeft + kColumnInset - pageLeft, 0, step);
        lefts.push_back(left);
        indent = left + kHalfInch;
    }
    return lefts;
}

SummaryBandKey AsstSummaryBandKey(int partType, uint32_t breakField, uint32_t summarised, bool grand,
                                  uint32_t ownerBreakField) {
    if (partType == 31) return {kBandKindKeyed, ownerBreakField};
    if (!AsstIsNoField(breakField) && !grand) return {kBandKindKeyed, breakField};
    SummaryBandKey key{kBandKindSummary | (grand ? kBandKindGrand : 0u), 0};
    // 0x00010002 gives key 1; without a real field the key stays 0.
    if (AsstIsRealField(summarised)) key.key = summarised >> 16;
    return key;
}

// 8703 becomes function 2 and then code 4427.
int AsstSummaryFunctionCode(int command) {
    if (command < kFirstSummaryCommand || command > kLastSummaryCommand) return 0;
    return AsstCalcFunctionCode(command - kFirstSummaryCommand);
}

int AsstCalcFunctionCode(int function) {
    if (function < 0 || function > kLastSummaryCommand - kFirstSummaryCommand) return 0;
    return kFirstSummaryFunctionCode + function;
}

// The ids are written as stored, so a "no field" value still counts towards the 2 returned.
int ASummaryPartAssistant::GetFieldIds(uint32_t* ids, int max) const {
    if (!ids || max < 2) return 0;
    ids[0] = m_breakField;
    ids[1] = m_summarised;
    return 2;
}

// A page without the check box counts as checked. The break field comes first, and a field chosen
// in both lists appears twice.
std::vector<uint32_t> AsstSummaryFieldsInUse(const SummaryPageState& page) {
    std::vector<uint32_t> fields;
    if ((!page.hasBreakCheck || page.breakChecked) && !AsstIsNoField(page.breakField))
        fields.push_back(page.breakField);
    if ((!page.hasSummaryCheck || page.summaryChecked) && !AsstIsNoField(page.summarised))
        fields.push_back(page.summarised);
    return fields;
}

std::unique_ptr<ASummaryPartAssistant> AsstSummaryPartFromPage(const SummaryPageState& page, AAssistant* owner,
                                                               const RECT& rect) {
    const int type = page.partType;
    const bool ownStyles = type == 9 || type == 10 || type == 29 || type == 31;
    const int style = ownStyles ? page.styles.At(8) : page.styles.At(type - 1);
    const int summaryStyle = ownStyles ? page.styles.At(9) : -1;
    const int valueStyle = ownStyles ? page.styles.At(10) : -1;
    // Grand unless a summary check box is ticked or the type is 29 or 31.
    int grand = 1;
    if (page.hasSummaryCheck && page.summaryChecked) grand = 0;
    else if (type == 29 || type == 31) grand = 0;
    // An unticked box overrides whatever its list still has selected.
    const uint32_t breakField = page.hasBreakCheck && !page.breakChecked ? kNone : page.breakField;
    const uint32_t summarised = page.hasSummaryCheck && !page.summaryChecked ? kNone : page.summarised;
    return std::make_unique<ASummaryPartAssistant>(type, owner, rect, summarised, breakField, page.function, grand,
                                                   style, summaryStyle, valueStyle, page.styles.At(7));
}

int AsstDefaultCalcFunction(bool numberField) { return numberField ? 3 : 2; }

int AsstCalcFunctionToShow(bool touched, bool hasField, bool numberField) {
    if (touched) return kKeepFunction;
    return hasField ? AsstDefaultCalcFunction(numberField) : kClearFunction;
}

bool AsstCanAddBreakFields(int selected, int chosen, bool crosstab) {
    return selected + chosen <= (crosstab ? kMaxCrosstabBreakFields : kMaxBreakFields);
}

// Without a layout or objects the running x comes back unchanged.
int32_t AsstCalcColumnX(views::LayoutRecord* layout, uint32_t field, int32_t runningX, int32_t origin, int32_t step) {
    int32_t x = runningX;
    if (!layout || !layout->current.objects) return x;
    for (uint16_t i = layout->current.firstObject; i; i = layout->current.objects[i].next) {
        views::ObjSlot* slot = &layout->current.objects[i];
        views::LRect rect;
        views::ObjSend(slot, views::OM_GETRECT, 2, reinterpret_cast<LPARAM>(&rect));
        x = std::max(x, rect.left);
        // Preset to a "no field" value, so an object that leaves it untouched cannot match.
        uint32_t bound = 0xAAAAAAAAu;
        views::ObjSend(slot, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&bound));
        // A match drops the x gathered from earlier objects; only `runningX` still limits it.
        if (!AsstIsNoField(bound) && bound == field) return std::max(rect.left, runningX);
        if (IsFieldLike(views::ObjSend(slot, views::OM_GETTYPE))) x = std::max(x, AsstGridBump(rect.right + 960, origin, step));
    }
    return x;
}

}  // namespace asst
