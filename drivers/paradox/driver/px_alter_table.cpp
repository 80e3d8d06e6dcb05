// AlterTable: restructuring by copy. Every record of the old table goes
// through a per-column plan (copy, widen or cut, text to number and back,
// memo values carried into the new memo file or between memo and text)
// into a new table family built under a temporary name; only a complete
// copy is put in the old family's place, and any failure leaves the old
// table as it was and the handle on it.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "engine_errors.h"
#include "platform/win_text.h"
#include "px_columns.h"
#include "px_companion.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_index_upkeep.h"
#include "px_memo_family.h"
#include "px_memo_slots.h"
#include "px_new_family.h"
#include "px_number_text.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_share.h"
#include "px_table.h"
#include "px_table_family.h"
#include "px_tree.h"
#include "px_write_safety.h"
#include "px_tree_update.h"
#include "px_values.h"
#include "px_walk.h"

namespace lqpdx {
namespace {

// Restructures a table in stages that hand their results forward. BuildPlan turns the change list
// into new column definitions, copy steps and a map from old to new positions; CopyRecords creates
// the new files and runs the steps through a Copier for each record; CarryCompanion uses the map
// to renumber sequences. AlterBody drives them and depends on their order: caches settled before
// the copy, new files closed before the swap, the old companion read while it is still in place.
// AlterTable adds the argument checks and, for shared tables, the lock.
constexpr int kErrKeyColumn = -1043;
// As the value type of a change entry, asks for the old column to be left out.
constexpr uint32_t kDropped = 0xFFFFFFFFu;
constexpr uint16_t kNotKept = 65535;
constexpr int kNoColumn = -1;

// What a step does to one field. A conversion that is not possible needs no kind of its own: the
// column simply gets no step.
enum class Step { kCopy, kTextToNumber, kNumberToText, kTextToMemo, kMemoToText, kMemoKeep };

struct PlanStep {
    Step kind = Step::kCopy;
    // The two differ once an earlier column is dropped: with B gone from A, B, C, the step for C
    // has from 2 and to 1.
    int from = 0, to = 0;  // old and new column
    int bytes = 0;         // kCopy
};

// Columns are in their new order, and steps exist only for columns that take a value from the old
// record.
struct Plan {
    std::vector<PxColumnDef> columns;
    std::vector<PlanStep> steps;
    std::vector<uint16_t> kept;  // per old column: its new position, or 65535
};

bool IsNumeric(uint8_t type) {
    return type == kTypeNumber || type == kTypeMoney || type == kTypeShort || type == kTypeLong ||
           type == kTypeAutoInc;
}
bool IsMemoText(uint8_t type) { return type == kTypeMemo || type == kTypeFormatted; }

// The new column of a change entry, with its name in the table's code page.
int NewColumn(const PxTableHandle* t, const FieldDescriptor& change, PxColumnDef* column, PxField* stored) {
    std::vector<FieldDescriptor> one{change};
    PxApplyDefaultWidths(&one, nullptr);
    if (const int r = PxColumnDefinition(one[0], column)) return r;
    if (!t->ansiText && !column->name.empty())
        CharToOemBuffA(column->name.data(), column->name.data(), static_cast<DWORD>(column->name.size()));
    if (const int r = PxParseTypeText(column->type, &stored->type, &stored->size)) return r == kPxBadName ? -5016 : -1038;
    stored->width = PxFieldWidth(stored->type, stored->size);
    return 0;
}

// Sorts the changes by old column, then walks the old columns in order and puts the added ones at
// the end. Key columns can be neither dropped nor moved, so they stay the first keyFieldCount
// columns, which CopyRecords relies on when it asks for the new key. Touches no file.
int BuildPlan(const PxTableHandle* t, SlotWord count, const FieldDescriptor* changes, Plan* plan) {
    const PxHeader& h = t->data->h;
    const size_t n = h.fields.size();
    std::vector<const FieldDescriptor*> changeOf(n, nullptr), added;
    for (SlotWord i = 0; i < count; ++i) {
        // -1 marks an added column; anything else must be the position of an old one. Of two
        // entries for the same position the later one counts.
        const int32_t at = static_cast<int32_t>(changes[i].nativePosition);
        if (at == kNoColumn) added.push_back(&changes[i]);
        else if (at < 0 || static_cast<size_t>(at) >= n) return kEngineBadArgument;
        else changeOf[static_cast<size_t>(at)] = &changes[i];
    }
    plan->kept.assign(n, kNotKept);
    for (size_t i = 0; i < n; ++i) {
        const PxField& old = h.fields[i];
        const bool key = i < h.keyFieldCount;
        const int to = static_cast<int>(plan->columns.size());
        const FieldDescriptor* change = changeOf[i];
        if (!change) {
            plan->columns.push_back({old.name, PxTypeTextOf(old)});
            // A memo or picture value moves into the new memo file: the old
            // one goes with the old family.
            plan->steps.push_back({PxIsBlobType(old.type) ? Step::kMemoKeep : Step::kCopy, static_cast<int>(i), to,
                                   old.width});
            plan->kept[i] = static_cast<uint16_t>(to);
            continue;
        }
        if (change->valueType == kDropped) {
            if (key) return kErrKeyColumn;
            continue;
        }
        PxColumnDef column;
        PxField now;
        if (const int r = NewColumn(t, *change, &column, &now)) return r;
        plan->columns.push_back(column);
        const int from = static_cast<int>(i);
        if (now.type == old.type && (now.type != kTypeAlpha || now.size == old.size)) {
            if (PxIsBlobType(now.type)) {
                plan->steps.push_back({Step::kMemoKeep, from, to, 0});
            } else if (now.width == old.width) {
                plan->steps.push_back({Step::kCopy, from, to, old.width});
                plan->kept[i] = static_cast<uint16_t>(to);
            }
        } else if (now.type == kTypeAlpha && old.type == kTypeAlpha) {
            // Cutting a key could make two keys equal: ABCD and ABCE both become ABC at width 3.
            // Widening cannot, so it is allowed.
            if (key && now.size < old.size) return kErrKeyColumn;
            // The smaller width serves both directions: 10 to 20 copies 10 bytes and leaves the
            // other ten zero, 20 to 10 copies the first 10.
            plan->steps.push_back({Step::kCopy, from, to, std::min(now.width, old.width)});
        } else if (key) {
            return kErrKeyColumn;
        } else if (old.type == kTypeAlpha && IsNumeric(now.type) && now.type != kTypeAutoInc) {
            plan->steps.push_back({Step::kTextToNumber, from, to, 0});
        } else if (IsNumeric(old.type) && now.type == kTypeAlpha) {
            plan->steps.push_back({Step::kNumberToText, from, to, 0});
        } else if (old.type == kTypeAlpha && IsMemoText(now.type)) {
            plan->steps.push_back({Step::kTextToMemo, from, to, 0});
        } else if (IsMemoText(old.type) && now.type == kTypeAlpha) {
            plan->steps.push_back({Step::kMemoToText, from, to, 0});
        }
        // Any other pair leaves the new column blank.
    }
    for (const FieldDescriptor* change : added) {
        PxColumnDef column;
        PxField now;
        if (const int r = NewColumn(t, *change, &column, &now)) return r;
        plan->columns.push_back(column);
    }
    if (plan->columns.empty() || plan->columns.size() > 255) return -1003;
    return 0;
}

// Applies plan steps to one record at a time. It owns none of its pointers: CopyRecords keeps the
// headers and memo files alive while it runs, and a memo pointer stays null when that side has no
// memo file open.
struct Copier {
    const PxHeader* from = nullptr;
    const PxHeader* to = nullptr;
    PxMemoFile* oldMemo = nullptr;
    PxMemoFile* newMemo = nullptr;
    int memoMode = 2;

