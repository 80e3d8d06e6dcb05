// The driver frame: type record, function vector, start and end, creating,
// opening and closing tables, field names and the properties answered.
#include <cstdio>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "platform/win_files.h"
#include "platform/version_stamp.h"
#include "platform/win_text.h"
#include "scratch_table.h"
#include "slots.h"
#include "vlmrexpr.h"

// Driver files carry the file version the engine binds.
VELLOMAR_VERSION_STAMP(9, 5, 0, 1);

namespace lqzdb {
namespace {

// The most index and memo files that can be open at once, shared by all tables of the driver.
constexpr int kPoolSlots = 30;
// The kind that makes ChkFldName check the length of a table name instead of tidying a field name.
constexpr SlotWord kTableNameCheck = 0xFFFF;
constexpr size_t kMaxFieldName = 32;

ScratchTable* g_open = nullptr;

// Bytes a value takes in the fixed part of a record. Text gives 0 because PlaceFields handles it
// separately.
uint32_t FixedSize(uint32_t type) {
    switch (type) {
        case kNumber: return 8;
        case kDate: case kTime: case kMemo: case kPicture: return 4;
        case kBoolean: return 1;
        default: return 0;
    }
}

// Renames repeated field names (ignoring case) with a _n suffix.
void MakeFieldNamesUnique(std::vector<FieldDescriptor>& fields) {
    // Each field is compared with those before it, and a clash is settled by changing the later
    // name. Name, name, NAME become Name, name_1, NAME_2: the third first turns into NAME_1,
    // clashes with name_1 and gets the next number.
    for (size_t i = 0; i < fields.size(); ++i) {
        size_t baseLength = 0;
        unsigned long n = 0;
        for (size_t j = 0; j < i; ++j) {
            if (lstrcmpiA(fields[i].name, fields[j].name) != 0) continue;
            // The length is taken only at the first clash, so a later suffix replaces the earlier
            // one and names do not grow to name_1_2.
            if (n == 0) baseLength = std::strlen(fields[i].name);
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%lu", ++n);
            const size_t suffixLength = std::strlen(suffix);
            // A name that would pass 32 characters loses its end: with 31 letters, _1 is written
            // at position 30 and the result is 32 long.
            const size_t at = baseLength + suffixLength > kMaxFieldName ? kMaxFieldName - suffixLength : baseLength;
            std::memcpy(fields[i].name + at, suffix, suffixLength + 1);
            // The loop's ++j wraps this to 0. A new name may equal one already passed, so all
            // earlier fields are checked again.
            j = static_cast<size_t>(-1);  // compare again from the first field
        }
    }
}

// Lays out the record: header, two bytes for each text field, source id, fixed-size values, then
// the texts. For a text field driverWord1 is its number among the texts; for other fields it is
// the offset of the value.
void PlaceFields(ScratchTable* t) {
    uint32_t position = kHeaderSize + t->sourceIdSize;
    uint32_t texts = 0;
    for (size_t i = 0; i < t->fields.size(); ++i) {
        FieldDescriptor& f = t->fields[i];
        f.nativePosition = static_cast<uint32_t>(i);
        f.valueSlot = static_cast<uint32_t>(i);
        if (f.valueType == kText) {
            f.driverWord1 = texts++;
        } else {
            f.driverWord1 = position;
            position += FixedSize(f.valueType);
            if (IsMemoType(f.valueType)) t->hasMemos = true;
        }
    }
    // The number of texts is known only after the first pass, so the offsets are moved now. With a
    // 4-byte source id and the fields number, text, date, the number moves from header + 4 to
    // header + 6, the date from header + 12 to header + 14, and fixedEnd is header + 18.
    for (FieldDescriptor& f : t->fields)
        if (f.valueType != kText) f.driverWord1 += 2 * texts;
    t->textCount = texts;
    t->fixedEnd = position + 2 * texts;
    t->sourceIdAt = kHeaderSize + 2 * texts;
    t->maxRecord = t->fixedEnd + (texts == 0 ? 1 : 0);
    // Declared lengths are capped at kMaxTextLength, so the largest record, and the buffers sized
    // from it, stay bounded.
    for (const FieldDescriptor& f : t->fields)
        if (f.valueType == kText) t->maxRecord += std::min(f.declaredLength, kMaxTextLength) + 1;
}

bool OnlyBlanks(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Tidies the name in place. Quotes and outer blanks are removed, so a quoted Unit price with
// blanks around it becomes plain Unit price. The result is never longer than the input, so the
// caller's buffer is large enough.
int NormaliseName(char* name) {
    std::string s = name;
    if (s.empty()) return kEngineEmptyName;
    const size_t open = s.find('"');
    if (open != std::string::npos) {
        // Only blanks may stand outside the quotes; other text before or after them is refused.
        if (!OnlyBlanks(s.substr(0, open))) return kEngineUnbalancedQuote;
        const size_t close = s.find('"', open + 1);
        if (close != std::string::npos) {
            if (!OnlyBlanks(s.substr(close + 1))) return kEngineUnbalancedQuote;
            if (close == open + 1) return kEngineEmptyName;
            s = s.substr(open + 1, close - open - 1);
        } else {
            // A missing closing quote is accepted, and the name then runs to the end of the
            // string.
            if (open + 1 == s.size()) return kEngineEmptyName;
            s = s.substr(open + 1);
        }
    }
    // Blanks inside the quotes are trimmed too, so a quoted name of blanks alone counts as empty.
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return kEngineEmptyName;
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
    if (s.size() > kMaxFieldName) return kEngineNameTooLong;
    std::memcpy(name, s.c_str(), s.size() + 1);
    return 0;
}

// Used by the last close and by a failed CreateTable, so it has to cope with a half-built table
// that is not yet in the open list. Files are deleted even when the table was created under a
// given name: no contents outlive the table.
void FreeTable(ScratchTable* t) {
    if (t->st) CloseStorage(t->st.get(), true);
    if (t->held) CloseStorage(t->held.get(), true);
    CloseCompanion(&t->companion);
    CloseCompanion(&t->pendingCompanion);
    // Each key owns its expression, which must be freed before the table goes.
    for (KeyEntry& k : t->keys)
        if (k.expr) exprDelS(k.expr);
    UnlinkOpen(t);
    delete t;
}

DriverFunctionVector MakeVector() {
    // The vector starts zeroed, so a slot not set below stays null.
    DriverFunctionVector v{};
    // The cast drops the function's signature, so the compiler cannot check that a function suits
    // its slot; each one must match what the engine passes for that slot.
    auto set = [&](int slot, auto fn) { v.slots[slot] = reinterpret_cast<DriverSlot>(fn); };
    set(kSlotInitDB, &InitDB);
    set(kSlotExitDB, &ExitDB);
    set(kSlotOpenTable, &OpenTable);
    set(kSlotCreateTable, &CreateTable);
    set(kSlotCloseTable, &CloseTable);
    set(kSlotDeleteTable, &DeleteTable);
    set(kSlotAlterTable, &AlterTable);
    set(kSlotReadRecord, &ReadRecord);
    set(kSlotReadFirst, &ReadFirst);
    set(kSlotReadLast, &ReadLast);
    set(kSlotReadNext, &ReadNext);
    set(kSlotReadPrev, &ReadPrev);
    set(kSlotSearch, &Search);
    set(kSlotSearchNext, &SearchNext);
    set(kSlotDeleteRecord, &DeleteRecord);
    set(kSlotModifyRecord, &ModifyRecord);
    set(kSlotInsertRecord, &InsertRecord);
    set(kSlotIndex, &Index);
    set(kSlotReadMemo, &ReadMemo);
    set(kSlotWriteMemo, &WriteMemo);
    set(kSlotUnlockRecord, &UnlockRecord);
    set(kSlotChkFldName, &ChkFldName);
    set(kSlotRecordCount, &RecordCount);
    set(kSlotGetIndexes, &GetIndexes);
    set(kSlotSearchIdx, &SearchIdx);
    set(kSlotSearchNextIdx, &SearchNextIdx);
    set(kSlotIsLocal, +[](TableHandle*) -> int { return 1; });
    set(kSlotDeleteIndex, &DeleteIndex);
    set(kSlotIsKeyField, &IsKeyField);
    set(kSlotIsSameTable, &IsSameTable);
    set(kSlotCmpFldNm, &CmpFldNm);
    set(kSlotList, &List);
    set(kSlotListNext, &ListNext);
    set(kSlotSearchCount, &SearchCount);
    set(kSlotExtCreate, &ExtCreate);
    set(kSlotExtAddExpr, &ExtAddExpr);
    set(kSlotExtAddJoin, &ExtAddJoin);
    set(kSlotExtJoinTrue, &ExtJoinTrue);
    set(kSlotExtCombine, &ExtCombine);
    set(kSlotFlush, &Flush);
    set(kSlotHold, &Hold);
    set(kSlotRelativeRead, &RelativeRead);
    set(kSlotGetCaseSensitivity, &GetCaseSensitivity);
    set(kSlotGetTableProperty, &GetTableProperty);
    set(kSlotExtAddGroupBy, &ExtAddGroupBy);
    set(kSlotExtAddSummary, &ExtAddSummary);
    set(kSlotGetPKProperty, &GetPKProperty);
    set(kSlotReadDirect, &ReadDirect);
    set(kSlotGetFieldProperty, &GetFieldProperty);
    set(kSlotGetRecordProperty, &GetRecordProperty);
    return v;
}

// Built once when the module loads. GetFuncVec hands out its address, which stays valid while the
// module is loaded.
const DriverFunctionVector g_vector = MakeVector();

}  // namespace

ScratchTable* OpenList() { return g_open; }

// The link is part of the table itself, so a table may be in the list only once.
void PushOpen(ScratchTable* t) {
    t->next = g_open;
    g_open = t;
}

void UnlinkOpen(ScratchTable* t) {
    // p points at the link that leads to the table, so the first table needs no special case. A
    // table that is not in the list is left alone.
    for (ScratchTable** p = &g_open; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            break;
        }
    t->next = nullptr;
}

// Handles given out are addresses of the table's head, so head must stay at the very start of
// ScratchTable.
ScratchTable* AsTable(TableHandle* h) { return reinterpret_cast<ScratchTable*>(h); }

// True for a cache that works on a source table. A companion also holds the source pointer but is
// detached, so it answers as a plain local table and does not close the source.
bool Attached(const ScratchTable* t) { return t->cache && t->source && !t->detached; }

}  // namespace lqzdb

using namespace lqzdb;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* r, HMODULE, const HostCallbackTable*, int, uint32_t*, const char*) {
    if (!r) return 0;
    // Every type gets the same general limits first; the text and date exceptions must come after
    // this loop or they would be overwritten.
    for (TypeCapability& c : r->capabilities) {
        c.maxLength = c.maxDecimals = c.lengthLimit = 0xFFFF;
        c.defineLimit = 32;
        c.yesNo = c.storable = 1;
    }
    r->capabilities[kText].maxLength = 256;
    r->capabilities[kDate].maxDecimals = 0;
    r->typeCode = kTypeCode;
    r->kindFlags = 0;
    r->flags252 = 32;
    r->textFileKind = 0;
    r->dbaseCap352 = 0;
    r->extensionCheck = 1;
    r->extendedQueries = r->dbaseCap368 = r->dbaseCap372 = r->dbaseCap376 = r->dbaseCap380 = 0;
    std::memset(r->reserved388, 0, sizeof r->reserved388);
    std::snprintf(r->displayName, sizeof r->displayName, "%s", "ZZZ Data");
    std::snprintf(r->inlineExtension, sizeof r->inlineExtension, "%s", "ZZZ");
    // This points into the record itself, so a copy of the record would still refer to the
    // original's text.
    r->extensions = r->inlineExtension;
    r->maxFields = 256;
    std::snprintf(r->openFilter, sizeof r->openFilter, "%s", "Z-Database (*.ZZZ)|*.ZZZ|");
    return 0;
}

VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void) { return &g_vector; }

// Must run before a table opens an index or memo file, as those need a pool entry.
VLMR_EXPORT int InitDB(void) { return InitFileSlots(kPoolSlots); }

// Setting the pool to no entries closes every index and memo file still open in it.
VLMR_EXPORT int ExitDB(HMODULE) { return InitFileSlots(0); }

// Without a name the table gets a new file in the temporary folder. On input, block may ask for a
// cache and give the address of the words describing its source; on success it returns 0 and the
// type code. After a failure *handleVar is null and the files made so far are gone.
VLMR_EXPORT int CreateTable(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                            TableHandle** handleVar, SlotWord* block, HMODULE engineModule) {
    auto* t = new (std::nothrow) ScratchTable;
    if (!t) return kEngineOutOfMemory;
    *handleVar = &t->head;
    t->st = std::make_unique<Storage>();
    t->st->indexFile.file = INVALID_HANDLE_VALUE;
    t->head.engineModule = engineModule;
    int r = 0;
    if (name) {
        t->st->path = WithExtension(name, "ZZZ");
        if (t->st->path.size() > 260) r = kEngineCannotCreateFile;
        else r = CreateDataFile(t->st->path, &t->st->data);
        // FreeTable deletes the file named by the path. When creation failed, that name may belong
        // to an existing file, so it is forgotten here.
        if (r != 0) t->st->path.clear();
    } else {
        r = MakeScratchFile(&t->st->path, &t->st->data);
    }
    if (r == 0) {
        // OpenTable finds the table by this full path.
        std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", t->st->path.c_str());
        // The table works on its own copy, so renaming repeated fields does not touch the caller's
        // array.
        t->fields.assign(fields, fields + fieldCount);
        MakeFieldNamesUnique(t->fields);
        if (block && (block[0] & kOpenCacheOfSource) && block[1]) {
            t->cache = true;
            std::memcpy(t->block.words, reinterpret_cast<const SlotWord*>(block[1]), sizeof t->block.words);
            t->sourceIdSize = static_cast<uint32_t>(t->block.words[1]);
            t->readOnly = t->block.words[2] != 0;
            // Only when word 3 is 1 is word 4 taken as the source table; otherwise the cache is
            // fed by callbacks.
            if (t->block.words[3] == 1) t->source = reinterpret_cast<TableHandle*>(t->block.words[4]);
            if (t->source) r = XSetTableProperty(t->source, 1, 8);
        }
    }
    if (r == 0) {
        // Must come before the steps below: it sets maxRecord for the two record buffers and
        // hasMemos for the memo file.
        PlaceFields(t);
        t->head.fieldCount = static_cast<uint32_t>(t->fields.size());
        // The head points into the vector's storage, so adding or removing fields later would
        // leave this pointer stale.
        t->head.fields = t->fields.data();
        // A record id is the source id plus 8 bytes for the local place: a 4-byte source id gives
        // 12 bytes, and a plain table uses 8.
        t->head.recordIdSize = 8 + t->sourceIdSize;
        t->head.recordSize = DataBuffRecSize(&t->head);
        t->image.assign(t->maxRecord + 64, 0);
        t->spare.assign(t->maxRecord + 64, 0);
        if (t->cache) {
            // Room for kBatchBuffers records, so one call to the source can bring several.
            t->sourceBufferSize = t->head.recordSize * kBatchBuffers;
            t->sourceBuffers.assign(t->sourceBufferSize, 0);
        }
        if (t->hasMemos) r = CreateMemoFile(t);
    }
    if (r != 0) {
        t->source = nullptr;  // the caller still owns the source table
        FreeTable(t);
        *handleVar = nullptr;
        return r;
    }
    t->openCount = 1;
    if (block) {
        block[0] = 0;
        block[1] = kTypeCode;
    }
    PushOpen(t);
    return 0;
}

