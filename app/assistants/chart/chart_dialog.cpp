/*
 * Runs the chart assistant's steps as a dialog and registers it for the chart view kind. The chart
 * dialog supplies its own pages and element parts to the base dialog, hands the chosen layout's
 * chart types to the assistant whenever its data is saved, and remembers layout and style after an
 * accepted OK. The chart-data dialog reuses all this with another set of layouts but stores no
 * choice.
 */
#include "chart_dialog.h"

#include <utility>

#include "assistant_run.h"
#include "chart_pages.h"
#include "chart_types.h"
#include "element_parts.h"
#include "layout_template.h"
#include "main_table_queries.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "resource_tables.h"

namespace asst {

AChartAssistantDlg::AChartAssistantDlg(AChartAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AChartAssistantDlg(assistant, doc, owner, AsstReadChartTemplates(app::kChartTemplatesId),
                         AsstChartDialogStart().layout, AsstChartDialogStart().style) {}

AChartAssistantDlg::AChartAssistantDlg(AChartAssistant& assistant, DocumentRecord* doc, CWnd* owner,
                                       LayoutTemplateList templates, int layoutIndex, int styleIndex)
    : AAssistantDlg(assistant, kChartDialogTemplate, owner, doc, std::move(templates), layoutIndex, styleIndex),
      m_chart(assistant) {
    // Both dialogs use this one style table; their constructors differ only in the layouts and the
    // starting position.
    SetStyles(AsstReadStyleTemplates(app::kChartStylesId));
}

std::unique_ptr<AStepPage> AChartAssistantDlg::CreatePage(int partType) {
    std::unique_ptr<APartAssistantDlg> page = AsstMakeChartPage(*this, partType);
    // No page from the chart code means that the step is not one of the chart's own, and the base
    // dialog makes it.
    if (!page) return AAssistantDlg::CreatePage(partType);
    return page;
}

std::unique_ptr<APartAssistant> AChartAssistantDlg::MakeElementPart(const TemplateEntry& entry,
                                                                    AAssistant& assistant) {
    return AsstMakeElementPart(entry, assistant, CurrentStyleWords());
}

BOOL AChartAssistantDlg::UpdateData(BOOL saveAndValidate) {
    const BOOL done = AAssistantDlg::UpdateData(saveAndValidate);
    // The base has saved by now, and the types are copied whatever it returned. Without this step
    // the assistant would keep its initial types, 0 for both.
    if (saveAndValidate)
        if (const LayoutTemplate* chosen = CurrentTemplate())
            m_chart.SetChartTypes(chosen->chartTypes[0], chosen->chartTypes[1]);
    return done;
}

void AChartAssistantDlg::OnOK() {
    AAssistantDlg::OnOK();
    // The base may refuse the OK and leave the dialog open; the choice is remembered only when the
    // dialog really ended with IDOK.
    if (m_nResult != IDOK || !m_bEnded) return;
    app::PrefSetInt(kPrefChartLayout, static_cast<DWORD>(GetLayoutIndex()));
    app::PrefSetInt(kPrefChartStyle, static_cast<DWORD>(GetStyleIndex()));
}

AChartDataAssistantDlg::AChartDataAssistantDlg(AChartAssistant& assistant, DocumentRecord* doc, CWnd* owner,
                                               int chartType)
    : AChartAssistantDlg(assistant, doc, owner, AsstReadChartTemplates(app::kChartDataTemplatesId),
                         AsstChartDataLayoutOf(chartType), 0) {}

BOOL AChartDataAssistantDlg::OnInitDialog() {
    const BOOL result = AChartAssistantDlg::OnInitDialog();
    const std::string caption = app::UtilLoadText(kChartDataCaption);
    // The window exists only after the base call. If the text cannot be loaded, the caption of the
    // dialog template stays.
    if (!caption.empty()) ::SetWindowTextA(m_hWnd, caption.c_str());
    return result;
}

// Goes past AChartAssistantDlg::OnOK straight to the base. This dialog's layout index counts in a
// different list and would overwrite the new-chart dialog's remembered layout.
void AChartDataAssistantDlg::OnOK() { AAssistantDlg::OnOK(); }

namespace {

std::unique_ptr<AAssistant> MakeChart(DocumentRecord* doc) {
    auto chart = std::make_unique<AChartAssistant>(doc);
    chart->SetMainTableQueries(&AsstProgramTableQueries());
    return chart;
}

int RunChartDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    auto* chart = dynamic_cast<AChartAssistant*>(&assistant);
    // An assistant of another class is answered as if the user had cancelled.
    if (!chart) return IDCANCEL;
    AChartAssistantDlg dialog(*chart, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterChartAssistant() { RegisterViewAssistant(kKindChart, MakeChart, RunChartDialog); }

}  // namespace asst
