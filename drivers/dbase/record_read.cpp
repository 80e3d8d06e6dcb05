// Reading records in file order into the caller's record buffers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bulk_insert.h"
#include "diag_log.h"
#include "driver_state.h"
#include "field_values.h"
#include "index_order.h"
#include "index_search.h"
#include "index_write.h"
#include "locks.h"
#include "own_index.h"
#include "qengine.h"
#include "record_filter.h"
#include "record_io.h"
#include "slots.h"

namespace lqdbf {

// Reads record n into the table's image.
int ReadDbfRecord(DbfTable* t, uint32_t n, bool lockWanted, bool lockHeld) {
    if (!t) return kStatusNoTable;
    const int64_t count = ReadRecordCount(t);
    if (n == 0 || count < 0 || n > count) return kStatusNoRecord;
    bool lockedHere = false;
    if (t->shared && lockWanted && !lockHeld) {
        const int r = dlockRec(n);
        if (r != 0) return r;
        lockedHere = true;
    }
    if (CacheRead(t, n)) return 0;
    uint32_t got = 0;
    const uint64_t at = t->headerLength + static_cast<uint64_t>(n - 1) * t->recordLength;
    int r = ReadWithRetry(t->file, at, t->image.data(), t->recordLength, &got);
    // A file that ends inside a record its header counts is damaged.
    if (r == kShortRead) r = kStatusBadHeader;
    if (r != 0) {
        if (lockedHere) dunlockRec(n);
        return r;
    }
    RecordsFromFile(t, t->image.data(), t->recordLength);
    if (t->shared && !lockWanted && t->lockedRecord == n) dunlockRec(n);
    return 0;
}

namespace {


uint8_t* Bytes(RecordBuffer* b) { return reinterpret_cast<uint8_t*>(b); }
uint32_t BufferUsed(RecordBuffer* b) {
    uint32_t used;
    std::memcpy(&used, b, 4);
    return used;
}

// The record id follows the value offsets and the status byte.
void SetRecordId(DbfTable* t, RecordBuffer* b, uint32_t n) {
    std::memcpy(Bytes(b) + 8 + 4 * t->head.fieldCount + 1, &n, 4);
}

int RecordImageToBuffer(DbfTable* t, const uint8_t* image, uint32_t space, RecordBuffer* buffer,
                        FieldScratch& scratch) {
    if (image[0] == '*') return kRecordDeleted;
    const uint32_t fieldCount = t->head.fieldCount;
    if (space < t->head.recordIdSize + 4 * fieldCount + 9) return kStatusBufferFull;
    DataBuffInit(fieldCount, t->head.recordIdSize, buffer);
    uint32_t kept = 0;
    const bool someFields = t->readFields.size() == t->fields.size();
    for (const DbfField& f : t->layout) {
        if (f.valueType == kValUnsupported) continue;
        // A field the reader asked to leave out stays blank (no value).
        if (someFields && !t->readFields[kept]) {
            ++kept;
            continue;
        }
        const void* value = DbfFieldValuePointer(f, image + f.offset, TextCodePage(*t), &scratch);
        if (DataBuffSetValue(&t->fields[kept++], buffer, space, value) != 0) return kStatusBufferFull;
    }
    return 0;
}

int RecordImageToBuffer(DbfTable* t, uint32_t space, RecordBuffer* buffer) {
    FieldScratch scratch;
    return RecordImageToBuffer(t, t->image.data(), space, buffer, scratch);
}

// Where the records of a run come from.
struct RunSource {
    const uint32_t* ids = nullptr;  // a list of ids, or stepping from `start`
    uint32_t idCount = 0;
    uint32_t start = 0;
    int step = 1;
};

// Consecutive records read with one call and converted from the bytes read.
// A chunk lives for one fill only, so it holds nothing older than the
// record-by-record reads it replaces: those take no lock either, and the
// record count is read again for every chunk.
class RecordChunk {
public:
    explicit RecordChunk(DbfTable* t) : t_(t) {}