// Looks only among tables already open in this driver, not on disk, and the name must match the
// stored path exactly, including case.
VLMR_EXPORT int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    for (ScratchTable* t = OpenList(); t; t = t->next) {
        if (std::strcmp(t->head.tableName, name) != 0) continue;
        // A cache working on a source table cannot be opened a second time by name.
        if (t->cache && t->source) return kEngineNotSupported;
        ++t->openCount;
        if (block) {
            block[0] = t->cache && t->readOnly ? 1 : 0;
            block[1] = kTypeCode;
        }
        *handleVar = &t->head;
        return 0;
    }
    return kEngineNotFound;
}

VLMR_EXPORT int CloseTable(TableHandle* h) {
    if (!h) return 0;
    ScratchTable* t = AsTable(h);
    // Each successful OpenTable needs its own close; only the last one does the work below.
    if (--t->openCount > 0) return 0;
    if (Attached(t)) {
        // Must run while the source is still open. The results are ignored, so closing goes on
        // even if a flush fails.
        Flush(h, 4);
        Flush(h, 5);
        CloseCompanion(&t->companion);
        // Reads and searches still running on the source have to end before its handle is closed.
        CloseSourceRead(t);
        CloseSourceSearch(t);
        CloseIdSearches(t);
        // After a successful CreateTable the cache owns the source handle, so it is closed here
        // and the caller must not close it again.
        XCloseTable(t->source);
    } else if (!(t->cache && !t->detached && CallbackClose(t))) {
        // Reached by plain tables, companions and caches without a close callback.
        CloseCompanion(&t->companion);
    }
    FreeTable(t);
    return 0;
}

