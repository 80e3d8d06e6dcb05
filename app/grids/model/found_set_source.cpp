#include "found_set_source.h"

#include <cstdint>

#include "rows.h"

namespace grid {

namespace {

// Far enough to reach the last record of any found set in one move.
constexpr int32_t kFarAhead = 0x3FFFFFFF;

}  // namespace

bool FoundSetRecordSource::Show(const GridRow& record) {
    const auto want = static_cast<int64_t>(record.record);
    if (at_ == want) return true;
    if (at_ < 0) {
        if (rows::RowMoveTableRecord(row_, table_, rows::kMoveFirst) != 1) return false;
        at_ = 0;
    }
    const int64_t distance = want - at_;
    if (distance > kFarAhead || distance < -kFarAhead) return false;
    at_ += rows::RowMoveTableRecordBy(row_, table_, static_cast<int32_t>(distance));
    return at_ == want;
}

bool FoundSetRecordSource::MoveFirst(GridRow* record) {
    if (rows::RowMoveTableRecord(row_, table_, rows::kMoveFirst) != 1) {
        at_ = -1;
        return false;
    }
    at_ = 0;
    record->record = 0;
    return true;
}

bool FoundSetRecordSource::Step(GridRow* record, int mode, int delta) {
    if (!Show(*record)) return false;
    if (rows::RowMoveTableRecord(row_, table_, mode) != 1) {
        at_ = -1;  // where a failed move leaves the row is not ours to know
        return false;
    }
    at_ += delta;
    record->record = static_cast<uint64_t>(at_);
    return true;
}

bool FoundSetRecordSource::MoveNext(GridRow* record) { return Step(record, rows::kMoveNext, 1); }

bool FoundSetRecordSource::MovePrev(GridRow* record) {
    if (record->record == 0) return false;
    return Step(record, rows::kMovePrev, -1);
}

bool FoundSetRecordSource::MoveLast(GridRow* record) {
    GridRow first;
    if (!MoveFirst(&first)) return false;
    at_ += rows::RowMoveTableRecordBy(row_, table_, kFarAhead);
    record->record = static_cast<uint64_t>(at_);
    return true;
}

int32_t FoundSetRecordSource::Skip(GridRow* record, int32_t n) {
    if (!Show(*record)) return 0;
    const int32_t moved = rows::RowMoveTableRecordBy(row_, table_, n);
    at_ += moved;
    record->record = static_cast<uint64_t>(at_);
    return moved;
}

int FoundSetRecordSource::CompareMain(const GridRow& later, const GridRow& earlier) {
    const int64_t d = static_cast<int64_t>(later.record) - static_cast<int64_t>(earlier.record);
    return static_cast<int>(d);
}

}  // namespace grid
