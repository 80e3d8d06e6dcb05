// What a chart shows: a crosstab-shaped grid whose row axis carries the
// categories (the x-axis fields) and whose column axis carries the series
// (the series fields over the data fields with their summary functions),
// kept beside the same definition as plain field lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid_definition.h"

namespace grid {

// At most this many fields in each list.
inline constexpr int kChartMaxFields = 30;

struct ChartLists {
    std::vector<uint32_t> rowGroups;      // the categories
    std::vector<uint32_t> rowSummaries;
    std::vector<uint32_t> columnGroups;   // the series
    std::vector<uint32_t> dataFields;     // the values
};

class ChartDataSpec {
public:
    // The grid of the lists (each cut to 30 fields) with one summary code per
    // data field; null when no grid can be made.
    static std::unique_ptr<ChartDataSpec> Make(const ChartLists& lists, int chartType,
                                               const std::vector<int>& summaryCodes);
    const ChartLists& Lists() const { return m_lists; }
    int ChartType() const { return m_chartType; }
    const std::vector<int>& SummaryCodes() const { return m_summaryCodes; }
    GridSpec& Grid() const { return *m_grid; }
    // The fields interleaved by index: row group i, row summary i, column
    // group i, data field i, each while its list has an entry i.
    std::vector<uint32_t> CollectFields() const;

private:
    ChartDataSpec() = default;
    ChartLists m_lists;
    int m_chartType = 0;
    std::vector<int> m_summaryCodes;
    std::unique_ptr<GridSpec> m_grid;
};

}  // namespace grid
