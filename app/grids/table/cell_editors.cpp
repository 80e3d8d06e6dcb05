#include "cell_editors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document_records.h"
#include "fieldedit/entry_template_window.h"
#include "fieldedit/field_edit.h"
#include "fieldedit/field_edit_window.h"
#include "fields/field_list_source.h"
#include "fields/field_object_data.h"
#include "fields/field_list_window.h"
#include "grid_items.h"
#include "item_objects.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "schema.h"
#include "view_context.h"

namespace gridtable {
namespace {

FieldRecord* FieldOf(DocumentRecord* doc, uint32_t fieldId) {
    return doc && fieldId && fieldId != grid::kNoField ? schema::FldGetById(doc, fieldId) : nullptr;
}

HGLOBAL CopyBlock(HGLOBAL block) {
    if (!block) return nullptr;
    const size_t size = GlobalSize(block);
    HGLOBAL copy = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    const void* from = GlobalLock(block);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (from && to) std::memcpy(to, from, size);
    if (to) GlobalUnlock(copy);
    if (from) GlobalUnlock(block);
    if (copy && !to) {
        GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

// The custom list's item count (0 without a readable block).
size_t CustomCount(HGLOBAL block) {
    if (!block) return 0;
    const void* p = GlobalLock(block);
    const size_t count = p ? views::FldCustomListItems(p, GlobalSize(block)).size() : 0;
    if (p) GlobalUnlock(block);
    return count;
}

// The first child of a window of class "EDIT" (a combo's typing part).
HWND EditChildOf(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[16] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::strcmp(name, "EDIT") == 0 || std::strcmp(name, "Edit") == 0) return child;
    }
    return nullptr;
}

void DropBorder(HWND window) {
    if (!window) return;
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style & ~static_cast<DWORD>(WS_BORDER)));
}

}  // namespace

HWND FieldTextEditor::CreateControl(DWORD style, const RECT& r) {
    const bool multiLine = (flags & gridview::kEditorMultiLine) != 0;
    HWND edit = views::FldCreateEditWindow(pane_.HostWindow(), r, !multiLine, false, memo_ && multiLine);
    if (!edit) return nullptr;
    SetWindowLongPtrA(edit, GWLP_ID, gridview::kGridEditorControlId);
    // The cell's alignment; the rest of the style is the field window's.
    const auto own = static_cast<DWORD>(GetWindowLongA(edit, GWL_STYLE));
    SetWindowLongA(edit, GWL_STYLE, static_cast<LONG>((own & ~DWORD{3}) | (style & 3) | ES_NOHIDESEL | WS_CLIPSIBLINGS));
    return edit;
}

void FieldTextEditor::Prepare() {
    // The keys that leave the field go to the grid through the field
    // window's own procedure, which the class already is: the property
    // marks the window as taken over, as for any subclassed control.
    SetPropA(control, views::kSuperProcProp,
             reinterpret_cast<HANDLE>(GetWindowLongPtrA(control, GWLP_WNDPROC)));
    SetPropA(control, app::PropName(app::kAtomEditArrowsLeave), app::PropValue(1));
    // A memo cell of several lines keeps its line breaks.
    const bool memoLines = memo_ && (flags & gridview::kEditorMultiLine);
    SetPropA(control, app::PropName(app::kAtomEditOneLine), app::PropValue(memoLines ? 0 : 1));
    grid::GridItem* item = column && view_.ColumnAxis() ? view_.ColumnAxis()->ItemAt(*column) : nullptr;
    FieldRecord* field = item ? FieldOf(doc_, item->GetFieldId()) : nullptr;
    if (!field) return;
    views::FldEditSetFieldName(control, field->name);
    if ((field->dataType & 0xFFFF) == kValueText) views::FldEditSetLimits(control, field->width, 0);
    // Dates, times, numbers with a picture and masks are typed through the
    // template the column's format asks for, as in a form.
    views::FldAttachFieldTemplate(control, doc_, field, format ? format->displayFormat : 0);
}

ValueListEditor::ValueListEditor(gridview::GridView& view, gridview::GridBodyPane& pane, int request, uint16_t listKind,
                                 const views::FldListDescriptor& descriptor, HGLOBAL custom)
    : GridCellEditor(view, pane, nullptr, listKind, request), descriptor_(descriptor), custom_(custom) {
    descriptor_.custom = custom_;
    descriptor_.valueText = text;
}

ValueListEditor::~ValueListEditor() {
    DestroyList();
    if (custom_) GlobalFree(custom_);
}

void ValueListEditor::DestroyList() {
    if (!control) return;
    RemovePropA(control, kListDescriptionProp);
    HWND focus = GetFocus();
    const bool hadFocus = focus && (focus == control || IsChild(control, focus));
    views::FldDestroyListWindow(control);
    control = nullptr;
    if (hadFocus) SetFocus(pane_.HostWindow());
}

RECT ValueListEditor::ShownRect() const { return gridview::DropDownEditorRect(rects.cell, lineHeight, kind); }

