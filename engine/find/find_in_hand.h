// The found record a run holds while the caller's record callback runs:
// FndFoundRecord hands it to the callback so that the caller need not read
// the record again by its id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver_interface.h"
#include "qengine.h"
#include "qengine_find.h"

namespace qengine::find {

// Most bytes of records one batched driver read asks for.
inline constexpr uint32_t kReadBatchBytes = 65535;
// Records read between two steps of the progress indicator.
inline constexpr int32_t kRecordsPerProgressStep = 50;

// Marks `record` (every field converted, its id at `recordId`) as the
// record in hand for the life of the holder; holders nest.
class RecordInHand {
public:
    RecordInHand(const void* recordId, const RecordBuffer* record);
    ~RecordInHand();
    RecordInHand(const RecordInHand&) = delete;
    RecordInHand& operator=(const RecordInHand&) = delete;

private:
    const void* outerId_;
    const RecordBuffer* outerRecord_;
};

// Records of a run that holds only ids, read in batches for a caller's
// record callback and paired with their ids: a record the driver leaves
// out (deleted meanwhile), or a batch that cannot be read, pairs with
// nothing and the callback reads by id. Tables with 4-byte ids only.
class RecordBatch {
public:
    explicit RecordBatch(TableHandle* table) : table_(table) {}
    // Reads the records of ids[0..n) that fit one batch; the number of ids
    // the batch covers.
    size_t Read(const uint32_t* ids, size_t n);
    // The record of the batch's next id when it is that id's; null otherwise.
    const RecordBuffer* Take(uint32_t id);

private:
    TableHandle* table_;
    std::vector<uint8_t> buffer_;
    const uint8_t* next_ = nullptr;
    uint32_t left_ = 0;
};

// Reads of one table that follow one another for the life of the holder
// (a run of index searches, the records of a slice of found ids read one by
// one): the driver of a shared table may keep its lock and its checks from
// one read to the next, for a short while at a time, so that another user
// still gets a turn. Drivers without such a hold ignore it.
class TableReadHold {
public:
    explicit TableReadHold(TableHandle* h) : h_(h) { XSetTableProperty(h_, kTablePropertyIndexReadHold, 1); }
    ~TableReadHold() { XSetTableProperty(h_, kTablePropertyIndexReadHold, 0); }
    TableReadHold(const TableReadHold&) = delete;
    TableReadHold& operator=(const TableReadHold&) = delete;

private:
    TableHandle* h_;
};

}  // namespace qengine::find
