/*
 * Presents a driver's select as a cache table whose callbacks fetch and change rows through that
 * select. Both entry functions open the select, size one record buffer for it, fill a callback
 * block and create the cache, with a SelectSource as the context handed to the callbacks. Reads go
 * from the driver into the record and on into the cache row, and writes go the other way. The
 * record id travels with the row, so that later calls can address the same record. The entry
 * function owns the SelectSource until the cache exists; after that the cache's close callback
 * frees it.
 */
#include "sql_select_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../../drivers/scratch/cache_callbacks.h"
#include "qengine_sql.h"
#include "sql_result.h"

namespace qengine::sql {
namespace {

using namespace cache_source;

constexpr uint32_t kFirstMemoRead = 16384;
constexpr uint32_t kMemoHeadSize = 257;

struct SelectSource {
    TableHandle* select = nullptr;
    TableHandle* result = nullptr;
    // The one buffer shared by reads, writes and rereads by id. ReadMemo takes the record id from
    // it, so a row's memos have to be read before anything else refills it.
    std::vector<uint8_t> record;
    uint32_t recordIdSize = 0;  // 0: read-only
    bool closing = false;
    // True while XCreateCache runs and the entry function still owns the source, which makes
    // CloseSource leave it alone.
    bool creating = false;
    // Memo bytes of the row filled last; they stay here until the next fill clears them.
    std::vector<std::vector<uint8_t>> memos;
};

SelectSource* SourceOf(SlotWord context) { return reinterpret_cast<SelectSource*>(context); }
// The id follows 8 bytes, 4 bytes per field and 1 more byte, so with 3 fields it starts at offset
// 21. The offset depends on the field count, so each buffer needs the count of its own table.
uint8_t* IdIn(uint32_t fieldCount, void* buffer) { return static_cast<uint8_t*>(buffer) + 8 + 4 * fieldCount + 1; }

// A source whose select was never opened is just deleted. The entry functions reset select to null
// after a failed open, so that no close is tried on it.
void Free(SelectSource* s) {
    if (!s) return;
    if (s->select) XCloseSelect(s->select);
    delete s;
}

// A memo value of the select's current row: the first read takes 16384
// bytes; a longer value is read again at its reported length.
int ReadMemo(SelectSource& s, uint32_t field, std::vector<uint8_t>& out) {
    uint32_t room = kFirstMemoRead;
    const uint8_t* id = IdIn(s.select->fieldCount, s.record.data());
    // The length is asked for anew on each try, since the value may be longer than the last
    // report. After eight tries without a fit the read gives up.
    for (int tries = 0; tries < 8; ++tries) {
        out.assign(room, 0);
        uint8_t flag = 0;
        uint32_t length = room, needed = 0;
        const int r = XReadSelectMemo(s.select, reinterpret_cast<SlotWord>(id), field, reinterpret_cast<SlotWord>(&flag),
                                      reinterpret_cast<SlotWord>(&length), reinterpret_cast<SlotWord>(out.data()),
                                      reinterpret_cast<SlotWord>(&needed), 0);
        if (r != 0) return r;
        if (needed <= room) {
            out.resize(std::min(length, room));
            return 0;
        }
        // Grows by at least 1024 bytes: a needed length of 20000 gives room for 20000, while 16385
        // gives 17408.
        room = std::max(needed, room + 1024);
    }
    return kEngineOutOfMemory;
}

// The select's current row into a row of the result.
int FillSelectedRow(SelectSource& s, TableHandle* cache, uint32_t size, RecordBuffer* row) {
    s.memos.clear();
    std::vector<size_t> memoFields;
    for (uint32_t i = 0; i < cache->fieldCount && i < s.select->fieldCount; ++i) {
        const FieldDescriptor& in = s.select->fields[i];
        if (in.valueType == kValueMemo || in.valueType == kValuePicture) {
            std::vector<uint8_t> data;
            if (int r = ReadMemo(s, i, data); r != 0) return r;
            // An empty memo is never set, so the field keeps the state the row came with.
            if (data.empty()) continue;
            // Memo text gets a closing zero byte if it has none, so 5 bytes of text are passed on
            // as 6. Pictures keep their exact length.
            if (in.valueType == kValueMemo && data.back() != 0) data.push_back(0);
            s.memos.push_back(std::move(data));
            memoFields.push_back(i);
            continue;
        }
        DataBuffSetValue(&cache->fields[i], row, size, DataBuffGetValuePtr(&in, cache_source::AsRecordBuffer(s.record.data())));
    }
    // Memos are set only after every one has been read, so a failed driver read returns before any
    // memo is put into the row.
    for (size_t m = 0; m < memoFields.size(); ++m)
        if (SetMemoValue(&cache->fields[memoFields[m]], row, size, s.memos[m].data(),
                         static_cast<uint32_t>(s.memos[m].size())) != 0)
            return kEngineOutOfMemory;
    // A read-only result has no record ids, so there is nothing to carry over.
    if (s.recordIdSize)
        std::memcpy(IdIn(cache->fieldCount, row), IdIn(s.select->fieldCount, s.record.data()), s.recordIdSize);
    return 0;
}

int ReadNextSelectedRow(TableHandle* cache, SlotWord context, SlotWord size, RecordBuffer* row) {
    SelectSource& s = *SourceOf(context);
    if (!s.select) return cache_source::kNoMoreRows;
    std::fill(s.record.begin(), s.record.end(), 0);
    SlotWord end = 0;
    const int r = XReadSelect(s.select, static_cast<SlotWord>(s.record.size()), reinterpret_cast<SlotWord>(s.record.data()),
                              reinterpret_cast<SlotWord>(&end));
    // Negative results are passed on as errors; a positive one ends the rows just as the end flag
    // does.
    if (r != 0) return r < 0 ? r : cache_source::kNoMoreRows;
    if (end) return cache_source::kNoMoreRows;
    return FillSelectedRow(s, cache, static_cast<uint32_t>(size), row);
}

int ReadSelectedById(SelectSource& s, const uint8_t* id) {
    std::fill(s.record.begin(), s.record.end(), 0);
    int32_t count = 1;
    // The id is copied into 32-bit words so that the driver gets an aligned address, which a
    // pointer into a packed row need not be. A 6-byte id takes 2 words plus 1 spare.
    std::vector<uint32_t> aligned((s.recordIdSize + 3) / 4 + 1, 0);
    std::memcpy(aligned.data(), id, s.recordIdSize);
    return XReadSelectRecord(s.select, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(aligned.data()),
                             reinterpret_cast<SlotWord>(s.record.data()), static_cast<SlotWord>(s.record.size()), 0);
}

int ReadSelectedRowById(TableHandle* cache, SlotWord context, const uint8_t* id, SlotWord, SlotWord size, RecordBuffer* row) {
    SelectSource& s = *SourceOf(context);
    if (!s.recordIdSize) return kEngineAccessDenied;
    if (int r = ReadSelectedById(s, id); r != 0) return r;
    return FillSelectedRow(s, cache, static_cast<uint32_t>(size), row);
}

int CountSelectedRows(TableHandle*, SlotWord context, int32_t* count, SlotWord) {
    SelectSource& s = *SourceOf(context);
    // A count below zero is treated as a failure even when the call itself succeeds.
    if (XRecordCount(s.select, reinterpret_cast<SlotWord>(count), 0) == 0 && *count >= 0) return 0;
    return kEngineBadArgument;
}

// Plain values of a result row into a fresh select record.
void RowToRecord(SelectSource& s, TableHandle* cache, RecordBuffer* row, uint32_t bit) {
    std::fill(s.record.begin(), s.record.end(), 0);
    DataBuffInit(s.select->fieldCount, s.select->recordIdSize, cache_source::AsRecordBuffer(s.record.data()));
    for (uint32_t i = 0; i < cache->fieldCount && i < s.select->fieldCount; ++i) {
        const FieldDescriptor& f = s.select->fields[i];
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) continue;
        // Flags of 0 let a field through for both operations, while flags of 2 let it through for
        // a modify but not for an insert.
        if (!(f.flags == 0 || (f.flags & bit))) continue;
        DataBuffSetValue(&f, cache_source::AsRecordBuffer(s.record.data()), static_cast<uint32_t>(s.record.size()),
                         DataBuffGetValuePtr(&cache->fields[i], row));
    }
    // The id goes in after DataBuffInit, which would otherwise run over a record that already
    // holds it.
    std::memcpy(IdIn(s.select->fieldCount, s.record.data()), IdIn(cache->fieldCount, row), s.recordIdSize);
}

int InsertSelectedRow(TableHandle* cache, SlotWord context, RecordBuffer* row) {
    SelectSource& s = *SourceOf(context);
    if (!s.recordIdSize) return kEngineAccessDenied;
    RowToRecord(s, cache, row, 4);
    if (int r = XInsertSelectRecord(s.select, reinterpret_cast<SlotWord>(s.record.data()), 0); r != 0) return r;
    // The row takes the id the record holds after the insert, so later modifies and deletes
    // address the stored record.
    std::memcpy(IdIn(cache->fieldCount, row), IdIn(s.select->fieldCount, s.record.data()), s.recordIdSize);
    // Values the source completed as it stored the record (defaults, keys)
    // come back into the row; a row holds any record of the table.
    const uint32_t capacity = DataBuffRecSize(cache);
    for (uint32_t i = 0; i < cache->fieldCount && i < s.select->fieldCount; ++i) {
        const FieldDescriptor& f = s.select->fields[i];
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) continue;
        const void* stored = DataBuffGetValuePtr(&f, cache_source::AsRecordBuffer(s.record.data()));
        const void* given = DataBuffGetValuePtr(&cache->fields[i], row);
        // Two null values count as equal, and a null against a value as different. The comparison
        // is reached only when both pointers are set.
        const bool same = (!stored && !given) || (stored && given && DataBuffCmpValues(&f, stored, given, 0) == 0);
        if (!same) DataBuffSetValue(&cache->fields[i], row, capacity, stored);
    }
    return 0;
}

