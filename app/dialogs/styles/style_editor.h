// The tabbed style editor: one named style of the document at a time on
// five pages (text font, object lines, label font, picture, part lines),
// over a working copy of the document's styles. OK writes every changed
// style back and makes what uses them show the new values.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "dialog_classes.h"
#include "style_classes.h"

struct DocumentRecord;

namespace styles {

inline constexpr UINT kStyleEditorTemplate = 32693;
inline constexpr UINT kDefaultStyleEditorTemplate = 32608;
inline constexpr int kStylePageCount = 5;

class StylePage;

class StyleEditorDialog : public ASuperDialog {
public:
    // A reference of none takes the style every selected object shares.
    StyleEditorDialog(DocumentRecord* doc, StyleRef ref, CWnd* owner, UINT templateId = kStyleEditorTemplate);
    ~StyleEditorDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    const AStyleArray& Working() const { return working_; }
    StylePage* Page(int index) const { return pages_[static_cast<size_t>(index)].get(); }
    int CurrentPage() const { return currentPage_; }

private:
    void LoadControls();
    // Reads the controls over a copy of the style; false (the message
    // shown, the selection put back) when the name or parent is refused.
    bool SaveControls(AStyleSheet* out);
    void ShowPage(int index);
    void StyleSwitch();
    void ParentChange();
    StyleRef ComboRef(int id) const;
    void SelectRef(int id, StyleRef ref);
    std::string NameText() const;

    DocumentRecord* doc_;
    AStyleSheet style_;
    StyleRef current_;
    AStyleArray working_;
    int currentPage_ = -1;
    std::array<std::unique_ptr<StylePage>, kStylePageCount> pages_;
    StyleRef lastParent_;
};

// Runs the editor for a style of the document: the style's reference word
// (kind 1 in the high half) on OK, -1 on Cancel.
int StyleEditorRun(DocumentRecord* doc, StyleRef ref, CWnd* owner, UINT templateId = kStyleEditorTemplate);
// The editor of the document's first style (its name not editable).
int EditDefaultStyle(DocumentRecord* doc);

}  // namespace styles
