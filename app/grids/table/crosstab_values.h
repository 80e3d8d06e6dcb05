// The values a crosstab view shows, gathered in one pass over its found
// set: per grouping field its distinct values (the headings' entries, in
// order, with their display texts) and the summaries of the value fields
// under every combination of grouping values. A total heading stands for
// all values of its field, so the pass also fills a table for each set of
// grouping fields a total leaves out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chart_data.h"
#include "document_records.h"
#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "rows.h"
#include "value_table.h"

namespace gridtable {

class CrosstabValues : public grid::CrosstabSummaryContext,
                       public gridview::CrosstabCellSource,
                       public grid::ChartValueSource {
public:
    // Reads every record of `table` in the found set through `row` (not
    // owned); the grouping and value fields are those of `definition`'s
    // headings. 0, or the engine's status when a record could not be read.
    int Build(DocumentRecord* doc, rows::Row* row, uint16_t table, const grid::GridSpec& definition);
    // Gives every heading of both axes its values, extent and depth.
    void MeasureHeadings(grid::GridSpec& definition) const;

    uint32_t ValueCount(uint16_t summaryIndex) const override;
    bool ValueText(uint16_t summaryIndex, int32_t value, uint16_t displayFormat, std::string* text) const override;
    // The summary the cell's headings name, in the cell's display format.
    bool CellText(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                  std::string* text) override;
    // The summary of the cell where the two positions stand.
    bool CellValue(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row, double* value) override;

    // A find of the records behind a cell: for each group heading of the
    // two positions its field and an exact condition on the value shown
    // (totals and summaries narrow nothing). False when a position stands
    // past its field's values.
    struct Condition {
        uint32_t field = 0;
        std::string text;
    };
    bool CellConditions(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                        std::vector<Condition>* conditions) const;

    // The grouping fields, in the order of the tables' keys.
    const std::vector<uint32_t>& GroupFields() const { return groups_; }

private:
    struct Dimension {
        std::vector<summaries::KeyValue> keys;  // ascending, as the tables' headers
        std::vector<std::string> texts;         // the display text of each key
        uint16_t displayFormat = 0;
    };
    // The index of a grouping field; -1 when it is none.
    int DimensionOf(uint32_t field) const;
    // The table over the grouping fields whose bits `mask` sets.
    const summaries::ValueTable* TableFor(uint32_t mask) const;
    // Adds the heading's field to the grouping or value fields.
    void Collect(const grid::CrosstabHeading& heading);
    void Accumulate(rows::Row* row);
    // The summary where two positions stand: its value, field, kind and
    // heading (null when the axes name none).
    struct CellSummary {
        double value = 0;
        uint32_t valueField = 0;
        uint32_t kind = 0;
        grid::CrosstabHeading* summary = nullptr;
    };
    bool FindCell(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row, CellSummary* cell) const;

    DocumentRecord* doc_ = nullptr;  // not owned
    std::vector<uint32_t> groups_;
    std::vector<Dimension> dimensions_;
    std::vector<uint32_t> values_;
    // One table per set of grouping fields (the bits of their indices).
    std::map<uint32_t, summaries::ValueTable> tables_;
};

}  // namespace gridtable
