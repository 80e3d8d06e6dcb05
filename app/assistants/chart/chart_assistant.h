// The chart assistant: a new chart view of an x-axis field, one or several
// value fields and an optional series field (or a pie's summary), the x
// axis and the series grouped as crosstab rows are.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chart_data.h"
#include "document_records.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// The body's style reference: the chart style of kind 0.
inline constexpr uint16_t kChartBodyStyle = 120;

// A chart's data as the assistant made it.
struct ChartBuild {
    std::unique_ptr<grid::ChartDataSpec> chartData;
    // The grouped fields and the display format each shows with.
    uint32_t xField = 0xFFFFFFFFu, seriesField = 0xFFFFFFFFu;
    uint16_t xFormat = 0, seriesFormat = 0;
};
// The fields the parts use, before any grouping (their tables join the
// view).
std::vector<uint32_t> AsstChartFieldsOf(const APartAssistantList& parts);
// The chart data of the assistant's parts: the x axis and the series
// grouped by their options (new calculated fields take their place), the
// value fields with their summary choices, or a pie's field and summary;
// the chart type is the layout's first when `styleIndex` is 0, else its
// second. `chartData` is null when no grid can be made.
ChartBuild AsstMakeChartData(DocumentRecord* doc, const APartAssistantList& parts, int styleIndex,
                             const int chartTypes[2]);
// The grouped fields' display formats in the chart's grid.
void AsstSetChartFormats(ChartBuild& build);

class AChartAssistant : public AAssistant {
public:
    // doc null: the current document. The name is the next default chart
    // name.
    explicit AChartAssistant(DocumentRecord* doc);
    AChartAssistant(const AChartAssistant& other);
    void Assign(const AAssistant& other) override;
    AAssistant* Clone() const override { return new AChartAssistant(*this); }
    // The layout step's type flag; the build does not read it.
    int GetFieldArrangement() const override { return m_layoutType; }
    int SetFieldArrangement(int value) override {
        m_layoutType = value;
        return 1;
    }
    // Two settings kept for the chart-data dialog; the build does not read
    // them.
    int GetReserved1() const override { return m_firstValue; }
    int SetReserved1(int value) override {
        m_firstValue = value;
        return 1;
    }
    int GetReserved2() const override { return m_secondValue; }
    int SetReserved2(int value) override {
        m_secondValue = value;
        return 1;
    }
    // The type of the chart whose data the chart-data dialog edits.
    int RecordedChartType() const { return m_recordedType; }
    void SetRecordedChartType(int type) { m_recordedType = type; }
    // The chosen layout's chart types: for the first style, for the others.
    void SetChartTypes(int firstStyle, int otherStyles) {
        m_chartTypes[0] = firstStyle;
        m_chartTypes[1] = otherStyles;
    }
    const int* ChartTypes() const { return m_chartTypes; }
    // The chart layout; null when the chart data cannot be made, the table
    // question was cancelled or the program cannot build the chart.
    HGLOBAL BuildView() override;
    // The chart data of the last build; null before.
    const grid::ChartDataSpec* ChartData() const { return m_data.get(); }

private:
    int m_layoutType = 0;
    int m_firstValue = 1;
    int m_recordedType = 0;
    int m_secondValue = 1;
    int m_chartTypes[2] = {0, 0};
    std::shared_ptr<grid::ChartDataSpec> m_data;
};

}  // namespace asst
