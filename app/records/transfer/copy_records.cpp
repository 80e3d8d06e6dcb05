#include "copy_records.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "auto_enter.h"
#include "engine_errors.h"
#include "editing_internal.h"
#include "error_report.h"
#include "field_values.h"
#include "found_set.h"
#include "joins.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "view_rows.h"
#include "schema.h"
#include "table_helpers.h"
#include "transfer_messages.h"
#include "transfer_params.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace transfer {

namespace {

uint32_t TypeOf(const FieldRecord& f) { return f.dataType & 0xFFFF; }

// The row state auto-enter routines take for a stored record.
constexpr int kExistingRecord = 1;

bool IsMemoOrPicture(uint32_t type) { return type == kValueMemo || type == kValuePicture; }

}  // namespace

int CopyKindFor(const FieldRecord& source, const FieldRecord& target, bool memosInRecord, uint16_t* memoCode) {
    *memoCode = 0;
    const uint32_t st = TypeOf(source), tt = TypeOf(target);
    if (IsMemoOrPicture(tt)) {
        if (st == tt) {
            if (memosInRecord && tt == kValueMemo) {
                *memoCode = kMemoInRecord;
                return kCopyMemoInRecord;
            }
            *memoCode = kMemoCopy;
            return kCopyMemoLater;
        }
        if (tt == kValuePicture) return kNoCopyEntry;
        *memoCode = kMemoFromValue;
        return kCopyMemoLater;
    }
    if (st == tt) {
        switch (st) {
            case kValueNumber:
                if (source.width == target.width && source.decimals == target.decimals) return kCopyValue;
                break;
            case kValueText:
                if (target.width >= source.width) return kCopyValue;
                break;
            case kValueDate:
            case kValueTime:
            case kValueBoolean: return kCopyValue;
            default: break;
        }
    }
    return kCopyConvert;
}

void CopyPlanBuild(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                   const schemaops::FieldIdMap& map, bool memosInRecord, CopyPlan* plan) {
    *plan = CopyPlan{};
    plan->entries.push_back(CopyPlanEntry{});
    for (uint16_t i = 0; map.entries && i < map.count; ++i) {
        const schemaops::FieldIdMapEntry& e = map.entries[i];
        if (!(e.flags & schemaops::kEntryUsed) || e.sourceId == kNoFieldId || e.targetId == kNoFieldId) continue;
        if (FieldIdTable(e.targetId) != targetTable) continue;
        FieldRecord* target = schema::FldGetById(targetDoc, e.targetId);
        FieldRecord* source = schema::FldGetById(sourceDoc, e.sourceId);
        if (!target || !source) continue;
        target->remapId = 1;  // fed by the copy
        uint16_t memoCode = 0;
        const int kind = CopyKindFor(*source, *target, memosInRecord, &memoCode);
        if (kind == kNoCopyEntry) continue;
        const bool key = (e.flags & schemaops::kEntryKey) != 0;
        plan->entries.push_back(CopyPlanEntry{static_cast<uint8_t>(kind), static_cast<uint8_t>(key ? kCopyKeyField : 0),
                                              e.sourceId, e.targetId, target, source});
        if (memoCode) plan->memos.push_back(CopyMemoEntry{memoCode, key, e.sourceId, e.targetId, target, source});
    }
    // Fields the map does not feed that fill themselves in.
    const TableRecord* t = schema::DocGetTable(targetDoc, targetTable);
    for (uint16_t n = 0; t && t->fields && n < t->fieldCount; ++n) {
        FieldRecord* f = &t->fields[n];
        if (!f->autoEnter || f->remapId != 0) continue;
        CopyPlanEntry entry{kCopyAutoEnter, 0, kNoFieldId, MakeFieldId(targetTable, static_cast<uint16_t>(n + 1)), f,
                            nullptr};
        const uint8_t autoKind = *static_cast<const uint8_t*>(f->autoEnter);
        if (!plan->memos.empty() && autoKind >= 6 && autoKind <= 9) plan->postInsert.push_back(entry);
        else plan->entries.push_back(entry);
    }
}

namespace {

// Where a record buffer keeps its record id: after the field offsets and
// the state byte.
uint8_t* RecordIdOf(RecordBuffer* record) {
    auto* b = reinterpret_cast<uint8_t*>(record);
    const uint16_t fieldCount = static_cast<uint16_t>(b[6] | (b[7] << 8));
    return b + 8 + 4u * fieldCount + 1;
}

// One open table's side of a copy: its handle and the descriptors of its fields.
struct Side {
    DocumentRecord* doc = nullptr;
    uint16_t table = 0;
    TableRecord* record = nullptr;
    TableHandle* handle = nullptr;

