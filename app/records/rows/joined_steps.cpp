// Walking the combinations of a join tree like an odometer (the table
// nearest the anchor turns slowest), and stepping the main table's position
// through the find requests.
#include <cstring>

#include "find_mode.h"
#include "joins.h"
#include "neighbours.h"
#include "view_context.h"
#include "view_rows.h"

namespace rows {

namespace {

// The main table answers 0, which is where the walks up the join tree stop.
uint16_t JoinParent(const RowsContext& c, uint16_t t) {
    return t == c.main ? 0 : joins::DocGetJoinEntry(c.doc, c.main, t);
}

// A seek that counts only a record actually shown.
int SeekShown(const RowsContext& c, Row* row, uint16_t t, int mode, int flags) {
    const int r = RowSeekFoundSet(row, t, mode, flags);
    return r && StateOf(c, row, t) == kStateLoaded ? 1 : 0;
}

// Gives every table of the row a loaded but zeroed record. recordImageSize counts the state byte
// in front, so one byte less is cleared behind it.
void ResetImages(const RowsContext& c, Row* row) {
    for (uint16_t t = 1; t <= c.doc->tableCount; ++t) {
        const TableRecord* record = RowImageTable(c.doc, t);
        uint8_t* image = RowImageAt(c.doc, row, t);
        if (!record || !image) continue;
        image[0] = kStateLoaded;
        std::memset(image + 1, 0, record->recordImageSize - 1u);
    }
}

}  // namespace

// Tries the next record under the present parent first; when those run out, it steps the parent,
// recursively, until one has a record here. For example, P1 has only T1, P2 has nothing and P3 has
// T5: from T1 the parent moves to P2, finds nothing, moves to P3, and T5 is shown.
int RowStepJoinedNext(Row* row, uint16_t anchor, uint16_t table, int flags) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || table == 0 || table > c.doc->tableCount) return 0;
    const uint16_t parent = JoinParent(c, table);
    // Bit 0 counts only for a table joined directly to the anchor; it is cleared for the rest of
    // the climb as well.
    if (parent != anchor) flags &= ~1;
    if (parent != 0 && StateOf(c, row, parent) == kStateNone) return 0;
    int result = SeekShown(c, row, table, kMoveNext, flags & 1);
    // The climb ends below the anchor, so the anchor's own record is not moved.
    if (result || parent == 0 || parent == anchor) return result;
    while (RowStepJoinedNext(row, anchor, parent, flags)) {
        result = SeekShown(c, row, table, kMoveFirst, flags & 1);
        if (result) break;
    }
    return result;
}

// Places the parents from the anchor down, then takes this table's first record, trying further
// parent combinations while there is none. With valid arguments the result is 1 even when nothing
// was found; the image state tells the two apart.
int RowSeekJoinedFirst(Row* row, uint16_t anchor, uint16_t table, int flags) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || table == 0 || table > c.doc->tableCount) return 0;
    const uint16_t parent = JoinParent(c, table);
    const bool direct = parent == anchor;
    const int parentFlags = flags & ~1;
    // The result is not needed: the parent's image state, tested below, says whether it has a
    // record.
    if (!direct && parent != 0) RowSeekJoinedFirst(row, anchor, parent, parentFlags);
    int result = 0;
    if (parent == 0 || StateOf(c, row, parent) != kStateNone) {
        result = SeekShown(c, row, table, kMoveFirst, 0);
        if (!direct && parent != 0) {
            while (!result && RowStepJoinedNext(row, anchor, parent, parentFlags))
                result = SeekShown(c, row, table, kMoveFirst, 0);
        }
        // Bit 0 is tried only after the plain search has failed under every parent combination.
        if (!result && (flags & 1)) result = SeekShown(c, row, table, kMoveFirst, 1);
    }
    if (!result) {
        // A table whose parent has no record is shown empty: the row stands.
        if (uint8_t* image = RowImageAt(c.doc, row, table)) image[0] = kStateNone;
        result = 1;
    }
    // Done on both outcomes, because the tables below depend on this one whether it has a record
    // or was emptied.
    RecPosMarkDependents(row, table);
    return result;
}

// The backward counterpart of RowStepJoinedNext, but with no anchor: it climbs as far as the main
// table, whose own step ends the recursion.
int RowSeekPrevAcrossParents(Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || table == 0 || table > c.doc->tableCount) return 0;
    if (table == c.main) return RowMoveTableRecord(row, table, kMovePrev);
    if (SeekShown(c, row, table, kMovePrev, 0)) return 1;
    const uint16_t parent = JoinParent(c, table);
    // Parents without related records are passed over.
    while (parent != 0 && RowSeekPrevAcrossParents(row, parent)) {
        // Going backwards, a parent is entered at its last related record.
        if (SeekShown(c, row, table, kMoveLast, 0)) return 1;
    }
    return 0;
}

