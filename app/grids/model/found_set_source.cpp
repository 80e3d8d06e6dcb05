/*
 * Walks the records of a found set, or the requests in find mode, by moving one row and
 * remembering the place it stands on. A caller names a record by its place; Show turns that into a
 * relative move from the remembered place, and the stepping methods build on Show. The new row
 * exists only as a number past the last record, so reaching it moves nothing. When a move fails
 * outright the place is forgotten, and the next Show starts again from the first record.
 */
#include "found_set_source.h"

#include <cstdint>

#include "rec_pos.h"
#include "rows.h"

namespace grid {

namespace {

// Far enough to reach the last record of any found set in one move.
constexpr int32_t kFarAhead = 0x3FFFFFFF;

}  // namespace

void FoundSetRecordSource::FollowMode() {
    const bool requests = app::CurrentInFindMode();
    if (requests == requests_) return;
    requests_ = requests;
    at_ = -1;
    newAt_ = -1;  // a find request is no record being added
}

int FoundSetRecordSource::MoveRow(int mode) {
    FollowMode();
    if (!requests_) return rows::RowMoveTableRecord(row_, table_, mode);
    // A first or last request always exists while the view is in find mode.
    return rows::RowStepTablePosition(row_, table_, mode) == 1 ? 1 : 0;
}

// Returns a signed count, which callers add to `at_`; a walk of -3 that meets the start after two
// steps gives -2.
int32_t FoundSetRecordSource::MoveRowBy(int32_t distance) {
    FollowMode();
    if (!requests_) return rows::RowMoveTableRecordBy(row_, table_, distance);
    int32_t moved = 0;
    const int mode = distance > 0 ? rows::kMoveNext : rows::kMovePrev;
    while (moved != distance && rows::RowStepTablePosition(row_, table_, mode) == 1) moved += distance > 0 ? 1 : -1;
    return moved;
}

bool FoundSetRecordSource::Show(const GridRow& record) {
    FollowMode();
    const auto want = static_cast<int64_t>(record.record);
    if (at_ == want) return true;
    if (at_ < 0) {
        if (MoveRow(rows::kMoveFirst) != 1) return false;
        at_ = 0;
    }
    const int64_t distance = want - at_;
    // Keeps the cast to 32 bits below from losing part of the distance.
    if (distance > kFarAhead || distance < -kFarAhead) return false;
    // Adds what was really moved, so `at_` stays true on failure: from place 2 to a wanted 5 with
    // the last record at 4, it ends at 4 and the answer is false.
    at_ += MoveRowBy(static_cast<int32_t>(distance));
    return at_ == want;
}

bool FoundSetRecordSource::MoveFirst(GridRow* record) {
    if (MoveRow(rows::kMoveFirst) != 1) {
        at_ = -1;
        if (newAt_ != 0) return false;
        record->record = 0;  // only the new row
        return true;
    }
    at_ = 0;
    record->record = 0;
    return true;
}

bool FoundSetRecordSource::Step(GridRow* record, int mode, int delta) {
    if (!Show(*record)) return false;
    if (MoveRow(mode) != 1) {
        at_ = -1;  // where a failed move leaves the row is not ours to know
        return false;
    }
    at_ += delta;
    record->record = static_cast<uint64_t>(at_);
    return true;
}

bool FoundSetRecordSource::MoveNext(GridRow* record) {
    if (IsNewRow(*record)) return false;
    // With records 0 to 4 and the new row at 5, a step from 4 ends here while the row stays where
    // it was.
    if (newAt_ >= 0 && record->record + 1 == static_cast<uint64_t>(newAt_)) {
        record->record = static_cast<uint64_t>(newAt_);
        return true;
    }
    return Step(record, rows::kMoveNext, 1);
}

bool FoundSetRecordSource::MovePrev(GridRow* record) {
    if (record->record == 0) return false;
    if (IsNewRow(*record)) {
        GridRow last{record->record - 1};
        if (!Show(last)) return false;
        *record = last;
        return true;
    }
    return Step(record, rows::kMovePrev, -1);
}

bool FoundSetRecordSource::MoveLast(GridRow* record) {
    if (newAt_ >= 0) {
        record->record = static_cast<uint64_t>(newAt_);
        return true;
    }
    GridRow first;
    if (!MoveFirst(&first)) return false;
    // The count of places moved from 0 is also the last record's place, so no separate count of
    // the found set is needed.
    at_ += MoveRowBy(kFarAhead);
    record->record = static_cast<uint64_t>(at_);
    return true;
}

bool FoundSetRecordSource::AddNewRow(GridRow* record) {
    if (newAt_ < 0) {
        GridRow last;
        // An empty found set (or one that cannot be read) starts at 0.
        newAt_ = MoveLast(&last) ? static_cast<int64_t>(last.record) + 1 : 0;
    }
    record->record = static_cast<uint64_t>(newAt_);
    return true;
}

int32_t FoundSetRecordSource::Skip(GridRow* record, int32_t n) {
    if (n == 0) return 0;
    if (IsNewRow(*record)) {
        // Backward only: the new row stands past the last record.
        if (n > 0 || newAt_ == 0) return 0;
        GridRow last{record->record - 1};
        if (!Show(last)) return 0;
        *record = last;
        // Stepping back onto the last record used one place: -3 from the new row at 5 becomes -2
        // from place 4, and the 1 is taken off the result again.
        return Skip(record, n + 1) - 1;
    }
    if (!Show(*record)) return 0;
    int32_t moved = MoveRowBy(n);
    at_ += moved;
    record->record = static_cast<uint64_t>(at_);
    // The new row counts as one more place: from 3 by 5, with the last record at 4 and the new row
    // at 5, the result is 2.
    if (n > 0 && moved < n && newAt_ >= 0 && at_ + 1 == newAt_) {
        record->record = static_cast<uint64_t>(newAt_);
        ++moved;
    }
    return moved;
}

int FoundSetRecordSource::CompareMain(const GridRow& later, const GridRow& earlier) {
    const int64_t d = static_cast<int64_t>(later.record) - static_cast<int64_t>(earlier.record);
    return static_cast<int>(d);
}

}  // namespace grid
