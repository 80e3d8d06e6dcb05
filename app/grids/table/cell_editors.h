// The program's in-cell editors of worksheet cells: fields are typed into
// the field edit window (with the entry template of their type and the
// cell's display format), and fields with a value list are edited through
// a drop-down list window whose chosen value is stored.
#pragma once

#include <memory>
#include <string>

#include "cell_editor.h"
#include "fieldedit/list_window.h"
#include "grid_view.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace gridtable {

// A text editor whose control is the field edit window.
class FieldTextEditor : public gridview::GridTextEditor {
public:
    FieldTextEditor(gridview::GridView& view, gridview::GridBodyPane& pane, int request, DocumentRecord* doc,
                    bool memo)
        : GridTextEditor(view, pane, request), doc_(doc), memo_(memo) {}

protected:
    HWND CreateControl(DWORD style, const RECT& r) override;
    void Prepare() override;

private:
    DocumentRecord* doc_;
    bool memo_;
};

// A value-list editor (kinds 6 and 7): the list window of the field,
// filled from the descriptor the maker gives.
class ValueListEditor : public gridview::GridCellEditor {
public:
    // `custom` (may be null) becomes the editor's; it is freed with it.
    ValueListEditor(gridview::GridView& view, gridview::GridBodyPane& pane, int request, uint16_t kind,
                    const views::FldListDescriptor& descriptor, HGLOBAL custom);
    ~ValueListEditor() override;
    bool Activate() override;
    bool Commit(bool cancel) override;
    bool IsModified() override;
    std::string ControlText() override;

protected:
    RECT ShownRect() const override;

private:
    void DestroyList();
    views::FldListDescriptor descriptor_;
    HGLOBAL custom_ = nullptr;
};

// The property set on a value-list editor's control whose list shows a
// description field (the stored value is translated back).
inline constexpr char kListDescriptionProp[] = "Desc";

// The maker the worksheets of views install: a value-list editor for a
// column whose field object shows a value list, else a field text editor;
// null when the cell is not edited.
std::unique_ptr<gridview::GridCellEditor> MakeFieldCellEditor(gridview::GridView& view, gridview::GridBodyPane& pane,
                                                              int request);

}  // namespace gridtable
