// The envelope assistant's dialog: the envelope templates, the layout,
// envelope, return-address and address steps, and OK only once the
// address holds a field.
#pragma once

#include <cstdint>
#include <memory>

#include "assistant_dialog.h"
#include "envelope_assistant.h"
#include "envelope_pages.h"
#include "resource_tables.h"

namespace asst {

inline constexpr UINT kEnvelopeDialogTemplate = 32664;
inline constexpr UINT kEnvelopeStepTemplate = 32582;
inline constexpr UINT kReturnAddressTemplate = 32597;
inline constexpr UINT kAddressStepTemplate = 32656;
// Preferences that remember the last choice of layout and style.
inline constexpr int kPrefEnvelopeLayout = 10208, kPrefEnvelopeStyle = 10209;

class AEnvelopeAssistantDlg : public AAssistantDlg, public AddressFormatOwner {
public:
    AEnvelopeAssistantDlg(AEnvelopeAssistant& assistant, DocumentRecord* doc, CWnd* owner);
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

private:
    int m_formatIndex = 0;
    app::AMailAssistantRes m_formats;
};

// Makes the envelope kind runnable from the new-view commands.
void AsstRegisterEnvelopeAssistant();

}  // namespace asst
