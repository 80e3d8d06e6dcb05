// The rows of a statement run by the engine: the source read in its own
// order (or the found records in the order asked for), the WHERE condition
// tested and the select list evaluated per record, and changes passed back
// to the source.
#include <algorithm>
#include <cstring>
#include <string>

#include "../../drivers/scratch/cache_callbacks.h"
#include "byte_order.h"
#include "document_records.h"
#include "find/find_one_table.h"
#include "find/find_pushdown.h"
#include "find/find_result.h"
#include "qengine_sort.h"
#include "sort/sort_files.h"
#include "sql_list.h"
#include "sql_result.h"
#include "vlmrexpr.h"

namespace qengine::sql {
namespace {

using namespace cache_source;

constexpr uint32_t kRowBatchBytes = 64 * 1024;
constexpr uint32_t kMemoChunk = 16384;
constexpr size_t kKeptBytes = 16u << 20;
// Record bytes a window of found ids may take at most.
constexpr size_t kResultWindowBytes = 8u << 20;
constexpr uint32_t kNotInWindow = UINT32_MAX;
constexpr int kNoSuchRecord = -1013;

uint32_t IdOffset(uint32_t fieldCount) { return 8 + 4 * fieldCount + 1; }
ResultState* Of(SlotWord context) { return reinterpret_cast<ResultState*>(context); }

// The source's memo or picture value of a field of a record; false when blank.
bool ReadSourceMemo(ResultState& s, uint8_t* record, uint16_t index0, std::vector<uint8_t>& out) {
    const FieldDescriptor& f = s.sourceFields[index0];
    const auto* value = static_cast<const uint8_t*>(DataBuffGetValuePtr(&f, cache_source::AsRecordBuffer(record)));
    if (!value) return false;
    // The driver takes the reference as a flag byte and the value's block word.
    uint8_t reference[5] = {0};
    std::memcpy(reference + 1, value, 4);
    const uint8_t* id = record + IdOffset(s.source->fieldCount);
    out.assign(kMemoChunk, 0);
    for (int tries = 0; tries < 4; ++tries) {
        uint32_t length = static_cast<uint32_t>(out.size()), needed = 0;
        uint8_t signature[16];
        const int r = XReadMemo(s.source, reinterpret_cast<SlotWord>(id), index0, reinterpret_cast<SlotWord>(reference),
                                reinterpret_cast<SlotWord>(&length), reinterpret_cast<SlotWord>(out.data()),
                                reinterpret_cast<SlotWord>(&needed), reinterpret_cast<SlotWord>(signature));
        if (r != 0) return false;
        if (needed > out.size()) {
            out.assign(needed + 1024, 0);
            continue;
        }
        out.resize(length);
        return length > 0;
    }
    return false;
}

struct Evaluation {
    ResultState* state;
    uint8_t* record;
    std::vector<uint8_t> memo;
};

int SourceValue(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    auto* e = static_cast<Evaluation*>(user);
    ResultState& s = *e->state;
    const uint16_t index = static_cast<uint16_t>(FieldIdIndex(fieldId) - 1);
    if (FieldIdTable(fieldId) != 1 || index >= s.sourceFields.size()) return 1;
    const FieldDescriptor& f = s.sourceFields[index];
    void* target = *static_cast<void**>(destination);
    if (f.valueType == kValueMemo || f.valueType == kValuePicture) {
        auto* pair = static_cast<ExprMemoValue*>(target);
        const bool present = ReadSourceMemo(s, e->record, index, e->memo);
        pair->text = present ? reinterpret_cast<char*>(e->memo.data()) : nullptr;
        pair->length = present ? static_cast<uint32_t>(e->memo.size()) : 0;
        *blank = present ? 0 : 1;
        return 0;
    }
    const void* value = DataBuffGetValuePtr(&f, cache_source::AsRecordBuffer(e->record));
    *blank = value ? 0 : 1;
    if (f.valueType == kValueText) {
        const char* text = value ? static_cast<const char*>(value) : "";
        const size_t room = XFieldSize(&f);
        const size_t n = std::min(std::strlen(text), room - 1);
        std::memcpy(target, text, n);
        static_cast<char*>(target)[n] = '\0';
    } else if (value) {
        std::memcpy(target, value, XFieldSize(&f));
    }
    return 0;
}

bool Holds(ResultState& s, uint8_t* record, int* status) {
    *status = 0;
    if (s.where.empty()) return true;
    Evaluation e{&s, record, {}};
    ExprResult r{};
    *status = exprEval(s.where.data(), &r, SourceValue, nullptr, &e);
    if (*status != 0) return false;
    if (r.blank) return false;
    if (r.type == kValueBoolean) return *static_cast<const int16_t*>(r.value) != 0;
    if (r.type == kValueNumber) return *static_cast<const double*>(r.value) != 0;
    return false;
}

// The next record of the source in its own order, or null at the end.
int NextSourceRecord(ResultState& s, uint8_t** record) {
    *record = nullptr;
    if (s.left == 0) {
        if (s.ended) return 0;
        int32_t count = std::max<int32_t>(1, static_cast<int32_t>(kRowBatchBytes / std::max<uint32_t>(1, s.sourceRecordSize)));
        const SlotWord space = static_cast<SlotWord>(s.batch.size());
        const SlotWord buffers = reinterpret_cast<SlotWord>(s.batch.data());
        std::fill(s.batch.begin(), s.batch.end(), 0);
        int r;
        if (!s.started) {
            r = XReadFirst(s.source, 0, reinterpret_cast<SlotWord>(&count), space, buffers);
            s.started = true;
        } else {
            r = XReadNext(s.source, 0, 0, reinterpret_cast<SlotWord>(s.lastId.data()), reinterpret_cast<SlotWord>(&count),
                          space, buffers);
        }
        if (r == -1020 || (r == 0 && count == 0)) {
            s.ended = true;
            return 0;
        }
        if (r != 0) return r;
        s.left = count;
        s.next = s.batch.data();
    }
    s.current = s.next;
    s.next += bytes::Get32(s.current);
    --s.left;
    std::memcpy(s.lastId.data(), s.current + IdOffset(s.source->fieldCount), s.sourceIdSize);
    *record = s.current;
    return 0;
}

int ReadById(ResultState& s, const uint8_t* id) {
    std::fill(s.record.begin(), s.record.end(), 0);
    uint32_t countBlock = 1;
    // Drivers read record numbers as words: the id goes in an aligned copy.
    std::vector<uint32_t> aligned((s.sourceIdSize + 3) / 4 + 1, 0);
    std::memcpy(aligned.data(), id, s.sourceIdSize);
    const int r = XReadRecord(s.source, reinterpret_cast<SlotWord>(&countBlock), reinterpret_cast<SlotWord>(aligned.data()),
                              static_cast<SlotWord>(s.record.size()), reinterpret_cast<SlotWord>(s.record.data()), 0);
    // A driver that leaves a deleted record out fills no buffer.
    return r == 0 && countBlock == 0 ? kNoSuchRecord : r;
}

// The source no longer has the record of a found id.
bool RecordGone(int r) { return r == kNoSuchRecord || r == -1020; }

// The number of entries in the find's sort file.
uint32_t FoundEntries(const ResultState& s) {
    if (!s.sortNumber) return 0;
    int status = 0;
    const SortFileRecord* file = SelectSortFile(s.sortNumber, &status);
    return file ? file->count : 0;
}

// Continues the find until the sort file holds `wanted` entries, or the find ends.
int FindUntil(ResultState& s, uint32_t wanted) {
    while (!s.runFinished && FoundEntries(s) < wanted) {
        const int r = FndExecMore(s.run, nullptr, nullptr, nullptr, 0, nullptr, s.doc);
        if (r == 0) continue;
        s.runFinished = true;
        if (r != kFindMoreDone) return r;
    }
    return 0;
}

// Continues the find until the sort file holds an entry not read yet, or the find ends.
int FindMore(ResultState& s) { return FindUntil(s, s.nextEntry + 1); }

// Takes the next window of found ids from the sort file (the find runs on to
// fill it) and reads their records in ascending id order, so that the
// source reads neighbouring records together instead of one call per id in
// the order asked for. An id whose record does not come (deleted since, or
// a failed read) keeps no copy and is read alone when its turn comes.
int ReadWindow(ResultState& s) {
    s.windowIds.clear();
    s.windowPlace.clear();
    s.windowBytes.clear();
    s.windowNext = 0;
    const uint32_t recordSize = std::max<uint32_t>(s.source->recordSize, 16);
    const size_t perCall = std::max<size_t>(1, s.batch.size() / recordSize);
    const size_t most = std::max(perCall, kResultWindowBytes / recordSize);
    s.windowTarget = s.windowTarget ? std::min(most, s.windowTarget * 4) : perCall;
    const uint64_t wanted = std::min<uint64_t>(uint64_t{s.nextEntry} + s.windowTarget, UINT32_MAX);
    if (const int r = FindUntil(s, static_cast<uint32_t>(wanted)); r != 0) return r;
    const uint32_t entries = FoundEntries(s);
    while (s.windowIds.size() < s.windowTarget && s.nextEntry + s.windowIds.size() < entries) {
        uint32_t id = 0;
        if (ReadSort(s.sortNumber, s.nextEntry + static_cast<uint32_t>(s.windowIds.size()) + 1, &id) != 0) break;
        s.windowIds.push_back(id);
    }
    const size_t n = s.windowIds.size();
    s.windowPlace.assign(n, kNotInWindow);
    if (n == 0) return 0;
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return s.windowIds[x] != s.windowIds[y] ? s.windowIds[x] < s.windowIds[y] : x < y;
    });
    std::vector<uint32_t> ascending(n);
    for (size_t i = 0; i < n; ++i) ascending[i] = s.windowIds[order[i]];
    const uint32_t idAt = IdOffset(s.source->fieldCount);
    for (size_t from = 0; from < n; from += perCall) {
        const size_t asked = std::min(perCall, n - from);
        uint32_t count = static_cast<uint32_t>(asked);
        if (XReadRecord(s.source, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(ascending.data() + from),
                        static_cast<SlotWord>(s.batch.size()), reinterpret_cast<SlotWord>(s.batch.data()), 0) != 0)
            continue;
        // The records come in the order asked for; those left out name no id.
        const uint8_t* at = s.batch.data();
        size_t j = from;
        for (uint32_t k = 0; k < std::min<uint32_t>(count, static_cast<uint32_t>(asked)); ++k) {
            const uint32_t used = bytes::Get32(at);
            if (used < idAt + 4 || at + used > s.batch.data() + s.batch.size()) break;
            uint32_t id = 0;
            std::memcpy(&id, at + idAt, 4);
            while (j < from + asked && ascending[j] < id) ++j;
            if (j < from + asked && ascending[j] == id) {
                s.windowPlace[order[j++]] = static_cast<uint32_t>(s.windowBytes.size());
                s.windowBytes.insert(s.windowBytes.end(), at, at + used);
            }
            at += used;
        }
    }
    return 0;
}