int ModifySelectedRow(TableHandle* cache, SlotWord context, RecordBuffer* row, SlotWord) {
    SelectSource& s = *SourceOf(context);
    if (!s.recordIdSize) return kEngineAccessDenied;
    RowToRecord(s, cache, row, 2);
    if (int r = XModifySelectRecord(s.select, reinterpret_cast<SlotWord>(s.record.data()), 0); r != 0) return r;
    std::vector<uint8_t> id(IdIn(cache->fieldCount, row), IdIn(cache->fieldCount, row) + s.recordIdSize);
    // The record is read again under the row's id, and the id found there is copied back into the
    // row. The other reread values stay in the record buffer.
    if (int r = ReadSelectedById(s, id.data()); r != 0) return r;
    std::memcpy(IdIn(cache->fieldCount, row), IdIn(s.select->fieldCount, s.record.data()), s.recordIdSize);
    return 0;
}

int DeleteSelectedRows(TableHandle* cache, SlotWord context, SlotWord count, const uint8_t* ids) {
    SelectSource& s = *SourceOf(context);
    if (!s.recordIdSize) return kEngineAccessDenied;
    std::vector<uint32_t> own((static_cast<size_t>(count) * s.recordIdSize + 3) / 4 + 1, 0);
    auto* to = reinterpret_cast<uint8_t*>(own.data());
    // The ids arrive spaced by the cache's id size but go out packed by the select's, so the two
    // strides must stay separate. Three 6-byte ids fill 18 bytes of a 24-byte buffer.
    for (SlotWord i = 0; i < count; ++i) std::memcpy(to + i * s.recordIdSize, ids + i * cache->recordIdSize, s.recordIdSize);
    return count > 0 ? XDeleteSelectRecord(s.select, count, reinterpret_cast<SlotWord>(own.data())) : 0;
}

