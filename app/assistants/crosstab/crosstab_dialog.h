// The crosstab assistant's dialog: the crosstab layouts, then the steps of
// the row fields and the column fields (each with its grouping) and of the
// value fields (each with its summary).
#pragma once

#include <memory>

#include "assistant_dialog.h"
#include "crosstab_assistant.h"

namespace asst {

inline constexpr UINT kCrosstabDialogTemplate = 32665;

class ACrosstabAssistantDlg : public AAssistantDlg {
public:
    ACrosstabAssistantDlg(ACrosstabAssistant& assistant, DocumentRecord* doc, CWnd* owner);

protected:
    std::unique_ptr<AStepPage> CreatePage(int partType) override;
    std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) override;
};

// Makes the crosstab kind runnable from the new-view commands.
void AsstRegisterCrosstabAssistant();

}  // namespace asst