    const FieldDescriptor* Descriptor(const FieldRecord* f, FieldDescriptor* scratch) const {
        return schema::FldDescriptor(record, f, scratch);
    }
};

// The source records one target record is made of: the reading table's
// record and, on a walk along the joins, the record each table above it
// shows (null where a table shows none).
struct SourceRecords {
    const Side* side = nullptr;
    RecordBuffer* record = nullptr;
    const std::vector<RecordBuffer*>* byTable = nullptr;  // by table id

    RecordBuffer* For(uint32_t fieldId) const {
        const uint16_t t = FieldIdTable(fieldId);
        if (byTable) return t < byTable->size() ? (*byTable)[t] : nullptr;
        return t == side->table ? record : nullptr;
    }
    TableRecord* TableOf(uint32_t fieldId) const {
        const uint16_t t = FieldIdTable(fieldId);
        return t == side->table ? side->record : schema::DocGetTable(side->doc, t);
    }
    const FieldDescriptor* Descriptor(const CopyPlanEntry& e, FieldDescriptor* scratch) const {
        TableRecord* t = TableOf(e.sourceId);
        return t ? schema::FldDescriptor(t, e.source, scratch) : nullptr;
    }
};

// The target record being built and its buffer.
struct TargetImage {
    std::vector<uint8_t> bytes;
    bool set = false;  // a value was stored (state 1); else empty (state 2)
    RecordBuffer* Record() { return reinterpret_cast<RecordBuffer*>(bytes.data()); }
    uint32_t Capacity() const { return static_cast<uint32_t>(bytes.size()); }
};

// The stored bytes of a memo or picture of the source record (empty when
// it has none or cannot be read).
std::vector<uint8_t> StoredMemo(const SourceRecords& source, uint32_t fieldId, const FieldDescriptor* d) {
    std::vector<uint8_t> value;
    RecordBuffer* record = source.For(fieldId);
    if (!record || !DataBuffGetValuePtr(d, record)) return value;
    uint8_t stamp[16] = {};
    editing::ReadStoredMemo(source.TableOf(fieldId), static_cast<uint16_t>(FieldIdIndex(fieldId) - 1), d, record, &value,
                            stamp);
    return value;
}

// The text of a memo of the source record, at most its first 255 characters.
std::string MemoText(const SourceRecords& source, uint32_t fieldId, const FieldDescriptor* d) {
    const std::vector<uint8_t> value = StoredMemo(source, fieldId, d);
    if (value.empty()) return {};
    const size_t n = strnlen(reinterpret_cast<const char*>(value.data()), value.size());
    return std::string(reinterpret_cast<const char*>(value.data()), std::min<size_t>(n, kMemoTextKept));
}

// Stores the value of one entry into the target image.
void ApplyEntry(const CopyPlanEntry& e, const SourceRecords& source, const Side& target, TargetImage* image) {
    FieldDescriptor sourceScratch{}, targetScratch{};
    const FieldDescriptor* sd = source.Descriptor(e, &sourceScratch);
    const FieldDescriptor* td = target.Descriptor(e.target, &targetScratch);
    RecordBuffer* sourceRecord = source.For(e.sourceId);
    if (!sd || !td || !sourceRecord) return;
    if (e.kind == kCopyValue) {
        const void* value = DataBuffGetValuePtr(sd, sourceRecord);
        if (!value) return;
        if (DataBuffSetValue(td, image->Record(), image->Capacity(), value) == 0) image->set = true;
        return;
    }
    // Converted: a memo is read as text first.
    uint32_t sourceType = TypeOf(*e.source);
    std::string memo;
    const void* value = nullptr;
    if (sourceType == kValueMemo) {
        memo = MemoText(source, e.sourceId, sd);
        if (memo.empty()) return;
        value = memo.c_str();
        sourceType = kValueText;
    } else {
        value = DataBuffGetValuePtr(sd, sourceRecord);
    }
    if (!value) return;
    const ConversionTarget to{TypeOf(*e.target), e.target->width, static_cast<uint32_t>(std::max(e.target->decimals, 0))};
    std::vector<uint8_t> converted(std::max<size_t>(e.target->width + 16u, 64u), 0);
    int error = 0;
    ConvertVal(sourceType, 0, value, &to, &error, converted.data());
    if (error) return;
    if (DataBuffSetValue(td, image->Record(), image->Capacity(), converted.data()) == 0) image->set = true;
}

// Fills one field the map does not feed with its auto-enter value: a new
// record takes every kind, an existing one only the modification kinds and
// only when the copy changed it (stored is the record as read, null when
// inserting).
void ApplyAutoEnter(const CopyPlanEntry& e, const Side& target, TargetImage* image,
                    const std::vector<uint8_t>* stored) {
    if (!stored) {
        schema::AutoEnterApply(target.doc, e.targetId, image->Record(), image->Capacity(), schema::kRecordNew);
        return;
    }
    if (image->bytes == *stored) return;
    schema::AutoEnterApplyOnModify(target.doc, e.targetId, image->Record(), image->Capacity(), kExistingRecord, nullptr,
                                   nullptr);
}

// Builds the target record of one source record. Key entries are left out
// when an existing record is updated (stored: the record as read).
void CopyPlanApply(const CopyPlan& plan, const SourceRecords& source, const Side& target,
                   TargetImage* image, bool inserting, const std::vector<uint8_t>* stored = nullptr) {
    for (const CopyPlanEntry& e : plan.entries) {
        if (!inserting && (e.flags & kCopyKeyField)) continue;
        switch (e.kind) {
            case kCopyInit:
                if (!inserting) break;
                std::fill(image->bytes.begin(), image->bytes.end(), 0);
                DataBuffInit(target.handle->fieldCount, target.handle->recordIdSize, image->Record());
                image->set = false;
                break;
            case kCopyValue:
            case kCopyConvert: ApplyEntry(e, source, target, image); break;
            case kCopyAutoEnter: ApplyAutoEnter(e, target, image, inserting ? nullptr : stored); break;
            default: break;  // memos are written after the insert
        }
    }
}

// The bytes each record of a batch takes (its leading u32).
uint32_t RecordLength(const uint8_t* at) {
    uint32_t n = 0;
    std::memcpy(&n, at, sizeof n);
    return n;
}

// Reads a table in stored order, 32 KB of records at a time (more when one
// record needs it), and hands them out one by one.
class BatchReader {
public:
    explicit BatchReader(TableHandle* handle)
        : handle_(handle),
          area_(std::max<size_t>(32768, static_cast<size_t>(handle->recordSize) * 2 + 64)),
          lastId_((std::max<uint32_t>(handle->recordIdSize, 4) + 3) / 4, 0) {}

