// AlterTable: the field list changed and the data converted. A change that
// only renames fields rewrites the header in place; any other change builds
// the new table beside the old one under a temporary name, carries the own
// index file's per-table data over, and puts the new files in place of the
// old ones in one all-or-nothing step, so a failure leaves the old table whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alter_convert.h"
#include "bulk_insert.h"
#include "byte_order.h"
#include "dbf_header.h"
#include "diag_log.h"
#include "driver_state.h"
#include "field_values.h"
#include "index_write.h"
#include "locks.h"
#include "file_slot_pool.h"
#include "memo_file.h"
#include "memo_io.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "record_io.h"
#include "slots.h"
#include "table_files.h"
#include "table_manage.h"
#include "table_password_slots.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr uint32_t kDeletedField = 0xFFFFFFFF;   // value type of an entry that deletes its field
constexpr uint32_t kNewField = 0xFFFFFFFF;       // native position of an entry that adds a field
constexpr uint32_t kNotKept = 0xFFFF;
constexpr int kStatusNoFieldLeft = -17;
constexpr int kStatusNoSuchField = -9;
constexpr int kStatusBadDescriptors = -5001;

bool IsMemoType(uint32_t type) { return type == kValMemo || type == kValPicture; }

// How one field of the new table gets its value from the old record.
struct AlterStep {
    uint32_t kind = kConvCopy;
    uint32_t newField = 0;
    uint32_t oldField = 0;
};

struct Plan {
    std::vector<FieldDescriptor> fields;   // the new table's, for CreateTable
    std::vector<AlterStep> steps;
    std::vector<uint32_t> fieldMap;        // per old field: new index when copied unchanged
};

// The entry changing old field i (the last one wins), or null.
const FieldDescriptor* ChangeOf(uint32_t i, uint32_t count, const FieldDescriptor* changes) {
    const FieldDescriptor* found = nullptr;
    for (uint32_t c = 0; c < count; ++c)
        if (changes[c].nativePosition == i) found = &changes[c];
    return found;
}

bool IsXField(const DbfTable* t, uint32_t i) {
    const DbfField* f = LayoutField(t, i);
    return f && f->typeChar == 'X';
}

// The same value type and size: only the name can differ.
bool KeepsItsForm(const FieldDescriptor& old, const FieldDescriptor& change) {
    if (change.valueType != old.valueType) return false;
    if (old.valueType == kValNumber) return change.declaredLength == old.declaredLength && change.decimals == old.decimals;
    if (old.valueType == kValText) return change.declaredLength == old.declaredLength;
    return true;
}

// True when every entry only renames fields (or names none).
bool RenamesOnly(const DbfTable* t, uint32_t count, const FieldDescriptor* changes) {
    for (uint32_t c = 0; c < count; ++c) {
        const FieldDescriptor& e = changes[c];
        if (e.valueType == kDeletedField || e.nativePosition == kNewField) return false;
        if (e.nativePosition >= t->fields.size() || IsXField(t, e.nativePosition)) continue;
        if (!KeepsItsForm(t->fields[e.nativePosition], e)) return false;
    }
    return true;
}

FieldDescriptor Unchanged(const DbfTable* t, uint32_t i) {
    FieldDescriptor d = t->fields[i];
    // An X field is passed with its own type so that it stays one.
    if (const DbfField* f = LayoutField(t, i); f && f->typeChar == 'X') {
        d.valueType = kValX;
        d.declaredLength = f->width;
        d.decimals = f->decimals;
    }
    return d;
}

FieldDescriptor Changed(const FieldDescriptor& change) {
    FieldDescriptor d = change;
    d.name[sizeof d.name - 1] = 0;
    return d;
}

