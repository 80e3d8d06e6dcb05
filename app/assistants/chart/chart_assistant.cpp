/*
 * Turns the parts chosen in the chart assistant into chart data and a new chart layout. ChoiceOf
 * reads the fields and options out of the parts, AsstMakeChartData groups the x axis and the
 * series and makes the data, and AsstSetChartFormats then puts the display formats into its grid.
 * BuildView runs these steps around the creation of the layout and keeps the data afterwards. The
 * fields are collected for the table question before grouping, because grouping can replace their
 * ids with those of new calculated fields.
 */
#include "chart_assistant.h"

#include <algorithm>
#include <new>
#include <utility>

#include "app_services.h"
#include "chart_parts.h"
#include "field_grouping.h"
#include "fields/layout_from_fields.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "platform/afx/afxcoll.h"
#include "platform/win_memory.h"
#include "summary_rules.h"
#include "view_context.h"

namespace asst {

namespace {

// The document's counter that numbers new charts' default names.
constexpr int kChartNameCounter = 4;
constexpr uint32_t kNoField = 0xFFFFFFFFu;

// One field and its option of a part that names one field.
struct OneField {
    uint32_t field = kNoField;
    int option = 0;
};
// A part that does not answer with exactly one field or one value leaves the default, kNoField or
// option 0. A negative option also becomes 0.
OneField OneFieldOf(const APartAssistant& part) {
    uint32_t id = kNoField;
    int32_t value = 0;
    OneField one;
    if (part.GetFieldIds(&id, 1) == 1) one.field = id;
    if (part.GetFieldValues(&value, 1) == 1) one.option = std::max(0, static_cast<int>(value));
    return one;
}

// What the parts chose, before grouping.
struct ChartChoice {
    OneField x, series;
    std::vector<uint32_t> values;
    // Summary codes in the order of `values`; there may be fewer codes than values, never more.
    std::vector<int> codes;
    int summaryType = -1;
};

// Sorts the parts by their class. When two parts have the same class, the later one replaces what
// the earlier one gave.
ChartChoice ChoiceOf(const APartAssistantList& parts) {
    ChartChoice c;
    for (int i = 0; i < parts.GetCount(); ++i) {
        const APartAssistant* part = parts.GetAt(i);
        if (dynamic_cast<const AXAxisPartAssistant*>(part)) {
            c.x = OneFieldOf(*part);
        } else if (dynamic_cast<const ASeriesPartAssistant*>(part)) {
            c.series = OneFieldOf(*part);
        } else if (dynamic_cast<const AMultiSeriesPartAssistant*>(part)) {
            std::vector<uint32_t> ids(grid::kChartMaxFields);
            std::vector<int32_t> values(grid::kChartMaxFields);
            // The count is limited to the buffer's size before it serves as an iterator range, and
            // a negative count becomes 0. The codes are limited by the number of fields in turn.
            const int count = std::clamp(part->GetFieldIds(ids.data(), grid::kChartMaxFields), 0, grid::kChartMaxFields);
            const int known = std::clamp(part->GetFieldValues(values.data(), grid::kChartMaxFields), 0, count);
            c.values.assign(ids.begin(), ids.begin() + count);
            c.codes.assign(values.begin(), values.begin() + known);
        } else if (const auto* summary = dynamic_cast<const ASummaryPartAssistant*>(part)) {
            // A pie: the field it groups by is the x axis; with a summarised
            // field that is the one value. No further part counts.
            uint32_t ids[2] = {kNoField, kNoField};
            const int count = summary->GetFieldIds(ids, 2);
            c.x = OneField{};
            c.values.clear();
            c.codes.clear();
            if (count >= 1) c.x.field = ids[0];
            if (count == 2 && ids[1] != kNoField) c.values.push_back(ids[1]);
            c.summaryType = summary->GetKind();
            // One code for each value: a pie that sums up one field with function 5 gets {5}, a
            // pie without a summarised field gets an empty list.
            if (c.summaryType >= 0) c.codes.assign(c.values.size(), c.summaryType);
            break;
        }
    }
    return c;
}

}  // namespace

// Lists the x axis first, then the values, then the series, leaving out an x axis or series
// without a field.
std::vector<uint32_t> AsstChartFieldsOf(const APartAssistantList& parts) {
    const ChartChoice c = ChoiceOf(parts);
    std::vector<uint32_t> fields;
    if (c.x.field != kNoField) fields.push_back(c.x.field);
    fields.insert(fields.end(), c.values.begin(), c.values.end());
    if (c.series.field != kNoField) fields.push_back(c.series.field);
    return fields;
}

ChartBuild AsstMakeChartData(DocumentRecord* doc, const APartAssistantList& parts, int styleIndex,
                             const int chartTypes[2]) {
    ChartChoice c = ChoiceOf(parts);
    ChartBuild build;
    grid::ChartLists lists;
    if (c.x.field != kNoField) {
        // The call can write a new calculated field's id into c.x.field, so the id is copied to
        // the build and the row groups only afterwards. Grouping BORN with option 2, for example,
        // gives the field "Month of BORN".
        build.xFormat = AsstGroupField(doc, &c.x.field, c.x.option);
        build.xField = c.x.field;
        lists.rowGroups.push_back(c.x.field);
    }
    if (c.series.field != kNoField) {
        build.seriesFormat = AsstGroupField(doc, &c.series.field, c.series.option);
        build.seriesField = c.series.field;
        lists.columnGroups.push_back(c.series.field);
    }
    lists.dataFields = c.values;
    // Style 0 takes the first type and each other style the second: with {10, 15}, style 3 gives
    // 15. Without a type array the type is 0.
    const int type = chartTypes ? chartTypes[styleIndex == 0 ? 0 : 1] : 0;
    build.chartData = grid::ChartDataSpec::Make(lists, type, c.codes);
    return build;
}

void AsstSetChartFormats(ChartBuild& build) {
    if (!build.chartData) return;
    // A format of 0 means that grouping gave none, and the field's columns stay as the grid made
    // them.
    if (build.xFormat) build.chartData->Grid().SetFieldColumns(build.xField, build.xFormat);
    if (build.seriesFormat) build.chartData->Grid().SetFieldColumns(build.seriesField, build.seriesFormat);
}

AChartAssistant::AChartAssistant(DocumentRecord* doc) : AAssistant(doc) {
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    if (views::LayoutMakeDefaultName(target, views::kKindChart, name, nullptr)) m_name = name;
}

// Assign copies only the base settings, so the chart's own members are copied here one by one, and
// a new setting must be added to the list. m_data is not copied: a clone has no chart data until
// it builds its own view.
AChartAssistant::AChartAssistant(const AChartAssistant& other) : AAssistant(other) {
    Assign(other);
    m_layoutType = other.m_layoutType;
    m_firstValue = other.m_firstValue;
    m_recordedType = other.m_recordedType;
    m_secondValue = other.m_secondValue;
    m_chartTypes[0] = other.m_chartTypes[0];
    m_chartTypes[1] = other.m_chartTypes[1];
}

// The base settings only; a clone copies the chart's own too.
void AChartAssistant::Assign(const AAssistant& other) { AAssistant::Assign(other); }

// m_data, m_layoutHandle and the name counter change only once the layout has been built; each
// earlier return leaves them as they were.
HGLOBAL AChartAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    AddTablesOf(AsstFieldIdArray(AsstChartFieldsOf(Parts())));
    // Asked before anything is made: a cancelled question leaves neither
    // grouping fields nor a layout behind.
    const uint16_t mainTable = ChooseMainTable(1);
    if (TableDialogCancelled()) return nullptr;
    ChartBuild build = AsstMakeChartData(doc, Parts(), StyleIndex(), m_chartTypes);
    if (!build.chartData) return nullptr;
    AsstSetChartFormats(build);
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindChart, nullptr);
    if (!handle) return nullptr;
    views::LayoutSetName(handle, m_name.c_str());
    if (auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle))) {
        // The layout owns its field list, so the old one is deleted before the new one takes its
        // place. The fields come from the finished chart data and are thus the grouped ones, not
        // those the parts named.
        delete layout->fieldList;
        layout->fieldList = new (std::nothrow) views::LayoutFieldList(build.chartData->CollectFields());
        if (views::PartRecord* body = layout->root) {
            body->code = mainTable;
            body->styleRef = views::StyleRef{static_cast<int16_t>(kChartBodyStyle), 0};
        }
        ::GlobalUnlock(handle);
    }
    views::ViewDefinition definition;
    definition.kind = views::kKindChart;
    definition.mainTable = mainTable;
    // Only lent for the build. Moving the owner into m_data below does not move the object, so a
    // pointer kept by the chart builder stays good until this assistant builds again or is
    // destroyed.
    definition.chart = build.chartData.get();
    // A program that cannot make the chart keeps no empty chart view.
    if (views::LayoutBuildFromFields(handle, views::kKindChart, 0, &definition, m_name.c_str()) != 0) {
        views::LayoutDelete(doc, handle);
        return nullptr;
    }
    m_data = std::move(build.chartData);
    m_layoutHandle = handle;
    // Counted only for a chart that was kept, so a failed build uses up no number for the default
    // names.
    if (doc) ++doc->viewKindCounters[kChartNameCounter];
    app::PropboxSyncSelection(1);
    return handle;
}

}  // namespace asst
