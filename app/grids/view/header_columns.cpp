// Columns of a worksheet's header: copying or cutting the selected
// headings, inserting an empty column and pasting a list of columns at a
// position.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "cell_editor.h"
#include "formulas.h"
#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"

namespace gridview {
namespace {

// Three quarters of an inch, at 1440 twips to the inch.
constexpr uint32_t kNewColumnExtent = 1080;  // twips

grid::GridListPart* AsList(grid::GridPart* axis) {
    return axis && axis->TypeCode() == grid::kCodeListPart ? static_cast<grid::GridListPart*>(axis) : nullptr;
}

// Passes over null and over positions of another axis, so callers may hand in whatever they hold.
void RecountOn(grid::GridPart* axis, grid::VPos* position) {
    if (position && position->Owner() == axis) position->Recount();
}

// The cast is unchecked: held must be null or a position.
void RecountHeld(grid::GridPart* axis, app::GridSubObject* held) {
    RecountOn(axis, static_cast<grid::VPos*>(held));
}

std::unique_ptr<grid::GridItem> EmptyColumn() {
    return std::make_unique<grid::FieldColumnItem>(grid::kNoField, std::string(), kNewColumnExtent);
}

// Null until InstallFormulaDialogRunner assigns through the returned reference.
FormulaDialogRunner& FormulaRunner() {
    static FormulaDialogRunner runner = nullptr;
    return runner;
}

}  // namespace

void InstallFormulaDialogRunner(FormulaDialogRunner runner) { FormulaRunner() = runner; }

// Lets the formula dialog fill a field column, taken from position or, without one, from the
// pressed heading. Only a list axis that is the owner's column axis qualifies, and an open cell
// edit or the current record can refuse first.
bool GridHeaderPane::AskColumnFormula(const grid::VPos* position, bool selectFirst) {
    if (!owner_->EndCellEdit(false) || !owner_->LeaveCurrentRecord()) return false;
    grid::GridListPart* list = AsList(axis_);
    if (!list || axis_ != owner_->ColumnAxis()) return false;
    HWND window = owner_->HostWindow();
    UpdateWindow(window);
    // A copy is kept because press_ is replaced further down, which would free the position if the
    // caller had passed press_ itself.
    std::unique_ptr<grid::VPos> at = position ? position->Clone() : press_ ? press_->Clone() : nullptr;
    grid::GridItem* item = at && !at->AtEnd() ? list->ItemAt(*at) : nullptr;
    if (!item || !item->IsFieldColumn()) return false;
    if (selectFirst) {
        grid::GridPart* rows = owner_->RowAxis();
        grid::VPos* firstRow = rows ? rows->First() : nullptr;
        GridBodyPane* body = bodies_[0];
        if (body && firstRow && !firstRow->AtEnd()) {
            // First answers the axis's one scratch position, so it is copied before the owner is
            // called.
            const std::unique_ptr<grid::VPos> row = firstRow->Clone();
            owner_->SetCurrentCell(body, *at, *row, 0, 0);
        }
        // ExtendSelectionTo selects from press_, so setting both ends to the column selects it
        // alone.
        press_ = at->Clone();
        ExtendSelectionTo(*at);
    }
    auto* column = static_cast<grid::FieldColumnItem*>(item);
    uint8_t* formula = nullptr;
    const FormulaDialogRunner run = FormulaRunner();
    // A missing runner counts as a dialog not accepted.
    const bool accepted = run && run(window, &formula) == 1;
    if (!accepted || !formula) {
        // The column is left without a field, even if it had one before the dialog.
        column->SetFieldId(grid::kNoField);
        column->substitute.reset();
        InvalidateRect(window, nullptr, TRUE);
        return false;
    }
    grid::GridFieldServices& fields = grid::FieldServices();
    // The field takes the formula; without one it was freed.
    uint32_t made = 0;
    if (fields.makeFieldOfFormula) made = fields.makeFieldOfFormula(formula);
    else schema::FormulaFree(formula);
    // A zero id leaves the column's field as it was.
    if (made) {
        column->SetFieldId(made);
        column->substitute.reset();
    }
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

// Clones the selected run into a new list that the caller owns, leaving the axis as it is. Null
// means the axis is no list or nothing is selected.
std::unique_ptr<grid::GridListPart> GridHeaderPane::CopySelectedItems() {
    grid::GridListPart* list = AsList(axis_);
    if (!list || list->selection.Empty() || !list->selection.end) return nullptr;
    auto copy = std::make_unique<grid::GridListPart>();
    std::unique_ptr<grid::VPos> walk = list->selection.start->Clone();
    const std::unique_ptr<grid::VPos> end = list->selection.end->Clone();
    // Both ends are included: a selection from 1 to 3 gives three clones, in axis order.
    for (; !walk->AtEnd() && walk->LessOrEqual(*end); walk->Next())
        if (grid::GridItem* item = list->ItemAt(*walk)) copy->AddTail(item->Clone().release());
    return copy;
}

// Hands the item over to the list and answers where it now stands. Without a usable pressed
// position it goes to the tail.
grid::VPos* GridHeaderPane::InsertItem(grid::GridListPart& list, std::unique_ptr<grid::GridItem> item, bool before,
                                      bool* first) {
    if (list.items.empty() || !press_ || press_->AtEnd()) {
        // An empty axis starts with it; it is the first entry shown.
        grid::VPos* at = list.items.empty() ? list.AddHead(item.release()) : list.AddTail(item.release());
        if (list.items.size() == 1) *first = true;
        return at;
    }
    // Both calls go by press_, which PasteItems moves along after each insertion.
    return before ? list.InsertBefore(*press_, item.release()) : list.InsertAfter(*press_, item.release());
}

// A null list stands for one empty column, placed after the pressed heading or at the tail.
bool GridHeaderPane::InsertEmptyColumn() { return PasteItems(nullptr, false); }

// Inserts clones, so the caller keeps its list and can paste it again. The insertion point is
// press_, which ends on the last column inserted.
bool GridHeaderPane::PasteItems(const grid::GridListPart* items, bool atFirstEdge) {
    grid::GridListPart* list = AsList(axis_);
    if (!list) return false;
    // At the first edge the columns go before the first one shown, which
    // then is the first of them.
    bool before = atFirstEdge && firstVisible_ && !firstVisible_->AtEnd() && !list->items.empty();
    if (before) press_ = firstVisible_->Clone();
    bool newFirst = false, startsShown = before;
    // Only the first item can go before the pressed one. Pasting A and B before X puts A before X,
    // moves press_ to A, then puts B after A: A, B, X. Were before left set, B would land ahead of
    // A.
    auto insert = [&](std::unique_ptr<grid::GridItem> item) {
        grid::VPos* at = InsertItem(*list, std::move(item), before, &newFirst);
        if (!at) return;
        press_ = at->Clone();
        if (startsShown) {
            firstVisible_ = at->Clone();
            startsShown = false;
        }
        // The next one follows the one just inserted.
        before = false;
    };
    if (!items) insert(EmptyColumn());
    else
        for (grid::GridItem* item : items->items) insert(item->Clone());
    // An axis that was empty, or a view standing past its end, shows from the first column again.
    if (newFirst || !firstVisible_ || firstVisible_->AtEnd()) {
        firstVisible_ = list->First()->Clone();
        iteration_ = firstVisible_->Clone();
    }
    RecountAxisPositions();
    return true;
}

// Removes the selected run from the axis. With keep the items move into the returned list,
// otherwise they are deleted and the answer is null, just as it is when the cut is refused.
std::unique_ptr<grid::GridListPart> GridHeaderPane::CutSelectedItems(bool keep) {
    grid::GridListPart* list = AsList(axis_);
    if (!list || list->selection.Empty() || !list->selection.end) return nullptr;
    if (!owner_->EndCellEdit(false)) return nullptr;
    // Read as numbers now, because the selection is cleared before the items go.
    const uint32_t first = list->selection.start->Index(), last = list->selection.end->Index();
    // The count below is last - first + 1 in unsigned arithmetic, so a reversed or overlong run
    // must not get through.
    if (first > last || last >= list->items.size()) return nullptr;
    auto inRun = [&](const grid::VPos* p) { return p && p->Owner() == list && p->Index() >= first && p->Index() <= last; };
    std::unique_ptr<grid::VPos> before;
    // The entry ahead of the run is found while the run is still in place; a run starting at 0 has
    // none.
    if (first > 0) {
        before = list->selection.start->Clone();
        before->Prev();
    }
    // What pointed into the run must not outlive it.
    list->selection.Set(nullptr, nullptr);
    // Borrowed pointers to positions the headers own. They are noted while their indexes still
    // match the run and moved once it is gone.
    std::vector<grid::VPos*> moved;
    for (int i = kColumnHeader0; i <= kRowHeader1; ++i)
        if (GridHeaderPane* header = owner_->Header(i); header && header->axis_ == list)
            for (grid::VPos* p : {header->firstVisible_.get(), header->iteration_.get(), header->press_.get()})
                if (inRun(p)) moved.push_back(p);
    if (grid::GridBody* body = owner_->GridBodyPart()) {
        body->current.CleanUp();
        body->selection.CleanUp();
        // A spare position inside the run is taken out of its slot before being deleted, so the
        // slot does not keep a dead pointer.
        for (int i = 0; i < 2; ++i)
            if (inRun(static_cast<grid::VPos*>(body->spare[i]))) delete body->spare.Release(static_cast<size_t>(i));
        if (body->TypeCode() == grid::kCodeWorksheetBody) {
            auto& overrides = static_cast<grid::WorksheetBody*>(body)->overrides;
            // A cell override goes when either of its two positions lies in the run.
            overrides.erase(std::remove_if(overrides.begin(), overrides.end(),
                                           [&](const grid::CellOverride& cell) {
                                               return inRun(cell.first.get()) || inRun(cell.second.get());
                                           }),
                            overrides.end());
        }
    }

    auto cut = keep ? std::make_unique<grid::GridListPart>() : nullptr;
    auto from = std::next(list->items.begin(), first);
    // One past the run: for 2 to 3, from is entry 2 and to is entry 4, so two items leave.
    auto to = std::next(from, last - first + 1);
    for (auto it = from; it != to; ++it) {
        if (cut) cut->AddTail(*it);
        else delete *it;
    }
    // The list drops the pointers only; each item now belongs to cut or is already deleted.
    list->items.erase(from, to);
    // With the run 2 to 3 removed these positions land on entry 1; with a run from 0 they go to
    // the first entry left.
    for (grid::VPos* p : moved) {
        if (before) p->Assign(*before);
        else p->GoFirst();
    }
    RecountAxisPositions();
    return cut;
}

// Recounts the positions held on this axis by its selection, headers, body and open cell editor.
// It has to follow each insertion or removal, as their indexes may no longer fit the list.
void GridHeaderPane::RecountAxisPositions() {
    grid::GridPart* axis = axis_;
    RecountOn(axis, axis->selection.start.get());
    RecountOn(axis, axis->selection.end.get());
    // Another header can show the same axis, so all are checked and not just this pane.
    for (int i = kColumnHeader0; i <= kRowHeader1; ++i) {
        GridHeaderPane* header = owner_->Header(i);
        if (!header || header->axis_ != axis) continue;
        RecountOn(axis, header->firstVisible_.get());
        RecountOn(axis, header->iteration_.get());
        RecountOn(axis, header->press_.get());
    }
    if (grid::GridBody* body = owner_->GridBodyPart()) {
        // The body holds positions of both axes side by side; the owner test in RecountOn picks
        // out those of this one.
        for (int i = 0; i < 2; ++i) {
            RecountHeld(axis, body->current[i]);
            RecountHeld(axis, body->spare[i]);
        }
        for (int i = 0; i < 4; ++i) RecountHeld(axis, body->selection[i]);
        if (body->TypeCode() == grid::kCodeWorksheetBody)
            for (grid::CellOverride& cell : static_cast<grid::WorksheetBody*>(body)->overrides) {
                RecountOn(axis, cell.first.get());
                RecountOn(axis, cell.second.get());
            }
    }
    if (GridCellEditor* editor = owner_->ActiveEditor()) {
        RecountOn(axis, editor->column.get());
        RecountOn(axis, editor->row.get());
    }
    InvalidateRect(owner_->HostWindow(), nullptr, TRUE);
    owner_->UpdateScrollBars(false, true);
    // The editor is refreshed last, once its positions are recounted and the scroll bars updated.
    if (GridCellEditor* editor = owner_->ActiveEditor()) editor->Refresh(0);
}

}  // namespace gridview