int MakePlan(const DbfTable* t, uint32_t count, const FieldDescriptor* changes, Plan* plan) {
    const uint32_t old = static_cast<uint32_t>(t->fields.size());
    uint32_t deletions = 0, additions = 0;
    for (uint32_t c = 0; c < count; ++c) {
        if (changes[c].nativePosition == kNewField) {
            if (changes[c].valueType != kDeletedField) ++additions;
        } else if (changes[c].valueType == kDeletedField) {
            if (changes[c].nativePosition >= old) return kStatusNoSuchField;
            ++deletions;
        }
    }
    if (old - std::min(old, deletions) + additions == 0) return kStatusNoFieldLeft;

    plan->fieldMap.assign(old, kNotKept);
    for (uint32_t i = 0; i < old; ++i) {
        const FieldDescriptor* change = ChangeOf(i, count, changes);
        if (change && change->valueType == kDeletedField) continue;   // a memo value goes with the old memo file
        const uint32_t at = static_cast<uint32_t>(plan->fields.size());
        const FieldDescriptor& was = t->fields[i];
        if (!change || IsXField(t, i)) {
            plan->fields.push_back(Unchanged(t, i));
            if (change && IsXField(t, i)) std::snprintf(plan->fields.back().name, 33, "%s", change->name);
            plan->steps.push_back({kConvCopy, at, i});
            plan->fieldMap[i] = at;
            continue;
        }
        plan->fields.push_back(Changed(*change));
        uint32_t kind = ConversionKindFor(was.valueType, change->valueType);
        if (kind == kConvCopy && was.valueType == kValNumber && !KeepsItsForm(was, *change)) kind = kConvNumberText;
        if (kind == kConvCopy && KeepsItsForm(was, *change)) plan->fieldMap[i] = at;
        if (kind != kConvNone && kind != kConvFreeMemo) plan->steps.push_back({kind, at, i});
    }
    for (uint32_t c = 0; c < count; ++c)
        if (changes[c].nativePosition == kNewField && changes[c].valueType != kDeletedField)
            plan->fields.push_back(Changed(changes[c]));
    for (uint32_t i = 0; i < plan->fields.size(); ++i) plan->fields[i].nativePosition = plan->fields[i].valueSlot = i;
    return 0;
}

// --- Renaming in place -------------------------------------------------------

int RenameInPlace(DbfTable* t, uint32_t count, const FieldDescriptor* changes) {
    const uint32_t descriptors = static_cast<uint32_t>(t->layout.size());
    std::vector<uint8_t> bytes(32 * static_cast<size_t>(descriptors));
    uint32_t got = 0;
    if (ReadWithRetry(t->file, 32, bytes.data(), static_cast<uint32_t>(bytes.size()), &got) != 0 || got != bytes.size())
        return kStatusBadDescriptors;
    std::vector<std::string> taken;
    for (const DbfField& f : t->layout) taken.push_back(f.name);
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t i = changes[c].nativePosition;
        if (i >= t->fields.size() || IsXField(t, i)) continue;
        const DbfField* f = LayoutField(t, i);
        if (!f) continue;
        const size_t k = static_cast<size_t>(f - t->layout.data());
        taken[k].clear();   // its own old name is free for it
        const std::string name = DbfNameFor(changes[c].name, t->fields[i].valueType, taken);
        taken[k] = name;
        std::memset(bytes.data() + 32 * k, 0, 11);
        std::memcpy(bytes.data() + 32 * k, name.data(), std::min<size_t>(name.size(), 10));
        std::snprintf(t->layout[k].name, sizeof t->layout[k].name, "%s", name.c_str());
        std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", changes[c].name);
    }
    if (!WriteAt(t->file, 32, bytes.data(), static_cast<uint32_t>(bytes.size()))) return kStatusBadDescriptors;
    ++t->ownWrites;
    // The own index file follows; a failure there only costs its indexes at the next check.
    if (!t->indexUnusable) didxRewriteFieldNames(t);
    return 0;
}

// --- The new table -----------------------------------------------------------

// The temporary table while it is built; its files go unless handed over.
struct NewTable {
    std::string path;
    DbfTable* table = nullptr;

    ~NewTable() {
        Close();
        if (!path.empty()) DeleteTableFiles(path.c_str());
    }
    void Close() {
        if (table) CloseTable(&table->head);
        table = nullptr;
    }
};