VLMR_EXPORT int ChkFldName(SlotWord, SlotWord, SlotWord, char* name, SlotWord kind, SlotWord) {
    if (kind == kTableNameCheck) return std::strlen(name) <= 260 ? 0 : kEngineTableNameTooLong;
    return NormaliseName(name);
}

VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* name1, const char* name2) {
    // Ignores case, like MakeFieldNamesUnique, and returns 1 for equal names, unlike the
    // comparison it calls.
    return lstrcmpiA(name1, name2) == 0 ? 1 : 0;
}

VLMR_EXPORT int GetPKProperty(SlotWord, SlotWord property, SlotWord, SlotWord* out) {
    if (property != 4) return kEngineNotSupported;
    *out = 1;
    return 0;
}

VLMR_EXPORT int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out) {
    ScratchTable* t = AsTable(h);
    switch (property) {
        case 2:
            if (!Attached(t)) return kEngineNotSupported;
            *out = reinterpret_cast<SlotWord>(t->source);
            return 0;
        case 8: *out = t->cache && t->readOnly ? 1 : 0; return 0;
        case 9:
            if (!t->cache) return kEngineNotSupported;
            // A source table answers for itself; a cache fed by callbacks has the answer in word
            // 14 of its block.
            if (t->source) return XGetTableProperty(t->source, 9, reinterpret_cast<SlotWord>(out));
            *out = t->block.words[14];
            return 0;
        case 12: case 13: case 15:
            if (!Attached(t)) return kEngineNotSupported;
            return XGetTableProperty(t->source, property, reinterpret_cast<SlotWord>(out));
        case 14: *out = t->cache && t->source ? 1 : 0; return 0;
        case 16:
            if (!t->cache) return kEngineNotSupported;
            *out = t->source ? 1 : 0;
            return 0;
        case 18: case 19: case 23:
            // Word 4 is read directly instead of t->source, so a cache fed by callbacks can answer
            // too if its block names a table there.
            if (!t->cache || !t->block.words[4]) return kEngineNotSupported;
            return XGetTableProperty(reinterpret_cast<TableHandle*>(t->block.words[4]), property,
                                     reinterpret_cast<SlotWord>(out));
        default: return kEngineNotSupported;
    }
}