// Record callback of the find: keeps a copy of the record it found, while
// the copies stay within kKeptBytes.
int KeepFoundRecord(const void* recordId, const void** entry, void* context) {
    *entry = recordId;
    ResultState& s = *static_cast<ResultState*>(context);
    if (s.keepStopped) return 0;
    const auto* record = reinterpret_cast<const uint8_t*>(FndFoundRecord(recordId));
    const uint32_t used = record ? bytes::Get32(record) : 0;
    if (!record || used > s.record.size() || s.keptBytes.size() + used > kKeptBytes) {
        s.keepStopped = true;
        s.kept = {};
        s.keptBytes = {};
        return 0;
    }
    uint32_t id = 0;
    std::memcpy(&id, recordId, 4);
    if (!s.kept.empty() && id <= s.kept.back().first) s.keptSorted = false;
    s.kept.emplace_back(id, static_cast<uint32_t>(s.keptBytes.size()));
    s.keptBytes.insert(s.keptBytes.end(), record, record + used);
    return 0;
}

// The kept copy of the next found record, when the find has ended and
// every found record was kept; null otherwise.
uint8_t* NextKeptRecord(ResultState& s) {
    const bool ended = s.runFinished || (s.run && s.run->kind == find::kResultFinished);
    if (s.keepStopped || !ended || s.kept.size() != FoundEntries(s)) return nullptr;
    if (!s.keptSorted) {
        std::sort(s.kept.begin(), s.kept.end());
        s.keptSorted = true;
    }
    uint32_t id = 0;
    if (ReadSort(s.sortNumber, s.nextEntry + 1, &id) != 0) return nullptr;
    const auto at = std::lower_bound(s.kept.begin(), s.kept.end(), std::make_pair(id, uint32_t{0}));
    if (at == s.kept.end() || at->first != id) return nullptr;
    ++s.nextEntry;
    return s.keptBytes.data() + at->second;
}

