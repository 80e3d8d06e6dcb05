// The step dialog made of panels that the SQL and find assistants and the
// start-up dialog stand on: a tab strip lists the panels by title, the
// current panel lies under a caption that names its step, Back and Next
// move to the previous or next panel whose tab is enabled. The frame only
// arranges, shows and hides the panels; the derived dialog creates and
// deletes them.
#pragma once

#include <string>
#include <vector>

#include "dialog_classes.h"

// Controls of every panel-frame template.
#define IDC_PANEL_STRIP 500
#define IDC_PANEL_CAPTION 501
#define IDC_PANEL_AREA 502
#define IDC_PANEL_MARKER 561  // optional: where the panels' left edge lies
#define IDC_PANEL_NEXT 519
#define IDC_PANEL_BACK 520

class ASqlAssPanelFrame;
class AsstQueryItem;  // the SQL assistant's stored panel state

class ASqlAssPanel : public ASubDialog {
public:
    // Loads the title (the tab's text) and the step-caption format (one
    // integer placeholder) from the resource module. The concrete panel
    // then creates its window from the template; it stays hidden until
    // selected.
    ASqlAssPanel(UINT templateId, ASqlAssPanelFrame* frame, UINT titleId, UINT stepCaptionId);

    virtual const char* GetTitle();
    // The step caption filled with the panel's 1-based place in its frame.
    virtual const char* GetStepCaption();

    // The operations the concrete panels fill.
    // Whether the panel holds enough input to take part.
    virtual BOOL IsReady() { return TRUE; }
    // Mode 0: the clause text as a global-memory text block (or null);
    // mode 2: a new query item describing the panel's state.
    virtual void* GetPanelData(int /*mode*/) { return nullptr; }
    // Gives back a text block GetPanelData handed out.
    virtual void FreeClauseText(HGLOBAL text);
    // Puts a stored state back into the panel.
    virtual void LoadItem(AsstQueryItem* /*item*/) {}
    // Answered with 0 by every panel of the family.
    virtual int PanelQuery() { return 0; }

    ASqlAssPanelFrame* m_pFrame = nullptr;
    std::string m_title;
    std::string m_stepCaptionFormat;
    std::string m_stepCaption;
};

class ASqlAssPanelFrame : public ASuperDialog {
    DECLARE_DYNAMIC(ASqlAssPanelFrame)
public:
    ASqlAssPanelFrame(UINT templateId, CWnd* parent);

    BOOL OnInitDialog() override;

    // Called after every change of panel or panel content.
    virtual void UpdateState() { UpdateNavButtons(); }
    // Gives every tab its panel's current title.
    virtual void RenumberPanels() { RefreshPanelTitles(); }

    int AddPanel(ASqlAssPanel* panel) { return InsertPanel(m_nCount, panel); }
    // The index, or -1 (nothing changed) for an index outside 0..count.
    int InsertPanel(int index, ASqlAssPanel* panel);
    // Right after `existing`, or at the end when it is not in the frame.
    int InsertPanelAfter(ASqlAssPanel* existing, ASqlAssPanel* panel);
    // The removed panel (not deleted), or null for an index outside the list.
    ASqlAssPanel* RemovePanelAt(int index);
    ASqlAssPanel* GetPanel(int index) const;
    int IndexOfPanel(const ASqlAssPanel* panel) const;
    int GetPanelCount() const { return m_nCount; }
    int GetCurrentIndex() const { return m_nCurrent; }
    int GetCapacity() const { return m_nCapacity; }
    // Selects the tab and shows its panel; the current index in every case.
    int SelectPanel(int index);
    // The index, or -1 outside the list (nothing sent).
    int EnablePanelTab(int index, BOOL enabled);
    int NextEnabledPanel() const;
    int PrevEnabledPanel() const;
    void RefreshPanelTitles();
    void UpdateNavButtons();
    // The strip's selection becomes the shown panel.
    void OnPanelSelect();
    void OnNext();
    void OnBack();

    // Where every panel's top-left corner goes, in the frame's client
    // coordinates.
    RECT m_panelOrigin{};
    HWND m_hDialog = nullptr;
    HWND m_hTabStrip = nullptr;
    HWND m_hCaption = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool Valid(int index) const { return index >= 0 && index < m_nCount; }
    bool TabEnabled(int index) const;
    void PlacePanel(ASqlAssPanel* panel) const;

    std::vector<ASqlAssPanel*> m_panels;  // slots beyond the count hold null
    int m_nCount = 0;
    int m_nCapacity = 8;
    int m_nCurrent = 0;
};