int CreateNewTable(DbfTable* t, const Plan& plan, NewTable* fresh) {
    HANDLE reserved = INVALID_HANDLE_VALUE;
    const std::string path = NewTemporaryDbf(t->head.tableName, &reserved);
    if (path.empty()) return kStatusCannotCreate;
    CloseHandle(reserved);
    fresh->path = path;
    SlotWord block[2] = {0, static_cast<SlotWord>(t->typeCode)};
    TableHandle* h = nullptr;
    int r = CreateTable(0, path.c_str(), static_cast<SlotWord>(plan.fields.size()), plan.fields.data(), &h, block,
                        nullptr);
    SelectTable(&t->head);
    if (r != 0) return r;
    fresh->table = AsTable(h);
    // New memo values go into the table's own memo file (below); the new table's goes.
    if (fresh->table->hasMemoFields && !DeleteQuietly(CompanionName(path, MemoExtension(fresh->table))))
        return kStatusCannotCreate;
    // The new table keeps the old one's character set.
    uint8_t language = 0;
    uint32_t got = 0;
    if (ReadWithRetry(t->file, kLanguageByte, &language, 1, &got) == 0 && got == 1 &&
        !WriteAt(fresh->table->file, kLanguageByte, &language, 1))
        return kStatusWriteFailed;
    fresh->table->ansiText = t->ansiText;
    fresh->table->oemCodePage = t->oemCodePage;
    return 0;
}

const DbfField& NewField(const DbfTable* n, uint32_t i) { return *LayoutField(n, i); }

// The text of a memo value for a conversion (at most 255 characters).
int MemoText(DbfTable* t, const DbfField& from, const uint8_t* in, std::string* text) {
    text->clear();
    const FieldValue v = DbfFieldToValue(from, in, false);
    if (v.blank || v.word == 0) return 0;
    MemoValue value;
    const int r = ReadMemoValue(t, v.word, false, &value);
    if (r != 0) return r;
    if (value.present)
        text->assign(value.bytes.begin(), value.bytes.begin() + std::min<size_t>(value.bytes.size(), kConvMemoTextLimit));
    return 0;
}

int ConvertRecord(DbfTable* t, DbfTable* n, const Plan& plan, const uint8_t* record, uint8_t* image) {
    std::memset(image, ' ', n->recordLength);
    image[0] = record[0] == '*' ? '*' : ' ';
    for (const AlterStep& s : plan.steps) {
        const DbfField* from = LayoutField(t, s.oldField);
        if (!from) continue;
        const DbfField& to = NewField(n, s.newField);
        const uint8_t* in = record + from->offset;
        uint8_t* out = image + to.offset;
        int r = 0;
        if (ReadsMemoText(s.kind)) {
            std::string text;
            r = MemoText(t, *from, in, &text);
            if (r == 0)
                ConvertField(s.kind, *from, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<uint32_t>(text.size()), to, out, nullptr);
        } else if (WritesMemoText(s.kind)) {
            std::string text;
            ConvertField(s.kind, *from, in, from->storedWidth, to, out, &text);
            std::memset(out, ' ', to.storedWidth);
            if (!text.empty()) {
                uint32_t block = 0;
                r = WriteMemoValue(t, 0, &block, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<uint32_t>(text.size()), false);
                if (r == kEngineAccessDenied) r = kStatusMemoWrite;
                if (r == 0 && block) ValueToDbfField(to, &block, false, out);
            }
        } else {
            ConvertField(s.kind, *from, in, from->storedWidth, to, out, nullptr);
        }
        if (r != 0) return r;
    }
    return 0;
}