// The next found record, read by its id into s.record; null after the last.
int NextFoundRecord(ResultState& s, uint8_t** record) {
    // A found record deleted since is left out, and the next one taken.
    for (;;) {
        *record = nullptr;
        if (const int r = FindMore(s); r != 0) return r;
        if (s.nextEntry >= FoundEntries(s)) return 0;
        if (s.sourceIdSize == 4 && s.windowNext >= s.windowIds.size())
            if ((*record = NextKeptRecord(s))) return 0;
        std::vector<uint8_t>& id = s.foundId;
        id.assign(std::max<uint32_t>(s.sourceIdSize, 4), 0);
        if (s.sourceIdSize == 4) {
            if (s.windowNext >= s.windowIds.size())
                if (const int r = ReadWindow(s); r != 0) return r;
        }
        if (s.sourceIdSize == 4 && s.windowNext < s.windowIds.size()) {
            std::memcpy(id.data(), &s.windowIds[s.windowNext], 4);
            const uint32_t place = s.windowPlace[s.windowNext++];
            ++s.nextEntry;
            if (place != kNotInWindow) {
                *record = s.windowBytes.data() + place;
                return 0;
            }
        } else if (const int r = ReadSort(s.sortNumber, ++s.nextEntry, id.data()); r != 0) {
            return r == -1020 ? 0 : r;
        }
        const int r = ReadById(s, id.data());
        if (r == 0) {
            *record = s.record.data();
            return 0;
        }
        if (!RecordGone(r)) return r;
    }
}

