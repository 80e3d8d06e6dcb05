// The flow of a list layout's records over printed pages: each record (and
// each of its label copies) takes its printed height in the room between
// the page's header and footer, column by column (mailing labels fill a
// column before the next; layouts that go across first fill a row of
// columns before the next row), and summary bands may start a record on a
// new page or end the page after it. A record taller than the room starts
// at the top of a page (or column) and continues on the next one, as many
// as it needs. Only geometry: the caller measures the records and paints
// them where the flow puts them.
#pragma once

#include <cstdint>
#include <vector>

namespace views {

// What the flow needs of one record.
struct FlowRecord {
    int32_t height = 0;          // printed height (layout units)
    bool newPageBefore = false;  // a shown band asks for a new page first
    bool breakAfter = false;     // a shown band ends the page after it
};

// Where one copy of a record (or one piece of a copy that continues over
// pages) is printed: its page (1-based), column (0-based) and top, from the
// top of the room. A piece shows the record from `split` down (the height
// already shown by the pieces before it); `continues` when the record goes
// on past the room's bottom. Pieces are clipped to the room.
struct FlowPlace {
    int32_t page = 1;
    int column = 0;
    int32_t top = 0;
    int copy = 0;
    int32_t split = 0;
    bool continues = false;

    bool IsPiece() const { return split > 0 || continues; }
};

struct FlowGeometry {
    int32_t room = 0;            // height between the header and the footer
    int columns = 1;
    bool acrossFirst = false;    // a row of columns before the next row
    int copies = 1;              // label copies of each record
};

class PrintFlow {
public:
    explicit PrintFlow(const FlowGeometry& geometry);
    // Places every copy of a record and returns where they go (the pieces
    // of a copy taller than the room in their order).
    std::vector<FlowPlace> Place(const FlowRecord& record);
    // The same for the first record of a page built on its own: the copies
    // before `firstCopy` are on the pages before, and of that copy the
    // part `shown` from its top too; the rest starts at the page's top.
    std::vector<FlowPlace> PlaceFrom(const FlowRecord& record, int firstCopy, int32_t shown);
    // The page the next record would start on (before any break it asks).
    int32_t Page() const { return page_; }

private:
    void PlaceOne(int32_t height, int copy, int32_t shown, std::vector<FlowPlace>* places);
    void NextSlot();
    void NewPage();
    bool AtPageTop() const { return column_ == 0 && top_ == 0 && rowHeight_ == 0; }

    FlowGeometry g_;
    int32_t page_ = 1;
    int column_ = 0;
    int32_t top_ = 0;        // the next record's top in the current column (or row)
    int32_t rowHeight_ = 0;  // across first: the tallest record of the row so far
    bool breakPending_ = false;
};

}  // namespace views
