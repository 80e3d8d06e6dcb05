/*
 * Turns a crosstab's grid definition into the value tables behind its cells and totals. Each axis
 * is flattened into grouping fields and summary values, the values of both axes are joined into
 * one list, and that list is tabulated under different break fields: both axes together, each axis
 * alone, and none. The caller's maps own the tables, so the pointers handed back are good only as
 * long as those maps live.
 */
#include "kld_crosstab_cells.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "grid_items.h"
#include "grid_parts.h"

namespace kldimport {
namespace {

// The summary kinds a heading carries (average, count, sum, minimum,
// maximum) in the order of the table codes that start at the average.
constexpr uint16_t kLastTableKind = 4;

struct AxisFields {
    std::vector<uint32_t> groups;   // coarsest first
    std::vector<uint32_t> values;
    std::vector<uint16_t> codes;
    bool totals = false;
    bool unusable = false;
};

// An axis keeps its values in level 0 and its grouping fields from the
// innermost (the next level) outwards.
AxisFields FieldsOf(const grid::CrosstabAxis& axis) {
    // Levels are walked from the highest down to 0, so country on level 2 and city on level 1 come
    // out as country, city.
    AxisFields f;
    for (int level = axis.LevelCount(); level-- > 0;)
        for (const grid::GridItem* item : axis.Level(level)->items) {
            const auto* heading = dynamic_cast<const grid::CrosstabHeading*>(item);
            if (!heading) continue;
            // The total flag is tested first: a heading that also carries the summary flag
            // switches totals on and adds no value.
            if (heading->flags & grid::kItemTotal) {
                f.totals = true;
            } else if (heading->flags & grid::kItemSummaryValue) {
                if (heading->summaryKind > kLastTableKind || heading->baseField == 0 ||
                    heading->baseField == grid::kNoField) {
                    // One value without a table or a field spoils the whole axis; the caller then
                    // refuses the crosstab.
                    f.unusable = true;
                    continue;
                }
                f.values.push_back(heading->baseField);
                // Fields and codes grow in step, so one index describes one value; kind 2 becomes
                // kSumAverage + 2.
                f.codes.push_back(static_cast<uint16_t>(summaries::kSumAverage + heading->summaryKind));
            } else if (heading->GetFieldId() != 0 && heading->GetFieldId() != grid::kNoField) {
                f.groups.push_back(heading->GetFieldId());
            }
        }
    return f;
}

summaries::ValueTable* AddTable(summaries::SummaryMaps* maps, std::vector<uint32_t> keys, const AxisFields& values,
                                bool rollsUp) {
    maps->maps.push_back(std::make_unique<summaries::SummaryMap>());
    summaries::ValueTable* table =
        summaries::SumMapMakeValueTable(maps->maps.back().get(), std::move(keys), values.values, values.codes);
    if (table) table->rollsUp = rollsUp;
    return table;
}

}  // namespace

bool CrosstabMakeCellTables(const grid::GridSpec& definition, summaries::SummaryMaps* maps, CrosstabCellTables* out) {
    const auto* columnAxis = dynamic_cast<const grid::CrosstabAxis*>(definition.first);
    const auto* rowAxis = dynamic_cast<const grid::CrosstabAxis*>(definition.second);
    // The casts also yield null for a missing axis, so a definition with only one axis is turned
    // away here.
    if (!maps || !out || !columnAxis || !rowAxis) return false;
    const AxisFields columns = FieldsOf(*columnAxis), rows = FieldsOf(*rowAxis);
    AxisFields values = columns;
    values.values.insert(values.values.end(), rows.values.begin(), rows.values.end());
    values.codes.insert(values.codes.end(), rows.codes.begin(), rows.codes.end());
    if (columns.unusable || rows.unusable || values.values.empty() || (rows.groups.empty() && columns.groups.empty()))
        return false;
    // Rows by region and city with columns by year give the keys region, city, year; the row
    // totals then use region, city, the column totals year, and the grand total no key.
    std::vector<uint32_t> keys = rows.groups;
    keys.insert(keys.end(), columns.groups.begin(), columns.groups.end());
    *out = CrosstabCellTables{};
    out->cells = AddTable(maps, keys, values, false);
    if (columns.totals || rows.totals) {
        out->rowTotals = AddTable(maps, rows.groups, values, true);
        out->columnTotals = AddTable(maps, columns.groups, values, true);
        out->grandTotals = AddTable(maps, {}, values, true);
    }
    return out->cells != nullptr;
}

}  // namespace kldimport
