// A crosstab's cells and totals as lines beside sqlite3's pivot of the same
// rows: a line per row heading ("down|cell|…|row total", an empty cell where
// no row falls, as sqlite3 shows NULL), then "Total|column totals…|grand
// total". Whole numbers, as sqlite3 prints integer sums.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kld_crosstab_cells.h"
#include "value_table.h"

namespace kldpivot {

// The across headings of the cells, as whole numbers.
inline std::vector<std::string> AcrossValues(const kldimport::CrosstabCellTables& tables) {
    std::vector<std::string> values;
    for (size_t c = 0; c < summaries::SumHeaderCount(*tables.cells, 1); ++c)
        values.push_back(std::to_string(std::llround(summaries::SumHeaderValue(*tables.cells, 1, c)->number)));
    return values;
}

// Our lines: one text field down, one field across, the first value summed.
inline std::vector<std::string> OurLines(const kldimport::CrosstabCellTables& tables) {
    const uint32_t value = tables.cells->valueFields.at(0);
    const auto cell = [&](const summaries::ValueTable& table, const std::vector<size_t>& at) {
        double v = 0;
        return summaries::SumCellValue(table, value, at, &v) ? std::to_string(std::llround(v)) : std::string();
    };
    const size_t across = summaries::SumHeaderCount(*tables.cells, 1);
    std::vector<std::string> lines;
    for (size_t r = 0; r < summaries::SumHeaderCount(*tables.cells, 0); ++r) {
        const std::string& down = summaries::SumHeaderValue(*tables.cells, 0, r)->string;
        std::string line = down;
        for (size_t c = 0; c < across; ++c) line += "|" + cell(*tables.cells, {r, c});
        const summaries::KeyValue* totalsDown = summaries::SumHeaderValue(*tables.rowTotals, 0, r);
        lines.push_back(line + "|" + (totalsDown && totalsDown->string == down ? cell(*tables.rowTotals, {r}) : "?"));
    }
    std::string line = "Total";
    for (size_t c = 0; c < across; ++c) line += "|" + cell(*tables.columnTotals, {c});
    lines.push_back(line + "|" + cell(*tables.grandTotals, {}));
    return lines;
}

// sqlite3's pivot of `table`: SUM with CASE per across value, grouped by
// `down`, then the totals line.
inline std::string PivotQuery(const std::string& table, const std::string& down, const std::string& across,
                              const std::string& value, const std::vector<std::string>& acrossValues) {
    std::string columns;
    for (const std::string& a : acrossValues) columns += ", SUM(CASE WHEN " + across + " = " + a + " THEN " + value + " END)";
    return "SELECT " + down + columns + ", SUM(" + value + ") FROM " + table + " GROUP BY " + down + " ORDER BY " +
           down + "; SELECT 'Total'" + columns + ", SUM(" + value + ") FROM " + table + ";";
}

}  // namespace kldpivot