// Every record of the old table, deleted ones too (record numbers stay),
// converted into the new table; then the end mark, the date and the count.
int CopyRecords(DbfTable* t, DbfTable* n, const Plan& plan) {
    uint8_t count[4];
    uint32_t got = 0;
    if (ReadWithRetry(t->file, 4, count, sizeof count, &got) != 0 || got != sizeof count) return kStatusBadHeader;
    const uint32_t records = bytes::Get32(count);
    const uint32_t length = t->recordLength;
    if (length >= kChunkLimit || n->recordLength >= kChunkLimit) return kEngineOutOfMemory;
    const uint32_t perChunk = std::max(1u, kChunkLimit / std::max(length, n->recordLength));
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * length);
    std::vector<uint8_t> converted(static_cast<size_t>(perChunk) * n->recordLength);
    uint32_t written = 0;
    for (uint32_t first = 0; first < records; first += perChunk) {
        const uint32_t want = std::min(perChunk, records - first);
        int r = ReadWithRetry(t->file, t->headerLength + static_cast<uint64_t>(first) * length, chunk.data(),
                              want * length, &got);
        if (r != 0 && r != kShortRead) return r;
        const uint32_t whole = got / length;
        RecordsFromFile(t, chunk.data(), static_cast<size_t>(whole) * length);
        for (uint32_t i = 0; i < whole; ++i) {
            r = ConvertRecord(t, n, plan, chunk.data() + static_cast<size_t>(i) * length,
                              converted.data() + static_cast<size_t>(i) * n->recordLength);
            if (r != 0) return r;
        }
        if (whole && !WriteRecordBytes(n, RecordOffset(n, written + 1), converted.data(), whole * n->recordLength,
                                       whole * n->recordLength))
            return kStatusWriteFailed;
        written += whole;
        if (whole < want) break;
    }
    if (!WriteAt(n->file, RecordOffset(n, written + 1), &kEndOfFile, 1)) return kStatusWriteFailed;
    uint8_t stamp[7];
    TodayAsHeaderDate(stamp);
    bytes::Put32(stamp + 3, written);
    if (!WriteAt(n->file, 1, stamp, sizeof stamp)) return kStatusWriteFailed;
    n->recordCount = written;
    return FlushFileBuffers(n->file) ? 0 : kStatusWriteFailed;
}

bool NeedsMemo(const Plan& plan) {
    return std::any_of(plan.fields.begin(), plan.fields.end(),
                       [](const FieldDescriptor& f) { return IsMemoType(f.valueType); });
}

// A memo file made under the table's name for the new table's values; it
// goes again unless the new table takes it.
struct MadeMemo {
    DbfTable* table = nullptr;
    std::string path;

    ~MadeMemo() {
        if (path.empty()) return;
        if (table->memoSlot >= 0) Pool().Release(table->memoSlot);
        table->memoSlot = -1;
        table->memoFile = INVALID_HANDLE_VALUE;
        DeleteQuietly(path);
    }
};

// The new files in place of the old ones. The new table shares the table's
// memo file, so the table file's replacement in one step is the moment the
// new table takes over: until then the old table file with its memo file and
// all the values it refers to is untouched. The own index file moves first;
// its data is the one thing a crash between the two moves can cost, as a file
// that does not fit the table file is made anew on use.
int PutInPlace(DbfTable* t, NewTable* fresh, const std::string& oldOwnIndex) {
    const std::string newIndex = OwnIndexFileInUse(fresh->table);
    fresh->Close();
    SelectTable(&t->head);
    if (t->memoFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(t->memoFile)) return kStatusMemoWrite;
    CloseFilesKeepHandle(t);

    std::vector<FileSwap> swaps;
    std::string indexTarget = oldOwnIndex;
    if (indexTarget.empty())
        indexTarget = WithExtension(t->head.tableName, FileExists(WithExtension(t->head.tableName, ".VDX")) ? ".OYZ" : ".VDX");
    if (!newIndex.empty()) swaps.push_back({newIndex, indexTarget});
    else if (!oldOwnIndex.empty()) swaps.push_back({"", oldOwnIndex});
    swaps.push_back({fresh->path, t->head.tableName, true});
    const int r = SwapInFiles(swaps, fresh->path);
    if (r != 0) return r;
    fresh->path.clear();   // handed over
    return 0;
}

// A protected table's new table gets its password block and its transform
// before any record is written; the memo file and its values stay the
// table's, transformed as they are.
int ProtectLikeTable(DbfTable* t, DbfTable* n) {
    if (!t->passwordProtected) return 0;
    TablePasswords passwords;
    int r = ReadTablePasswords(t, &passwords);
    if (r != 0) return r;
    std::vector<uint8_t> header(n->headerLength);
    uint32_t got = 0;
    r = ReadWithRetry(n->file, 0, header.data(), n->headerLength, &got);
    if (r != 0 || got != n->headerLength) return kStatusBadHeader;
    header = HeaderForCopy(n, std::move(header), &passwords);
    passwords.table.fill(0);
    passwords.readOnly.fill(0);
    if (!WriteAt(n->file, 0, header.data(), static_cast<uint32_t>(header.size()))) return kStatusWriteFailed;
    n->headerLength = static_cast<uint32_t>(header.size());
    n->passwordProtected = true;
    std::copy(t->passwordTransform, t->passwordTransform + 2, n->passwordTransform);
    return 0;
}