int WriteSelectedMemo(TableHandle* cache, SlotWord context, const uint8_t* id, SlotWord field, const uint8_t* data,
                 SlotWord length) {
    SelectSource& s = *SourceOf(context);
    // The sign is tested before the cast, because a negative field would turn into a large
    // unsigned index.
    if (!s.recordIdSize || field < 0 || static_cast<uint32_t>(field) >= cache->fieldCount) return kEngineAccessDenied;
    const uint32_t flags = cache->fields[field].flags;
    if (!(flags == 0 || (flags & 2))) return kEngineAccessDenied;
    // Only the first byte is set; the remaining 256 are zero.
    uint8_t head[kMemoHeadSize] = {kValueBlankFlag};
    return XWriteSelectMemo(s.select, reinterpret_cast<SlotWord>(id), field, reinterpret_cast<SlotWord>(head), length,
                            reinterpret_cast<SlotWord>(data));
}

int UnlockSelectedRow(SlotWord context) {
    SelectSource& s = *SourceOf(context);
    return s.recordIdSize ? XUnlockRecord(s.select) : kEngineAccessDenied;
}

int CloseSource(TableHandle*, SlotWord context) {
    SelectSource* s = SourceOf(context);
    // Returning early while closing prevents a second delete if XCloseSelect leads back here.
    // During creation the entry function's owner does the freeing, so a close from a failing
    // XCreateCache must not do it too.
    if (s->closing || s->creating) return 0;
    s->closing = true;
    Free(s);
    return 0;
}

}  // namespace

