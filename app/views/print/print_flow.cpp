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

FlowPlace PrintFlow::PlaceOne(int32_t height) {
    height = std::max<int32_t>(0, height);
    if (g_.acrossFirst) {
        // Across first: the row's columns in turn, then one row lower.
        if (column_ >= g_.columns) {
            top_ += rowHeight_;
            column_ = 0;
            rowHeight_ = 0;
        }
        if (column_ == 0 && top_ > 0 && top_ + height > g_.room) NewPage();
        const FlowPlace place{page_, column_, top_, 0};
        rowHeight_ = std::max(rowHeight_, height);
        ++column_;
        return place;
    }
    // Down first: the column until the record no longer fits, then the
    // next column, then a new page. A record taller than the room keeps a
    // page (or column) of its own.
    if (top_ > 0 && top_ + height > g_.room) {
        if (column_ + 1 < g_.columns) {
            ++column_;
            top_ = 0;
        } else {
            NewPage();
        }
    }
    const FlowPlace place{page_, column_, top_, 0};
    top_ += height;
    return place;
}

std::vector<FlowPlace> PrintFlow::Place(const FlowRecord& record) {
    if (breakPending_ || (record.newPageBefore && !AtPageTop())) {
        if (!AtPageTop()) NewPage();
    }
    breakPending_ = false;
    std::vector<FlowPlace> places;
    places.reserve(static_cast<size_t>(g_.copies));
    for (int copy = 0; copy < g_.copies; ++copy) {
        FlowPlace p = PlaceOne(record.height);
        p.copy = copy;
        places.push_back(p);
    }
    breakPending_ = record.breakAfter;
    return places;
}

}  // namespace views