    // The next record, or null at the end or on an error (*status).
    RecordBuffer* Next(int* status) {
        *status = 0;
        if (left_ == 0 && !Fill(status)) return nullptr;
        auto* record = reinterpret_cast<RecordBuffer*>(at_);
        const uint32_t used = RecordLength(at_);
        if (used == 0 || at_ + used > area_.data() + area_.size()) {
            *status = kEngineOutOfMemory;
            return nullptr;
        }
        at_ += used;
        --left_;
        std::memcpy(lastId_.data(), RecordIdOf(record), handle_->recordIdSize);
        return record;
    }

private:
    bool Fill(int* status) {
        if (ended_) return false;
        int32_t count = static_cast<int32_t>(area_.size() / std::max<uint32_t>(handle_->recordSize, 1));
        const auto countAt = reinterpret_cast<SlotWord>(&count);
        const auto space = static_cast<SlotWord>(area_.size());
        const auto into = reinterpret_cast<SlotWord>(area_.data());
        const int r = first_ ? XReadFirst(handle_, 0, countAt, space, into)
                             : XReadNext(handle_, 0, 0, reinterpret_cast<SlotWord>(lastId_.data()), countAt, space, into);
        first_ = false;
        if (r != 0) *status = r;
        if (r != 0 || count <= 0) {
            ended_ = true;
            return false;
        }
        left_ = count;
        at_ = area_.data();
        return true;
    }

