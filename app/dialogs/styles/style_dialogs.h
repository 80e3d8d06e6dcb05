// The style dialogs: the list of the document's named styles, defining or
// redefining a style from a selected object or part, and their launchers.
#pragma once

#include <cstdint>
#include <string>

#include "dialog_classes.h"
#include "style_classes.h"

#include "model/view_records.h"
#include "view_objects.h"

struct DocumentRecord;

namespace styles {

inline constexpr UINT kStyleListTemplate = 32416;
inline constexpr UINT kDefineStyleTemplate = 32414;
inline constexpr UINT kRedefineStyleTemplate = 32418;

class StyleListDialog : public AModalDialog {
public:
    StyleListDialog(DocumentRecord* doc, HWND owner);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    StyleRef selected;

private:
    void Refill(int select);
    void SelectionChanged();
    void New();
    void Copy();
    void Edit();
    void Delete();
    // Runs the editor over the added style n; removes it again on Cancel.
    void EditAdded(int n);
    // The list filled again with the style at `index` selected.
    void RefillSelecting(int index);
    DocumentRecord* doc_;
};

// Runs the list; the style selected last when it ends with OK, else none.
StyleRef StyleListDialogRun(DocumentRecord* doc);

// Define (a new style) or redefine (the target's own) from an object or a
// part record; one of the two targets is given.
class StyleFromSelectionDialog : public AModalDialog {
public:
    StyleFromSelectionDialog(UINT templateId, DocumentRecord* doc, views::ObjSlot* slot, views::PartRecord* part);
    ~StyleFromSelectionDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    // The target's style reference (none: both halves 0xFFFF).
    StyleRef TargetRef() const;
    void SetTargetRef(StyleRef ref);
    bool ReadTexts(std::string* name, std::string* description);
    // Takes what the target cannot show from the style it uses.
    void CompleteFromUsed();
    virtual bool Accept(const std::string& name, const std::string& description) = 0;

    DocumentRecord* doc_;
    views::ObjSlot* slot_;
    views::PartRecord* part_;
    AStyleSheet working_;
    const AStyleSheet* used_ = nullptr;
    HFONT sampleFont_ = nullptr;
};

class DefineStyleDialog : public StyleFromSelectionDialog {
public:
    DefineStyleDialog(DocumentRecord* doc, views::ObjSlot* slot, views::PartRecord* part);
    BOOL OnInitDialog() override;

private:
    bool Accept(const std::string& name, const std::string& description) override;
};

class RedefineStyleDialog : public StyleFromSelectionDialog {
public:
    RedefineStyleDialog(DocumentRecord* doc, views::ObjSlot* slot, views::PartRecord* part);
    BOOL OnInitDialog() override;

private:
    bool Accept(const std::string& name, const std::string& description) override;
};

// The launchers: IDOK when the style was defined or redefined.
INT_PTR DefineStyleFromObject(DocumentRecord* doc, views::ObjSlot* slot);
INT_PTR DefineStyleFromPart(DocumentRecord* doc, views::PartRecord* part);
INT_PTR RedefineStyleFromObject(DocumentRecord* doc, views::ObjSlot* slot);
INT_PTR RedefineStyleFromPart(DocumentRecord* doc, views::PartRecord* part);

}  // namespace styles
