// The form-letter assistant's dialog: the letter layouts, the layout,
// return-address, salutation, address, closing and envelope steps, and OK
// only once the address holds a field.
#pragma once

#include <cstdint>
#include <memory>

#include "assistant_dialog.h"
#include "envelope_dialog.h"
#include "envelope_pages.h"
#include "letter_assistant.h"
#include "resource_tables.h"

namespace asst {

inline constexpr UINT kLetterDialogTemplate = 32669;
inline constexpr UINT kLetterEnvelopeStepTemplate = 32584;
inline constexpr UINT kSalutationStepTemplate = 32654;
inline constexpr UINT kClosingStepTemplate = 32655;
// Preferences that remember the last choice of layout and style.
inline constexpr int kPrefLetterLayout = 10205, kPrefLetterStyle = 10204;

class ALetterAssistantDlg : public AAssistantDlg, public AddressFormatOwner {
public:
    ALetterAssistantDlg(ALetterAssistant& assistant, DocumentRecord* doc, CWnd* owner);
    BOOL OnInitDialog() override;
    // Saving gives the address's table to the assistant first.
    BOOL UpdateData(BOOL saveAndValidate = TRUE) override;
    uint16_t GetStepTable(int partType) override;
    // OK exactly when a slot of the current address format holds a field.
    void UpdateButtons() override;
    void OnOK() override;

    app::AMailAssistantRes& AddressFormats() override { return m_formats; }
    int AddressFormatIndex() const override { return m_formatIndex; }
    void SetAddressFormat(int index) override;
    AInsideAddressPartAssistantDlg* AddressPage() const;

protected:
    std::unique_ptr<AStepPage> CreatePage(int partType) override;
    // The letter's own elements: its body, its dates and its blank lines.
    std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) override;

private:
    int m_formatIndex = 0;
    app::AMailAssistantRes m_formats;
};

// Makes the form-letter kind runnable from the new-view commands.
void AsstRegisterLetterAssistant();

}  // namespace asst
