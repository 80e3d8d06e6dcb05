// The settings pages of the step types: modeless child dialogs of the
// definition dialog, each turning its controls into a step and back.
#pragma once

#include <cstdint>
#include <memory>

#include "document_records.h"
#include "macro_define.h"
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
    void LoadFromStep(const MacStep*) override {}
    void SetMacroContext(int, const std::string&) override {}

    // A control of the page told of a change (WM_COMMAND).
    virtual void OnCommand(int, int) {}

protected:
    HWND Item(int id) const;

private:
    HWND window_ = nullptr;
};

// The page of a step type for a macro of `doc`, its window made inside
// `dialog`; null for a type without a page or one whose page is not
// offered yet.
std::unique_ptr<MacroStepPage> MacMakeStepPage(int16_t type, DocumentRecord* doc, HWND dialog);

}  // namespace macros
