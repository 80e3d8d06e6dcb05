// The window of records a worksheet's row header keeps around the current
// record, so that the rows painted next are in the view's record cache.
#include <algorithm>
#include <cstdint>

#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"

namespace gridview {

void GridHeaderPane::SetRecordWindow(bool force) {
    if (orientation_ != 0 || !axis_ || axis_->TypeCode() != grid::kCodeRecordPart) return;
    auto* records = static_cast<grid::GridRecordPart*>(axis_);
    if (!records->source || !firstVisible_) return;
    const bool first = this == owner_->PaneAt(kRowHeader0);
    const RECT& own = Rect();
    if (!first && IsRectEmpty(&own)) return;

    const int px = std::max(1, owner_->PixelTwips());
    const int32_t rowHeight = std::max<int32_t>(1, static_cast<int32_t>(records->RowExtent()));
    const int32_t fit = (own.bottom - own.top) * px / rowHeight + 1;
    const int32_t size = std::max<int32_t>(2 * fit, 10);

    // The current record: the body's current row on this axis, else the
    // first row shown.
    grid::RecordPos* current = nullptr;
    if (grid::GridBody* body = owner_->GridBodyPart(); body && body->CurrentRow())
        current = body->CurrentRow()->AsRecordPosition();
    if (!current || current->Owner() != axis_) current = firstVisible_->AsRecordPosition();
    if (!current || !current->row) return;
    const int32_t at = static_cast<int32_t>(current->recordIndex);
    const int32_t start = std::max<int32_t>(0, at - (size - fit) / 3);
    if (!force && recordWindowCount && recordWindowFirst <= at && at + fit <= recordWindowFirst + recordWindowCount)
        return;

    grid::GridRow from = *current->row;
    for (int32_t i = at; i > start; --i)
        if (!records->source->MovePrev(&from)) break;
    grid::GridRow to = from;
    for (int32_t i = 0; i < size; ++i)
        if (!records->source->MoveNext(&to)) break;
    recordWindowFirst = start;
    recordWindowCount = static_cast<uint16_t>(size);

    if (!force && first)
        if (auto* paired = static_cast<GridHeaderPane*>(owner_->PaneAt(kRowHeader1)); paired && paired != this)
            paired->SetRecordWindow(false);
}

void GridHeaderPane::Reposition() {
    if (owner_->options & kOptionRecordWindow) SetRecordWindow(false);
}

}  // namespace gridview
