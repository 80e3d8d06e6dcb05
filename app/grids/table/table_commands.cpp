// Which commands a table object's live grid enables: by the grid's
// selection bits, the fields of the selected columns and their types,
// whether the document's design may change and whether a cell is edited.
#include "table_commands.h"

#include <memory>
#include <vector>

#include "document_records.h"
#include "editability.h"
#include "grid_items.h"
#include "grid_view.h"
#include "objects/obj_default.h"
#include "platform/win_clipboard.h"
#include "sort_keys.h"
#include "table_object.h"
#include "view_context.h"

namespace gridtable {
namespace {

// Built from the value type's number, so a test for equality with this mask means that no other
// type and neither of the two bits below is present.
constexpr uint32_t kMaskPicture = 1u << grid::kValueTypePicture;  // a single picture-like type
constexpr uint32_t kMaskCalculated = 0x4000;
// Types share the word with this bit and the one for calculated fields, so a value type must stay
// below 14 for the mask to remain unambiguous.
constexpr uint32_t kMaskUnknown = 0x8000;
constexpr UINT kEditCanUndo = 0x00C6;  // EM_CANUNDO

// The field ids of the selected columns, in order.
std::vector<uint32_t> SelectedFields(gridview::GridView& grid) {
    std::vector<uint32_t> fields;
    grid::GridPart* columns = grid.ColumnAxis();
    grid::PositionPair& range = columns->selection;
    if (range.Empty() || !range.end) return fields;
    // The walk advances its own copy, so the grid's selection stays where it was.
    std::unique_ptr<grid::VPos> at = range.start->Clone();
    // The guard ends the walk after 4096 steps if the end position is never met.
    for (int guard = 0; guard < 4096 && !at->AtEnd(); ++guard, at->Next()) {
        if (grid::GridItem* item = columns->ItemAt(*at)) {
            const uint32_t field = item->GetFieldId();
            // Columns without a field leave no trace: three selected columns of which one has a
            // field give a list of one.
            if (field && field != grid::kNoField) fields.push_back(field);
        }
        // Compared after the column has been taken, so the end column is included and equal ends
        // give one column.
        if (at->Equal(*range.end)) break;
    }
    return fields;
}

// One bit per value type (1 << type), calculated fields 0x4000, fields the
// document does not know 0x8000.
uint32_t TypeMask(const std::vector<uint32_t>& fields) {
    uint32_t mask = 0;
    for (uint32_t field : fields) {
        const int type = grid::FieldTypeOf(field);
        // A negative type cannot be used as a shift count, so it gets its own bit.
        if (type < 0) mask |= kMaskUnknown;
        else mask |= 1u << type;
        // The upper 16 bits of a field id are compared here. The bit is added to the type's own: a
        // calculated field of type 1 gives 0x4002, and a calculated picture field no longer equals
        // kMaskPicture.
        if ((field >> 16) >= kTablePlacedCalc) mask |= kMaskCalculated;
    }
    return mask;
}

// What one question needs, gathered once by GridCommandEnabled; it refers to the grid and must not
// outlive it.
struct Inputs {
    gridview::GridView& grid;
    uint16_t s;  // selection bits
    bool crosstab;
    bool design;
    bool preview;
    bool editing;
    std::vector<uint32_t> fields;
    uint32_t mask;
    bool Has(uint16_t bits) const { return (s & bits) != 0; }
};

// One field that does not answer exactly 1 refuses the whole selection, as does an empty one.
bool Sortable(const std::vector<uint32_t>& fields) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || fields.empty()) return false;
    for (uint32_t field : fields)
        if (sorts::FldIsSortable(doc, field) != 1) return false;
    return true;
}

