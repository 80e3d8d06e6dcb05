/*
 * Shows the report assistant as a dialog of steps and registers it under the report kind. The
 * registration pairs a function that makes the assistant with one that runs the dialog on it.
 * UpdateData carries the main table, column count and body switch around the base class's own
 * transfer. After a confirmed run the layout and style indexes go to the preferences, where the
 * next dialog's constructor reads them.
 */
#include "report_dialog.h"

#include "element_parts.h"
#include "layout_template.h"
#include "resource_tables.h"
#include "form_dialog.h"
#include "platform/afx/afxwin.h"
#include "preferences.h"
#include "assistant_run.h"
#include "main_table_queries.h"
#include "summary_pages.h"
#include "view_context.h"

namespace asst {

namespace {

constexpr int kDefaultReportLayout = 1;
// The steps whose table becomes the report's main table.
constexpr int kSummaryStep = 29, kFieldStep = 1;

bool HasJoins(DocumentRecord* doc) {
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    return target && target->joinCount > 0;
}

}  // namespace

AReportAssistantDlg::AReportAssistantDlg(AReportAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AAssistantDlg(assistant, kReportDialogTemplate, owner, doc, AsstReadReportTemplates(HasJoins(doc)),
                    static_cast<int>(app::GetPreference(kPrefReportLayout, kDefaultReportLayout)),
                    static_cast<int>(app::GetPreference(kPrefReportStyle, 0))) {
    SetStyles(AsstReadStyleTemplates(app::kReportStylesId));
}

bool AReportAssistantDlg::HasStep(int partType) const {
    // A page may exist for a step the current layout does not use, so being found is not enough.
    const int at = AsstPageIndexByType(Steps().Pages(), partType, 0);
    return at >= 0 && Steps().Pages()[static_cast<size_t>(at)]->inUse;
}

BOOL AReportAssistantDlg::UpdateData(BOOL saveAndValidate) {
    AAssistant& report = Assistant();
    if (saveAndValidate) {
        uint16_t table = static_cast<uint16_t>(m_savedMainTable);
        // Negative means that no table is kept, as after each load; each branch below then
        // replaces the value cast above.
        if (m_savedMainTable < 0) {
            if (HasStep(kSummaryStep)) table = GetStepTable(kSummaryStep);
            else if (HasStep(kFieldStep)) table = GetStepTable(kFieldStep);
            else table = report.ChooseMainTable(0);
        }
        report.SetTableChoice(table);
        // Before the first load the kept values are only the defaults (1 and 1) and must not
        // overwrite the report's settings.
        if (m_saved) {
            report.SetColumnCount(m_savedColumns);
            report.SetKindOption(m_savedBodySwitch);
        }
    } else {
        m_savedMainTable = -1;
        // Read before the base class runs; the next save writes these values back, whatever the
        // report's own became in between.
        m_savedColumns = report.GetColumnCount();
        m_savedBodySwitch = report.GetKindOption();
        m_saved = true;
    }
    return AAssistantDlg::UpdateData(saveAndValidate);
}

std::unique_ptr<AStepPage> AReportAssistantDlg::CreatePage(int partType) {
    std::unique_ptr<APartAssistantDlg> page;
    if (partType == 1 || partType == 28 || partType == 30)
        page = std::make_unique<ABodyPartAssistantDlg>(*this, partType);
    else
        page = AsstMakeSummaryPage(*this, partType);
    // No page from above means that the step type is left to the base class.
    if (!page) return AAssistantDlg::CreatePage(partType);
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

std::unique_ptr<APartAssistant> AReportAssistantDlg::MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) {
    return AsstMakeElementPart(entry, assistant, CurrentStyleWords());
}

void AReportAssistantDlg::OnOK() {
    AAssistantDlg::OnOK();
    // The base class may return with the dialog still open or ended otherwise; only a finished
    // IDOK changes the preferences.
    if (m_nResult != IDOK || !m_bEnded) return;
    app::PrefSetInt(kPrefReportLayout, static_cast<DWORD>(GetLayoutIndex()));
    app::PrefSetInt(kPrefReportStyle, static_cast<DWORD>(GetStyleIndex()));
}

namespace {

std::unique_ptr<AAssistant> MakeReport(DocumentRecord* doc) {
    auto report = std::make_unique<AReportAssistant>(doc);
    report->SetMainTableQueries(&AsstProgramTableQueries());
    return report;
}

int RunReportDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    // An assistant of another kind is reported as a cancelled dialog.
    auto* report = dynamic_cast<AReportAssistant*>(&assistant);
    if (!report) return IDCANCEL;
    AReportAssistantDlg dialog(*report, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterReportAssistant() { RegisterViewAssistant(kKindReport, MakeReport, RunReportDialog); }

}  // namespace asst