    TableHandle* handle_;
    std::vector<uint8_t> area_;
    std::vector<uint32_t> lastId_;  // the next batch starts after this record (aligned for the driver)
    uint8_t* at_ = nullptr;
    int32_t left_ = 0;
    bool first_ = true;
    bool ended_ = false;
};

// Writes the memos and pictures of a record just inserted: a memo or picture
// copied whole, a value of another type as memo text (at most 255
// characters). 0 or the engine's status.
int CopyPlanWriteMemos(const CopyPlan& plan, const SourceRecords& source, const Side& target, TargetImage* image) {
    for (const CopyMemoEntry& m : plan.memos) {
        FieldDescriptor sourceScratch{}, targetScratch{};
        const TableRecord* sourceTable = source.TableOf(m.sourceId);
        const FieldDescriptor* sd = sourceTable ? schema::FldDescriptor(sourceTable, m.source, &sourceScratch) : nullptr;
        const FieldDescriptor* td = target.Descriptor(m.target, &targetScratch);
        RecordBuffer* sourceRecord = source.For(m.sourceId);
        if (!sd || !td || !sourceRecord) continue;
        std::vector<uint8_t> data;
        if (m.code == kMemoCopy) {
            data = StoredMemo(source, m.sourceId, sd);
            // A memo text goes to the file without its terminating zero.
            if (TypeOf(*m.target) == kValueMemo && !data.empty()) data.resize(strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
        } else if (m.code == kMemoFromValue) {
            const void* value = DataBuffGetValuePtr(sd, sourceRecord);
            if (!value) continue;
            const ConversionTarget to{kValueText, kMemoTextKept, 0};
            char text[kMemoTextKept + 16] = {};
            int error = 0;
            ConvertVal(TypeOf(*m.source), 0, value, &to, &error, text);
            if (error) continue;
            data.assign(text, text + strnlen(text, kMemoTextKept));
        }
        if (data.empty()) continue;
        std::vector<uint8_t> reference = editing::MemoReference(td, image->Record());
        const int r = XWriteMemo(target.handle, reinterpret_cast<SlotWord>(RecordIdOf(image->Record())),
                                 static_cast<SlotWord>(m.target->engineFieldNumber), reinterpret_cast<SlotWord>(reference.data()),
                                 static_cast<SlotWord>(data.size()), reinterpret_cast<SlotWord>(data.data()));
        if (r != 0) return r;
        editing::StoreMemoReference(td, image->Record(), image->Capacity(), reference);
    }
    return 0;
}

// Formula auto-enter values that may read the memos: computed once the
// memos are stored and written over the record just inserted. 0 or the
// engine's status.
int ApplyPostInsert(const CopyPlan& plan, const Side& target, TargetImage* image) {
    if (plan.postInsert.empty()) return 0;
    for (const CopyPlanEntry& e : plan.postInsert) ApplyAutoEnter(e, target, image, nullptr);
    return XModifyRecord(target.handle, reinterpret_cast<SlotWord>(image->Record()), static_cast<SlotWord>(image->Capacity()));
}

// A table of a plug-in source keeps its serial numbers as engine sequences:
// its serial definitions are brought in line with them before a copy, so
// that unmapped serial fields number on from the table's own sequence.
// False when a definition could not be reconciled.
bool SyncSerialSequences(const Side& target) {
    const DataSourceTypeRecord* type = TypeOfCode(target.record->dataSourceType);
    if (!type || type->libraryKind != kLibraryKindDriver) return true;
    return schema::TblSyncSequences(target.doc, target.record) != 0;
}

enum class Answer { kGoOn, kSkip, kStop };

// An empty target record: interactive copies ask (stop, skip, skip all).
Answer AskEmptyRecord(CopyQuestions* q) {
    if (!q->interactive) return Answer::kGoOn;
    if (q->skipEmptySilently) return Answer::kSkip;
    const int b = app::ShowThreeButtonMessage(kMsgEmptyRecord, kButtonStop, kButtonGoOn, kButtonGoOnAll, {});
    if (b == 3) q->skipEmptySilently = true;
    return b == 2 || b == 3 ? Answer::kSkip : Answer::kStop;
}

// A record whose key is taken: interactive copies ask (stop, go on, go on
// without asking); others ask once whether to go on.
Answer AskTakenKey(CopyQuestions* q, const char* tableName) {
    if (q->interactive) {
        if (q->skipTakenKeysSilently) return Answer::kSkip;
        const int b = app::ShowThreeButtonMessage(kMsgKeyTaken, kButtonStop, kButtonGoOn, kButtonGoOnAll,
                                                  {app::MsgArg::Text(tableName)});
        if (b == 3) q->skipTakenKeysSilently = true;
        return b == 2 || b == 3 ? Answer::kSkip : Answer::kStop;
    }
    if (q->askedTakenKeysOnce) return Answer::kSkip;
    q->askedTakenKeysOnce = true;
    const int b = app::ShowMessageId(kMsgKeysTakenGoOn, MB_OKCANCEL | MB_ICONEXCLAMATION, {});
    return b == IDOK ? Answer::kSkip : Answer::kStop;
}

void ReportCopyError(int status, int messageId, const Side& target) {
    app::ErrorReportRecord r;
    r.subCode = 13;
    r.status = status;
    r.messageId = messageId;
    r.document = target.doc;
    r.tableId = target.table;
    app::ReportError(&r);
}

bool EndInsertSucceeded(int status) {
    return status == 0 || status == kEngineNotSupported || status == kEngineBadArgument;
}

}  // namespace

namespace {

// The next source record, or null at the end or on an error (*status).
using SourceReader = std::function<RecordBuffer*(int* status)>;

// related: on a walk along the joins, the records the reader's row shows
// for every table (by table id), refreshed by each read.
int CopyFrom(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc, uint16_t sourceTable,
             bool interactive, const schemaops::FieldIdMap& map, CopyCounts* counts, const SourceReader* given,
             const std::vector<RecordBuffer*>* related = nullptr) {
    CopyCounts local;
    if (!counts) counts = &local;
    *counts = CopyCounts{};
    Side source{sourceDoc, sourceTable, schema::DocGetTable(sourceDoc, sourceTable), nullptr};
    Side target{targetDoc, targetTable, schema::DocGetTable(targetDoc, targetTable), nullptr};
    if (!TableIsOpen(source.record) || !TableIsOpen(target.record)) return 0;
    source.handle = source.record->engineTable;
    target.handle = target.record->engineTable;

    if (!SyncSerialSequences(target) && interactive) return 0;
    schema::DocResetTableCounters(targetDoc);
    CopyPlan plan;
    CopyPlanBuild(targetDoc, targetTable, sourceDoc, map, false, &plan);
    schema::DocResetTableCounters(targetDoc);

    app::BeginWaitCursor();
    BatchReader batches(source.handle);
    const SourceReader stored = [&batches](int* status) { return batches.Next(status); };
    const SourceReader& reader = given ? *given : stored;
    TargetImage image;
    image.bytes.assign(static_cast<size_t>(target.handle->recordSize) + 4096, 0);
    CopyQuestions questions;
    questions.interactive = interactive;

    int status = XBeginInsert(target.handle);
    bool stopped = status != 0 && status != kEngineNotSupported;
    if (stopped) ReportCopyError(status, kMsgCopyFailed, target);
    while (!stopped) {
        int readStatus = 0;
        RecordBuffer* record = reader(&readStatus);
        if (!record) {
            if (readStatus != 0) {
                ReportCopyError(readStatus, kMsgCopyFailed, source);
                stopped = true;
            }
            break;
        }
        ++counts->read;
        if (app::Neighbour().dialogs->DlgProgressStep()) {
            stopped = true;
            break;
        }
        const SourceRecords from{&source, record, related};
        CopyPlanApply(plan, from, target, &image, true);
        if (!image.set && interactive) {
            const Answer a = AskEmptyRecord(&questions);
            if (a == Answer::kStop) stopped = true;
            if (a != Answer::kGoOn) {
                ++counts->skipped;
                continue;
            }
        }
        const int s = XInsertRecord(target.handle, reinterpret_cast<SlotWord>(image.Record()),
                                    static_cast<SlotWord>(image.Capacity()));
        if (s == 0) {
            ++counts->inserted;
            if (target.record->recordCount != -1) ++target.record->recordCount;
            int m = CopyPlanWriteMemos(plan, from, target, &image);
            if (m == 0) m = ApplyPostInsert(plan, target, &image);
            if (m != 0) {
                ReportCopyError(m, kMsgCopyFailed, target);
                stopped = true;
            }
        } else if (s == kEngineDuplicateKey) {
            ++counts->skipped;
            if (AskTakenKey(&questions, target.record->displayName) == Answer::kStop) stopped = true;
        } else {
            ReportCopyError(s, kMsgCopyFailed, target);
            stopped = true;
        }
    }
    const int end = XEndInsert(target.handle);
    if (!EndInsertSucceeded(end)) {
        if (end == kEngineDuplicateKey) {
            if (AskTakenKey(&questions, target.record->displayName) == Answer::kStop) stopped = true;
        } else if (!stopped) {
            ReportCopyError(end, kMsgCopyFailed, target);
            stopped = true;
        }
    }
    app::EndWaitCursor();
    return stopped ? 0 : 1;
}

// Serves the records of a found set's table in the set's order: each image
// read from the set's sort file (a row state byte, then the record as the
// engine gave it), the record moved to the start of an aligned buffer.
class FoundSetReader {
public:
    FoundSetReader(foundsets::FoundSet* set, uint16_t table, uint32_t imageSize)
        : set_(set), table_(table), image_((imageSize + 3) / 4 + 1, 0) {}
    RecordBuffer* Next(int* status) {
        *status = 0;
        const int32_t count = set_->recordCount;
        if (count >= 0 && n_ >= static_cast<uint32_t>(count)) return nullptr;
        const int s = foundsets::FoundSetReadImage(set_, table_, n_ + 1, reinterpret_cast<uint8_t*>(image_.data()));
        if (s != 0) {
            // With the count still open, the first image past the end ends the walk.
            if (count >= 0) *status = s;
            return nullptr;
        }
        ++n_;
        // The image is the row state byte, then the record.
        auto* bytes = reinterpret_cast<uint8_t*>(image_.data());
        std::memmove(bytes, bytes + 1, image_.size() * 4 - 1);
        return reinterpret_cast<RecordBuffer*>(image_.data());
    }

private:
    foundsets::FoundSet* set_;
    uint16_t table_;
    std::vector<uint32_t> image_;  // aligned for the driver
    uint32_t n_ = 0;
};

// Walks the current view's rows from its main table down the joins to the
// reading table, one row per combination; a record without related records
// of a table on the way is one row with that table (and those below it)
// empty. The records of the tables on the path are copied into aligned
// buffers (the row's images sit at odd offsets).
class JoinWalkReader {
public:
    JoinWalkReader(DocumentRecord* doc, uint16_t main, uint16_t reading)
        : doc_(doc),
          main_(main),
          reading_(reading),
          row_(app::RecPosAllocFor(doc, 0)),
          records_(doc->tableCount + 1u, nullptr),
          images_(doc->tableCount + 1u) {
        for (uint16_t t = reading; t != 0; t = t == main ? 0 : joins::DocGetJoinEntry(doc, main, t)) path_.push_back(t);
    }
    ~JoinWalkReader() {
        if (row_) app::RecPosFree(row_);
    }
    JoinWalkReader(const JoinWalkReader&) = delete;
    JoinWalkReader& operator=(const JoinWalkReader&) = delete;

