// The value tables a crosstab view's cells and totals are read from, made
// from its grid definition: the row axis's grouping fields and then the
// column axis's (each coarsest first) as break fields, the summary-value
// headings' fields with their summary kinds as values. The view's record
// pass (foundsets::SumBuildViewValueTables) fills them.
#pragma once

#include "grid_definition.h"
#include "summary_map.h"
#include "value_table.h"

namespace kldimport {

struct CrosstabCellTables {
    summaries::ValueTable* cells = nullptr;         // by the row fields, then the column fields
    summaries::ValueTable* rowTotals = nullptr;     // with totals: by the row fields alone
    summaries::ValueTable* columnTotals = nullptr;  // with totals: by the column fields alone
    summaries::ValueTable* grandTotals = nullptr;   // with totals: one row over every record
};

// Gives `maps` the tables of the crosstab `definition`, each in a map of
// its own (the totals roll up from the cells). False, with nothing added,
// when the definition is no crosstab, has no grouping field or no value,
// or a value's summary kind has no table (a calculation, a deviation).
bool CrosstabMakeCellTables(const grid::GridSpec& definition, summaries::SummaryMaps* maps, CrosstabCellTables* out);

}  // namespace kldimport
