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
    std::unique_ptr<ChartDataSpec> spec(new ChartDataSpec);
    spec->m_lists = ChartLists{Cut(lists.rowGroups), Cut(lists.rowSummaries), Cut(lists.columnGroups),
                               Cut(lists.dataFields)};
    spec->m_chartType = chartType;
    // One code per data field; a field without one is summed as the grid's
    // default has it.
    spec->m_summaryCodes.assign(summaryCodes.begin(),
                                summaryCodes.begin() + std::min(summaryCodes.size(), spec->m_lists.dataFields.size()));
    CrosstabAxisSpec columns, rows;
    columns.groupFields = spec->m_lists.columnGroups;
    columns.summaryFields = spec->m_lists.dataFields;
    columns.summaryCodes = spec->m_summaryCodes;
    rows.groupFields = spec->m_lists.rowGroups;
    rows.summaryFields = spec->m_lists.rowSummaries;
    spec->m_grid = GridSpec::InitCrosstab(columns, rows);
    if (!spec->m_grid || !spec->m_grid->first || !spec->m_grid->second) return nullptr;
    return spec;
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
