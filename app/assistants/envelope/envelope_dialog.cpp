/*
 * Runs the envelope dialog and registers it, with a factory for its assistant, under the envelope
 * kind. The address page holds the slots, and the dialog asks it for two things: the table for the
 * assistant's main table choice, and whether OK may be pressed. Changing the address format
 * rebuilds that page's slots and then refreshes the buttons. The layout and style picked are read
 * from the preferences at construction and written back after OK.
 */
#include "envelope_dialog.h"

#include "assistant_run.h"
#include "main_table_queries.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace asst {

AEnvelopeAssistantDlg::AEnvelopeAssistantDlg(AEnvelopeAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AAssistantDlg(assistant, kEnvelopeDialogTemplate, owner, doc,
                    AsstReadLayoutTemplates(app::kEnvelopeTemplatesId, app::kEnvelopeTemplatesType),
                    static_cast<int>(app::GetPreference(kPrefEnvelopeLayout, 0)),
                    static_cast<int>(app::GetPreference(kPrefEnvelopeStyle, 0))) {}

BOOL AEnvelopeAssistantDlg::OnInitDialog() {
    const BOOL result = AAssistantDlg::OnInitDialog();
    // The index does not change here; the call is made for its effects, rebuilding the slots of an
    // existing address page and setting the OK button.
    SetAddressFormat(m_formatIndex);
    return result;
}

std::unique_ptr<AStepPage> AEnvelopeAssistantDlg::CreatePage(int partType) {
    std::unique_ptr<APartAssistantDlg> page;
    if (partType == kEnvelopeStep)
        page = std::make_unique<AEnvelopePartAssistantDlg>(*this, partType, kEnvelopeStepTemplate);
    else if (partType == kReturnAddressStep)
        page = std::make_unique<AReturnAddressPartAssistantDlg>(*this, partType, kReturnAddressTemplate);
    else if (partType == kAddressStep)
        page = std::make_unique<AInsideAddressPartAssistantDlg>(*this, *this, partType, kAddressStepTemplate);
    else
        return AAssistantDlg::CreatePage(partType);
    // A page whose window cannot be made is destroyed on return, and the caller gets null.
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

AInsideAddressPartAssistantDlg* AEnvelopeAssistantDlg::AddressPage() const {
    const int at = AsstPageIndexByType(Steps().Pages(), kAddressStep, 0);
    return at < 0 ? nullptr : dynamic_cast<AInsideAddressPartAssistantDlg*>(Steps().Pages()[static_cast<size_t>(at)].get());
}

void AEnvelopeAssistantDlg::SetAddressFormat(int index) {
    m_formatIndex = index;
    // The slots are rebuilt before the buttons are updated, because OK depends on what the shown
    // slots hold.
    if (AInsideAddressPartAssistantDlg* page = AddressPage(); page && page->PageWindow()) page->RebuildSlots();
    if (m_hWnd) UpdateButtons();
}

uint16_t AEnvelopeAssistantDlg::GetStepTable(int partType) {
    if (partType != kAddressStep) return AAssistantDlg::GetStepTable(partType);
    const AInsideAddressPartAssistantDlg* page = AddressPage();
    return page ? page->AddressTable() : 0;
}

BOOL AEnvelopeAssistantDlg::UpdateData(BOOL saveAndValidate) {
    if (saveAndValidate) {
        // The choice is set before the base class handles the data. Table 0, meaning no page or no
        // filled slot, leaves the earlier choice in place.
        const uint16_t table = GetStepTable(kAddressStep);
        if (table) Assistant().SetTableChoice(table);
    }
    return AAssistantDlg::UpdateData(saveAndValidate);
}

void AEnvelopeAssistantDlg::UpdateButtons() {
    // The base class goes first so that the decision on OK below is the last one made.
    AAssistantDlg::UpdateButtons();
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    if (!ok) return;
    const AInsideAddressPartAssistantDlg* page = AddressPage();
    ::EnableWindow(ok, page && page->inUse && page->AnySlotHoldsField());
}

void AEnvelopeAssistantDlg::OnOK() {
    AAssistantDlg::OnOK();
    // The base OnOK may return with the dialog still open, so both the result and the ended flag
    // are checked before the preferences are written.
    if (m_nResult != IDOK || !m_bEnded) return;
    app::PrefSetInt(kPrefEnvelopeLayout, static_cast<DWORD>(GetLayoutIndex()));
    app::PrefSetInt(kPrefEnvelopeStyle, static_cast<DWORD>(GetStyleIndex()));
}

namespace {

std::unique_ptr<AAssistant> MakeEnvelope(DocumentRecord* doc) {
    auto envelope = std::make_unique<AEnvelopeAssistant>(doc);
    envelope->SetMainTableQueries(&AsstProgramTableQueries());
    return envelope;
}

int RunEnvelopeDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    auto* envelope = dynamic_cast<AEnvelopeAssistant*>(&assistant);
    // An assistant of another kind is answered like a cancelled dialog, with nothing shown.
    if (!envelope) return IDCANCEL;
    AEnvelopeAssistantDlg dialog(*envelope, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterEnvelopeAssistant() { RegisterViewAssistant(kKindEnvelope, MakeEnvelope, RunEnvelopeDialog); }

}  // namespace asst
