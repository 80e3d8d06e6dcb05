// The settings pages of the step types: modeless child dialogs of the
// definition dialog, each turning its controls into a step and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document_records.h"
#include "macro_define.h"
#include "platform/win_commctrl.h"
#include "platform/win_types.h"

namespace macros {

// A page with a window made from its template inside `dialog`.
class MacroPageWindow : public MacroStepPage {
public:
    ~MacroPageWindow() override;
    // Makes the window; false when the template cannot be shown.
    bool Create(int templateId, HWND dialog);
    HWND Window() const override { return window_; }
    int SaveToStep(MacStep&) override { return 0; }
    // Sets the controls without answering their change notices.
    void LoadFromStep(const MacStep* step) final;
    void SetMacroContext(int, const std::string&) override {}

    // A control of the page told of a change (WM_COMMAND).
    virtual void OnCommand(int, int) {}
    // A control's notice (WM_NOTIFY); its answer.
    virtual LRESULT OnNotify(const NMHDR*) { return 0; }
    // Whether a change of the control keeps the grid's summary in step.
    virtual bool RefreshesOn(int /*id*/, int /*code*/) const { return true; }
    // The file dialog's title on pages that choose a file.
    virtual std::string BrowseTitle() const;
    // The current row's summary as the page's controls stand, written into
    // the step grid; the step itself changes only when the row is committed.
    void RefreshRowText();
    bool Loading() const { return loading_; }
    void SetType(int16_t type) { type_ = type; }
    void SetDocument(DocumentRecord* doc) { summaryDoc_ = doc; }

protected:
    virtual void Load(const MacStep*) {}
    HWND Item(int id) const;
    HWND Dialog() const;
    // The chosen file's path into edit 448; false when the user cancelled.
    bool Browse(bool deleteCaption);

private:
    HWND window_ = nullptr;
    int16_t type_ = kStepEmpty;
    DocumentRecord* summaryDoc_ = nullptr;  // names fields, finds and macros in the summary
    bool loading_ = false;
    bool refreshing_ = false;
};

// The page of a step type for a macro of `doc`, its window made inside
// `dialog`; null for a type without a page or one whose page is not
// offered yet.
std::unique_ptr<MacroStepPage> MacMakeStepPage(int16_t type, DocumentRecord* doc, HWND dialog);

}  // namespace macros
