// The form assistant's dialog: the form layout templates, the layout step
// and the body's field step, whose chosen fields the form's body shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assistant_dialog.h"
#include "form_assistant.h"
#include "step_page_dialog.h"

namespace asst {

inline constexpr UINT kFormDialogTemplate = 32673;
inline constexpr UINT kFieldStepTemplate = 32663;
inline constexpr UINT kPanelStepTemplate = 32652;
// The form layout templates of the language bundle.
inline constexpr int kFormTemplatesId = 26500, kFormTemplatesType = 862;
// Preferences that remember the last choice of layout and style.
inline constexpr int kPrefFormLayout = 10201, kPrefFormStyle = 10200;
// Controls of a field step.
inline constexpr int kIdFieldList = 102, kIdTableList = 103, kIdAddField = 105, kIdRemoveField = 106,
                     kIdChosenFields = 202;

// A field step: the fields of the table chosen in 103 are offered in 102;
// Add and Remove (or a double click) move them to and from 202.
class ABodyPartAssistantDlg : public APartAssistantDlg {
public:
    ABodyPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kFieldStepTemplate);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool IsComplete() const override;
    bool Exchange(bool save, AAssistant& assistant) override;
    uint16_t ChosenTable() const override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
    std::vector<uint32_t> ChosenFields() const;

protected:
    void FillFields();

private:
    void AddChosen();
    void RemoveChosen();
    void UpdatePageButtons();
};

// The repeating panel's field step: its table list keeps off the body's
// table; its part repeats the rows of the detail table.
class APanelPartAssistantDlg : public ABodyPartAssistantDlg {
public:
    APanelPartAssistantDlg(AAssistantDlg& dialog, int partType) : ABodyPartAssistantDlg(dialog, partType, kPanelStepTemplate) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool Exchange(bool save, AAssistant& assistant) override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;

private:
    // When this page's table is the body's, the next table is chosen.
    void AvoidBodyTable();
};

class AFormAssistantDlg : public AAssistantDlg {
public:
    AFormAssistantDlg(AFormAssistant& assistant, DocumentRecord* doc, CWnd* owner);
    void OnOK() override;

protected:
    std::unique_ptr<AStepPage> CreatePage(int partType) override;
    std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) override;
};

// Makes the form kind runnable from the new-view commands.
void AsstRegisterFormAssistant();

}  // namespace asst
