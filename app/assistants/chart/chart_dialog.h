// The chart assistant's dialog: the chart layouts (each with the chart
// types of its styles), then the x-axis, value, series and pie steps; and
// the chart-data dialog, the same steps over an existing chart's data.
#pragma once

#include <memory>

#include "assistant_dialog.h"
#include "chart_assistant.h"

namespace asst {

inline constexpr UINT kChartDialogTemplate = 32666;
// The chart-data dialog's caption.
inline constexpr int kChartDataCaption = 38011;

class AChartAssistantDlg : public AAssistantDlg {
public:
    // Starts on the layout and style of the default chart type, else on the
    // last ones used.
    AChartAssistantDlg(AChartAssistant& assistant, DocumentRecord* doc, CWnd* owner);
    void OnOK() override;
    // Saving gives the assistant the chosen layout's chart types.
    BOOL UpdateData(BOOL saveAndValidate = TRUE) override;

protected:
    AChartAssistantDlg(AChartAssistant& assistant, DocumentRecord* doc, CWnd* owner, LayoutTemplateList templates,
                       int layoutIndex, int styleIndex);
    std::unique_ptr<AStepPage> CreatePage(int partType) override;
    std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) override;

private:
    AChartAssistant& m_chart;
};

// The data of an existing chart: its own layouts, starting on the one of
// the chart's type; remembers no choice.
class AChartDataAssistantDlg : public AChartAssistantDlg {
public:
    AChartDataAssistantDlg(AChartAssistant& assistant, DocumentRecord* doc, CWnd* owner, int chartType);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Makes the chart kind runnable from the new-view commands.
void AsstRegisterChartAssistant();

}  // namespace asst