// The pool entry (by index: the pool may move as it grows) that takes a memo value of the row.
size_t TakeMemoSlot(ResultState& s, const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < s.memos.size(); ++i)
        if (!s.memos[i].inUse) {
            s.memos[i].data = data;
            s.memos[i].inUse = true;
            return i;
        }
    s.memos.push_back(MemoSlot{data, true});
    return s.memos.size() - 1;
}

// Fills a row of the result from a source record.
int FillRow(ResultState& s, TableHandle* cache, uint8_t* record, uint32_t size, RecordBuffer* row) {
    for (MemoSlot& m : s.memos) m.inUse = false;
    Evaluation e{&s, record, {}};
    std::vector<std::pair<size_t, size_t>> memos;  // result field, pool entry
    for (size_t i = 0; i < s.fields.size(); ++i) {
        const FieldDescriptor& out = cache->fields[i];
        const int plain = s.plainField[i];
        if (plain >= 0) {
            const FieldDescriptor& f = s.sourceFields[plain];
            if (f.valueType == kValueMemo || f.valueType == kValuePicture) {
                std::vector<uint8_t> data;
                if (ReadSourceMemo(s, record, static_cast<uint16_t>(plain), data)) {
                    if (f.valueType == kValueMemo) data.push_back(0);
                    memos.emplace_back(i, TakeMemoSlot(s, data));
                }
                continue;
            }
            DataBuffSetValue(&out, row, size, DataBuffGetValuePtr(&f, cache_source::AsRecordBuffer(record)));
            continue;
        }
        ExprResult r{};
        if (int status = exprEval(s.code[i].data(), &r, SourceValue, nullptr, &e); status != 0) return status;
        if (r.blank) {
            DataBuffSetValue(&out, row, size, nullptr);
            continue;
        }
        if (r.type == kValueText) {
            const std::string text(static_cast<const char*>(r.value), r.length);
            if (out.valueType == kValueText) {
                DataBuffSetValue(&out, row, size, text.c_str());
                continue;
            }
        }
        if (r.type == out.valueType) {
            DataBuffSetValue(&out, row, size, r.value);
            continue;
        }
        // A value of another type than the column's is converted, else blank.
        const ConversionTarget target{out.valueType, out.declaredLength, out.decimals};
        std::vector<uint8_t> converted(std::max<uint32_t>(XFieldSize(&out), 8) + 1, 0);
        std::string text;
        const void* from = r.value;
        if (r.type == kValueText) from = (text = std::string(static_cast<const char*>(r.value), r.length)).c_str();
        int error = 0;
        ConvertVal(r.type, 0, from, &target, &error, converted.data());
        DataBuffSetValue(&out, row, size, error ? nullptr : converted.data());
    }
    for (const auto& [i, slot] : memos) {
        const std::vector<uint8_t>& data = s.memos[slot].data;
        if (SetMemoValue(&cache->fields[i], row, size, data.data(), static_cast<uint32_t>(data.size())) != 0)
            return -1000;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(row) + IdOffset(cache->fieldCount), record + IdOffset(s.source->fieldCount),
                s.sourceIdSize);
    return 0;
}