    const std::vector<RecordBuffer*>* Records() const { return &records_; }

    // The main table's record of the next row (the others in Records()), or
    // null at the end or after a failed read (*status).
    RecordBuffer* Next(int* status) {
        *status = 0;
        if (!row_ || ended_) return nullptr;
        rows::RowsClearLastStatus();
        bool shown = false;
        if (first_) {
            first_ = false;
            shown = rows::RowMoveTableRecord(row_, main_, rows::kMoveFirst) == 1 && SeekFirstBelowMain();
        } else {
            const bool deeper = reading_ != main_ && State(reading_) == rows::kStateLoaded &&
                                rows::RowStepJoinedNext(row_, main_, reading_, 0) == 1;
            shown = deeper || (rows::RowMoveTableRecord(row_, main_, rows::kMoveNext) == 1 && SeekFirstBelowMain());
        }
        if (!shown) {
            ended_ = true;
            *status = rows::RowsLastStatus();
            return nullptr;
        }
        Capture();
        return records_[main_];
    }

private:
    uint8_t State(uint16_t t) const {
        const uint8_t* image = rows::RowImageAt(doc_, row_, t);
        return image ? image[0] : 0;
    }
    bool SeekFirstBelowMain() { return reading_ == main_ || rows::RowSeekJoinedFirst(row_, main_, reading_, 0) != 0; }
    void Capture() {
        std::fill(records_.begin(), records_.end(), nullptr);
        for (const uint16_t t : path_) {
            const uint8_t* image = rows::RowImageAt(doc_, row_, t);
            const TableRecord* table = schema::DocGetTable(doc_, t);
            if (!image || !table || image[0] != rows::kStateLoaded || table->recordImageSize < 2) continue;
            const size_t size = table->recordImageSize - 1u;
            images_[t].assign(size / 4 + 2, 0);
            std::memcpy(images_[t].data(), image + 1, size);
            records_[t] = reinterpret_cast<RecordBuffer*>(images_[t].data());
        }
    }