int Restructure(DbfTable* t, uint32_t count, const FieldDescriptor* changes) {
    Plan plan;
    int r = MakePlan(t, count, changes, &plan);
    if (r != 0) return r;
    if ((r = FinishBulkInsert(t)) != 0) return r;
    // The old own index file is read now, so that display names, sequences and texts can be carried.
    if ((r = IndexesAtUse(t)) != 0) return r;
    const std::string oldOwnIndex = OwnIndexFileInUse(t);
    const std::string memo = CompanionName(t->head.tableName, MemoExtension(t));
    const bool oldMemo = FileExists(memo);

    MadeMemo made;
    if (NeedsMemo(plan) && !oldMemo) {
        if ((r = CreateMemoFile(t->head.tableName, t->typeCode)) != 0) return r;
        made.table = t;
        made.path = memo;
        t->memoMissing = false;
    }
    NewTable fresh;
    if ((r = CreateNewTable(t, plan, &fresh)) != 0) return r;
    if ((r = ProtectLikeTable(t, fresh.table)) != 0) return r;
    if ((r = CopyRecords(t, fresh.table, plan)) != 0) return r;
    if ((r = didxCopyFile(t, fresh.table, plan.fieldMap)) != 0) return r;
    SelectTable(&t->head);
    if ((r = PutInPlace(t, &fresh, oldOwnIndex)) != 0) return r;
    made.path.clear();   // the new table's memo file now
    // A memo file no field refers to any more goes after the new table took over.
    if (oldMemo && !NeedsMemo(plan)) DeleteQuietly(memo);
    return 0;
}

// The table's file reopened for this handle alone, or -5000.
int GoExclusive(DbfTable* t) {
    if (!t->shared) return 0;
    CloseFilesKeepHandle(t);
    DriverState& d = Driver();
    const uint32_t scheme = d.lockScheme;
    d.lockScheme = kNoSharing;
    int r = Reopen(t);
    d.lockScheme = scheme;
    if (r == 0) return 0;
    r = Reopen(t);
    return r == 0 ? kStatusSharing : r;
}

}  // namespace

// Runs a whole-table change with the table open for this handle alone and
// reopens the handle on the table's files afterwards, also after a failure.
int WithTableAlone(DbfTable* t, int (*work)(DbfTable*, const void*), const void* context) {
    int r = GoExclusive(t);
    if (r != 0) return r;
    r = work(t, context);
    SelectTable(&t->head);
    if (t->fileSlot >= 0) CloseFilesKeepHandle(t);
    const int reopened = Reopen(t);
    return r != 0 ? r : reopened;
}

}  // namespace lqdbf

using namespace lqdbf;

namespace {

struct AlterArguments {
    uint32_t count;
    const FieldDescriptor* changes;
};

int AlterWork(DbfTable* t, const void* context) {
    const auto* a = static_cast<const AlterArguments*>(context);
    if (RenamesOnly(t, a->count, a->changes)) return RenameInPlace(t, a->count, a->changes);
    return Restructure(t, a->count, a->changes);
}

}  // namespace

VLMR_EXPORT int AlterTable(TableHandle** handleVar, SlotWord count, const FieldDescriptor* changes) {
    if (!handleVar || !*handleVar || count < 0 || (count > 0 && !changes)) return kEngineBadArgument;
    DbfTable* t = SelectTable(*handleVar);
    if (t->hasUnsupportedFields) return kStatusUnknownFieldType;
    if (t->openCount > 1) return kStatusSharing;
    if (t->readOnly) return kStatusReadOnlyTable;
    const AlterArguments arguments{static_cast<uint32_t>(count), changes};
    const int r = WithTableAlone(t, AlterWork, &arguments);
    LogWrite(t, kLogNoCategory, "AlterTable: %d", r);
    return r;
}