int ReadNextRow(TableHandle* cache, SlotWord context, SlotWord size, RecordBuffer* row) {
    ResultState& s = *Of(context);
    uint8_t* record = nullptr;
    if (s.run) {
        if (const int r = NextFoundRecord(s, &record); r != 0) return r;
        if (!record) return cache_source::kNoMoreRows;
    } else {
        // Rows in the source's order, tested as they come (a source without
        // record ids runs no find).
        for (;;) {
            if (int r = NextSourceRecord(s, &record); r != 0) return r;
            if (!record) return cache_source::kNoMoreRows;
            int status = 0;
            if (Holds(s, record, &status)) break;
            if (status != 0) return status;
        }
    }
    ++s.delivered;
    return FillRow(s, cache, record, static_cast<uint32_t>(size), row);
}

int ReadDirectRow(TableHandle* cache, SlotWord context, const uint8_t* id, SlotWord, SlotWord size, RecordBuffer* row) {
    ResultState& s = *Of(context);
    if (s.sourceIdSize == 0) return kEngineAccessDenied;
    if (int r = ReadById(s, id); r != 0) return r;
    return FillRow(s, cache, s.record.data(), static_cast<uint32_t>(size), row);
}

int UnlockRow(SlotWord context) {
    ResultState& s = *Of(context);
    return s.sourceIdSize == 0 ? kEngineAccessDenied : XUnlockRecord(s.source);
}

