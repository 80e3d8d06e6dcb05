// Moving a worksheet's current cell: the grid's set-current-cell operation
// with its row events, the body pane's one-step moves (wrapping through a
// selected block or along the rows), the keys that drive them and the
// scrolling that keeps the current cell shown.
#include <algorithm>
#include <climits>
#include <memory>

#include "cell_editor.h"
#include "cell_ranges.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {
namespace {

using Position = std::unique_ptr<grid::VPos>;

// The selection's four slots hold the base type, so every read of a corner goes through this cast;
// a null slot comes back as null.
const grid::VPos* At(app::GridSubObject* held) { return static_cast<const grid::VPos*>(held); }

// A missing position equals nothing, not even another missing one, so a grid without a current row
// counts as changing rows in SetCurrentCell. The cast is there because Equal is not a const
// operation.
bool Same(const grid::VPos* a, const grid::VPos* b) {
    return a && b && const_cast<grid::VPos*>(a)->Equal(*b);
}

// Null for a row that is not a record position or has no row read; the callers take that as "no
// row events here".
const grid::GridRow* RecordAt(const grid::VPos* row) {
    grid::RecordPos* record = row ? const_cast<grid::VPos*>(row)->AsRecordPosition() : nullptr;
    return record && record->row ? record->row.get() : nullptr;
}

// A missing axis or item gives 0, the same as a hidden entry, so the walks below pass over both
// alike.
uint32_t ExtentAt(grid::GridPart* axis, grid::VPos& position) {
    grid::GridItem* item = axis ? axis->ItemAt(position) : nullptr;
    return item ? item->GetExtent() : 0;
}

// One step of a position towards the end or the start; false at the end.
bool Step(grid::VPos& position, bool forward) {
    // At the last or first entry the position is left where it is.
    if (forward ? position.IsLast() : position.AtStart()) return false;
    if (forward) position.Next();
    else position.Prev();
    // Here the position has already moved: a false result can leave it past the end, and a caller
    // that goes on using it has to bring it back, as the page keys do with GoLast.
    return !position.AtEnd();
}

// A position past the end is as good as none: there is no cell to draw, edit or start a move from.
bool Exists(grid::VPos* held) { return held && !held->AtEnd(); }

}  // namespace

// ---- Set-current-cell ------------------------------------------------------------

bool GridView::SetCurrentCell(GridBodyPane* pane, const grid::VPos& column, const grid::VPos& row, int editRequest,
                              int command) {
    // Up to the end of the record's leaving, the current cell and the selection are untouched, so
    // a false result means the old cell is still current. After that point nothing refuses any
    // more.
    grid::GridBody* body = GridBodyPart();
    if (!pane || !body) return false;
    if (!(state & kStateForm)) UpdateWindow(HostWindow());
    const grid::VPos* oldRow = body->CurrentRow();
    const bool rowChanges = !Same(oldRow, &row);
    // Null when the row stays the same, so a move between columns neither raises row events nor
    // leaves the record.
    const grid::GridRow* leaving = rowChanges ? RecordAt(oldRow) : nullptr;
    if (leaving && cells_) cells_->RaiseRowEvent(kGridEventRowLeft, *leaving);
    // The edit ends before the record is left, so the typed text is in its field by then; either
    // step can refuse and stop the move.
    if (!EndCellEdit(false)) return false;
    if (leaving && !LeaveCurrentRecord()) return false;

    // Exactly one of the four body panes ends up active, and Move does nothing in a pane that is
    // not.
    for (int i = 0; i < 4; ++i) Body(kBodyTopLeft + i)->SetActive(Body(kBodyTopLeft + i) == pane);
    // The copies come before the deletes below because callers pass the grid's own current
    // positions as arguments, as NavigateCommand and the page keys do.
    Position newColumn = column.Clone(), newRow = row.Clone();
    // Both corners are the new cell, so any block collapses and the next Move takes its
    // single-cell path.
    body->SetSelection(newColumn.get(), newRow.get(), newColumn.get(), newRow.get());
    delete body->current[0];
    delete body->current[1];
    body->current[0] = newColumn.release();
    body->current[1] = newRow.release();
    SetCurrentBody(pane);
    for (int i = 0; i < 4; ++i) Body(kBodyTopLeft + i)->InvalidateOwnRect(0, FALSE);
    for (int i = 0; i < 2; ++i) {
        Header(kColumnHeader0 + i)->SelectionChanged(1);
        Header(kRowHeader0 + i)->SelectionChanged(2);
    }
    // Remembers whether this cell was entered for editing. Move reads the option for its next
    // request, so editing carries on from cell to cell until a move arrives with request 0.
    options = static_cast<uint16_t>(editRequest ? (options | kOptionEditByKey) : (options & ~kOptionEditByKey));
    if (app::TraceEnabled())
        app::Trace("grid current cell %u %u command %d", body->CurrentColumn()->Index(), body->CurrentRow()->Index(),
                   command);
    if (rowChanges && cells_)
        if (const grid::GridRow* entered = RecordAt(body->CurrentRow())) {
            cells_->RecordChanged(command, *entered);
            cells_->RaiseRowEvent(kGridEventRowEntered, *entered);
        }
    // Scrolling comes before the edit begins, so that the editor is laid over the cell's final
    // place.
    pane->EnsureCurrentVisible();
    if (editRequest) BeginCellEdit(editRequest, 0);
    return true;
}