VLMR_EXPORT int GetFieldProperty(TableHandle* h, SlotWord field, SlotWord property, SlotWord* out) {
    ScratchTable* t = AsTable(h);
    // The property range is checked here, before the source is asked.
    if (!Attached(t) || property < 1 || property > 21) return kEngineNotSupported;
    return XGetFieldProperty(t->source, field, property, reinterpret_cast<SlotWord>(out));
}

VLMR_EXPORT int GetCaseSensitivity(TableHandle* h, int* out) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) return XGetCaseSensitivity(t->source, out);
    *out = 0;
    return 0;
}

VLMR_EXPORT int GetRecordProperty(TableHandle* h, SlotWord property, const uint8_t* id, SlotWord* out) {
    ScratchTable* t = AsTable(h);
    if (property == 1) {
        // The record id of the local copy of the source record `id` names;
        // the output is record-id size bytes.
        auto* place = reinterpret_cast<uint8_t*>(out);
        // Cleared first, so a failed lookup leaves an id of zeros and not old bytes.
        std::memset(place, 0, t->head.recordIdSize);
        if (!t->cache || t->sourceIdSize == 0) return kEngineNotSupported;
        uint32_t position = 0, length = 0;
        const int r = FindBySourceId(t, id, &position, &length);
        if (r != 0) return r;
        // The source id comes first and SetIdPlace adds where the local copy lies, which gives a
        // complete local record id.
        std::memcpy(place, id, t->sourceIdSize);
        SetIdPlace(t, place, position, length);
        return 0;
    }
    if (property != 2) return kEngineNotSupported;
    *out = id && t->companion && IsCompanionId(IdPosition(t, id)) ? 1 : 0;
    return 0;
}

VLMR_EXPORT int IsSameTable(TableHandle* a, TableHandle* b) {
    if (a == b) return 1;
    ScratchTable* x = AsTable(a);
    ScratchTable* y = AsTable(b);
    // Two caches are the same table when their sources are. A cache compared with a plain table
    // gives 0.
    if (x->cache && x->source && y->cache && y->source) return XIsSameTable(x->source, y->source);
    return 0;
}

// A cache on a source table reports the source's count, which may be higher than the number of
// rows copied so far. Otherwise the local count is used once it is known to be complete.
VLMR_EXPORT int RecordCount(TableHandle* h, int32_t* count, SlotWord exact) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) return XRecordCount(t->source, reinterpret_cast<SlotWord>(count), exact);
    if (CallbackSource(t) && !t->exhausted) {
        const int r = CallbackCount(t, count, exact);
        // Any other result, success or error, comes from the callback and is final.
        if (r != kEngineBadArgument) return r;
        // Without a count callback the number is known only after fetching every row, which is
        // done only for an exact count.
        if (!exact) return kEngineBadArgument;
        const int f = FillCache(t);
        if (f != 0) return f;
    }
    *count = static_cast<int32_t>(t->st->count);
    return 0;
}
