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
    // Saving gives the report the main table of the summary step (29), else
    // of the field step (1), else the one the assistant would choose without
    // asking, and the column count and body switch kept since the pages
    // were last loaded; loading keeps those two.
    BOOL UpdateData(BOOL saveAndValidate = TRUE) override;

protected:
    std::unique_ptr<AStepPage> CreatePage(int partType) override;
    std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) override;

private:
    // The step of `partType` when the chosen layout uses it.
    bool HasStep(int partType) const;
    int m_savedMainTable = -1;
    int m_savedColumns = 1;
    int m_savedBodySwitch = 1;
    bool m_saved = false;
};

// Makes the report kind runnable from the new-view commands.
void AsstRegisterReportAssistant();

}  // namespace asst
