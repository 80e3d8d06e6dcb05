/*
 * Reads the records of a table once and sums them up for a crosstab, then answers what its
 * headings and cells show. Build must run first: it collects grouping and value fields from the
 * headings, fills one table keyed by all the groups and rolls that up into tables for the totals.
 * A set of groups is a bit mask in which bit d stands for groups_[d], and the mask picks the
 * table. Positions on the axes carry indexes into the sorted distinct keys of a group, so keys and
 * display texts must stay in the same order. Cell texts, values and find conditions are all worked
 * out from these indexes.
 */
#include "crosstab_values.h"

#include <algorithm>
#include <cstring>

#include "display_format.h"
#include "editing.h"
#include "field_text_objects.h"
#include "field_values.h"
#include "find_script.h"
#include "schema.h"
#include "summary_map.h"
#include "table_helpers.h"

namespace gridtable {
namespace {

// Totals beyond this many grouping fields are left empty: a table per set
// of fields would grow too many.
constexpr size_t kMostTotalledGroups = 6;
// The kind used when no summary heading names one; SummaryOf has no case for 2, so it falls to the
// default, the sum.
constexpr uint32_t kTotalKind = 2;
// The narrowest entry of a column's innermost level: room for a value.
constexpr uint32_t kLeastColumnTwips = 1080;

// One bit for each group: 3 groups give 7, none gives 0. Shifting a 32-bit value by 32 is
// undefined, hence the separate answer for 32 and more.
uint32_t FullMask(size_t groups) { return groups >= 32 ? 0xFFFFFFFFu : (1u << groups) - 1; }

bool IsField(uint32_t field) { return field != 0 && field != grid::kNoField; }

// The value follows one flag byte, so it may not be aligned for T; memcpy reads it without needing
// alignment.
template <typename T>
T ValueBytes(const uint8_t* value) {
    T out{};
    std::memcpy(&out, value + 1, sizeof out);
    return out;
}

// A record's break value of a field: numbers, dates, times and booleans as
// numbers, everything else as its text.
summaries::KeyValue KeyOf(DocumentRecord* doc, uint32_t field, rows::Row* row) {
    const uint8_t* value = editing::RowGetFieldValue(field, row);
    // A missing value and one flagged empty both become the blank key, so their records fall into
    // the same group.
    if (!value || (value[0] & schema::kValueEmpty)) return summaries::KeyValue::Blank();
    switch (schema::FldGetType(doc, field)) {
        case schema::kTypeNumber: return summaries::KeyValue::Number(ValueBytes<double>(value));
        case schema::kTypeDate:
        case schema::kTypeTime: return summaries::KeyValue::Number(ValueBytes<uint32_t>(value));
        case schema::kTypeBoolean: return summaries::KeyValue::Number(ValueBytes<int16_t>(value));
        default: return summaries::KeyValue::Text(reinterpret_cast<const char*>(value + 1));
    }
}

// A summary from its running values: average, count, total, least, most.
bool SummaryOf(const summaries::CellAccumulator& cell, uint32_t kind, double* out) {
    // Only the remainder by 8 picks the summary, so kind 11 is a least value like 3. Without any
    // counted value a count still answers 0, while the others fail and leave the cell empty.
    switch (kind % 8) {
        case 1: *out = cell.count; return true;
        case 0: if (!cell.count) return false; *out = cell.sum / cell.count; return true;
        case 3: if (!cell.count) return false; *out = cell.minimum; return true;
        case 4: if (!cell.count) return false; *out = cell.maximum; return true;
        default: if (!cell.count) return false; *out = cell.sum; return true;
    }
}

// A summary's text as a form's field shows the summary field's values, in
// `format` (0: plain): a count, or a summary of a field that is not a
// number, as a plain number.
std::string SummaryText(DocumentRecord* doc, double value, uint32_t field, uint32_t kind, uint16_t format) {
    FieldRecord number{};
    number.dataType = schema::kTypeNumber;
    number.width = sizeof value;
    // The field's own record is used only for a number field that is not being counted; otherwise
    // the local 8-byte number record describes the value to the formatter.
    const FieldRecord* shown = kind % 8 != 1 && doc ? schema::FldGetById(doc, field) : nullptr;
    if (!shown || (shown->dataType & 0xFFFF) != schema::kTypeNumber) shown = &number;
    char text[257] = {};
    const int n = records::FmtFormatValue(text, static_cast<int>(sizeof text), &value, shown, format);
    // A negative length gives an empty text, and one past the buffer is cut to 256 characters.
    return std::string(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

// The display format of a cell: that of the summary-value heading's body
// format, else of the first heading with one at the row's and then the
// column's position (outermost first), else of the axes' body formats.
uint16_t CellDisplayFormat(grid::CrosstabHeading* summary, const grid::CrosstabPosition& column,
                           const grid::CrosstabPosition& row) {
    if (summary)
        if (const grid::CellFormat* own = summary->FormatB(); own && own->displayFormat) return own->displayFormat;
    // The row is asked before the column, and the highest level index before level 0. A display
    // format of 0 counts as not set and lets the search go on.
    for (const grid::CrosstabPosition* at : {&row, &column}) {
        const grid::CrosstabAxis* axis = at->Axis();
        for (int level = axis->levelCount - 1; level >= 0; --level)
            if (grid::CrosstabHeading* h = at->HeadingAt(level))
                if (const grid::CellFormat* own = h->FormatB(); own && own->displayFormat) return own->displayFormat;
    }
    for (const grid::CrosstabPosition* at : {&row, &column})
        if (at->Axis()->bodyFormat.displayFormat) return at->Axis()->bodyFormat.displayFormat;
    return 0;
}

// Visits the first part's headings, then the second's, level by level. Collect numbers the groups
// in this order, so it decides which bit a field gets. A part that is null or no crosstab axis is
// passed over.
template <typename Visit>
void ForEachHeading(const grid::GridSpec& definition, Visit visit) {
    for (grid::GridPart* part : {definition.first, definition.second}) {
        auto* axis = dynamic_cast<grid::CrosstabAxis*>(part);
        if (!axis) continue;
        for (int level = 0; level < axis->levelCount; ++level)
            for (grid::GridItem* item : axis->Level(level)->items)
                if (auto* heading = dynamic_cast<grid::CrosstabHeading*>(item)) visit(*axis, *heading);
    }
}

}  // namespace

void CrosstabValues::Collect(const grid::CrosstabHeading& heading) {
    // A field grouped on twice keeps one dimension, with the format of the heading met first. The
    // limit of 32 keeps each group within the bits of a 32-bit mask.
    if (heading.IsGroupHeading() && IsField(heading.fieldId) && DimensionOf(heading.fieldId) < 0 &&
        groups_.size() < 32) {
        groups_.push_back(heading.fieldId);
        Dimension dimension;
        if (heading.headingFormat) dimension.displayFormat = heading.headingFormat->displayFormat;
        dimensions_.push_back(dimension);
    }
    if (heading.Role() == grid::kItemSummaryValue && IsField(heading.baseField) &&
        std::find(values_.begin(), values_.end(), heading.baseField) == values_.end())
        values_.push_back(heading.baseField);
}

// Moves the given row through the table's records and leaves it where the last move put it.
// Results of an earlier call are dropped first, so indexes into the old keys no longer hold
// afterwards.
int CrosstabValues::Build(DocumentRecord* doc, rows::Row* row, uint16_t table, const grid::GridSpec& definition) {
    doc_ = doc;
    groups_.clear();
    dimensions_.clear();
    values_.clear();
    tables_.clear();
    ForEachHeading(definition, [this](grid::CrosstabAxis&, grid::CrosstabHeading& h) { Collect(h); });
    const uint32_t full = FullMask(groups_.size());
    // This reference is still used while the totals add entries to tables_, so the container must
    // keep references valid on insertion.
    summaries::ValueTable& finest = tables_[full];
    finest.keyFields = groups_;
    finest.valueFields = values_;
    finest.codes.assign(values_.size(), summaries::kSumTotal);
    finest.headers.resize(groups_.size());

    // Display texts kept beside each distinct key, in the headers' order.
    std::vector<std::vector<std::pair<summaries::KeyValue, std::string>>> texts(groups_.size());
    std::vector<summaries::KeyValue> key(groups_.size());
    std::vector<double> numbers(values_.size());
    // Holds pointers into numbers, which therefore must not be resized while records are read.
    std::vector<const double*> values(values_.size());
    int moved = rows::RowMoveTableRecord(row, table, rows::kMoveFirst);
    for (; moved == 1; moved = rows::RowMoveTableRecord(row, table, rows::kMoveNext)) {
        for (size_t d = 0; d < groups_.size(); ++d) {
            key[d] = KeyOf(doc, groups_[d], row);
            auto& known = texts[d];
            // The list stays sorted by the same comparison and case rule as the table, so that
            // text i belongs to key i of the headers. Keys that compare equal share the text of
            // the record met first.
            const auto at = std::lower_bound(known.begin(), known.end(), key[d], [&](const auto& kept, const auto& k) {
                return summaries::CompareKeyValues(kept.first, k, finest.caseBlind) < 0;
            });
            if (at != known.end() && summaries::CompareKeyValues(at->first, key[d], finest.caseBlind) == 0) continue;
            char text[257] = {};
            const int n = rows::FldGetValueText(text, static_cast<int>(sizeof text), groups_[d], dimensions_[d].displayFormat, row);
            known.insert(at, {key[d], std::string(text, static_cast<size_t>(std::max(n, 0)))});
        }
        for (size_t v = 0; v < values_.size(); ++v) {
            const uint8_t* value = editing::RowGetFieldValue(values_[v], row);
            const bool blank = !value || (value[0] & schema::kValueEmpty);
            // Any value counts; only numbers add to the total.
            numbers[v] = !blank && schema::FldGetType(doc, values_[v]) == schema::kTypeNumber ? ValueBytes<double>(value)
                                                                                              : 0;
            // Null marks a blank, while a text value points at a 0, so the two stay distinct for
            // the accumulator.
            values[v] = blank ? nullptr : &numbers[v];
        }
        summaries::SumTableAccumulate(&finest, key, values);
    }
    // The keys can be copied only now, as any record may have put a new one in the middle of the
    // headers.
    for (size_t d = 0; d < groups_.size(); ++d) {
        dimensions_[d].keys = finest.headers[d];
        for (auto& [kept, text] : texts[d]) dimensions_[d].texts.push_back(std::move(text));
    }
    // The tables of the totals, rolled up from the finest.
    if (groups_.size() <= kMostTotalledGroups)
        for (uint32_t mask = 0; mask < full; ++mask) {
            // With 3 groups the full mask is 7 and masks 0 to 6 are rolled up here: mask 5 (binary
            // 101) keeps groups 0 and 2, and mask 0 has no key fields, which makes it the grand
            // total.
            summaries::ValueTable& coarser = tables_[mask];
            for (size_t d = 0; d < groups_.size(); ++d)
                if (mask & (1u << d)) coarser.keyFields.push_back(groups_[d]);
            coarser.valueFields = values_;
            coarser.codes = finest.codes;
            coarser.headers.resize(coarser.keyFields.size());
            coarser.rollsUp = true;
            summaries::SumTableRollUp(finest, &coarser);
        }
    // A negative move result is handed on as the error; the tables then hold just the records read
    // before it.
    return moved < 0 ? moved : 0;
}

int CrosstabValues::DimensionOf(uint32_t field) const {
    const auto at = std::find(groups_.begin(), groups_.end(), field);
    return at == groups_.end() ? -1 : static_cast<int>(at - groups_.begin());
}

// Null when no table was made for the mask, as for totals over more than kMostTotalledGroups
// groups; FindCell then reports no cell.
const summaries::ValueTable* CrosstabValues::TableFor(uint32_t mask) const {
    const auto at = tables_.find(mask);
    return at == tables_.end() ? nullptr : &at->second;
}

// The index is a dimension's number. The 0xFFFF that MeasureHeadings passes for other headings
// lies beyond the 32 possible dimensions and gives 0.
uint32_t CrosstabValues::ValueCount(uint16_t summaryIndex) const {
    return summaryIndex < dimensions_.size() ? static_cast<uint32_t>(dimensions_[summaryIndex].keys.size()) : 0;
}

bool CrosstabValues::ValueText(uint16_t summaryIndex, int32_t value, uint16_t, std::string* text) const {
    if (summaryIndex >= dimensions_.size() || value < 0) return false;
    const Dimension& d = dimensions_[summaryIndex];
    if (static_cast<size_t>(value) >= d.texts.size()) return false;
    *text = d.texts[static_cast<size_t>(value)];
    return true;
}

// Needs Build to have run, since Measure is handed this object and its counts and texts come from
// there. The levels are laid out only after the headings on both axes have their lengths.
void CrosstabValues::MeasureHeadings(grid::GridSpec& definition) const {
    ForEachHeading(definition, [this, &definition](grid::CrosstabAxis& axis, grid::CrosstabHeading& h) {
        axis.axisMode |= grid::kAxisNeedsLayout;
        const bool across = &axis == definition.first;
        const int dimension = h.IsGroupHeading() ? DimensionOf(h.fieldId) : -1;
        h.Measure(axis, this, static_cast<uint16_t>(dimension < 0 ? 0xFFFF : dimension), axis.levelCount, across,
                  true);
        // Applies to the first axis only: a measured 700 twips becomes 1080, three quarters of an
        // inch, while 1500 stays.
        if (across) h.lengthTwips = std::max(h.lengthTwips, kLeastColumnTwips);
    });
    for (grid::GridPart* part : {definition.first, definition.second})
        if (auto* axis = dynamic_cast<grid::CrosstabAxis*>(part)) axis->LayoutLevels(1, true);
}

// Returns false and leaves the text untouched when FindCell has no value, which differs from a
// cell whose sum is 0.
bool CrosstabValues::CellText(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                              std::string* text) {
    CellSummary cell;
    if (!FindCell(column, row, &cell)) return false;
    *text = SummaryText(doc_, cell.value, cell.valueField, cell.kind, CellDisplayFormat(cell.summary, column, row));
    return true;
}

bool CrosstabValues::CellValue(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                               double* value) {
    CellSummary cell;
    if (!FindCell(column, row, &cell)) return false;
    *value = cell.value;
    return true;
}

// Gathers the group headings of both positions into a mask, takes the table for it and looks up
// the row by key. For groups 0 and 1, a column on value 2 of group 0 against a row total gives
// mask 1, so the row is sought in the table keyed by group 0 alone.
bool CrosstabValues::FindCell(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                              CellSummary* cell) const {
    std::vector<size_t> positions(groups_.size());
    uint32_t mask = 0, valueField = 0, kind = kTotalKind;
    grid::CrosstabHeading* summary = nullptr;
    for (const grid::CrosstabPosition* at : {&column, &row}) {
        const grid::CrosstabAxis* axis = at->Axis();
        for (int level = 0; level < axis->levelCount; ++level) {
            grid::CrosstabHeading* h = at->HeadingAt(level);
            if (!h) continue;
            if (h->Role() == grid::kItemSummaryValue) {
                summary = h;
                valueField = h->baseField;
                // 0xFFFF means the heading names no kind, so the one held so far stays.
                if (h->summaryKind != 0xFFFF) kind = h->summaryKind;
            } else if (h->IsGroupHeading()) {
                const int d = DimensionOf(h->fieldId);
                if (d < 0) continue;
                mask |= 1u << d;
                // The steps of a level count through the group's distinct keys, so they serve
                // directly as the index into dimensions_[d].keys.
                positions[static_cast<size_t>(d)] = at->levels[static_cast<size_t>(level)].steps;
            }
        }
    }
    // Without a summary heading a sole value field is taken as meant. With several the field stays
    // 0, which is never among values_, and the lookup fails.
    if (!valueField && values_.size() == 1) valueField = values_[0];
    const auto valueAt = std::find(values_.begin(), values_.end(), valueField);
    const summaries::ValueTable* table = TableFor(mask);
    if (valueAt == values_.end() || !table) return false;
    std::vector<summaries::KeyValue> key;
    // Ascending group order matches the order in which Build filled keyFields, whichever axis a
    // group stands on.
    for (size_t d = 0; d < groups_.size(); ++d) {
        if (!(mask & (1u << d))) continue;
        if (positions[d] >= dimensions_[d].keys.size()) return false;
        key.push_back(dimensions_[d].keys[positions[d]]);
    }
    size_t found = 0;
    // A combination of keys that no record has is not in the table, and its cell stays empty.
    if (!summaries::SumTableFindRow(*table, key, &found)) return false;
    double value = 0;
    if (!SummaryOf(table->rows[found].cells[static_cast<size_t>(valueAt - values_.begin())], kind, &value))
        return false;
    *cell = CellSummary{value, valueField, kind, summary};
    return true;
}

// Gives one find condition for each group heading the cell stands under, row before column. A
// grand total succeeds with an empty list; on false the list may hold the conditions added so far.
bool CrosstabValues::CellConditions(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                                    std::vector<Condition>* conditions) const {
    conditions->clear();
    for (const grid::CrosstabPosition* at : {&row, &column}) {
        const grid::CrosstabAxis* axis = at->Axis();
        for (int level = axis->levelCount - 1; level >= 0; --level) {
            const grid::CrosstabHeading* h = at->HeadingAt(level);
            const int d = h && h->IsGroupHeading() ? DimensionOf(h->fieldId) : -1;
            if (d < 0) continue;
            std::string shown;
            if (!ValueText(static_cast<uint16_t>(d), static_cast<int32_t>(at->levels[static_cast<size_t>(level)].steps),
                           0, &shown))
                return false;
            // Every quote of the value doubled, and "='" with "'" around it.
            std::vector<char> text(shown.size() * 2 + 4);
            // For O'Neil the buffer has 6 * 2 + 4 = 16 bytes; ='O''Neil' takes 10 and its
            // terminating zero one more. Even a value made up of quotes alone fits.
            const int n = sorts::FindQuoteTextCondition(text.data(), static_cast<int>(text.size()), shown.c_str());
            conditions->push_back({h->fieldId, std::string(text.data(), static_cast<size_t>(std::max(n, 0)))});
        }
    }
    return true;
}

}  // namespace gridtable
