// What the grid's selection takes in, as the bits commands are enabled by.
#include <memory>

#include "grid_items.h"
#include "grid_view.h"

namespace gridview {
namespace {

// Whether the range holds more than one item of its part.
bool SeveralItems(grid::PositionPair& range) {
    return range.start && range.end && !range.start->Equal(*range.end);
}

// Whether the range starts and ends on different records.
bool SeveralRecords(grid::PositionPair& range) {
    grid::RecordPos* first = range.start ? range.start->AsRecordPosition() : nullptr;
    grid::RecordPos* last = range.end ? range.end->AsRecordPosition() : nullptr;
    return first && last && first->row && last->row && !(*first->row == *last->row);
}

}  // namespace

uint16_t GridView::SelectionState(bool preview) {
    if (!columns_ || !rows_ || !body_ || preview) return 0;
    const bool columns = !columns_->selection.Empty();
    const bool rows = !rows_->selection.Empty();
    auto* bodyStart = static_cast<grid::VPos*>(body_->selection[0]);
    if (columns && rows) return bodyStart ? kSelectionWhole : kSelectionWhole & ~kSelectionCells;
    if (columns || rows) {
        grid::GridPart* part = columns ? columns_.get() : rows_.get();
        grid::PositionPair& range = part->selection;
        uint16_t state = columns ? kSelectionColumns : kSelectionRows;
        if (!bodyStart) state |= kSelectionHeadersOnly;
        grid::GridItem* first = part->ItemAt(*range.start);
        if (IsCrosstab() && SeveralItems(range) && first && !(first->flags & grid::kItemTotal))
            state |= kSelectionSummary;
        if (SeveralRecords(range)) state |= kSelectionSeveralRecords;
        if (first && first->IsFieldColumn()) state |= kSelectionFieldItem;
        return state;
    }
    if (!bodyStart) return 0;
    return bodyStart->Owner() != columns_.get() ? kSelectionCells | kSelectionSeveralRecords : kSelectionCells;
}

}  // namespace gridview
