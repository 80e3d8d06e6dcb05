// The report assistant's dialog: the report layouts (those made for joined
// tables only when the document has joins), the field step of the body and
// the group, calculation and summary steps.
#pragma once

#include <memory>

#include "assistant_dialog.h"
#include "report_assistant.h"

namespace asst {

inline constexpr UINT kReportDialogTemplate = 32668;
// Preferences that remember the last choice of layout and style.
inline constexpr int kPrefReportLayout = 10203, kPrefReportStyle = 10202;

class AReportAssistantDlg : public AAssistantDlg {
public:
    AReportAssistantDlg(AReportAssistant& assistant, DocumentRecord* doc, CWnd* owner);
    void OnOK() override;

protected:
    std::unique_ptr<AStepPage> CreatePage(int partType) override;
    std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) override;
};

// Makes the report kind runnable from the new-view commands.
void AsstRegisterReportAssistant();

}  // namespace asst
