// Beginning and ending the in-cell edit of a grid view, and the keys that
// start and end it.
#include <memory>
#include <string>

#include "cell_editor.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {
namespace {

// CellEditText acts as a gate here: the text it fetches is dropped and only its consent counts.
// Without a current cell, or when it refuses, there is no editor.
std::unique_ptr<GridCellEditor> DefaultEditor(GridView& view, GridBodyPane& pane, int request) {
    grid::GridBody* body = view.GridBodyPart();
    std::string text;
    if (!body || !body->CurrentColumn() || !body->CurrentRow() ||
        !view.CellEditText(*body->CurrentColumn(), *body->CurrentRow(), request, &text))
        return nullptr;
    return std::make_unique<GridTextEditor>(view, pane, request);
}

}  // namespace

// Falls back to the top left body when the current pane is missing or not a body; the result can
// still be null.
GridBodyPane* GridView::CurrentBody() const {
    if (auto* current = dynamic_cast<GridBodyPane*>(PaneAt(kCurrentBody))) return current;
    return dynamic_cast<GridBodyPane*>(PaneAt(kBodyTopLeft));
}

bool GridView::BeginCellEdit(int request, WPARAM typed) {
    // The earlier edit is stored, not cancelled. If it refuses to end, it stays open and no new
    // one begins.
    if (editor_ && !EndCellEdit(false)) return false;
    // One editor at a time: a heading's caption in edit is stored first.
    for (int i = kColumnHeader0; i <= kRowHeader1; ++i)
        if (GridHeaderPane* header = Header(i)) header->EndCaptionEdit(false);
    GridBodyPane* pane = CurrentBody();
    grid::GridBody* body = GridBodyPart();
    if (!pane || !body || !body->CurrentColumn() || !body->CurrentRow()) return false;
    std::unique_ptr<GridCellEditor> made =
        editorMaker_ ? editorMaker_(*this, *pane, request) : DefaultEditor(*this, *pane, request);
    if (!made) return false;
    editor_ = std::move(made);
    // The editor is already held in `editor_` while it activates. A failure drops it again, before
    // `cellEditor` is set to its control.
    if (!editor_->Activate()) {
        editor_.reset();
        return false;
    }
    cellEditor = editor_->Control();
    if (app::TraceEnabled()) {
        const EditorRects& r = editor_->Rects();
        app::Trace("grid cell edit begun kind %u %ld %ld %ld %ld", editor_->Kind(), static_cast<long>(r.cell.left),
                   static_cast<long>(r.cell.top), static_cast<long>(r.cell.right), static_cast<long>(r.cell.bottom));
    }
    // The key that began the edit becomes its first character; 0 means there was none.
    if (typed && cellEditor) SendMessageA(cellEditor, WM_CHAR, typed, 0);
    return true;
}

bool GridView::EndCellEdit(bool cancel) {
    // Having no edit counts as success, so callers can ask for the end without checking first.
    if (!editor_) return true;
    if (!editor_->Commit(cancel)) {
        if (app::TraceEnabled()) app::Trace("grid cell edit refused");
        return false;
    }
    if (app::TraceEnabled()) app::Trace("grid cell edit ended%s", cancel ? " cancelled" : "");
    HWND control = editor_->Control();
    // The focus is looked up before the editor goes, while its control can still be compared. It
    // returns to the host only if the edit had it, so focus that has moved elsewhere is left
    // there.
    HWND focus = GetFocus();
    const bool hadFocus = focus && control && (focus == control || IsChild(control, focus));
    editor_.reset();
    cellEditor = nullptr;
    options = static_cast<uint16_t>(options & ~kOptionEditByKey);
    if (hadFocus) SetFocus(HostWindow());
    InvalidateRect(HostWindow(), nullptr, FALSE);
    return true;
}

namespace {

// The current cell's field, with what `command` puts into it; 0 without.
uint32_t InsertTarget(GridView& view, int command, std::string* text, bool* replace) {
    grid::GridBody* body = view.GridBodyPart();
    grid::GridPart* columns = view.ColumnAxis();
    if (view.IsCrosstab() || !view.Cells() || !body || !columns || !body->CurrentColumn() || !body->CurrentRow() ||
        body->CurrentColumn()->AtEnd() || body->CurrentRow()->AtEnd())
        return 0;
    grid::GridItem* item = columns->ItemAt(*body->CurrentColumn());
    const uint32_t field = item ? item->GetFieldId() : 0;
    if (!field || field == grid::kNoField || !view.Cells()->InsertedText(command, field, text, replace)) return 0;
    return field;
}

}  // namespace

bool GridView::CanInsertCurrentValue(int command) {
    std::string text;
    bool replace = false;
    // Makes the same lookup as InsertCurrentValue and drops the text. True is no promise, since
    // PrepareCellChange or StoreCellText may still refuse.
    return InsertTarget(*this, command, &text, &replace) != 0;
}

bool GridView::InsertCurrentValue(int command) {
    std::string text;
    bool replace = false;
    if (!InsertTarget(*this, command, &text, &replace)) return false;
    // InsertTarget has already made sure of the body and its current column and row, so they are
    // used below without a check.
    grid::GridBody* body = GridBodyPart();
    if (editor_ && cellEditor) {
        // A date or time field takes the value whole; text takes it typed in.
        if (replace) SendMessageA(cellEditor, EM_SETSEL, 0, -1);
        // With an edit open the value goes into its control alone; StoreCellText is not called on
        // this path.
        SendMessageA(cellEditor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        return true;
    }
    if (!PrepareCellChange(*body->CurrentColumn(), *body->CurrentRow(), 2)) return false;
    if (!StoreCellText(*body->CurrentColumn(), *body->CurrentRow(), text)) return false;
    InvalidateRect(HostWindow(), nullptr, FALSE);
    return true;
}

int GridView::OnEditKey(WPARAM key) {
    switch (key) {
        case '\t':
        case '\r':
        case '\n':
            // The edit ends (a refused value keeps it open); Enter in a
            // worksheet then leaves the record, writing what was typed, or
            // in find mode runs the find the requests describe.
            if (key == '\r' && InFindRequests()) return RunFindRequests() ? 1 : 0;
            if (key == '\r' && !IsCrosstab()) return LeaveRecordAndContinue() ? 1 : 0;
            if (editor_ && !EndCellEdit(false)) return 0;
            return 1;
        case 27:
            return RevertRecord() ? 1 : 0;
        case ' ':
            if (!editor_ && (options & kOptionSpaceEdits)) {
                // The space is not passed on, so it does not become part of the text. With the
                // option off, it drops to the code below and starts an edit as a typed character.
                if (!BeginCellEdit(2, 0)) return 0;
                options |= kOptionEditByKey;
                return 1;
            }
            break;
        default:
            break;
    }
    // Control codes below 0x20 do not begin an edit, and neither does a key that arrives while one
    // is open.
    if (editor_ || key < 0x20) return 0;
    if (!BeginCellEdit(3, key)) return 0;
    // Set only once the edit has begun; EndCellEdit clears it again.
    options |= kOptionEditByKey;
    return 1;
}

}  // namespace gridview