// ---- Scrolling the current cell into view ------------------------------------------

bool GridView::ScrollHeaderLine(GridHeaderPane* header, bool forward) {
    // Moves the first visible entry by one and takes the scroll bars and an open editor along;
    // false, with nothing changed, when there is no further entry that way.
    if (!header || !header->FirstVisible()) return false;
    Position first = header->FirstVisible()->Clone();
    // Going forward, the cells shift by the entry that leaves, so it is measured before the step;
    // going back, by the one that comes in, measured after it.
    const uint32_t passed = forward ? ExtentAt(header->Axis(), *first) : 0;
    if (!Step(*first, forward)) return false;
    const uint32_t entered = forward ? 0 : ExtentAt(header->Axis(), *first);
    const bool rows = header == Header(kRowHeader0) || header == Header(kRowHeader1);
    header->SetAxis(first.get());
    if (rows) header->SetRecordWindow(false);
    // The cells move by the entry scrolled past; an open editor goes with them.
    const int px = std::max(1, PixelTwips());
    // Extents are divided by the size of a pixel and the sign gives the direction: with 15 units
    // to a pixel, an entry of 300 moves the editor by -20 pixels forward and by +20 back.
    const int delta = forward ? -static_cast<int>(passed) / px : static_cast<int>(entered) / px;
    InvalidateRect(HostWindow(), nullptr, FALSE);
    UpdateScrollBars(false, true);
    // Row headers scroll vertically and column headers horizontally, so just one of the two
    // distances is ever nonzero.
    if (editor_) editor_->Scroll(rows ? 0 : delta, rows ? delta : 0);
    return true;
}

// Works one header entry at a time, columns first and then rows, and asks afresh after each step
// where the cell stands, since entries may differ in extent.
void GridBodyPane::EnsureCurrentVisible() {
    grid::GridBody* body = owner_->GridBodyPart();
    if (!body || !Exists(body->CurrentColumn()) || !Exists(body->CurrentRow())) return;
    const int px = std::max(1, owner_->PixelTwips());
    const RECT& own = Rect();
    // The pane's pixels are turned into the units RangeRect is compared in: 200 pixels at 15 units
    // each make 3000.
    const int width = (own.right - own.left) * px, height = (own.bottom - own.top) * px;
    if (width <= 0 || height <= 0) return;
    // Along each axis: before the first visible entry scroll back, past the
    // pane's far edge forward (never beyond the entry itself standing first).
    struct Along {
        GridHeaderPane* header;
        grid::VPos* current;
        bool rows;
    };
    for (const Along& a : {Along{columns_, body->CurrentColumn(), false}, Along{rows_, body->CurrentRow(), true}}) {
        if (!a.header || !a.header->FirstVisible()) continue;
        // The bound ends the loop even if the scrolling never brings the cell into view.
        for (int guard = 0; guard < 100000; ++guard) {
            if (a.current->Less(*a.header->FirstVisible())) {
                if (!owner_->ScrollHeaderLine(a.header, false)) break;
                continue;
            }
            RECT cell{};
            const grid::VPos* c = body->CurrentColumn();
            const grid::VPos* r = body->CurrentRow();
            const bool shown = RangeRect(*owner_, *this, nullptr, CellRange{c, r, c, r}, &cell, true, false);
            // A cell that RangeRect does not find shown counts as outside, so scrolling goes on
            // towards it.
            const bool inside = shown && (a.rows ? cell.bottom <= height : cell.right <= width);
            // An entry larger than the pane never fits. Stopping once it stands first keeps the
            // loop from scrolling past it and then back again.
            if (inside || a.current->Equal(*a.header->FirstVisible())) break;
            if (!owner_->ScrollHeaderLine(a.header, true)) break;
        }
    }
}

