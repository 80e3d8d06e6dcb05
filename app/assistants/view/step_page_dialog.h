// The step pages' windows: a page of the assistant dialog is a modeless
// child dialog that edits one element of the chosen layout template, and
// the layout step that names the view and picks its template.
#pragma once

#include <string>

#include "assistant_steps.h"
#include "dialog_classes.h"
#include "view_assistant.h"

namespace asst {

class AAssistantDlg;

// Controls of the layout step's page.
inline constexpr int kIdViewName = 114;
inline constexpr int kIdLayoutList = 121;
inline constexpr int kIdStyleList = 109, kIdStyleLabel = 108;
inline constexpr int kIdStepCaption = 199;
// The layout step's page template.
inline constexpr UINT kLayoutPageTemplate = 32653;
// Longest view name the layout step takes.
inline constexpr int kViewNameLimit = 79;

class APartAssistantDlg : public ASubDialog, public AStepPage {
public:
    APartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId);
    // Creates the page's window, hidden, as a child of the dialog.
    bool CreatePageWindow();
    HWND PageWindow() const override { return m_hWnd; }
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    AAssistantDlg& Dialog() const { return m_dialog; }

private:
    LRESULT OnShowStep(WPARAM shown, LPARAM lParam);
    AAssistantDlg& m_dialog;
    UINT m_templateId;
    std::string m_captionFormat;
    DECLARE_MESSAGE_MAP()
};

// The first step of every assistant: the view's name and its layout.
class ALayoutPartAssistantDlg : public APartAssistantDlg {
public:
    explicit ALayoutPartAssistantDlg(AAssistantDlg& dialog, UINT templateId = kLayoutPageTemplate);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Loading shows the assistant's name and the dialog's layout; saving
    // refuses a blank name, then gives the name and the chosen template's
    // rectangle and settings to the assistant.
    bool Exchange(bool save, AAssistant& assistant) override;
};

// The text of control `id` of `window` with the blanks around it removed.
std::string DlgTrimmedText(HWND window, int id);

}  // namespace asst