    // Reads up to `wanted` records from `first` on in the direction of
    // `step`; false when none is there. *status gets a read error.
    bool Load(int64_t first, int step, uint32_t wanted, int* status) {
        *status = 0;
        const int64_t last = ReadRecordCount(t_);
        if (last < 0 || first < 1 || first > last) return false;
        const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / t_->recordLength);
        const int64_t room = step > 0 ? last - first + 1 : first;
        const uint32_t k = static_cast<uint32_t>(std::min<int64_t>({perChunk, room, std::max<uint32_t>(wanted, 1)}));
        low_ = step > 0 ? first : first - k + 1;
        bytes_.resize(static_cast<size_t>(k) * t_->recordLength);
        uint32_t got = 0;
        const int r = ReadWithRetry(t_->file, RecordOffset(t_, static_cast<uint32_t>(low_)), bytes_.data(),
                                    static_cast<uint32_t>(bytes_.size()), &got);
        if (r != 0 && r != kShortRead) {
            *status = r;
            return false;
        }
        count_ = got / t_->recordLength;
        RecordsFromFile(t_, bytes_.data(), static_cast<size_t>(count_) * t_->recordLength);
        // A file that ends inside a record its header counts is damaged.
        if (count_ == 0) *status = kStatusBadHeader;
        short_ = count_ < k;
        return count_ > 0;
    }
    bool Holds(int64_t n) const { return n >= low_ && n < low_ + count_; }
    const uint8_t* Record(int64_t n) const { return bytes_.data() + static_cast<size_t>(n - low_) * t_->recordLength; }
    // The chunk ended early: the file is shorter than its header says.
    bool ShortAfter(int64_t n) const { return short_ && !Holds(n); }

private:
    DbfTable* t_;
    std::vector<uint8_t> bytes_;
    int64_t low_ = 0;
    uint32_t count_ = 0;
    bool short_ = false;
};

// Whether a run in file order may read by chunks: not while the bulk-insert
// cache holds records the file lacks, nor while this handle holds a record
// lock (a read of that record gives it up).
bool ChunkedReads(const DbfTable* t) { return !CacheRunning(t) && !(t->shared && t->lockedRecord != 0); }

// Records a filtered fill may leave out before it passes one anyway, so
// that a call returns (and the engine can show progress or stop) while long
// runs of records fail the filter; the engine goes on after that record.
constexpr uint32_t kMostLeftOut = 16 * (kChunkBytes + 1);

int FillInFileOrder(DbfTable* t, const RunSource& source, int32_t* count, uint32_t space, RecordBuffer* buffers) {
    const int32_t wanted = *count;
    int32_t filled = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    RecordChunk chunk(t);
    FieldScratch scratch, filterScratch;
    const bool filtering = Filtering(t);
    const uint32_t mostLeftOut = std::max<uint32_t>(1, kMostLeftOut / t->recordLength);
    uint32_t leftOut = 0;
    bool last = false;
    for (int64_t n = source.start; filled < wanted && !last && n >= 1 && n <= 0xFFFFFFFF; n += source.step) {
        if (!chunk.Holds(n)) {
            int r = 0;
            const bool shortened = chunk.ShortAfter(n);
            // A filtered fill reads whole chunks: most records are left out.
            const uint32_t more = filtering ? UINT32_MAX : static_cast<uint32_t>(wanted - filled);
            if (!chunk.Load(n, source.step, more, &r)) {
                CountLeftOut(t, leftOut);
                *count = filled;
                return shortened && r == 0 ? kStatusBadHeader : r;
            }
        }
        const uint8_t* image = chunk.Record(n);
        if (filtering && image[0] != '*' && !PassesFilter(t, image, filterScratch)) {
            if (++leftOut < mostLeftOut) continue;
            --leftOut;
            last = true;
        }
        auto* buffer = reinterpret_cast<RecordBuffer*>(out);
        const int r = RecordImageToBuffer(t, image, space, buffer, scratch);
        if (r == kRecordDeleted) continue;
        if (r == kStatusBufferFull) break;
        SetRecordId(t, buffer, static_cast<uint32_t>(n));
        const uint32_t used = BufferUsed(buffer);
        out += used;
        space -= used;
        ++filled;
    }
    CountLeftOut(t, leftOut);
    *count = filled;
    return 0;
}

// Fills up to *count buffers; *count gets the number filled. `idsUsed`
// (optional) gets how many ids of a list were taken, deleted ones included.
int FillRecords(DbfTable* t, const RunSource& source, int32_t* count, uint32_t space, RecordBuffer* buffers,
                uint32_t* idsUsed = nullptr) {
    if (!source.ids && ChunkedReads(t)) return FillInFileOrder(t, source, count, space, buffers);
    const int32_t wanted = *count;
    int32_t filled = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t position = 0;
    auto finish = [&](int status) {
        *count = filled;
        if (idsUsed) *idsUsed = position;
        return status;
    };
    for (int64_t n = source.start; filled < wanted; n += source.step) {
        uint32_t record;
        if (source.ids) {
            if (position >= source.idCount) break;
            record = source.ids[position++];
        } else {
            if (n <= 0 || n > 0xFFFFFFFF) break;
            record = static_cast<uint32_t>(n);
        }
        int r = ReadDbfRecord(t, record, false, false);
        if (r == kStatusNoRecord) break;
        if (r != 0) return finish(r);
        auto* buffer = reinterpret_cast<RecordBuffer*>(out);
        r = RecordImageToBuffer(t, space, buffer);
        if (r == kRecordDeleted) continue;
        if (r == kStatusBufferFull) {
            if (source.ids) --position;   // not taken: the next run starts with it
            break;
        }
        SetRecordId(t, buffer, record);
        const uint32_t used = BufferUsed(buffer);
        out += used;
        space -= used;
        ++filled;
    }
    return finish(0);
}

bool IndexOrder(SlotWord index) { return index != 0; }

// A record read alone costs about as much as taking this many bytes more
// into a chunk.
constexpr uint64_t kBytesPerRead = 4096;

// Ids that ascend close together (a found set's ids in file order, a join's
// qualifying records) are read by chunks: the records from the first id to
// the furthest following one that a chunk from it would hold, as long as
// the chunk costs no more than the reads it saves. The span in records, or
// 0 when no following id is that close.
uint32_t ChunkSpan(const DbfTable* t, const uint32_t* ids, uint32_t left) {
    const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / t->recordLength);
    uint32_t span = 0;
    for (uint32_t j = 1; j < left && ids[j] > ids[j - 1] && ids[j] - ids[0] < perChunk; ++j) {
        const uint32_t records = ids[j] - ids[0] + 1;
        if (uint64_t{records} * t->recordLength <= (j + 1) * kBytesPerRead) span = records;
    }
    return span;
}