    DocumentRecord* doc_;
    uint16_t main_, reading_;
    app::RecPosBuffer* row_;
    std::vector<uint16_t> path_;  // the reading table up to the main table
    std::vector<RecordBuffer*> records_;
    std::vector<std::vector<uint32_t>> images_;
    bool first_ = true;
    bool ended_ = false;
};

}  // namespace

uint16_t TblJoinDepth(const DocumentRecord* doc, uint16_t mainTable, uint16_t table) {
    if (!doc || table == 0 || table > doc->tableCount) return 0;
    uint16_t depth = 1;
    for (uint16_t t = table; t != mainTable; ++depth) {
        if (depth > doc->tableCount) return 0;  // no path leads to the main table
        t = joins::DocGetJoinEntry(doc, mainTable, t);
        if (t == 0) return 0;
    }
    return depth;
}

int TblCopyAlongJoin(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc, uint16_t mainTable,
                     uint16_t readingTable, const schemaops::FieldIdMap& map, CopyCounts* counts) {
    if (!sourceDoc || rows::CurrentRowsContext().doc != sourceDoc || TblJoinDepth(sourceDoc, mainTable, readingTable) == 0)
        return 0;
    JoinWalkReader walk(sourceDoc, mainTable, readingTable);
    const SourceReader reader = [&walk](int* status) { return walk.Next(status); };
    return CopyFrom(targetDoc, targetTable, sourceDoc, mainTable, false, map, counts, &reader, walk.Records());
}

int TblCopyRecords(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                   uint16_t sourceTable, bool interactive, const schemaops::FieldIdMap& map, CopyCounts* counts) {
    return CopyFrom(targetDoc, targetTable, sourceDoc, sourceTable, interactive, map, counts, nullptr);
}

int TblCopyFoundSet(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                    app::FoundSetData* set, const schemaops::FieldIdMap& map, CopyCounts* counts) {
    if (!set || !sourceDoc) return 0;
    const uint16_t table = set->mainTable;
    FoundSetReader walk(set, table, foundsets::FoundSetImageSize(sourceDoc, table));
    const SourceReader reader = [&walk](int* status) { return walk.Next(status); };
    return CopyFrom(targetDoc, targetTable, sourceDoc, table, false, map, counts, &reader);
}

int TblAlterToMappedTypes(const schemaops::FieldIdMap& map, DocumentRecord* sourceDoc, uint16_t sourceTable,
                          DocumentRecord* targetDoc) {
    TableRecord* table = schema::DocGetTable(sourceDoc, sourceTable);
    if (!TableIsOpen(table)) return kEngineBadArgument;
    TableHandle* handle = table->engineTable;
    std::vector<FieldDescriptor> changes;
    for (uint16_t i = 0; map.entries && i < map.count; ++i) {
        const schemaops::FieldIdMapEntry& e = map.entries[i];
        if (!(e.flags & schemaops::kEntryUsed) || e.sourceId == kNoFieldId || e.targetId == kNoFieldId) continue;
        if (FieldIdTable(e.sourceId) != sourceTable) continue;
        const FieldRecord* source = schema::FldGetById(sourceDoc, e.sourceId);
        const FieldRecord* target = schema::FldGetById(targetDoc, e.targetId);
        if (!source || !target || source->engineFieldNumber >= handle->fieldCount) continue;
        // A picture cannot be read out of text: that pair stays empty anyway.
        if (TypeOf(*target) == kValuePicture) continue;
        FieldDescriptor d = handle->fields[source->engineFieldNumber];
        d.valueType = TypeOf(*target);
        d.declaredLength = target->width;
        d.decimals = static_cast<uint32_t>(std::max(target->decimals, 0));
        changes.push_back(d);
    }
    if (changes.empty()) return 0;
    return XAlterTable(&table->engineTable, static_cast<SlotWord>(changes.size()),
                       reinterpret_cast<SlotWord>(changes.data()));
}

namespace {

// One record kept for the merge: its bytes, and for a source record its key
// values already converted into the target's key fields.
struct KeptRecord {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> key;  // a target image holding only the key fields
    // The engine's comparisons take non-const buffers; they only read them.
    RecordBuffer* Record() const { return reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(bytes.data())); }
    RecordBuffer* Key() const { return reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(key.data())); }
};

