// Reference rows: records found at the source that are kept only by their
// source record id until first read, then completed ten at a time with one
// source read.
#include <cstring>
#include <map>
#include <vector>

#include "byte_order.h"
#include "scratch_table.h"
#include "slots.h"

namespace lqzdb {
namespace {


// Turns reference rows, which hold only a header and a source record id, into full records in
// batches of up to ten. One entry point walks the record chain from a position, the other takes
// the places out of an array of record ids. Both hand a list of pending rows to the same batch
// step, which reads the source, matches the returned buffers to the rows by source id and rewrites
// each row in the heap. Completing a row can move it, so the list carries the new places back.
struct PendingRow {
    uint32_t position = kNone, length = 0;
    std::vector<uint8_t> sourceId;
};

// The reference rows along the chain from `position` (which is one), at
// most ten; full records between them are passed over.
int GatherRows(ScratchTable* t, uint32_t position, std::vector<PendingRow>* rows) {
    for (uint32_t at = position; !IsChainEnd(t, at) && rows->size() < static_cast<size_t>(kBatchBuffers);) {
        const int r = ReadStoredRecord(t, at, 0, false);
        // A cancelled status still comes with the record in the image, so the walk goes on.
        if (r != 0 && r != kEngineCancelled) return r;
        if (ImageIsRow(t)) {
            const uint8_t* id = t->image.data() + kHeaderSize;
            // The id is copied out because the next read overwrites the image.
            rows->push_back({at, ImageLength(t), std::vector<uint8_t>(id, id + t->sourceIdSize)});
        }
        at = ImageNext(t);
    }
    return 0;
}

// Reads the rows' records from the source and puts each returned buffer
// (source layout) beside the row it belongs to.
int MatchFetchedRecords(ScratchTable* t, const std::vector<PendingRow>& rows, std::vector<const uint8_t*>* matched) {
    std::vector<uint8_t> ids;
    for (const PendingRow& p : rows) ids.insert(ids.end(), p.sourceId.begin(), p.sourceId.end());
    // Room the source leaves unfilled must read as a used size of 0, which ends the loop over the
    // buffers.
    std::fill(t->sourceBuffers.begin(), t->sourceBuffers.end(), 0);
    int32_t count = static_cast<int32_t>(rows.size());
    int r = XReadRecord(t->source, AsWord(&count), AsWord(ids.data()), t->sourceBufferSize,
                        AsWord(t->sourceBuffers.data()), 0);
    if (r != 0) return r;
    // With 3 fields the source id starts at 8 + 12 + 1 = 21 in each buffer.
    const uint32_t sourceIdAt = 8 + 4 * t->head.fieldCount + 1;
    // Matching by id makes the order of the returned records irrelevant. The pointers lead into
    // sourceBuffers and hold only until it is filled again.
    std::map<std::vector<uint8_t>, const uint8_t*> byId;
    const uint8_t* at = t->sourceBuffers.data();
    const uint8_t* end = at + t->sourceBufferSize;
    for (size_t i = 0; i < rows.size() && at + sourceIdAt + t->sourceIdSize <= end; ++i) {
        const uint32_t used = bytes::Get32(at);
        if (used == 0) break;
        byId.emplace(std::vector<uint8_t>(at + sourceIdAt, at + sourceIdAt + t->sourceIdSize), at);
        at += used;
    }
    matched->clear();
    for (const PendingRow& p : rows) {
        const auto it = byId.find(p.sourceId);
        if (it == byId.end()) return kStatusSourceGone;
        matched->push_back(it->second);
    }
    return 0;
}

// Turns one reference row into the full record the source returned.
int CompleteRow(ScratchTable* t, PendingRow* row, const uint8_t* fetched) {
    std::vector<uint8_t> work(t->head.recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(work.data());
    if (DataBuffCopyBuff(t->sourceIdSize, reinterpret_cast<const RecordBuffer*>(fetched), t->head.recordIdSize,
                         static_cast<uint32_t>(work.size()), b) != 0)
        return kStatusBufferSmall;
    uint8_t* id = BufferRecordId(t, b);
    std::memcpy(id, row->sourceId.data(), t->sourceIdSize);
    // The header alone brings the chain links into the image; RewriteRecord writes them unchanged
    // when the record keeps its place.
    int r = ReadStoredRecord(t, row->position, row->length, true);
    if (r != 0 && r != kEngineCancelled) return r;
    uint32_t length = 0;
    r = PackRecord(t, b, true, t->hasMemos, &length);
    if (r != 0) return r;
    // RewriteRecord finds the old record through this id and leaves the new place in it.
    SetIdPlace(t, id, row->position, row->length);
    r = RewriteRecord(t, id, length);
    if (r != 0) return r;
    row->position = IdPosition(t, id) & kPositionMask;
    row->length = IdLength(t, id);
    return 0;
}

// A batch of one never splits again, so the recursion is one level deep.
int CompleteRowList(ScratchTable* t, std::vector<PendingRow>* rows) {
    if (rows->empty()) return 0;
    if (!t->source) return kStatusSourceGone;
    std::vector<const uint8_t*> matched;
    int r = MatchFetchedRecords(t, *rows, &matched);
    if (r == kStatusNoRecord && rows->size() > 1) {
        // The source failed the batch: ask row by row to tell which is gone.
        for (PendingRow& p : *rows) {
            std::vector<PendingRow> one{p};
            r = CompleteRowList(t, &one);
            if (r != 0) return r;
            // Hands the new place back to the caller's list.
            p = one[0];
        }
        return 0;
    }
    if (r == kStatusNoRecord) r = kStatusSourceGone;
    if (r != 0) return r;
    const bool copying = t->copyingIn;
    t->copyingIn = true;
    // The loop stops on a failure instead of returning, so copyingIn is put back either way.
    for (size_t i = 0; i < rows->size() && r == 0; ++i) r = CompleteRow(t, &(*rows)[i], matched[i]);
    t->copyingIn = copying;
    return r;
}

}  // namespace

// The record at `position` must be a reference row: the first list entry is taken as its new
// place.
int CompleteRowsFrom(ScratchTable* t, uint32_t position, uint32_t* newPosition, uint32_t* newLength) {
    std::vector<PendingRow> rows;
    int r = GatherRows(t, position, &rows);
    if (r == 0) r = CompleteRowList(t, &rows);
    if (r != 0) return r;
    *newPosition = rows.front().position;
    *newLength = rows.front().length;
    return 0;
}

// Each id must begin with its source record id. A count of 23 runs as batches of 10, 10 and 3, and
// a batch's ids are updated only after all its rows are complete.
int CompleteRowsAt(ScratchTable* t, uint8_t* ids, int32_t count, uint32_t stride) {
    for (int32_t first = 0; first < count; first += kBatchBuffers) {
        std::vector<PendingRow> rows;
        const int32_t n = std::min(count - first, kBatchBuffers);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* id = ids + static_cast<size_t>(first + i) * stride;
            rows.push_back({IdPosition(t, id) & kPositionMask, IdLength(t, id),
                            std::vector<uint8_t>(id, id + t->sourceIdSize)});
        }
        const int r = CompleteRowList(t, &rows);
        if (r != 0) return r;
        for (int32_t i = 0; i < n; ++i)
            SetIdPlace(t, ids + static_cast<size_t>(first + i) * stride, rows[static_cast<size_t>(i)].position,
                       rows[static_cast<size_t>(i)].length);
    }
    return 0;
}

}  // namespace lqzdb