int CountRows(TableHandle*, SlotWord context, int32_t* count, SlotWord exact) {
    ResultState& s = *Of(context);
    if (!s.run) {
        if (s.where.empty()) return XRecordCount(s.source, reinterpret_cast<SlotWord>(count), 1);
        return kEngineBadArgument;
    }
    if (s.runFinished) {
        *count = static_cast<int32_t>(FoundEntries(s));
        return 0;
    }
    int32_t known = -1;
    if (const int r = FndExecCount(nullptr, s.run, &known); r != 0) return r;
    if (known >= 0) {
        *count = known;
        return 0;
    }
    // Counting ahead of the rows runs the find to its end.
    if (!exact) return kEngineBadArgument;
    while (!s.runFinished) {
        const int r = FndExecMore(s.run, nullptr, nullptr, nullptr, 0, nullptr, s.doc);
        if (r == 0) continue;
        s.runFinished = true;
        if (r != kFindMoreDone) return r;
    }
    *count = static_cast<int32_t>(FoundEntries(s));
    return 0;
}

// Values of the result row passed back to the source record; `bit` is the
// flag that lets a computed column through (none are plain fields).
void CopyBack(ResultState& s, TableHandle* cache, RecordBuffer* row, uint32_t bit, std::vector<uint8_t>& record) {
    for (size_t i = 0; i < s.fields.size(); ++i) {
        const int plain = s.plainField[i];
        const uint32_t flags = s.fields[i].flags;
        if (plain < 0 || !(flags == 0 || (flags & bit))) continue;
        const FieldDescriptor& f = s.sourceFields[plain];
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) continue;
        DataBuffSetValue(&f, cache_source::AsRecordBuffer(record.data()), static_cast<uint32_t>(record.size()),
                         DataBuffGetValuePtr(&cache->fields[i], row));
    }
}

int InsertRow(TableHandle* cache, SlotWord context, RecordBuffer* row) {
    ResultState& s = *Of(context);
    if (s.sourceIdSize == 0) return kEngineAccessDenied;
    std::fill(s.record.begin(), s.record.end(), 0);
    DataBuffInit(s.source->fieldCount, s.sourceIdSize, cache_source::AsRecordBuffer(s.record.data()));
    CopyBack(s, cache, row, 4, s.record);
    const int r = XInsertRecord(s.source, reinterpret_cast<SlotWord>(s.record.data()), 0);
    if (r != 0) return r;
    std::memcpy(reinterpret_cast<uint8_t*>(row) + IdOffset(cache->fieldCount),
                s.record.data() + IdOffset(s.source->fieldCount), s.sourceIdSize);
    return 0;
}

int ModifyRow(TableHandle* cache, SlotWord context, RecordBuffer* row, SlotWord) {
    ResultState& s = *Of(context);
    if (s.sourceIdSize == 0) return kEngineAccessDenied;
    const uint8_t* id = reinterpret_cast<const uint8_t*>(row) + IdOffset(cache->fieldCount);
    if (int r = ReadById(s, id); r != 0) return r;
    CopyBack(s, cache, row, 2, s.record);
    return XModifyRecord(s.source, reinterpret_cast<SlotWord>(s.record.data()), 0);
}

int DeleteRows(TableHandle* cache, SlotWord context, SlotWord count, const uint8_t* ids) {
    ResultState& s = *Of(context);
    if (s.sourceIdSize == 0) return kEngineAccessDenied;
    std::vector<uint32_t> sourceIds((static_cast<size_t>(count) * s.sourceIdSize + 3) / 4 + 1, 0);
    auto* to = reinterpret_cast<uint8_t*>(sourceIds.data());
    for (SlotWord i = 0; i < count; ++i) std::memcpy(to + i * s.sourceIdSize, ids + i * cache->recordIdSize, s.sourceIdSize);
    return count > 0 ? XDeleteRecord(s.source, count, reinterpret_cast<SlotWord>(sourceIds.data())) : 0;
}

int WriteMemoRow(TableHandle*, SlotWord context, const uint8_t* id, SlotWord field, const uint8_t* data, SlotWord length) {
    ResultState& s = *Of(context);
    if (s.sourceIdSize == 0 || field < 0 || static_cast<size_t>(field) >= s.fields.size()) return kEngineAccessDenied;
    const int plain = s.plainField[field];
    const uint32_t flags = s.fields[field].flags;
    if (plain < 0 || !(flags == 0 || (flags & 2))) return kEngineAccessDenied;
    if (int r = ReadById(s, id); r != 0) return r;
    uint8_t reference[8] = {kValueBlankFlag};
    // The source's record id is the front of the result row's.
    return XWriteMemo(s.source, reinterpret_cast<SlotWord>(id), plain, reinterpret_cast<SlotWord>(reference), length,
                      reinterpret_cast<SlotWord>(data));
}