// Whole records of the entries a search finds, one buffer after another.
class RecordSink : public SearchSink {
public:
    RecordSink(DbfTable* t, uint32_t space, RecordBuffer* buffers)
        : t_(t), left_(space), out_(reinterpret_cast<uint8_t*>(buffers)) {}
    int Take(uint32_t record, const uint8_t*, uint32_t) override {
        int r = ReadDbfRecord(t_, record, false, false);
        if (r != 0) return r;
        auto* buffer = reinterpret_cast<RecordBuffer*>(out_);
        r = RecordImageToBuffer(t_, left_, buffer);
        if (r != 0) return r;
        SetRecordId(t_, buffer, record);
        const uint32_t used = BufferUsed(buffer);
        out_ += used;
        left_ -= used;
        return 0;
    }

private:
    DbfTable* t_;
    uint32_t left_;
    uint8_t* out_;
};

int PrepareSearch(DbfTable* t) {
    int r = IndexesAtUse(t);
    if (r == 0) r = didxChk(t);
    return r == kStatusNoIndexFile ? kStatusIndexUnusable : r;
}

// Reads in the order of an index: ids are collected at most 100 at a time,
// then read. An id beyond the table's end shows a stale index: it is reset
// and the pass repeated once.
int ReadIndexRun(TableHandle* h, IndexOrderRequest request, int32_t* distance, int32_t* count, SlotWord space,
                 RecordBuffer* buffers) {
    DbfTable* t = SelectTable(h);
    const int32_t wanted = *count;
    *count = 0;
    if (t->shared) {
        const int r = dlockEdit(true);
        if (r != 0) return r;
    }
    int32_t filled = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t left = static_cast<uint32_t>(space);
    std::vector<uint32_t> ids;
    int r = 0;
    for (int retry = 0; filled < wanted;) {
        const uint32_t pass = static_cast<uint32_t>(std::min<int32_t>(wanted - filled, 100));
        r = CollectIndexOrder(t, request, pass, &ids, distance);
        if (r != 0 || ids.empty()) break;
        const int64_t last = ReadRecordCount(t);
        if (std::any_of(ids.begin(), ids.end(), [&](uint32_t n) { return n == 0 || n > last; })) {
            if (retry++ > 0) {
                r = kStatusIndexUnusable;
                break;
            }
            ResetIndex(t, request.index);
            continue;
        }
        RunSource source;
        source.ids = ids.data();
        source.idCount = static_cast<uint32_t>(ids.size());
        int32_t got = static_cast<int32_t>(ids.size());
        uint32_t taken = 0;
        r = FillRecords(t, source, &got, left, reinterpret_cast<RecordBuffer*>(out), &taken);
        for (int32_t i = 0; i < got; ++i) {
            const uint32_t used = BufferUsed(reinterpret_cast<RecordBuffer*>(out));
            out += used;
            left -= used;
        }
        filled += got;
        // A record deleted by another program is passed over; only a full
        // buffer or an error ends the run early.
        if (r != 0 || taken < ids.size()) break;
        const bool forward = request.start == OrderStart::kFirst || request.start == OrderStart::kAfter ||
                             (request.start == OrderStart::kAt && request.distance >= 0);
        request.start = forward ? OrderStart::kAfter : OrderStart::kBefore;
        request.key = nullptr;
        request.record = ids.back();
        distance = nullptr;
    }
    if (t->shared) dunlockEdit();
    *count = filled;
    return r;
}