// ---- Moves -------------------------------------------------------------------------

void GridBodyPane::MoveInSelection(const grid::VPos& column, const grid::VPos& row) {
    // Moves the current cell but leaves the block selected. It neither ends an edit nor raises row
    // events, so Move has to settle the old cell and record first.
    grid::GridBody* body = owner_->GridBodyPart();
    if (!body) return;
    UpdateWindow(owner_->HostWindow());
    // The old positions go before the arguments are cloned, so the arguments must not be the
    // grid's own current positions; Move passes its working copies.
    delete body->current[0];
    delete body->current[1];
    body->current[0] = column.Clone().release();
    body->current[1] = row.Clone().release();
    InvalidateOwnRect(0, FALSE);
    EnsureCurrentVisible();
    if (!(owner_->options & kOptionSpaceEdits) || (owner_->options & kOptionEditByKey)) owner_->BeginCellEdit(0, 0);
}

// Walks a main coordinate m along the arrow's direction and wraps into the other coordinate o at
// the limit. Returns 0 when a precondition or a store stops it, and 1 when the move was handled,
// even if the cell stayed where it was.
int GridBodyPane::Move(bool horizontal, bool forward, bool fromEditor, int command) {
    grid::GridBody* body = owner_->GridBodyPart();
    // An open editor's Ctrl key does not count as a jump to the end of the line.
    const bool ctrl = !fromEditor && GetKeyState(VK_CONTROL) < 0;
    if (!body || !body->selection[0] || !Exists(body->CurrentColumn()) || !Exists(body->CurrentRow()) ||
        IsRectEmpty(&Rect()) || !active_)
        return 0;
    grid::GridPart* columnAxis = owner_->ColumnAxis();
    grid::GridPart* rowAxis = owner_->RowAxis();
    const grid::VPos* current[2] = {body->CurrentColumn(), body->CurrentRow()};
    // Slots 0 and 1 are the start column and row, 2 and 3 the end column and row; the selection is
    // a single cell when all four match the current one.
    const bool single = Same(At(body->selection[0]), current[0]) && Same(At(body->selection[2]), current[0]) &&
                        Same(At(body->selection[1]), current[1]) && Same(At(body->selection[3]), current[1]);

    // The range walked: [0] columns, [1] rows, each from start to end.
    Position start[2], end[2];
    if (single) {
        if (!horizontal && fromEditor) return 0;
        if (!horizontal && (forward ? current[1]->IsLast() : current[1]->AtStart())) return 0;
        // A single cell walks whole rows, from the first column to the last, starting at the first
        // row.
        for (int i = 0; i < 2; ++i) {
            start[i] = current[i]->Clone();
            start[i]->GoFirst();
        }
        end[0] = current[0]->Clone();
        end[0]->GoLast();
        end[1] = current[1]->Clone();
        // A sideways move or a plain step down needs at most the next row, so the range ends
        // there. From the last column of row 3, Right finds row 4 as its limit and lands on that
        // row's first shown column.
        if (horizontal || (forward && !ctrl)) {
            if (!end[1]->IsLast()) end[1]->Next();
        } else {
            end[1]->GoLast();
        }
    } else {
        // The first typing move in a block just turns editing on in the current cell; later ones
        // walk through the block.
        if (fromEditor && !(owner_->options & kOptionEditByKey)) {
            owner_->options |= kOptionEditByKey;
            owner_->BeginCellEdit(0, 0);
            return 1;
        }
        for (int i = 0; i < 2; ++i) {
            start[i] = At(body->selection[i])->Clone();
            end[i] = At(body->selection[i + 2])->Clone();
        }
    }

    const int mi = horizontal ? 0 : 1, oi = 1 - mi;
    grid::GridPart* mAxis = horizontal ? columnAxis : rowAxis;
    grid::GridPart* oAxis = horizontal ? rowAxis : columnAxis;
    Position m = current[mi]->Clone(), o = current[oi]->Clone();
    // Going forward, m restarts at the range's start after a wrap and stops at its end; going
    // back, the two change places.
    Position mWrap = (forward ? start[mi] : end[mi])->Clone();
    Position mLimit = (forward ? end[mi] : start[mi])->Clone();
    const grid::VPos& oLimit = forward ? *end[oi] : *start[oi];
    bool stepForward = forward;

    if (ctrl) {
        // To the end of the line; a hidden entry there turns the walk back.
        m->Assign(*mLimit);
        if (ExtentAt(mAxis, *m) == 0) {
            stepForward = !stepForward;
            // The limit becomes the line's other end. With six columns and the sixth hidden,
            // Ctrl+Right sets m to 6 and then steps back to 5.
            mLimit = mWrap->Clone();
            while (ExtentAt(mAxis, *m) == 0 && !m->Equal(*mLimit) && Step(*m, stepForward)) {
            }
        }
    } else {
        // Steps until an entry with an extent is reached; standing on the
        // limit of both coordinates ends the move where it began.
        int wraps = 0;
        for (;;) {
            if (m->Equal(*mLimit)) {
                if (o->Equal(oLimit)) {
                    // A block wraps from its end to its start; a single cell
                    // stays, and typing on past the last one writes the record.
                    if (single && fromEditor && horizontal && forward) return owner_->LeaveRecordAndContinue() ? 1 : 0;
                    if (single || ++wraps > 1) return 1;  // a block of hidden entries only
                    // Both coordinates restart at the opposite corner: in a block of columns 2 to
                    // 4 and rows 5 to 6, Right from column 4 of row 6 goes to column 2 of row 5.
                    o->Assign(forward ? *start[oi] : *end[oi]);
                    m->Assign(*mWrap);
                    if (ExtentAt(mAxis, *m) != 0) break;
                    continue;
                }
                // The other coordinate passes over hidden entries too, but never beyond its limit;
                // if the limit itself is hidden, the cell stays.
                do {
                    if (!Step(*o, forward)) return 1;
                } while (ExtentAt(oAxis, *o) == 0 && !o->Equal(oLimit));
                if (ExtentAt(oAxis, *o) == 0) return 1;
                m->Assign(*mWrap);
            } else if (!Step(*m, forward)) {
                return 1;
            }
            if (ExtentAt(mAxis, *m) != 0) break;
        }
    }

    const grid::VPos& newColumn = horizontal ? *m : *o;
    const grid::VPos& newRow = horizontal ? *o : *m;
    if (single) {
        // Editing starts in the new cell unless kOptionSpaceEdits is set and the old cell was not
        // entered for editing.
        const int request = (!(owner_->options & kOptionSpaceEdits) || (owner_->options & kOptionEditByKey)) ? 1 : 0;
        if (!owner_->SetCurrentCell(this, newColumn, newRow, request, command)) return 0;
    } else {
        // A row left inside the block is written before the cell moves on.
        if (!Same(&newRow, current[1])) {
            // The text is stored before the record is left, in the same order as in
            // SetCurrentCell, and a refusal by either keeps the current cell.
            if (!owner_->EndCellEdit(false) || !owner_->LeaveCurrentRecord()) return 0;
        } else if (!owner_->EndCellEdit(false)) {
            return 0;
        }
        MoveInSelection(newColumn, newRow);
    }
    return 1;
}