    // Returns false for a blank field, so that a blank number becomes blank text and not a zero.
    bool Number(const PxField& f, const uint8_t* p, double* v) const {
        bool blank = false;
        int32_t n = 0;
        switch (f.type) {
            case kTypeNumber: case kTypeMoney: *v = GetNumberField(p, &blank); return !blank;
            case kTypeShort: *v = GetShortField(p, &blank); return !blank;
            case kTypeLong: if (!GetLongField(p, &n)) return false; *v = n; return true;
            case kTypeAutoInc: if (!GetAutoIncField(p, &n)) return false; *v = n; return true;
            default: return false;
        }
    }
    // A value out of range is not stored and the field keeps its zero bytes, which mean blank:
    // 40000 into a short column comes out blank. Fractions are cut toward zero, so 12.9 becomes
    // 12. The lowest value of each integer type is refused too.
    void PutNumber(const PxField& f, double v, uint8_t* p) const {
        switch (f.type) {
            case kTypeNumber: case kTypeMoney: PutNumberField(v, p); break;
            case kTypeShort: if (v > -32768 && v <= 32767) PutShortField(static_cast<int>(v), p); break;
            case kTypeLong: if (v > -2147483648.0 && v <= 2147483647.0) PutLongField(static_cast<int32_t>(v), p); break;
            default: break;
        }
    }
    int Run(const PlanStep& s, const uint8_t* record, uint8_t* image) const {
        const PxField& a = from->fields[static_cast<size_t>(s.from)];
        const PxField& b = to->fields[static_cast<size_t>(s.to)];
        const uint8_t* in = record + a.offset;
        uint8_t* out = image + b.offset;
        switch (s.kind) {
            case Step::kCopy:
                std::memcpy(out, in, static_cast<size_t>(s.bytes));
                return 0;
            case Step::kTextToNumber: {
                const std::string text = GetTextField(in, static_cast<size_t>(a.width));
                double v = 0;
                if (ParseDecimalText(text.c_str(), text.size(), 255, &v)) PutNumber(b, v, out);
                return 0;
            }
            case Step::kNumberToText: {
                double v = 0;
                if (Number(a, in, &v)) PutTextField(FormatNumberText(v, static_cast<size_t>(b.width) + 1), b.width, out);
                return 0;
            }
            case Step::kTextToMemo: {
                const std::string text = GetTextField(in, static_cast<size_t>(a.width));
                if (text.empty()) return 0;
                return PxBlobStore(newMemo, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<uint32_t>(text.size()), b.width, out);
            }
            case Step::kMemoToText: {
                std::vector<uint8_t> value;
                if (const int r = PxBlobLoad(oldMemo, in, a.width, &value)) return r;
                PutTextField(std::string(value.begin(), value.end()), static_cast<size_t>(b.width), out);
                return 0;
            }
            case Step::kMemoKeep:
                // The reference in the old record points into the old memo file, so copying its
                // bytes would not do; the value is stored again and the new record gets its own
                // reference.
                return PxCopyBlobToTable(oldMemo, in, a.width, newMemo, out, b.width, memoMode);
        }
        return 0;
    }
};

// Owns the open files of the new family. The destructor covers the early returns of CopyRecords;
// the success path calls Close itself, so that a failed close of table or index counts as a failed
// copy.
struct NewFamily {
    PxFileContext* table = nullptr;
    PxFileContext* index = nullptr;
    PxMemoFile* memo = nullptr;
    ~NewFamily() { Close(); }
    // Goes on closing after a failure and reports the first one. Clearing the pointers makes the
    // destructor's later call do nothing.
    int Close() {
        int r = 0;
        if (memo) PxMemoClose(memo);
        memo = nullptr;
        if (table) r = PxCloseContext(table);
        if (index) {
            const int i = PxCloseContext(index);
            if (r == 0) r = i;
        }
        table = index = nullptr;
        return r;
    }
};

// Copies every record of the old table into the family under `stem`.
int CopyRecords(PxTableHandle* t, const Plan& plan, const std::string& stem) {
    const PxHeader& h = t->data->h;
    PxCreateRequest request;
    request.kindWord = kKindKeyed;
    request.path = stem + ".DB";
    request.count = static_cast<int>(plan.columns.size());
    request.fields = plan.columns;
    request.keyList = {h.keyFieldCount};
    request.newForm = h.IsNew();
    request.sortOption = SortOptionForCode(h.sortOrder);
    if (const int r = PxCreateKeyedFamily(request, h.protection)) return r;
    NewFamily fresh;
    PxOpenOptions options;
    options.cacheSize = 16;
    if (const int r = PxOpenContext(request.path, options, &fresh.table)) return r;
    if (const int r = PxOpenContext(stem + ".PX", options, &fresh.index)) return r;
    if (const int r = PxWritePrimaryTree(fresh.index, fresh.table)) return r;
    Copier copier;
    copier.from = &h;
    copier.to = &fresh.table->h;
    copier.memoMode = t->memoMode;
    bool memos = false;
    for (const PlanStep& s : plan.steps)
        memos |= s.kind == Step::kTextToMemo || s.kind == Step::kMemoToText || s.kind == Step::kMemoKeep;
    // If the only memo column turns into text, the new table has no blobs and just the old memo
    // file is opened.
    if (memos) {
        if (t->hasMemo) {
            if (const int r = PxOpenMemoFile(t, false, &copier.oldMemo)) return r;
        }
        if (fresh.table->h.HasBlobs()) {
            if (const int r = PxMemoOpen(stem + ".MB", false, fresh.table->encrypted, fresh.table->kH, fresh.table->kL,
                                         &fresh.memo))
                return r;
        }
        copier.newMemo = fresh.memo;
    }
    std::vector<uint8_t> image(static_cast<size_t>(fresh.table->RecordSize()));
    PxCursor at;
    for (int64_t seen = 0;; ++seen) {
        int r = PxStep(t, &at, 1);
        if (r == kWalkEnd) break;
        if (r != 0) return r;
        // Stops a damaged chain of blocks that leads back into itself, which would otherwise keep
        // the copy running for ever.
        if (seen > h.recordCount) return kPxBadFile;
        const std::vector<uint8_t> record(PxAt(t, at), PxAt(t, at) + t->data->RecordSize());
        // A column without a step, or whose conversion gave nothing, must come out blank and not
        // hold the previous record's bytes.
        std::fill(image.begin(), image.end(), 0);
        for (const PlanStep& s : plan.steps)
            if ((r = copier.Run(s, record.data(), image.data())) != 0) return r;
        if ((r = PxInsertKeyed(fresh.index, fresh.table, image.data(), true)) != 0) return r;
    }
    // Deleted records may have held the highest numbers: with the counter at 9 and 7 the highest
    // record left, numbering goes on from 9.
    if (fresh.table->h.autoIncField >= 0) fresh.table->lastAutoInc = t->data->lastAutoInc;
    return fresh.Close();
}

// An empty result stands for a file that is missing, unreadable or only partly read as well as for
// an empty one; AlterBody then carries nothing over.
std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = nullptr;
    if (PxOpenFile(path, kOpenShared, &file) != 0) return bytes;
    bytes.resize(static_cast<size_t>(std::max<int64_t>(0, PxFileSize(file))));
    if (PxReadAt(file, 0, bytes.data(), static_cast<uint32_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
        bytes.clear();
    PxCloseFile(file);
    return bytes;
}

// The old companion file's flags, passwords and the sequences of the
// columns that stay as they were, carried into the new table's companion.
void CarryCompanion(PxTableHandle* t, const std::vector<uint8_t>& old, const std::vector<uint16_t>& kept) {
    if (old.size() < kCompanionHeaderSize || bytes::Get16(old.data()) != kCompanionVersion) return;
    const size_t n = bytes::Get16(old.data() + 4);
    // These offsets follow the old file's own column count, while CompanionWriteEntry places
    // entries by the new table's.
    const size_t entries = kCompanionDescriptorsAt + kDescriptorBytes * n;
    if (CompanionOpen(t) != 0) return;
    CompanionWriteFlags(t, bytes::Get32(old.data() + kCompanionFlagsAt));
    CompanionWritePassword(t, 1, old.data() + kReadOnlyPasswordAt);
    CompanionWritePassword(t, 2, old.data() + kFullPasswordAt);
    for (size_t i = 0; i < n && i < kept.size(); ++i) {
        const size_t at = entries + kSequenceEntryBytes * i;
        if (kept[i] == kNotKept || at + kSequenceEntryBytes > old.size()) continue;
        uint8_t entry[kSequenceEntryBytes];
        std::memcpy(entry, old.data() + at, kSequenceEntryBytes);
        if (bytes::Get16(entry) == kNotKept) continue;
        // An entry both names its column and lies at that column's place, so both change: with old
        // column 2 dropped, the entry of column 3 gets the number 2 and goes to place 2.
        bytes::Put16(entry, kept[i]);
        CompanionWriteEntry(t, kept[i], entry);
    }
    CompanionClose(t);
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

// Kept apart from AlterTable so that each of its early returns still passes the one line that
// gives the table lock back.
static int AlterBody(PxTableHandle* t, SlotWord count, FieldDescriptor* changes);

VLMR_EXPORT int AlterTable(TableHandle** handleVar, SlotWord count, FieldDescriptor* changes) {
    if (!handleVar || !*handleVar || count < 0 || (count > 0 && !changes)) return kEngineBadArgument;
    PxTableHandle* t = AsPx(*handleVar);
    if (t->openCount > 1) return kErrSharing;
    if (t->readOnly || !t->data || t->data->readOnly) return kEngineAccessDenied;
    // A shared table is restructured only while no other user has it open
    // or locked (-3 otherwise); the exclusive lock stays until the new
    // family is in place.
    if (t->shared && t->share) {
        if (const int r = PxShareTableLock(t, 1, 1)) return r;
        const int r = AlterBody(t, count, changes);
        PxShareTableLock(t, 2, 1);
        return r;
    }
    return AlterBody(t, count, changes);
}

// Until PxDetachTable the handle stays on the old files, so a failed copy only has its temporary
// files to delete. After that point both outcomes of the swap attach the handle again before
// returning.
static int AlterBody(PxTableHandle* t, SlotWord count, FieldDescriptor* changes) {
    // Old-format tables keep their memos in a file this driver does not write.
    if (t->memoMode == 1) return kErrOldFormatOnly;
    Plan plan;
    if (const int r = BuildPlan(t, count, changes, &plan)) return r;
    // What the caches hold goes to disk first: the copy reads the table.
    int r = PxSettleTable(t);
    if (r != 0) return r;
    const std::string path = t->head.tableName;
    // Takes off three characters, so the name must end in an extension like .DB: data/ORDERS.DB
    // gives data/ORDERS.
    const std::string oldStem = path.substr(0, path.size() - 3);
    const std::string stem = PxReserveTemporaryStem(PxTableDir(path));
    if (stem.empty()) return PxMapStatus(kPxIoError);
    r = CopyRecords(t, plan, stem);
    // Runs after success and failure alike, since CopyRecords may have opened the old memo file
    // through the handle.
    PxCloseMemoFile(t);
    if (r != 0) {
        PxDeleteStemFiles(stem);
        return PxMapStatus(r);
    }
    std::vector<uint8_t> companion;
    // Held in memory from here on, because the swap puts other files in the old family's place.
    // The second spelling counts only if the first gave no bytes.
    for (const char* ext : {".VMX", ".vmx"}) {
        struct stat st;
        if (companion.empty() && stat((oldStem + ext).c_str(), &st) == 0) companion = ReadWhole(oldStem + ext);
    }
    // The old secondary indexes describe the old columns: they go with the
    // old family, and so do the index-map entries naming them.
    PxDetachTable(t);
    t->indexSlots.clear();
    r = PxSwapInFamily(stem, oldStem);
    if (r != 0) PxDeleteStemFiles(stem);
    // Done whatever the swap returned, since the handle was detached above; a swap error still
    // takes precedence in the result.
    const int attached = PxAttachTable(t, nullptr);
    if (r == 0 && attached == 0 && !companion.empty()) {
        // The first attach gave CarryCompanion a handle on the new columns; the second follows
        // once the flags and sequences are in the file.
        CarryCompanion(t, companion, plan.kept);
        return PxAttachTable(t, nullptr);
    }
    return r != 0 ? r : attached;
}