int CloseResult(TableHandle*, SlotWord context) {
    ResultState* s = Of(context);
    if (s->closing || s->creating) return 0;
    s->closing = true;
    FreeState(s);
    return 0;
}

}  // namespace

CacheSourceBlock ResultCallbacks(ResultState* state) {
    CacheSourceBlock b{};
    b.words[kContext] = reinterpret_cast<SlotWord>(state);
    b.words[kSourceIdSize] = state->sourceIdSize;
    b.words[kReadOnly] = state->sourceIdSize == 0 ? 1 : 0;
    b.words[kReadNext] = reinterpret_cast<SlotWord>(&ReadNextRow);
    b.words[kClose] = reinterpret_cast<SlotWord>(&CloseResult);
    b.words[kCount] = reinterpret_cast<SlotWord>(&CountRows);
    b.words[kReadDirect] = reinterpret_cast<SlotWord>(&ReadDirectRow);
    b.words[kUnlock] = reinterpret_cast<SlotWord>(&UnlockRow);
    b.words[kInsert] = reinterpret_cast<SlotWord>(&InsertRow);
    b.words[kModify] = reinterpret_cast<SlotWord>(&ModifyRow);
    b.words[kDelete] = reinterpret_cast<SlotWord>(&DeleteRows);
    b.words[kWriteMemo] = reinterpret_cast<SlotWord>(&WriteMemoRow);
    SlotWord answer = 0;
    b.words[kProperty9] =
        XGetTableProperty(state->source, 9, reinterpret_cast<SlotWord>(&answer)) != 0 || answer != 0 ? 1 : 0;
    return b;
}

int StartFind(ResultState& s, const char* name, int typeIndex, EngineConnectionRecord* connection) {
    if (s.where.empty() && !s.order) return 0;
    // Found rows are read back by record id.
    if (s.sourceIdSize == 0) return s.order ? kEngineAccessDenied : 0;
    s.doc = find::MakeOneTableDocument(name, s.source, typeIndex, connection, find::kOneTableNoCount);
    if (!s.doc) {
        s.source = nullptr;  // closed with the document that could not be made
        return kSyntaxError;
    }
    if (!s.where.empty()) {
        s.find = FndNewFormula(s.where.data(), static_cast<uint16_t>(s.where.size()), nullptr);
        if (!s.find) return kEngineOutOfMemory;
    }
    // The records a WHERE's find reads as it finds them are kept for the
    // rows; a source that runs the find itself reads none for it.
    SlotWord runsQueries = 0;
    const bool keep = s.find && s.sourceIdSize == 4 &&
                      (XGetTableProperty(s.source, find::kTablePropertyExtendedQueries,
                                         reinterpret_cast<SlotWord>(&runsQueries)) != 0 ||
                       !runsQueries);
    return FndExecStart(&s.find, &s.run, keep ? KeepFoundRecord : nullptr, keep ? &s : nullptr, s.sourceIdSize,
                        &s.sortNumber, s.order, nullptr, nullptr, nullptr, 1, s.doc);
}

void FreeState(ResultState* state) {
    if (!state) return;
    if (state->run) FndResultFree(state->run);
    if (state->sortNumber) dsortFree(state->sortNumber);
    if (state->find) FndFree(state->find);
    if (state->order) exprDelS(state->order);
    // The document closes the source with its table.
    if (state->doc) find::FreeOneTableDocument(state->doc, true);
    else if (state->source) XCloseTable(state->source);
    delete state;
}

}  // namespace qengine::sql
