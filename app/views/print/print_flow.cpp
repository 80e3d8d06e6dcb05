#include "print_flow.h"

#include <algorithm>

namespace views {

PrintFlow::PrintFlow(const FlowGeometry& geometry) : g_(geometry) {
    g_.columns = std::clamp(g_.columns, 1, 10);
    g_.copies = std::max(1, g_.copies);
    g_.room = std::max<int32_t>(1, g_.room);
}

void PrintFlow::NewPage() {
    ++page_;
    column_ = 0;
    top_ = 0;
    rowHeight_ = 0;
}

// The next column of the page, or the first column of the next page.
void PrintFlow::NextSlot() {
    if (column_ + 1 < g_.columns) {
        ++column_;
        top_ = 0;
    } else {
        NewPage();
    }
}

void PrintFlow::PlaceOne(int32_t height, int copy, int32_t shown, std::vector<FlowPlace>* places) {
    height = std::max<int32_t>(0, height);
    if (g_.acrossFirst && g_.columns > 1) {
        // Across first: the row's columns in turn, then one row lower. A
        // record taller than the room keeps a page of its own, cut at the
        // room's bottom.
        if (column_ >= g_.columns) {
            top_ += rowHeight_;
            column_ = 0;
            rowHeight_ = 0;
        }
        if (column_ == 0 && top_ > 0 && top_ + height > g_.room) NewPage();
        places->push_back(FlowPlace{page_, column_, top_, copy, 0, top_ + height > g_.room});
        rowHeight_ = std::max(rowHeight_, height);
        ++column_;
        return;
    }
    // Down first: the column until the record no longer fits, then the
    // next column, then a new page. Only a record at the top of its column
    // is split: one below it goes to the next column first.
    shown = std::clamp<int32_t>(shown, 0, height);
    if (top_ > 0 && top_ + height - shown > g_.room) NextSlot();
    while (height - shown > g_.room - top_) {
        places->push_back(FlowPlace{page_, column_, top_, copy, shown, true});
        shown += g_.room - top_;
        NextSlot();
    }
    places->push_back(FlowPlace{page_, column_, top_, copy, shown, false});
    top_ += height - shown;
}

std::vector<FlowPlace> PrintFlow::Place(const FlowRecord& record) { return PlaceFrom(record, 0, 0); }

std::vector<FlowPlace> PrintFlow::PlaceFrom(const FlowRecord& record, int firstCopy, int32_t shown) {
    if (breakPending_ || (record.newPageBefore && !AtPageTop())) {
        if (!AtPageTop()) NewPage();
    }
    breakPending_ = false;
    std::vector<FlowPlace> places;
    places.reserve(static_cast<size_t>(g_.copies));
    for (int copy = std::max(0, firstCopy); copy < g_.copies; ++copy) {
        PlaceOne(record.height, copy, copy == firstCopy ? shown : 0, &places);
    }
    breakPending_ = record.breakAfter;
    return places;
}

}  // namespace views
