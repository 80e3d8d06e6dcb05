#include "label_dialog.h"

#include "assistant_run.h"
#include "envelope_dialog.h"
#include "main_table_queries.h"
#include "measurements.h"
#include "platform/afx/afxwin.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace asst {

namespace {

// The one layout the assistant offers: its name and layout, the address
// and the label.
LayoutTemplateList LabelTemplates() {
    LayoutTemplate labels;
    labels.name = "Labels";
    labels.rect = RECT{0, 0, 1000, 1000};
    labels.entries = {TemplateEntry{kLayoutStepType, RECT{0, 0, 1000, 1000}},
                      TemplateEntry{kAddressStep, RECT{0, 0, 1000, 1000}},
                      TemplateEntry{kLabelStep, RECT{0, 0, 1000, 1000}}};
    return {labels};
}

// The label page as a step: OK reads its counts and lengths and checks that
// the labels fit the printer's page before the label goes to the assistant.
class ALabelStepPage : public AStepPage {
public:
    ALabelStepPage(CWnd* dialog, DocumentRecord* doc) : AStepPage(kLabelStep), m_page(dialog) {
        m_page.m_document = doc;
        m_page.m_data.format.unit = fields::MeasureDefaultUnit();
        m_page.m_data.kind = kKindMailingLabels;
    }
    ~ALabelStepPage() override {
        if (m_page.OwnsPageSetup() && !m_handedOver && m_page.m_data.pageSetup) ::GlobalFree(m_page.m_data.pageSetup);
        if (m_page.m_hWnd) m_page.DestroyWindow();
    }
    bool Create() { return m_page.CreatePage() != FALSE; }
    HWND PageWindow() const override { return m_page.m_hWnd; }
    bool Exchange(bool save, AAssistant& assistant) override {
        auto* mail = dynamic_cast<AMailAssistant*>(&assistant);
        if (!save || !mail) return true;
        if (!m_page.UpdateData(TRUE) || !m_page.CheckGeometry(0)) return false;
        LabelPageData& data = m_page.m_data;
        data.columnNumber = static_cast<uint16_t>(data.format.columns ? data.format.columns - 1 : 0);
        mail->m_label = data;
        m_handedOver = true;
        return true;
    }

private:
    AMailLabelPage m_page;
    bool m_handedOver = false;
};

}  // namespace

AMailAssistantDlg::AMailAssistantDlg(AMailAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AAssistantDlg(assistant, kLabelDialogTemplate, owner, doc, LabelTemplates(), 0, 0), m_mail(assistant) {}

BOOL AMailAssistantDlg::OnInitDialog() {
    const BOOL result = AAssistantDlg::OnInitDialog();
    SetAddressFormat(m_formatIndex);
    return result;
}

std::unique_ptr<AStepPage> AMailAssistantDlg::CreatePage(int partType) {
    if (partType == kAddressStep) {
        auto page = std::make_unique<AInsideAddressPartAssistantDlg>(*this, *this, partType, kAddressStepTemplate);
        if (!page->CreatePageWindow()) return nullptr;
        return page;
    }
    if (partType == kLabelStep) {
        auto page = std::make_unique<ALabelStepPage>(this, Document());
        if (!page->Create()) return nullptr;
        return page;
    }
    return AAssistantDlg::CreatePage(partType);
}

AInsideAddressPartAssistantDlg* AMailAssistantDlg::AddressPage() const {
    const int at = AsstPageIndexByType(Steps().Pages(), kAddressStep, 0);
    return at < 0 ? nullptr : dynamic_cast<AInsideAddressPartAssistantDlg*>(Steps().Pages()[static_cast<size_t>(at)].get());
}

void AMailAssistantDlg::SetAddressFormat(int index) {
    m_formatIndex = index;
    if (AInsideAddressPartAssistantDlg* page = AddressPage(); page && page->PageWindow()) page->RebuildSlots();
    if (m_hWnd) UpdateButtons();
}

void AMailAssistantDlg::UpdateButtons() {
    AAssistantDlg::UpdateButtons();
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    if (!ok) return;
    const AInsideAddressPartAssistantDlg* page = AddressPage();
    ::EnableWindow(ok, page && page->inUse && page->AnySlotHoldsField());
}

void AMailAssistantDlg::OnOK() {
    AAssistantDlg::OnOK();
    if (m_nResult != IDOK || !m_bEnded) return;
    // The address step wrote its slots into the layout table's current
    // entry; the view places them itself.
    if (AsstSeekAddressFormat(*this)) m_mail.m_address = AsstAddressEntries(m_formats);
    m_mail.Parts().RemoveAll();
}

namespace {

std::unique_ptr<AAssistant> MakeLabels(DocumentRecord* doc) {
    auto labels = std::make_unique<AMailAssistant>(doc);
    labels->SetMainTableQueries(&AsstProgramTableQueries());
    return labels;
}

int RunLabelDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    auto* labels = dynamic_cast<AMailAssistant*>(&assistant);
    if (!labels) return IDCANCEL;
    AMailAssistantDlg dialog(*labels, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterMailAssistant() { RegisterViewAssistant(kKindMailingLabels, MakeLabels, RunLabelDialog); }

}  // namespace asst
