// The chart assistant's steps: the field of the x axis, one series field,
// several y-axis or value fields each with its function, and a pie's field
// to summarise with the field it groups by. Each builds the chart part of
// its step.
#pragma once

#include <memory>

#include "summary_pages.h"

namespace asst {

inline constexpr UINT kSeriesPageTemplate = 32593;
inline constexpr UINT kXAxisPageTemplate = 32589;
inline constexpr UINT kYAxisPageTemplate = 32595;
inline constexpr UINT kValuesPageTemplate = 32659;
inline constexpr UINT kPiePageTemplate = 32594;
// The chart pages' field lists leave out memo calculations.
inline constexpr uint32_t kChartFieldListFlags = 0x50;

// One series field (102, put to use by 251) with its grouping (127).
class ASeriesPartAssistantDlg : public AFieldListPageDlg {
public:
    ASeriesPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kSeriesPageTemplate);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    uint32_t FieldListFlags() const override { return kChartFieldListFlags; }
    void UpdatePageButtons() override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;

protected:
    int Grouping() const;

private:
    void UseChanged();
    ACheckedSelection m_selection;
};

// The x axis: its field is needed.
class AXAxisPartAssistantDlg : public ASeriesPartAssistantDlg {
public:
    AXAxisPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kXAxisPageTemplate)
        : ASeriesPartAssistantDlg(dialog, partType, templateId) {}
    bool IsComplete() const override { return CurrentItem(kIdPageFields) >= 0; }
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
};

// Several fields each with its function, as on the calculation step; the
// part lists them last chosen first.
class AMultiSeriesPartAssistantDlg : public ACalcPartAssistantDlg {
public:
    using ACalcPartAssistantDlg::ACalcPartAssistantDlg;
    uint32_t FieldListFlags() const override { return kChartFieldListFlags; }
    bool IsComplete() const override { return !ChosenFieldData().empty(); }
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
};

class AYAxisPartAssistantDlg : public AMultiSeriesPartAssistantDlg {
public:
    AYAxisPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kYAxisPageTemplate)
        : AMultiSeriesPartAssistantDlg(dialog, partType, templateId) {}
};

class AValuesPartAssistantDlg : public AMultiSeriesPartAssistantDlg {
public:
    AValuesPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kValuesPageTemplate)
        : AMultiSeriesPartAssistantDlg(dialog, partType, templateId) {}
};

// A pie: the field to summarise, the field it groups by and the function,
// all three needed.
class APiePartAssistantDlg : public ASummaryPartAssistantDlg {
public:
    APiePartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kPiePageTemplate)
        : ASummaryPartAssistantDlg(dialog, partType, templateId) {}
    bool IsComplete() const override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
};

// The page of a chart step (16 x axis, 17 y axis, 18 pie, 19 series, 20
// values); null for other steps.
std::unique_ptr<APartAssistantDlg> AsstMakeChartPage(AAssistantDlg& dialog, int partType);

}  // namespace asst