// ---- Keys --------------------------------------------------------------------------

namespace {

// The selection's corner opposite the current cell steps along one axis
// (entries of no extent skipped), and the block from the current cell to
// it becomes the selection.
bool ExtendSelection(GridView& view, bool horizontal, bool forward) {
    grid::GridBody* body = view.GridBodyPart();
    if (!body || !body->selection[0] || !Exists(body->CurrentColumn()) || !Exists(body->CurrentRow())) return false;
    const grid::VPos* current[2] = {body->CurrentColumn(), body->CurrentRow()};
    Position corner[2];
    // Each axis is judged by itself: where the selection starts at the current cell its end is the
    // moving corner, otherwise its start is.
    for (int i = 0; i < 2; ++i)
        corner[i] = (Same(At(body->selection[i]), current[i]) ? At(body->selection[i + 2]) : At(body->selection[i]))
                        ->Clone();
    const int i = horizontal ? 0 : 1;
    grid::GridPart* axis = horizontal ? view.ColumnAxis() : view.RowAxis();
    Position moved = corner[i]->Clone();
    do {
        // Nothing has been changed yet, so running out of entries leaves the selection as it was.
        if (!Step(*moved, forward)) return false;
    } while (ExtentAt(axis, *moved) == 0);
    corner[i] = std::move(moved);
    Position from[2], to[2];
    // The corner may cross the current cell, so the two are put in order. With current column 3
    // and block 3 to 5, a step right gives 3 to 6; from a lone column 3, a step left gives 2 to 3.
    for (int k = 0; k < 2; ++k) {
        const bool before = corner[k]->Less(*current[k]);
        from[k] = (before ? corner[k].get() : current[k])->Clone();
        to[k] = (before ? current[k] : corner[k].get())->Clone();
    }
    if (!view.EndCellEdit(false)) return false;
    body->SetSelection(from[0].get(), from[1].get(), to[0].get(), to[1].get());
    for (int b = 0; b < 4; ++b) view.Body(kBodyTopLeft + b)->InvalidateOwnRect(0, FALSE);
    return true;
}

// The body pane's page: how many rows of the current row's extent fit.
int PageRows(GridView& view, GridBodyPane& pane) {
    // The current row's extent stands for every row: 450 pixels at 15 units are 6750, which holds
    // 25 rows of 270. The result is at least 1, so a page key still moves when a row is taller
    // than the pane or has no extent.
    grid::GridBody* body = view.GridBodyPart();
    const int px = std::max(1, view.PixelTwips());
    const int height = (pane.Rect().bottom - pane.Rect().top) * px;
    const uint32_t row = body && body->CurrentRow() ? ExtentAt(view.RowAxis(), *body->CurrentRow()) : 0;
    return row ? std::max(1, height / static_cast<int>(row)) : 1;
}

}  // namespace

