/*
 * Lends the record being delivered to the caller's callback through a per-thread slot, and reads
 * such records in batches. After Read, Take goes through the covered ids in the order given, as it
 * only walks forward.
 */
#include "find/find_in_hand.h"

#include <algorithm>
#include <cstring>

#include "core/record_buffer_layout.h"

namespace qengine::find {
namespace {

struct InHand {
    const void* id = nullptr;
    const RecordBuffer* record = nullptr;
};

thread_local InHand g_inHand;

}  // namespace

RecordInHand::RecordInHand(const void* recordId, const RecordBuffer* record)
    : outerId_(g_inHand.id), outerRecord_(g_inHand.record) {
    g_inHand = {recordId, record};
}

RecordInHand::~RecordInHand() { g_inHand = {outerId_, outerRecord_}; }

namespace {
}

size_t RecordBatch::Read(const uint32_t* ids, size_t n) {
    const uint32_t recordSize = std::max<uint32_t>(table_->recordSize, 16);
    // 1000-byte records give 65 ids; a record larger than the batch still gets one, and the buffer
    // grows to fit.
    const size_t covered = std::min<size_t>(n, std::max<uint32_t>(1, kReadBatchBytes / recordSize));
    buffer_.resize(std::max<size_t>(kReadBatchBytes, recordSize));
    uint32_t count = static_cast<uint32_t>(covered);
    if (XReadRecord(table_, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(ids),
                    static_cast<SlotWord>(buffer_.size()), reinterpret_cast<SlotWord>(buffer_.data()), 0) != 0)
        count = 0;
    left_ = std::min<uint32_t>(count, static_cast<uint32_t>(covered));
    next_ = buffer_.data();
    // Unchanged by a failed read, so the caller's loop still advances.
    return covered;
}

const RecordBuffer* RecordBatch::Take(uint32_t id) {
    // A mismatch keeps the position: if 6 of ids 5, 6, 7 is left out, Take(6) sees 7 and returns
    // null, then Take(7) matches.
    if (left_ == 0 || std::memcmp(next_ + StatusOffset(table_->fieldCount) + 1, &id, 4) != 0) return nullptr;
    const auto* record = reinterpret_cast<const RecordBuffer*>(next_);
    next_ += BufferUsed(next_);
    --left_;
    return record;
}

}  // namespace qengine::find

VLMR_EXPORT const RecordBuffer* FndFoundRecord(const void* recordId) {
    using qengine::find::g_inHand;
    // Compares addresses, not id values: a copied id yields null.
    return recordId && recordId == g_inHand.id ? g_inHand.record : nullptr;
}