bool ValueListEditor::Activate() {
    if (!control) {
        const uint32_t selector = kind == gridview::kEditorDropList ? views::kFldSelectComboList
                                                                    : views::kFldSelectComboEdit;
        RECT box = rects.cell;
        box.bottom = box.top + (box.bottom - box.top) * gridview::kDropDownLines;
        control = views::FldCreateListWindow(selector, box, pane_.HostWindow(), gridview::kGridEditorControlId,
                                             nullptr, &descriptor_, font);
        if (!control) return false;
        DropBorder(control);
        DropBorder(EditChildOf(control));
        if (descriptor_.lookup[1] != views::kFldListNoLookup && descriptor_.lookup[1] != kNoFieldId &&
            descriptor_.lookup[1] != 0)
            SetPropA(control, kListDescriptionProp, app::PropValue(1));
        ShowWindow(control, SW_SHOW);
    }
    // The list takes its font as a combo box does; it shows its value text
    // since it was made (its items are paged, not all there to select).
    ApplyStyle();
    Refresh(gridview::kEditorRefreshFormat);
    if (placed) SetFocus(control);
    else Hide();
    return true;
}

bool ValueListEditor::IsModified() {
    bool changed = false;
    if (control) views::FldListValue(control, &changed);
    return changed;
}

std::string ValueListEditor::ControlText() { return control ? views::FldListValue(control, nullptr) : text; }

bool ValueListEditor::Commit(bool cancel) {
    if (!column || !row) return true;
    if (cancel) {
        DestroyList();
        return true;
    }
    if (!IsModified()) {
        DestroyList();
        return true;
    }
    if (gridview::CellTextSource* cells = view_.Cells()) {
        grid::GridItem* item = view_.ColumnAxis() ? view_.ColumnAxis()->ItemAt(*column) : nullptr;
        if (item) cells->RaiseCellEvent(gridview::kGridEventCellStored, item->GetFieldId());
    }
    // The list hands back the stored value of the item shown (a
    // description is translated to it).
    text = ControlText();
    if (!StoreText(text)) return false;
    DestroyList();
    return true;
}

std::unique_ptr<gridview::GridCellEditor> MakeFieldCellEditor(gridview::GridView& view, gridview::GridBodyPane& pane,
                                                              int request) {
    grid::GridBody* body = view.GridBodyPart();
    grid::GridPart* columns = view.ColumnAxis();
    if (!body || !columns || !body->CurrentColumn() || !body->CurrentRow()) return nullptr;
    std::string text;
    if (!view.CellEditText(*body->CurrentColumn(), *body->CurrentRow(), request, &text)) return nullptr;
    grid::GridItem* item = columns->ItemAt(*body->CurrentColumn());
    if (!item) return nullptr;
    DocumentRecord* doc = static_cast<DocumentRecord*>(app::CurrentView().document);
    const uint32_t fieldId = item->GetFieldId();
    FieldRecord* field = FieldOf(doc, fieldId);
    const bool memo = (item->flags & grid::kItemKindBits) == grid::kItemKindMemo ||
                      (view.Cells() && view.Cells()->IsMemoField(fieldId));

    // The column's design object tells whether its field shows a value list.
    views::ObjSlot* object = ItemAsObject(*item, *columns, 0, false);
    const bool listed = object && views::FldData(object) && views::FldObjHasList(object, field);
    if (!listed) {
        ReleaseItemObject();
        return std::make_unique<FieldTextEditor>(view, pane, request, doc, memo);
    }
    views::FldListDescriptor descriptor;
    descriptor.field = fieldId;
    descriptor.document = doc;
    descriptor.object = object;
    HGLOBAL custom = nullptr;
    const views::FldListSource source = views::FldObjListSource(object, field);
    switch (source.from) {
        case views::FldListFrom::ObjectLookup:
        case views::FldListFrom::DefinitionLookup:
            std::copy(std::begin(source.lookup), std::end(source.lookup), std::begin(descriptor.lookup));
            break;
        case views::FldListFrom::ObjectBlock: custom = CopyBlock(source.block); break;
        case views::FldListFrom::DefinitionMembers:
            custom = views::FieldListBlock(views::FldListSourceItems(source, field));
            break;
        case views::FldListFrom::None: break;
    }
    // A custom list drops no more lines than it has.
    const size_t count = CustomCount(custom);
    descriptor.visibleRows = static_cast<uint16_t>(
        custom && count ? std::min<size_t>(gridview::kDropDownLines, count) : gridview::kDropDownLines);
    // Picks only for a column shown as a combo; a drop-down takes typing too.
    const bool picksOnly = (object->flags & views::kFldListCombo) == views::kFldListCombo;
    descriptor.object = nullptr;  // the object does not outlive this call
    ReleaseItemObject();
    return std::make_unique<ValueListEditor>(view, pane, request,
                                             picksOnly ? gridview::kEditorDropList : gridview::kEditorDropEdit,
                                             descriptor, custom);
}

}  // namespace gridtable