// The key entries of a plan, in map order.
std::vector<CopyPlanEntry> KeyEntries(const CopyPlan& plan) {
    std::vector<CopyPlanEntry> keys;
    for (const CopyPlanEntry& e : plan.entries)
        if ((e.flags & kCopyKeyField) && (e.kind == kCopyValue || e.kind == kCopyConvert)) keys.push_back(e);
    return keys;
}

// Orders two target-shaped records on the key fields: blanks first.
int CompareKeys(const std::vector<CopyPlanEntry>& keys, const Side& target, RecordBuffer* a, RecordBuffer* b) {
    for (const CopyPlanEntry& e : keys) {
        FieldDescriptor scratch{};
        const FieldDescriptor* d = target.Descriptor(e.target, &scratch);
        if (!d) continue;
        const void* va = DataBuffGetValuePtr(d, a);
        const void* vb = DataBuffGetValuePtr(d, b);
        if (!va || !vb) {
            if (va != vb) return va ? 1 : -1;
            continue;
        }
        const int c = DataBuffCmpValues(d, va, vb, 0);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

int TblUpdateMatchingRecords(DocumentRecord* targetDoc, uint16_t targetTable, DocumentRecord* sourceDoc,
                             uint16_t sourceTable, const schemaops::FieldIdMap& map, CopyCounts* counts) {
    CopyCounts local;
    if (!counts) counts = &local;
    *counts = CopyCounts{};
    Side source{sourceDoc, sourceTable, schema::DocGetTable(sourceDoc, sourceTable), nullptr};
    Side target{targetDoc, targetTable, schema::DocGetTable(targetDoc, targetTable), nullptr};
    if (!TableIsOpen(source.record) || !TableIsOpen(target.record)) return 0;
    source.handle = source.record->engineTable;
    target.handle = target.record->engineTable;

    SyncSerialSequences(target);
    schema::DocResetTableCounters(targetDoc);
    CopyPlan plan;
    CopyPlanBuild(targetDoc, targetTable, sourceDoc, map, false, &plan);
    schema::DocResetTableCounters(targetDoc);
    const std::vector<CopyPlanEntry> keys = KeyEntries(plan);
    const bool keyMode = map.keyCount != 0 && !keys.empty();
    const bool addUnmatched = (map.options & 0x4) != 0;
    const size_t imageSize = static_cast<size_t>(target.handle->recordSize) + 4096;

    app::BeginWaitCursor();
    // Both sides in stored order, then (key mode) each sorted on its key,
    // records of one key staying in stored order.
    std::vector<KeptRecord> sources, targets;
    int status = 0;
    for (BatchReader reader(source.handle); RecordBuffer* r = reader.Next(&status);) {
        KeptRecord k;
        k.bytes.assign(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(r) + RecordLength(reinterpret_cast<uint8_t*>(r)));
        if (keyMode) {
            CopyPlan keyPlan;
            keyPlan.entries.push_back(CopyPlanEntry{});
            keyPlan.entries.insert(keyPlan.entries.end(), keys.begin(), keys.end());
            TargetImage image;
            image.bytes.assign(imageSize, 0);
            CopyPlanApply(keyPlan, SourceRecords{&source, k.Record()}, target, &image, true);
            k.key = std::move(image.bytes);
        }
        sources.push_back(std::move(k));
    }
    if (status == 0) {
        for (BatchReader reader(target.handle); RecordBuffer* r = reader.Next(&status);) {
            KeptRecord k;
            k.bytes.assign(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(r) + RecordLength(reinterpret_cast<uint8_t*>(r)));
            k.bytes.resize(std::max(k.bytes.size(), imageSize), 0);
            targets.push_back(std::move(k));
        }
    }
    if (status != 0) {
        ReportCopyError(status, kMsgUpdateFailed, target);
        app::EndWaitCursor();
        return 0;
    }
    if (keyMode) {
        std::stable_sort(sources.begin(), sources.end(), [&](const KeptRecord& a, const KeptRecord& b) {
            return CompareKeys(keys, target, a.Key(), b.Key()) < 0;
        });
        std::stable_sort(targets.begin(), targets.end(), [&](const KeptRecord& a, const KeptRecord& b) {
            return CompareKeys(keys, target, a.Record(), b.Record()) < 0;
        });
    }

    bool stopped = false;
    TargetImage image;
    image.bytes.assign(imageSize, 0);
    // Writes source s into target t (the stored record read again with a lock).
    auto update = [&](KeptRecord& s, KeptRecord& t) {
        uint32_t one = 1;
        std::vector<uint8_t> locked(imageSize, 0);
        // The driver reads the id as words: an aligned copy of it.
        std::vector<uint32_t> id((target.handle->recordIdSize + 3) / 4 + 1, 0);
        std::memcpy(id.data(), RecordIdOf(t.Record()), target.handle->recordIdSize);
        int r = XReadRecord(target.handle, reinterpret_cast<SlotWord>(&one), reinterpret_cast<SlotWord>(id.data()),
                            static_cast<SlotWord>(locked.size()), reinterpret_cast<SlotWord>(locked.data()), 1);
        if (r != 0) return r;
        image.bytes = locked;
        CopyPlanApply(plan, SourceRecords{&source, s.Record()}, target, &image, false, &locked);
        CopyPlan memos;
        for (const CopyMemoEntry& m : plan.memos)
            if (!m.key) memos.memos.push_back(m);
        if (const int m = CopyPlanWriteMemos(memos, SourceRecords{&source, s.Record()}, target, &image)) {
            XUnlockRecord(target.handle);
            return m;
        }
        if (image.bytes == locked) return XUnlockRecord(target.handle);
        r = XModifyRecord(target.handle, reinterpret_cast<SlotWord>(image.Record()), static_cast<SlotWord>(image.Capacity()));
        if (r == 0) ++counts->inserted;
        return r;
    };
    auto insert = [&](KeptRecord& s) {
        CopyPlanApply(plan, SourceRecords{&source, s.Record()}, target, &image, true);
        const int r = XInsertRecord(target.handle, reinterpret_cast<SlotWord>(image.Record()),
                                    static_cast<SlotWord>(image.Capacity()));
        if (r != 0) return r;
        if (target.record->recordCount != -1) ++target.record->recordCount;
        ++counts->added;
        if (const int m = CopyPlanWriteMemos(plan, SourceRecords{&source, s.Record()}, target, &image)) return m;
        return ApplyPostInsert(plan, target, &image);
    };
    size_t t = 0;
    for (size_t i = 0; i < sources.size() && !stopped; ++i) {
        ++counts->read;
        if (app::Neighbour().dialogs->DlgProgressStep()) {
            stopped = true;
            break;
        }
        KeptRecord& s = sources[i];
        int r = 0;
        if (!keyMode) {
            r = t < targets.size() ? update(s, targets[t++]) : addUnmatched ? insert(s) : 0;
        } else {
            while (t < targets.size() && CompareKeys(keys, target, targets[t].Record(), s.Key()) < 0) ++t;
            const bool matched = t < targets.size() && CompareKeys(keys, target, targets[t].Record(), s.Key()) == 0;
            const bool lastOfKey =
                i + 1 == sources.size() || CompareKeys(keys, target, sources[i + 1].Key(), s.Key()) != 0;
            if (!matched) {
                if (addUnmatched) r = insert(s);
            } else if (!lastOfKey) {
                r = update(s, targets[t++]);
            } else {
                // The last source record of its key updates every target left with that key.
                while (r == 0 && t < targets.size() && CompareKeys(keys, target, targets[t].Record(), s.Key()) == 0)
                    r = update(s, targets[t++]);
            }
        }
        if (r != 0) {
            if (r != -1) ReportCopyError(r, kMsgUpdateFailed, target);
            stopped = true;
        }
    }
    app::EndWaitCursor();
    return stopped ? 0 : 1;
}

}  // namespace transfer