int RowSeekLastAcrossParents(Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || table == 0 || table > c.doc->tableCount) return 0;
    if (table == c.main) return RowMoveTableRecord(row, table, kMoveLast);
    if (SeekShown(c, row, table, kMoveLast, 0)) return 1;
    const uint16_t parent = JoinParent(c, table);
    // The present parent was tried above, so the search goes back from there to the nearest
    // earlier parent with a record.
    while (parent != 0 && RowSeekPrevAcrossParents(row, parent)) {
        if (SeekShown(c, row, table, kMoveLast, 0)) return 1;
    }
    return 0;
}

namespace {

uint16_t PanelTable(int panel) {
    const void* layout = app::CurrentView().layout;
    return layout ? app::Neighbour().views->PanelTable(layout, panel) : 0;
}

// The last combination down the path from the main table to a table.
int LastDown(const RowsContext& c, Row* row, uint16_t table) {
    // The tables between main and this one go to their last record first, top down, since each
    // one's related records depend on the one above. The main table is not moved here; the caller
    // has already placed it.
    const uint16_t parent = JoinParent(c, table);
    if (parent != 0 && parent != c.main && !LastDown(c, row, parent)) return 0;
    return RowSeekLastAcrossParents(row, table);
}

// The requests of the view's find-mode find bound the position; a view
// without one keeps the count it was set up with.
int32_t RequestCount(const RowsContext& c) {
    const uint16_t requests = finds::FindModeRequestRows();
    return requests ? requests : c.view->setup.requestCount;
}

}  // namespace

int RecMovePrevForPanel(Row* row, int panel) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || !c.view) return 0;
    const uint16_t table = PanelTable(panel);
    // In find mode the rows are requests, so the position is stepped and no records are sought.
    if (c.find) return RowStepTablePosition(row, table, kMovePrev);
    if (table != 0 && table != c.main) return RowSeekPrevAcrossParents(row, table);
    // A panel without a table, or with the main table, moves by the detail table; a detail table
    // of 0 means the main table.
    const uint16_t detail = c.view->setup.detailTable ? c.view->setup.detailTable : c.main;
    if (detail == c.main) return RowMoveTableRecord(row, c.main, kMovePrev);
    return RowSeekPrevAcrossParents(row, detail);
}

int RecMoveLastForPanel(Row* row, int panel) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || !c.view) return 0;
    const uint16_t table = PanelTable(panel);
    if (c.find) return RowStepTablePosition(row, table, kMoveLast);
    if (table != 0 && table != c.main) return RowSeekLastAcrossParents(row, table);
    const uint16_t detail = c.view->setup.detailTable ? c.view->setup.detailTable : c.main;
    // The main table must stand on its last record before LastDown looks for related ones under
    // it.
    if (!RowMoveTableRecord(row, c.main, kMoveLast)) return 0;
    if (detail == c.main) return 1;
    return LastDown(c, row, detail);
}

int RecMoveLastForBody(Row* row) {
    const void* layout = app::CurrentView().layout;
    return RecMoveLastForPanel(row, layout ? app::Neighbour().views->LayoutBodyPanel(layout) : 0);
}

// Keeps the main table's slot within 1 to count. With count 3, next from 3 and previous from 1
// return 0 and leave both the slot and *position untouched.
int RowStepTablePosition(Row* row, uint16_t table, int mode, int32_t* position) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || !c.view) return 0;
    const uint16_t main = c.main;
    const int32_t count = RequestCount(c);
    const int32_t slot = static_cast<int32_t>(RowSlot(row, main));
    int32_t now = slot;
    switch (mode) {
        case kMoveFirst:
            // For another table the slot stays where it is, but the row's images are still reset.
            if (table == main) now = 1;
            RowSetSlot(row, main, static_cast<uint32_t>(now));
            ResetImages(c, row);
            break;
        case kMoveNext:
            if (table != main || slot >= count) return 0;
            now = slot + 1;
            RowSetSlot(row, main, static_cast<uint32_t>(now));
            break;
        case kMovePrev:
            if (table != main || slot < 2) return 0;
            now = slot - 1;
            RowSetSlot(row, main, static_cast<uint32_t>(now));
            break;
        case kMoveLast:
            if (table == main) now = count;
            RowSetSlot(row, main, static_cast<uint32_t>(now));
            ResetImages(c, row);
            break;
        default:
            break;
    }
    if (position) *position = now;
    return 1;
}

}  // namespace rows
