// The step-by-step dialog of every view assistant: a tab per step of the
// chosen layout template, a page per step, Back, Next and OK, and a
// preview that frames the element the current step edits. OK collects
// every page's choices into the assistant and turns the template's
// elements into its part assistants.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "assistant_steps.h"
#include "dialog_classes.h"
#include "document_records.h"
#include "layout_template.h"
#include "view_assistant.h"

namespace asst {

// Controls every assistant dialog template has.
inline constexpr int kIdPageFrame = 117;
inline constexpr int kIdNext = 118;
inline constexpr int kIdBack = 119;
inline constexpr int kIdStepTabs = 122;
inline constexpr int kIdPreview = 200;
// Step names: string kStepNameBase + part type, a format with the step number.
inline constexpr int kStepNameBase = 35999;
// Preference: nonzero swaps the meaning of Shift (tabs one by one) and of
// Ctrl (Back hidden) while the dialog opens.
inline constexpr int kPrefStepTabsByShift = 838;
// The tab font's face name.
inline constexpr int kTabFontFace = 643;

// Where the preview draws the frame of each element, in the preview's
// client coordinates: the template's rectangle `whole` mapped onto
// `picture`, widened by 4 on each side.
RECT AsstPreviewFrame(const RECT& picture, const RECT& whole, const RECT& element);

class AAssistantDlg : public ASuperDialog {
public:
    // `templates`: the layouts the kind offers, in list order.
    AAssistantDlg(AAssistant& assistant, UINT templateId, CWnd* parent, DocumentRecord* doc,
                  LayoutTemplateList templates, int layoutIndex, int styleIndex);
    ~AAssistantDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Every in-use step's exchange over the chosen template; saving makes
    // the assistant's part list anew. FALSE when a step refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE) override;

    int GetLayoutIndex() const { return m_layoutIndex; }
    void SetLayoutIndex(int index) { m_layoutIndex = index; }
    int GetStyleIndex() const { return m_styleIndex; }
    void SetStyleIndex(int index) { m_styleIndex = index; }
    // The styles the layout step offers; none for a kind without a style
    // table.
    void SetStyles(StyleTemplateList styles) { m_styles = std::move(styles); }
    const StyleTemplateList& Styles() const { return m_styles; }
    // The named styles of the chosen style; none without styles.
    StyleWords CurrentStyleWords() const;
    // The table the step of `partType` has chosen.
    virtual uint16_t GetStepTable(int partType);
    // Back and Next by the current step's place, OK when every step has what
    // it needs and the view has a name.
    virtual void UpdateButtons();

    // Makes the steps of the chosen template, keeping the pages of steps it
    // shares with the one before.
    void RebuildSteps();
    void Next();
    void Back();
    // Called by the pages for their controls' notifications.
    void PageCommand(int id, int code);

    const LayoutTemplate* CurrentTemplate() const;
    const LayoutTemplateList& Templates() const { return m_templates; }
    const AssistantSteps& Steps() const { return m_steps; }
    AAssistant& Assistant() const { return m_assistant; }
    DocumentRecord* Document() const { return m_document; }
    // The frames the preview shows: part type and rectangle of each, in
    // template order; `visible` for the current step's.
    struct PreviewFrame {
        int partType;
        RECT rect;
        bool visible;
    };
    const std::vector<PreviewFrame>& PreviewFrames() const { return m_frames; }

protected:
    // The page of a part type's step; the base knows the layout step. Kinds
    // add theirs and fall back to this one.
    virtual std::unique_ptr<AStepPage> CreatePage(int partType);
    // The part assistant of an element without a step of its own; null for
    // a plain part.
    virtual std::unique_ptr<APartAssistant> MakeElementPart(const TemplateEntry& entry, AAssistant& assistant);

private:
    void ShowSteps();
    void FillTabs();
    void PlacePages();
    void MakeFrames();
    void ChooseTab();

    AAssistant& m_assistant;
    DocumentRecord* m_document;
    LayoutTemplateList m_templates;
    StyleTemplateList m_styles;
    int m_layoutIndex;
    int m_styleIndex;
    bool m_initialised = false;
    AssistantSteps m_steps;
    std::vector<PreviewFrame> m_frames;
    HFONT m_tabFont = nullptr;
    // The preview control's window object (it draws the frames).
    std::unique_ptr<CWnd> m_preview;
};

}  // namespace asst
