// The mailing-label assistant's dialog: the view's name, the address laid
// out in the slots of an address layout and the label page's geometry,
// each a step; OK hands the slots and the label to the assistant.
#pragma once

#include <memory>

#include "assistant_dialog.h"
#include "envelope_pages.h"
#include "label_assistant.h"
#include "resource_tables.h"

namespace asst {

inline constexpr UINT kLabelDialogTemplate = 32667;
// The step of the label page (its tab name is string 35999 + this).
inline constexpr int kLabelStep = 39;

class AMailAssistantDlg : public AAssistantDlg, public AddressFormatOwner {
public:
    AMailAssistantDlg(AMailAssistant& assistant, DocumentRecord* doc, CWnd* owner);
    BOOL OnInitDialog() override;
    void UpdateButtons() override;
    void OnOK() override;
    app::AMailAssistantRes& AddressFormats() override { return m_formats; }
    int AddressFormatIndex() const override { return m_formatIndex; }
    void SetAddressFormat(int index) override;

protected:
    std::unique_ptr<AStepPage> CreatePage(int partType) override;

private:
    AInsideAddressPartAssistantDlg* AddressPage() const;
    AMailAssistant& m_mail;
    app::AMailAssistantRes m_formats;
    int m_formatIndex = 0;
};

// Makes the mailing-label kind runnable from the new-view commands.
void AsstRegisterMailAssistant();

}  // namespace asst