int ReadRun(TableHandle* h, SlotWord index, uint32_t start, int step, int32_t* count, SlotWord space,
            RecordBuffer* buffers) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) {
        *count = 0;
        return 0;
    }
    if (IndexOrder(index)) return kStatusIndexUnusable;
    RunSource source;
    source.start = start;
    source.step = step;
    return FillRecords(t, source, count, static_cast<uint32_t>(space), buffers);
}

uint32_t LastRecord(DbfTable* t) {
    const int64_t n = ReadRecordCount(t);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Steps `distance` live records from `from`; *reached is the record landed on.
int MoveInFileOrder(DbfTable* t, uint32_t from, int32_t distance, int32_t* moved, uint32_t* reached) {
    const uint32_t last = LastRecord(t);
    const int step = distance < 0 ? -1 : 1;
    const uint32_t goal = static_cast<uint32_t>(distance < 0 ? -static_cast<int64_t>(distance) : distance);
    const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / t->recordLength);
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * t->recordLength);
    uint32_t steps = 0;
    *reached = from;
    int64_t n = static_cast<int64_t>(from) + step;
    while (steps < goal && n >= 1 && n <= last) {
        // The chunk covers records [low, low + k) in the direction of travel.
        const uint32_t k = static_cast<uint32_t>(std::min<int64_t>(perChunk, step > 0 ? last - n + 1 : n));
        const int64_t low = step > 0 ? n : n - k + 1;
        uint32_t got = 0;
        const uint64_t at = t->headerLength + static_cast<uint64_t>(low - 1) * t->recordLength;
        const int r = ReadWithRetry(t->file, at, chunk.data(), k * t->recordLength, &got);
        if (r != 0 && r != kShortRead) return r;
        if (got < k * t->recordLength) return kStatusBadHeader;
        for (uint32_t i = 0; i < k && steps < goal; ++i, n += step) {
            const size_t index = static_cast<size_t>(n - low) * t->recordLength;
            if (FlagFromFile(t, chunk[index]) == '*') continue;
            ++steps;
            *reached = static_cast<uint32_t>(n);
        }
    }
    *moved = static_cast<int32_t>(steps) * step;
    return 0;
}

}  // namespace
}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int ReadRecord(TableHandle* h, const uint32_t* countBlock, const uint32_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord lock) {
    DbfTable* t = SelectTable(h);
    const uint32_t count = lock ? std::min<uint32_t>(countBlock[0], 1) : countBlock[0];
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t left = static_cast<uint32_t>(space);
    // A chunk lives for this call only, like the chunks of a run in file order.
    const bool chunked = !lock && count > 1 && ChunkedReads(t);
    RecordChunk chunk(t);
    FieldScratch scratch;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = ids[i];
        const bool held = t->lockedRecord == n && n != 0;
        const bool lockedHere = lock && t->shared && !held;
        auto* buffer = reinterpret_cast<RecordBuffer*>(out);
        if (chunked && n != 0 && !chunk.Holds(n))
            if (const uint32_t span = ChunkSpan(t, ids + i, count - i); span > 0) {
                int status = 0;
                chunk.Load(n, 1, span, &status);  // not loaded: the record is read alone, with its error
            }
        int r = 0;
        if (chunked && n != 0 && chunk.Holds(n)) {
            r = RecordImageToBuffer(t, chunk.Record(n), left, buffer, scratch);
        } else {
            r = ReadDbfRecord(t, n, lock != 0, held);
            if (r == 0) r = RecordImageToBuffer(t, left, buffer);
        }
        if (r == kRecordDeleted) r = kStatusNoRecord;
        if (r == kStatusBufferFull) return 0;
        if (r != 0) {
            if (lockedHere && t->lockedRecord == n) dunlockRec(n);
            return r;
        }
        SetRecordId(t, buffer, n);
        const uint32_t used = BufferUsed(buffer);
        out += used;
        left -= used;
    }
    return 0;
}

VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (IndexOrder(index) && *count > 0)
        return ReadIndexRun(h, {static_cast<uint32_t>(index), OrderStart::kFirst}, nullptr, count, space, buffers);
    return ReadRun(h, index, 1, 1, count, space, buffers);
}

VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (IndexOrder(index) && *count > 0)
        return ReadIndexRun(h, {static_cast<uint32_t>(index), OrderStart::kLast}, nullptr, count, space, buffers);
    return ReadRun(h, index, LastRecord(SelectTable(h)), -1, count, space, buffers);
}

VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    if (IndexOrder(index) && *count > 0)
        return ReadIndexRun(h, {static_cast<uint32_t>(index), OrderStart::kAfter, key, id ? *id : 0}, nullptr, count,
                            space, buffers);
    const uint32_t from = id ? *id : 0;
    return ReadRun(h, index, from + 1, 1, count, space, buffers);
}

VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    if (IndexOrder(index) && *count > 0)
        return ReadIndexRun(h, {static_cast<uint32_t>(index), OrderStart::kBefore, key, id ? *id : 0}, nullptr, count,
                            space, buffers);
    const uint32_t from = id ? *id : LastRecord(SelectTable(h)) + 1;
    if (from <= 1) {
        *count = 0;
        return 0;
    }
    return ReadRun(h, index, from - 1, -1, count, space, buffers);
}

VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* distance,
                             int32_t* count, SlotWord space, RecordBuffer* buffers) {
    DbfTable* t = SelectTable(h);
    if (IndexOrder(index)) {
        IndexOrderRequest request{static_cast<uint32_t>(index), OrderStart::kAt, key, id ? *id : 0, *distance};
        if (!id || *id == 0) request.start = *distance < 0 ? OrderStart::kLast : OrderStart::kFirst;
        if (*count <= 0) {
            std::vector<uint32_t> ignored;
            const int r = CollectIndexOrder(t, request, 0, &ignored, distance);
            *count = 0;
            return r;
        }
        return ReadIndexRun(h, request, distance, count, space, buffers);
    }
    const uint32_t from = id && *id ? *id : 1;
    const int64_t last = ReadRecordCount(t);
    if (last < 0 || from > last) {
        *count = 0;
        *distance = 0;
        return 0;
    }
    if (const int flushed = CacheFlush(t)) return flushed;
    int32_t moved = 0;
    uint32_t reached = from;
    const int r = MoveInFileOrder(t, from, *distance, &moved, &reached);
    if (r != 0) return r;
    *distance = moved;
    if (*count <= 0) {
        *count = 0;
        return 0;
    }
    RunSource source;
    source.start = reached;
    source.step = moved < 0 ? -1 : 1;
    return FillRecords(t, source, count, static_cast<uint32_t>(space), buffers);
}

VLMR_EXPORT int Search(TableHandle* h, SlotWord index, const void* key, SlotWord mode, int32_t* count, SlotWord space,
                       RecordBuffer* buffers) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) return 0;
    const int r = PrepareSearch(t);
    if (r != 0) return r;
    RecordSink sink(t, static_cast<uint32_t>(space), buffers);
    return didxSearch(t, static_cast<uint32_t>(index), key, static_cast<int>(mode), count, sink);
}

VLMR_EXPORT int SearchNext(TableHandle* h, SlotWord index, const void* key, const void* lastKey,
                           const uint32_t* lastRecord, SlotWord mode, int32_t* count, SlotWord space,
                           RecordBuffer* buffers) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) return 0;
    const int r = PrepareSearch(t);
    if (r != 0) return r;
    RecordSink sink(t, static_cast<uint32_t>(space), buffers);
    return didxSearchNext(t, static_cast<uint32_t>(index), key, lastKey, lastRecord ? *lastRecord : 0,
                          static_cast<int>(mode), count, sink);
}

VLMR_EXPORT int UnlockRecord(TableHandle* h) {
    DbfTable* t = SelectTable(h);
    if (t->shared && t->lockedRecord != 0) dunlockRec(t->lockedRecord);
    return 0;
}
