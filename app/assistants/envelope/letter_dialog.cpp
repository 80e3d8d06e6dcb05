/*
 * Runs the form-letter assistant's dialog: it makes the step pages, turns template entries into
 * the letter's parts and holds OK back until the address step is in use with a field in a slot.
 * The index of the chosen address format is kept here; changing it makes the address page rebuild
 * its slots and OK is judged again. Saving passes the address's table on, and an accepted dialog
 * remembers its layout and style. Registration ties a maker and a runner to the form-letter kind,
 * and the runner opens the dialog on the assistant it is given.
 */
#include "letter_dialog.h"

#include "assistant_run.h"
#include "element_parts.h"
#include "letter_parts.h"
#include "main_table_queries.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace asst {

ALetterAssistantDlg::ALetterAssistantDlg(ALetterAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AAssistantDlg(assistant, kLetterDialogTemplate, owner, doc, AsstReadLetterTemplates(),
                    static_cast<int>(app::GetPreference(kPrefLetterLayout, 0)),
                    static_cast<int>(app::GetPreference(kPrefLetterStyle, 0))) {}

BOOL ALetterAssistantDlg::OnInitDialog() {
    // The base class goes first; SetAddressFormat then copes with an address page that is missing
    // or has no window.
    const BOOL result = AAssistantDlg::OnInitDialog();
    SetAddressFormat(0);
    return result;
}

std::unique_ptr<AStepPage> ALetterAssistantDlg::CreatePage(int partType) {
    std::unique_ptr<APartAssistantDlg> page;
    if (partType == kReturnAddressStep)
        page = std::make_unique<AReturnAddressPartAssistantDlg>(*this, partType, kReturnAddressTemplate);
    else if (partType == kSalutationStep)
        page = std::make_unique<ASalutationPartAssistantDlg>(*this, partType, kSalutationStepTemplate);
    else if (partType == kClosingStep)
        page = std::make_unique<AClosePartAssistantDlg>(*this, partType, kClosingStepTemplate);
    else if (partType == kAddressStep)
        page = std::make_unique<AInsideAddressPartAssistantDlg>(*this, *this, partType, kAddressStepTemplate);
    else if (partType == kLetterEnvelopeStep)
        page = std::make_unique<ALetterEnvelopePartAssistantDlg>(*this, partType, kLetterEnvelopeStepTemplate);
    else
        return AAssistantDlg::CreatePage(partType);
    // A page without a window is destroyed here and the caller gets null.
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

std::unique_ptr<APartAssistant> ALetterAssistantDlg::MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) {
    switch (entry.type) {
        case kLetterBodyPart:
            // Style -1 stands for no style: the body part applies one only from 0 up.
            return std::make_unique<ALetterBodyPartAssistant>(entry.type, &assistant, entry.rect, -1);
        case 5:
            return std::make_unique<ALetterDatePartAssistant>(entry.type, &assistant, entry.rect, entry.parameter, -1, -1, -1);
        case kBlankLinePart:
            return std::make_unique<ABlankLinePartAssistant>(entry.type, &assistant, entry.rect);
        default:
            return AsstMakeElementPart(entry, assistant, StyleWords{});
    }
}

AInsideAddressPartAssistantDlg* ALetterAssistantDlg::AddressPage() const {
    const int at = AsstPageIndexByType(Steps().Pages(), kAddressStep, 0);
    // The cast gives null for a page of another class, so callers test the result for both
    // reasons.
    return at < 0 ? nullptr : dynamic_cast<AInsideAddressPartAssistantDlg*>(Steps().Pages()[static_cast<size_t>(at)].get());
}

void ALetterAssistantDlg::SetAddressFormat(int index) {
    // The index is kept even when there is no page to rebuild.
    m_formatIndex = index;
    if (AInsideAddressPartAssistantDlg* page = AddressPage(); page && page->PageWindow()) page->RebuildSlots();
    if (m_hWnd) UpdateButtons();
}

uint16_t ALetterAssistantDlg::GetStepTable(int partType) {
    if (partType != kAddressStep) return AAssistantDlg::GetStepTable(partType);
    const AInsideAddressPartAssistantDlg* page = AddressPage();
    return page ? page->AddressTable() : 0;
}

BOOL ALetterAssistantDlg::UpdateData(BOOL saveAndValidate) {
    if (saveAndValidate) {
        const uint16_t table = GetStepTable(kAddressStep);
        // Table 0 means the address names none yet, and the assistant's earlier choice then
        // stands.
        if (table) Assistant().SetTableChoice(table);
    }
    return AAssistantDlg::UpdateData(saveAndValidate);
}

void ALetterAssistantDlg::UpdateButtons() {
    AAssistantDlg::UpdateButtons();
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    if (!ok) return;
    const AInsideAddressPartAssistantDlg* page = AddressPage();
    ::EnableWindow(ok, page && page->inUse && page->AnySlotHoldsField());
}

void ALetterAssistantDlg::OnOK() {
    AAssistantDlg::OnOK();
    // The base class may leave the dialog open, so the choices are remembered only once it has
    // ended with IDOK.
    if (m_nResult != IDOK || !m_bEnded) return;
    app::PrefSetInt(kPrefLetterLayout, static_cast<DWORD>(GetLayoutIndex()));
    app::PrefSetInt(kPrefLetterStyle, static_cast<DWORD>(GetStyleIndex()));
}

namespace {

std::unique_ptr<AAssistant> MakeLetter(DocumentRecord* doc) {
    auto letter = std::make_unique<ALetterAssistant>(doc);
    letter->SetMainTableQueries(&AsstProgramTableQueries());
    return letter;
}

int RunLetterDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    auto* letter = dynamic_cast<ALetterAssistant*>(&assistant);
    // An assistant of another class cannot feed this dialog, and the run counts as cancelled.
    if (!letter) return IDCANCEL;
    ALetterAssistantDlg dialog(*letter, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterLetterAssistant() { RegisterViewAssistant(kKindFormLetter, MakeLetter, RunLetterDialog); }

}  // namespace asst