// Uses the body and, for 10000, both axes without testing them; GridCommandEnabled has done that.
intptr_t Decide(const Inputs& in, WPARAM command) {
    const bool worksheet = !in.crosstab;
    const bool fieldsSelected = !in.fields.empty();
    const bool headerPart = in.Has(gridview::kSelectionColumns | gridview::kSelectionRows);
    grid::GridBody* body = in.grid.GridBodyPart();
    const bool currentCell = body->CurrentColumn() && body->CurrentRow();
    switch (command) {
    case 4201:
        return in.editing && SendMessageA(in.grid.cellEditor, kEditCanUndo, 0, 0) ? 1 : 0;
    case 4202:
    case 4211:
        if (!in.design || in.preview || !(headerPart || in.editing)) return 0;
        if (in.crosstab && (in.Has(0x20) || (in.Has(1) && in.Has(2)))) return 0;
        return 1;
    case 4204:
        if (in.editing) return IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
        // A picture cell decides by its renderer, which has none here yet.
        if (in.fields.size() == 1 && in.mask == kMaskPicture) return 0;
        // Refuses calculated and unknown fields and value type 6. A selection without fields has
        // mask 0 and goes on to the clipboard test.
        if (in.mask & 0xC040) return 0;
        return IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
    case 4207:
    case 4213:
        return in.mask == kMaskPicture ? 1 : 0;
    case 4212:
        // Several picture columns produce the same mask as one, so the count is tested too.
        if (in.fields.size() != 1 || in.mask != kMaskPicture) return 0;
        return 2;
    case 4252:
        return fieldsSelected && in.mask != kMaskPicture ? 1 : 0;
    case 4253:
        return in.Has(1) ? 1 : 0;
    case 4398:
    case 4399:
        return worksheet && Sortable(in.fields) ? 1 : 0;
    case 4406:
    case 4407:
    case 4416:
        // Bit 4 counts for 4406 and 4416 only while 0x10 is clear; 4407 takes it either way. With
        // s = 0x14 only 4407 is enabled.
        return worksheet && (in.Has(2) || (in.s & 0x14) == 4 || (in.Has(4) && command == 4407)) ? 1 : 0;
    case 4415:
        // Needs bit 1 with 8 and 0x10 clear: s = 3 passes, s = 9 does not. The list must be known
        // to be non-empty before front() is called, and only its first field is examined.
        return worksheet && (in.s & 0x19) == 1 && fieldsSelected && grid::FieldTypeOf(in.fields.front()) != grid::kValueTypePicture &&
                       fields::FldCheckEditable(in.fields.front(), nullptr, false, false)
                   ? 1
                   : 0;
    case 4439:
    case 4440:
        return headerPart && (!in.Has(8) || in.s == gridview::kSelectionWhole) ? 1 : 0;
    case 4441:
        return in.design && worksheet ? 1 : 0;
    case 4443:
        return worksheet && (in.s & 3) == 1 ? 1 : 0;
    case 4609:
    case 4614: {
        if (!worksheet || !currentCell || !fieldsSelected || (in.mask & 0xC040)) return 0;
        // 0x16 admits types 1, 2 and 4, 0x1A types 1, 3 and 4. Fields of types 1 and 4 (mask 0x12)
        // enable both commands, while adding one of type 2 (0x16) leaves only 4609.
        const uint32_t allowed = command == 4609 ? 0x16 : 0x1A;
        return (in.mask & ~allowed) == 0 ? 1 : 0;
    }
    case 5549:
        return (in.design && in.Has(1)) || (in.crosstab && in.Has(2)) ? 1 : 0;
    case 10000: {
        grid::GridPart* first = in.grid.ColumnAxis();
        grid::GridPart* second = in.grid.RowAxis();
        return in.crosstab && first->LevelCount() > 0 && first->Count() < 30 && second->Count() < 512 ? 1 : 0;
    }
    default:
        if (command >= 4425 && command <= 4432) return in.design && headerPart ? 1 : 0;
        return 0;
    }
}

}  // namespace

intptr_t TableCommandEnabled(views::ObjSlot* s, WPARAM command) { return GridCommandEnabled(TableLiveGrid(s), command); }

intptr_t GridCommandEnabled(gridview::GridView* grid, WPARAM command) {
    if (!grid || !grid->ColumnAxis() || !grid->RowAxis() || !grid->GridBodyPart()) return 0;
    const views::ViewInstance* view = views::ObjCurrentView();
    const bool preview = view && (view->mode & views::kViewModePreview);
    Inputs in{*grid,
              grid->SelectionState(preview),
              grid->IsCrosstab(),
              app::ViewCheckDesignAccess(app::CurrentView().layout, 0) != 0,
              preview,
              grid->cellEditor && IsWindow(grid->cellEditor),
              {},
              0};
    // Filled in after the rest, fields first, because the mask is computed from them.
    in.fields = SelectedFields(*grid);
    in.mask = TypeMask(in.fields);
    return Decide(in, command);
}

}  // namespace gridtable