int ServeTableThroughSelect(int typeIndex, SlotWord connection, const char* name, TableHandle* opened,
                            TableHandle** handleVar, OpenParameterBlock* block) {
    // Bit 0 of the first word asks for read-only access. It is taken before the open, because
    // XOpenSelect receives the same block.
    const SlotWord readOnly = block->words[0] & 1;
    auto* source = new (std::nothrow) SelectSource;
    if (!source) return kEngineOutOfMemory;
    std::unique_ptr<SelectSource, void (*)(SelectSource*)> owned(source, Free);
    // The select takes the opened table over (the drivers run it on that
    // table, or make the table's block their own).
    if (int r = XOpenSelect(typeIndex, connection, name, &source->select, block, reinterpret_cast<SlotWord>(opened),
                            readOnly);
        r != 0) {
        source->select = nullptr;
        return r;
    }
    TableHandle* select = source->select;
    // Takes the larger of the two record sizes plus 64 spare bytes: 300 and 280 give 364.
    source->record.assign(std::max<uint32_t>(select->recordSize, DataBuffRecSize(select)) + 64, 0);
    CacheSourceBlock b{};
    b.words[kContext] = reinterpret_cast<SlotWord>(source);
    b.words[kSourceTable] = reinterpret_cast<SlotWord>(opened);
    b.words[kProperty9] = 1;
    b.words[kReadNext] = reinterpret_cast<SlotWord>(&ReadNextSelectedRow);
    b.words[kClose] = reinterpret_cast<SlotWord>(&CloseSource);
    b.words[kCount] = reinterpret_cast<SlotWord>(&CountSelectedRows);
    // Writing needs three things: the caller did not ask for read-only, the block still does not
    // say so after the open, and the select has record ids. The callbacks that change rows are
    // registered only then.
    if (readOnly == 0 && !(block->words[0] & 1) && select->recordIdSize != 0) {
        source->recordIdSize = select->recordIdSize;
        b.words[kSourceIdSize] = select->recordIdSize;
        b.words[kReadDirect] = reinterpret_cast<SlotWord>(&ReadSelectedRowById);
        b.words[kUnlock] = reinterpret_cast<SlotWord>(&UnlockSelectedRow);
        b.words[kInsert] = reinterpret_cast<SlotWord>(&InsertSelectedRow);
        b.words[kModify] = reinterpret_cast<SlotWord>(&ModifySelectedRow);
        b.words[kDelete] = reinterpret_cast<SlotWord>(&DeleteSelectedRows);
    } else {
        b.words[kReadOnly] = 1;
    }
    source->creating = true;
    // The cache is built from the select's own field list, which is why the callbacks can pair
    // fields by index.
    const int r = XCreateCache(select->fieldCount, select->fields, &b, handleVar, block);
    source->creating = false;
    if (r != 0) {
        *handleVar = nullptr;
        return r;
    }
    source->result = *handleVar;
    owned.release();  // the result table's close closes the select
    return 0;
}

int DriverSelect(SlotWord connection, int typeIndex, const char* text, TableHandle** result, OpenParameterBlock* block) {
    auto* source = new (std::nothrow) SelectSource;
    if (!source) return kEngineOutOfMemory;
    std::unique_ptr<SelectSource, void (*)(SelectSource*)> owned(source, Free);
    // A negative answer is an error code and is returned before anything is opened; otherwise the
    // value serves as the read-only flag.
    const int readOnly = SqlStatementIsReadOnly(text);
    if (readOnly < 0) return readOnly;
    // The select gets its own block, so whatever the open does to it stays apart from the caller's
    // block, which goes to XCreateCache.
    OpenParameterBlock selectBlock{};
    if (int r = XOpenSelect(typeIndex, connection, text, &source->select, &selectBlock, 0, readOnly); r != 0) {
        source->select = nullptr;
        return r;
    }
    TableHandle* select = source->select;
    source->record.assign(std::max<uint32_t>(select->recordSize, DataBuffRecSize(select)) + 64, 0);
    CacheSourceBlock b{};
    b.words[kContext] = reinterpret_cast<SlotWord>(source);
    b.words[kReadNext] = reinterpret_cast<SlotWord>(&ReadNextSelectedRow);
    b.words[kClose] = reinterpret_cast<SlotWord>(&CloseSource);
    b.words[kCount] = reinterpret_cast<SlotWord>(&CountSelectedRows);
    b.words[kProperty9] = 1;
    // Any one of these makes the result read-only. recordIdSize then stays 0, which the changing
    // callbacks answer with kEngineAccessDenied.
    if (readOnly || (selectBlock.words[0] & 1) || select->recordIdSize == 0) {
        b.words[kReadOnly] = 1;
    } else {
        source->recordIdSize = select->recordIdSize;
        b.words[kSourceIdSize] = select->recordIdSize;
        b.words[kReadDirect] = reinterpret_cast<SlotWord>(&ReadSelectedRowById);
        b.words[kInsert] = reinterpret_cast<SlotWord>(&InsertSelectedRow);
        b.words[kModify] = reinterpret_cast<SlotWord>(&ModifySelectedRow);
        b.words[kDelete] = reinterpret_cast<SlotWord>(&DeleteSelectedRows);
        b.words[kWriteMemo] = reinterpret_cast<SlotWord>(&WriteSelectedMemo);
        b.words[kUnlock] = reinterpret_cast<SlotWord>(&UnlockSelectedRow);
    }
    source->creating = true;
    const int r = XCreateCache(select->fieldCount, select->fields, &b, result, block);
    source->creating = false;
    if (r != 0) {
        *result = nullptr;
        return r;
    }
    source->result = *result;
    // From here CloseSource frees the source; without the release it would be deleted on return
    // while the cache still points to it.
    owned.release();
    return 0;
}

}  // namespace qengine::sql
