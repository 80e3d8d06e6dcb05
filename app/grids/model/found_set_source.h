// The records a record position walks, read from a view's found set
// through a row: a record is named by its place in the found set (0 the
// first), and the row is moved there whenever a step starts from a record.
// A record being added stands in a row of its own past the last record
// (the new row) until it is written or given up. While the view is in find
// mode the rows are its find requests instead (the row's main table stands
// on request n + 1 for place n), which hold no records to add.
#pragma once

#include <cstdint>

#include "grid_pos.h"
#include "rows.h"

namespace grid {

class FoundSetRecordSource : public GridRecordSource {
public:
    // `row` (not owned) is moved through `table`'s records of the found set.
    FoundSetRecordSource(rows::Row* row, uint16_t table) : row_(row), table_(table) {}

    // Puts the row on the record; false when the found set has no such record.
    bool Show(const GridRow& record);
    // Whether the row is on the record already (Show then moves nothing).
    bool Shows(const GridRow& record) const { return at_ >= 0 && static_cast<uint64_t>(at_) == record.record; }

    bool MoveFirst(GridRow* record) override;
    bool MoveNext(GridRow* record) override;
    bool MovePrev(GridRow* record) override;
    bool MoveLast(GridRow* record) override;
    int32_t Skip(GridRow* record, int32_t n) override;
    int CompareMain(const GridRow& later, const GridRow& earlier) override;
    bool IsGroupBoundary(const GridRow&, uint32_t) override { return false; }
    int32_t KnownCount() override { return -1; }
    bool IsNewRow(const GridRow& record) override { return newAt_ >= 0 && static_cast<uint64_t>(newAt_) == record.record; }
    // The new row of an empty found set is all the view shows.
    bool IsEmptyRecord(const GridRow& record) override { return newAt_ == 0 && IsNewRow(record); }

    // The new row: the place past the last record (the one there already
    // when there is one). False when the found set cannot be read.
    bool AddNewRow(GridRow* record);
    bool HasNewRow() const { return newAt_ >= 0; }
    // The table whose records are the rows.
    uint16_t Table() const { return table_; }
    // The found set was put in another order: the row's place is unknown.
    void Forget() { at_ = -1; }
    // The new row's record was written: it is the found set's last record now.
    void KeepNewRow() { newAt_ = -1; }
    // The new row is given up: the found set ends where it did.
    void DropNewRow() { newAt_ = -1; }

private:
    bool Step(GridRow* record, int mode, int delta);
    // One move of the row (rows::kMoveFirst ... kMoveLast) through the
    // records, or through the requests in find mode; 1 when it moved.
    int MoveRow(int mode);
    // Moves the row up to `distance` places; the places it moved.
    int32_t MoveRowBy(int32_t distance);
    // A place measured in the other mode (records, requests) means nothing now.
    void FollowMode();

    rows::Row* row_;
    uint16_t table_;
    int64_t at_ = -1;  // the place the row shows, -1 unknown
    int64_t newAt_ = -1;  // the place of the new row, -1 none
    bool requests_ = false;  // whether at_ counts find requests
};

}  // namespace grid
