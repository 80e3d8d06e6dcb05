/*
 * Connects the crosstab assistant to the shared assistant dialog. One registered function makes
 * the assistant and the other runs its dialog. While it runs, the dialog creates a page for the
 * row, column and value steps, and the two axis pages turn their chosen fields into parts that
 * carry grouping options.
 */
#include "crosstab_dialog.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "assistant_run.h"
#include "chart_parts.h"
#include "icon_lists.h"
#include "table_helpers.h"
#include "chart_pages.h"
#include "element_parts.h"
#include "layout_template.h"
#include "main_table_queries.h"
#include "platform/afx/afxwin.h"
#include "resource_tables.h"
#include "summary_pages.h"

namespace asst {

namespace {

// The row and column steps: the chosen icon of a field is its type's first
// icon plus the grouping option; the part keeps the option (the build adds
// the fields' tables).
class ACrosstabAxisPageDlg : public AGroupPartAssistantDlg {
public:
    using AGroupPartAssistantDlg::AGroupPartAssistantDlg;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override {
        std::vector<BreakFieldData> fields = ChosenFieldData();
        // The page holds an icon index but the part needs the bare option, so the first icon of
        // the field's type is subtracted. With a first icon of 12, icon 15 gives option 3 and icon
        // 12 gives 0, no grouping; a lower index is held at 0.
        for (BreakFieldData& f : fields)
            f.grouping = std::max(0, f.grouping - AIconCtrl::TypeOffset(schema::FldGetType(Dialog().Document(), f.field)));
        return std::make_unique<AMultiSeriesPartAssistant>(PartType(), &assistant, rect, std::move(fields));
    }
};

}  // namespace

ACrosstabAssistantDlg::ACrosstabAssistantDlg(ACrosstabAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AAssistantDlg(assistant, kCrosstabDialogTemplate, owner, doc,
                    AsstReadLayoutTemplates(app::kCrosstabTemplatesId, app::kCrosstabTemplatesType), 0, 0) {}

std::unique_ptr<AStepPage> ACrosstabAssistantDlg::CreatePage(int partType) {
    std::unique_ptr<APartAssistantDlg> page;
    if (partType == kCrosstabRowsPart || partType == kCrosstabColumnsPart)
        page = std::make_unique<ACrosstabAxisPageDlg>(*this, partType);
    else if (partType == kCrosstabValuesPart)
        page = std::make_unique<AValuesPartAssistantDlg>(*this, partType);
    // Steps other than rows, columns and values get the base dialog's page.
    if (!page) return AAssistantDlg::CreatePage(partType);
    // A page whose window cannot be made is destroyed on return, and the caller gets null.
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

std::unique_ptr<APartAssistant> ACrosstabAssistantDlg::MakeElementPart(const TemplateEntry& entry,
                                                                       AAssistant& assistant) {
    // No style table yet: the parts take no named style.
    return AsstMakeElementPart(entry, assistant, StyleWords{});
}

namespace {

std::unique_ptr<AAssistant> MakeCrosstab(DocumentRecord* doc) {
    auto crosstab = std::make_unique<ACrosstabAssistant>(doc);
    crosstab->SetMainTableQueries(&AsstProgramTableQueries());
    return crosstab;
}

int RunCrosstabDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    // An assistant of another class ends as cancelled, before any dialog is made.
    auto* crosstab = dynamic_cast<ACrosstabAssistant*>(&assistant);
    if (!crosstab) return IDCANCEL;
    ACrosstabAssistantDlg dialog(*crosstab, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterCrosstabAssistant() { RegisterViewAssistant(kKindCrosstab, MakeCrosstab, RunCrosstabDialog); }

}  // namespace asst
