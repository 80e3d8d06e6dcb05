// Text dragged onto a worksheet: read as a table when the drag enters,
// offered to the cells whose records take its rows, and pasted at the cell
// it is dropped on.
#include <algorithm>
#include <memory>
#include <string>

#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "message_box.h"
#include "ole_drag_request.h"
#include "platform/win_user.h"
#include "trace.h"
#include "util_misc.h"

namespace gridview {

bool GridView::DropTarget(POINT screen, GridBodyPane** pane, std::unique_ptr<grid::VPos>* column,
                          std::unique_ptr<grid::VPos>* row) {
    if (dragged_.empty() || IsCrosstab() || !RowAxis() || RowAxis()->TypeCode() != grid::kCodeRecordPart) return false;
    POINT at = screen;
    ScreenToClient(HostWindow(), &at);
    const int px = std::max(1, PixelTwips());
    for (int i = kBodyTopLeft; i <= kBodyBottomRight; ++i) {
        GridBodyPane* body = Body(i);
        if (!body) continue;
        const RECT& r = body->Rect();
        if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom) continue;
        if (!body->HitTest(POINT{(at.x - r.left) * px, (at.y - r.top) * px}, false, column, row)) return false;
        // Every dragged row needs a record of its own, from this one on.
        std::unique_ptr<grid::VPos> last = (*row)->Clone();
        for (size_t n = 1; n < dragged_.size(); ++n) {
            if (last->IsLast()) return false;
            last->Next();
        }
        const grid::RecordPos* record = last->AsRecordPosition();
        if (last->AtEnd() || !record || !record->row || IsNewRecordRow(*record->row)) return false;
        *pane = body;
        return true;
    }
    return false;
}

int GridView::DragText(uint32_t operation, POINT screen, void* data) {
    GridBodyPane* pane = nullptr;
    std::unique_ptr<grid::VPos> column, row;
    switch (operation) {
        case views::kOleDragEnter: {
            dragged_.clear();
            std::string text;
            if (!cells_ || !cells_->DroppedText(data, &text)) return 0;
            dragged_ = ParseTextTable(text);
            return DropTarget(screen, &pane, &column, &row) ? views::kOleEffectCopy : 0;
        }
        case views::kOleDragOver:
            return DropTarget(screen, &pane, &column, &row) ? views::kOleEffectCopy : 0;
        case views::kOleDragDrop: {
            // A drop reads the data again: it may come without an enter.
            if (std::string text; cells_ && data && cells_->DroppedText(data, &text)) dragged_ = ParseTextTable(text);
            const bool target = DropTarget(screen, &pane, &column, &row);
            const TextTable table = std::move(dragged_);
            dragged_.clear();
            if (!target || !SetCurrentCell(pane, *column, *row, 0, 0)) return 0;
            if (table.size() > 1 && app::ShowMessageId(kMessageDropRows, MB_YESNO | MB_ICONHAND, {}) != IDYES) return 0;
            if (app::TraceEnabled()) app::Trace("grid text dropped, %zu rows", table.size());
            PasteTable(table);
            app::AppQueueMenuRefresh(0, 0);
            return views::kOleEffectCopy;
        }
        default:
            dragged_.clear();
            return 0;
    }
}

}  // namespace gridview
