#include "chart_data.h"

#include <algorithm>

namespace grid {

namespace {

std::vector<uint32_t> Cut(const std::vector<uint32_t>& list) {
    return std::vector<uint32_t>(list.begin(), list.begin() + std::min<size_t>(list.size(), kChartMaxFields));
}

}  // namespace

std::unique_ptr<ChartDataSpec> ChartDataSpec::Make(const ChartLists& lists, int chartType,
                                                   const std::vector<int>& summaryCodes) {
    std::unique_ptr<ChartDataSpec> chartData(new ChartDataSpec);
    chartData->m_lists = ChartLists{Cut(lists.rowGroups), Cut(lists.rowSummaries), Cut(lists.columnGroups),
                               Cut(lists.dataFields)};
    chartData->m_chartType = chartType;
    // One code per data field; a field without one is summed as the grid's
    // default has it.
    chartData->m_summaryCodes.assign(summaryCodes.begin(),
                                summaryCodes.begin() + std::min(summaryCodes.size(), chartData->m_lists.dataFields.size()));
    CrosstabAxisSpec columns, rows;
    columns.groupFields = chartData->m_lists.columnGroups;
    columns.summaryFields = chartData->m_lists.dataFields;
    columns.summaryCodes = chartData->m_summaryCodes;
    rows.groupFields = chartData->m_lists.rowGroups;
    rows.summaryFields = chartData->m_lists.rowSummaries;
    chartData->m_grid = GridSpec::InitCrosstab(columns, rows);
    if (!chartData->m_grid || !chartData->m_grid->first || !chartData->m_grid->second) return nullptr;
    return chartData;
}

std::vector<uint32_t> ChartDataSpec::CollectFields() const {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < static_cast<size_t>(kChartMaxFields); ++i)
        for (const std::vector<uint32_t>* list :
             {&m_lists.rowGroups, &m_lists.rowSummaries, &m_lists.columnGroups, &m_lists.dataFields})
            if (i < list->size()) out.push_back((*list)[i]);
    return out;
}

}  // namespace grid