// Returns 1 when the key was used here, even if the cell could not move, and 0 when it was not.
int GridView::OnKeyDown(WPARAM key) {
    // Keys are ignored while a mouse button is held (a press is tracking).
    if (GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0) return 0;
    GridBodyPane* pane = CurrentBody();
    grid::GridBody* body = GridBodyPart();
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            if (!pane) return 0;
            const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
            const bool forward = key == VK_RIGHT || key == VK_DOWN;
            if (shift) {
                // Shift+arrow resizes the block around the current cell, which itself stays put.
                ExtendSelection(*this, horizontal, forward);
                return 1;
            }
            // Right from an open editor continues the typing: past the last
            // cell the record is written.
            const bool typing = editor_ && horizontal && forward;
            // Whether an editor was open is noted above, before this ends the edit; a refused
            // store leaves the cell current.
            if (!EndCellEdit(false)) return 0;
            pane->Move(horizontal, forward, typing, 0);
            return 1;
        }
        case VK_HOME:
        case VK_END: {
            // The first or last column of the current row (with Ctrl, of the
            // first or last row).
            if (!pane || !body || !Exists(body->CurrentColumn()) || !Exists(body->CurrentRow())) return 0;
            Position column = body->CurrentColumn()->Clone(), row = body->CurrentRow()->Clone();
            const bool toEnd = key == VK_END;
            if (toEnd) column->GoLast();
            else column->GoFirst();
            // A hidden column at the edge is passed over inwards: End with the last column hidden
            // goes to the one before it.
            while (ExtentAt(ColumnAxis(), *column) == 0 && Step(*column, !toEnd)) {
            }
            if (GetKeyState(VK_CONTROL) < 0) {
                if (toEnd) row->GoLast();
                else row->GoFirst();
            }
            SetCurrentCell(pane, *column, *row, 0, 0);
            return 1;
        }
        case VK_PRIOR:
        case VK_NEXT: {
            // A page of rows up or down, stopping at the first or last row.
            if (!pane || !body || !Exists(body->CurrentColumn()) || !Exists(body->CurrentRow())) return 0;
            Position row = body->CurrentRow()->Clone();
            // Stops early at either end: from row 95 of 100, a page of 25 down reaches row 100.
            for (int n = PageRows(*this, *pane); n > 0 && Step(*row, key == VK_NEXT); --n) {
            }
            if (row->AtEnd()) row->GoLast();
            // Already at the first or last row, the cell is not set again, so an open edit is left
            // alone.
            if (!row->Equal(*body->CurrentRow())) SetCurrentCell(pane, *body->CurrentColumn(), *row, 0, 0);
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace gridview

namespace gridview {

// ---- Record commands and selecting everything ---------------------------------------

namespace {

// The first column of the grid with an extent, and the axis' first row.
bool FirstCell(GridView& view, Position* column, Position* row) {
    grid::VPos* c = view.ColumnAxis() ? view.ColumnAxis()->First() : nullptr;
    if (!c) return false;
    *column = c->Clone();
    grid::VPos* r = view.RowAxis() ? view.RowAxis()->First() : nullptr;
    if (!r) return false;
    *row = r->Clone();
    // Only columns are tested for an extent; the first row is taken as it is.
    while (ExtentAt(view.ColumnAxis(), **column) == 0 && Step(**column, true)) {
    }
    return Exists(column->get()) && Exists(row->get());
}

}  // namespace

int GridView::NavigateCommand(int command) {
    // Record commands apply only to a worksheet whose rows are records and that has a first one;
    // otherwise 0 is returned and the command is not taken.
    if (IsCrosstab() || !RowAxis() || RowAxis()->TypeCode() != grid::kCodeRecordPart || !RowAxis()->First()) return 0;
    if (command < kCommandNextRecord || command > kCommandLastRecord) return 0;
    grid::GridBody* body = GridBodyPart();
    if (!body) return 0;
    Position column, row;
    // Without a current cell the first one becomes current and the command then starts from there,
    // so "next record" goes on to the second row.
    if (!Exists(body->CurrentColumn()) || !Exists(body->CurrentRow())) {
        if (!FirstCell(*this, &column, &row) || !SetCurrentCell(Body(kBodyTopLeft), *column, *row, 0, 0)) return 1;
    }
    GridBodyPane* pane = CurrentBody();
    if (command == kCommandNextRecord || command == kCommandPreviousRecord) {
        // A wider selection gives way to the current cell first.
        if (SelectionState() & 0x13) SetCurrentCell(pane, *body->CurrentColumn(), *body->CurrentRow(), 0, command);
        // With the block collapsed, Move takes its single-cell path and goes to the neighbouring
        // record instead of wrapping inside the block.
        pane->Move(false, command == kCommandNextRecord, false, command);
        return 1;
    }
    GridHeaderPane* header = pane->RowHeader();
    column = body->CurrentColumn()->Clone();
    row = body->CurrentRow()->Clone();
    if (command == kCommandFirstRecord) {
        row->GoFirst();
        header->SetAxis(row.get());
    } else {
        // The last record stands three quarters of a page below the top.
        // Skipping (not jumping) to it keeps the record the position reads.
        row->SkipForward(static_cast<uint32_t>(INT32_MAX));
        Position top = row->Clone();
        // The flag is cleared on the copy only; the row that becomes current keeps it.
        top->flags = static_cast<uint16_t>(top->flags & ~grid::kPosSetEnd);
        const int32_t extent = static_cast<int32_t>(static_cast<grid::GridRecordPart*>(RowAxis())->RowExtent());
        const int px = std::max(1, PixelTwips());
        // A header 400 pixels high at 15 units holds 20 rows of 300, so the top goes 15 records
        // back. An extent of 0 counts as one row and skips nothing.
        const int pageRows = extent > 0 ? (header->Rect().bottom - header->Rect().top) * px / extent : 1;
        top->SkipBack(static_cast<uint32_t>(std::max(0, pageRows * 3 / 4)));
        header->SetAxis(top.get());
    }
    header->SetRecordWindow(true);
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, TRUE);
    // The rows are already placed around the target, so the scrolling inside this call need not
    // travel through all the records line by line.
    SetCurrentCell(pane, *column, *row, 0, command);
    return 1;
}

void GridView::SelectAll() {
    grid::GridBody* body = GridBodyPart();
    if (!body || !ColumnAxis() || !RowAxis()) return;
    grid::VPos* first[2] = {ColumnAxis()->First(), nullptr};
    Position from[2], to[2];
    if (!first[0]) return;
    from[0] = first[0]->Clone();
    if (grid::VPos* last = ColumnAxis()->Last()) to[0] = last->Clone();
    if (grid::VPos* r = RowAxis()->First()) from[1] = r->Clone();
    if (grid::VPos* last = RowAxis()->Last()) to[1] = last->Clone();
    if (!to[0] || !from[1] || !to[1]) return;
    Position column, row;
    if (!FirstCell(*this, &column, &row)) return;
    // This has to come before the block is set, because it collapses the selection to one cell; if
    // it is refused, nothing gets selected.
    if (!SetCurrentCell(Body(kBodyTopLeft), *column, *row, 0, 0)) return;
    // The order is that of the selection's slots: start column, start row, end column, end row.
    // The pointers refer to local copies and hold only until this function returns.
    const grid::VPos* range[4] = {from[0].get(), from[1].get(), to[0].get(), to[1].get()};
    PaneMessage changed{reinterpret_cast<LPARAM>(range), 3, kGridSelectionChanged, HostWindow()};
    Input(changed);
    body->SetSelection(range[0], range[1], range[2], range[3]);
    // Each axis keeps a selection of its own, which has to match the body's.
    ColumnAxis()->selection.Set(from[0].get(), to[0].get());
    RowAxis()->selection.Set(from[1].get(), to[1].get());
    for (int i = 0; i < 4; ++i) Body(kBodyTopLeft + i)->InvalidateOwnRect(0, FALSE);
}

namespace {

// The axis of columns: the one that is not the records.
grid::GridPart* ListAxis(const GridView& view) {
    // In a grid turned on its side the records run along the column axis, and the row axis then
    // lists the columns.
    grid::GridPart* columns = view.ColumnAxis();
    grid::GridPart* rows = view.RowAxis();
    if (columns && columns->TypeCode() == grid::kCodeRecordPart) return rows;
    return columns;
}

}  // namespace

bool GridView::CanSelectAllColumns() const {
    grid::GridPart* axis = ListAxis(*this);
    return !IsCrosstab() && axis && axis->First() && !axis->First()->AtEnd();
}

bool GridView::SelectAllColumns() {
    grid::GridPart* axis = ListAxis(*this);
    // This test also covers a missing axis or first entry, which the next line relies on.
    if (!CanSelectAllColumns()) return false;
    const Position from = axis->First()->Clone();
    grid::VPos* last = axis->Last();
    const Position to = last ? last->Clone() : nullptr;
    GridHeaderPane* header = GridFindPane(this, axis);
    if (!to || !header || !header->SelectItems(*from, *to)) return false;
    InvalidateRect(HostWindow(), nullptr, FALSE);
    if (app::TraceEnabled()) app::Trace("grid columns all selected");
    return true;
}

bool GridView::SelectOneHeading() {
    for (grid::GridPart* axis : {ColumnAxis(), RowAxis()}) {
        // The records' axis is passed over, and the column axis is tried first, so it wins when
        // both have headings selected.
        if (!axis || axis->TypeCode() == grid::kCodeRecordPart || axis->selection.Empty() || !axis->selection.start)
            continue;
        // Copied because the position belongs to the very selection that SelectOne is about to
        // replace.
        const Position start = axis->selection.start->Clone();
        GridHeaderPane* header = GridFindPane(this, axis);
        // A failure here ends the search; the other axis is not tried.
        if (!header || !header->SelectOne(*start)) return false;
        InvalidateRect(HostWindow(), nullptr, FALSE);
        return true;
    }
    return false;
}

}  // namespace gridview
