// A configurable fake data-source driver for the engine's binding tests.
// FAKE_TYPES types with codes FAKE_TYPE_CODE, +1, ...; FAKE_FUNCVEC chooses
// GetFuncVec or named slot exports; FAKE_INIT_FAILS makes InitDB fail;
// FAKE_VERSION_MINOR sets the stamped file version 9.<minor>; FAKE_NEEDS_CACHE
// makes its tables answer table property 11 (and its opens leave 0x400 in the
// parameter block); a type code of 16 answers property 8 and records the cache
// source block its CreateTable receives.
#include <cstdio>
#include <cstring>
#include <new>

#include "driver_interface.h"
#include "platform/version_stamp.h"

#ifndef FAKE_VERSION_MINOR
// Used when the build sets no value. FAKE_TYPES and FAKE_TYPE_CODE have no such default and must
// come from the build.
#define FAKE_VERSION_MINOR 5
#endif
#ifndef FAKE_INIT_FAILS
#define FAKE_INIT_FAILS 0
#endif
#ifndef FAKE_NEEDS_CACHE
#define FAKE_NEEDS_CACHE 0
#endif

VELLOMAR_VERSION_STAMP(9, FAKE_VERSION_MINOR, 0, 7);

// C linkage and default visibility let dlsym find the plain name even when the build hides
// symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// head comes first so that the TableHandle pointer given to the engine can be cast back to the
// whole object in CloseTable.
struct FakeTable {
    TableHandle head;
    FieldDescriptor fields[2];
};

// FakeCounters hands this struct out as an int array, so the field order must match the
// FakeCounter enum in engine_sandbox.h: lockedAnswers is index 5 and index is 8, for instance. A
// field added in the middle would shift what the tests read.
struct Counters {
    int dbInfoStart = 0;
    int dbInfoDescribe = 0;
    int initDb = 0;
    int exitDb = 0;
    int readNext = 0;
    int lockedAnswers = 0;  // ReadNext answers -3 while this is nonzero (-1: always)
    int createTable = 0;
    int closeTable = 0;
    int index = 0;          // Index calls; they answer -3 like ReadNext while locked
} g_counters;

// What the last CreateTable of a cache received.
struct CacheRequest {
    // These 15 words are copied out of the caller's memory, while fields keeps the caller's
    // pointer and is usable just as long as that array lives.
    SlotWord source[15];
    SlotWord fieldCount;
    const FieldDescriptor* fields;
} g_lastCache;

constexpr int kPropertyCacheReports8 = 8;
constexpr int kPropertyNeedsCache = 11;
constexpr SlotWord kCacheOfSource = 0x100;

int InitDB() {
    // Counted even when the build makes the call fail, so a test can see that it was tried.
    ++g_counters.initDb;
    return FAKE_INIT_FAILS ? -1 : 0;
}

[[maybe_unused]] int ExitDB(HMODULE) {
    ++g_counters.exitDb;
    return 0;
}

[[maybe_unused]] int ExecEnd() { return 0; }

// Serves both opening and creating. The fields array lives inside the object, so head.fields stays
// valid until CloseTable deletes the table. Null means that memory ran out, which the callers turn
// into -1000.
TableHandle* NewTable(const char* name) {
    auto* t = new (std::nothrow) FakeTable{};
    if (!t) return nullptr;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", name ? name : "");
    t->head.fieldCount = 2;
    t->head.fields = t->fields;
    t->head.recordSize = 64;
    t->head.recordIdSize = 4;
    t->fields[0] = FieldDescriptor{1, 10, 0, "NAME", 0, 0, 0, 0, 0};
    t->fields[1] = FieldDescriptor{9, 3, 0, "RAW", 1, 1, 0, 0, 0};
    return &t->head;
}

int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    *handleVar = NewTable(name);
    if (!*handleVar) return -1000;
    // The bit is or-ed in, so other flags in the word survive.
    if (FAKE_NEEDS_CACHE) block[0] |= 0x400;
    return 0;
}

[[maybe_unused]] int CreateTable(SlotWord, const char* name, SlotWord fieldCount, SlotWord fields,
                                 TableHandle** handleVar, SlotWord* block, HMODULE) {
    ++g_counters.createTable;
    // With bit 0x100 set, word 1 of the block is the address of the source words, which are
    // recorded for FakeLastCache. Without the bit, word 1 is not read.
    if (block[0] & kCacheOfSource) {
        std::memcpy(g_lastCache.source, reinterpret_cast<const SlotWord*>(block[1]), sizeof g_lastCache.source);
        g_lastCache.fieldCount = fieldCount;
        g_lastCache.fields = reinterpret_cast<const FieldDescriptor*>(fields);
    }
    *handleVar = NewTable(name);
    return *handleVar ? 0 : -1000;
}

int CloseTable(TableHandle* h) {
    ++g_counters.closeTable;
    delete reinterpret_cast<FakeTable*>(h);
    return 0;
}

[[maybe_unused]] int DeleteTable(TableHandle*) { return 0; }
[[maybe_unused]] int AlterTable(TableHandle**, SlotWord, SlotWord) { return 0; }

[[maybe_unused]] int ReadNext(TableHandle*, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord) {
    ++g_counters.readNext;
    // A positive value counts down: set to 2, the next two calls answer -3 and the third answers
    // 0. A negative value is not changed, so the answer stays -3 until a test resets it. Locked
    // calls have already been counted above.
    if (g_counters.lockedAnswers != 0) {
        if (g_counters.lockedAnswers > 0) --g_counters.lockedAnswers;
        return -3;
    }
    return 0;
}

[[maybe_unused]] int Index(TableHandle*, SlotWord, SlotWord, SlotWord, SlotWord) {
    ++g_counters.index;
    // Shares the countdown with ReadNext, so calls of either kind use up the locked answers.
    if (g_counters.lockedAnswers != 0) {
        if (g_counters.lockedAnswers > 0) --g_counters.lockedAnswers;
        return -3;
    }
    return 0;
}

[[maybe_unused]] int IsSameTable(TableHandle*, TableHandle*) { return 1; }

[[maybe_unused]] int RecordSize(TableHandle*, uint32_t* size) {
    *size = 4321;
    return 0;
}

// A property that is not supported still returns 0, with a value of 0, so the caller has to look
// at the value and not at the result.
[[maybe_unused]] int GetTableProperty(TableHandle*, SlotWord property, SlotWord* value) {
    const bool scratch = FAKE_TYPE_CODE == 16;
    *value = (FAKE_NEEDS_CACHE && property == kPropertyNeedsCache) ||
             (scratch && property == kPropertyCacheReports8);
    return 0;
}

// number counts from 1. In a build with type code 16, number 2 gets code 17, extension fk2 and 102
// as maxFields.
void Describe(DataSourceTypeRecord* r, uint32_t number) {
    for (TypeCapability& c : r->capabilities) c = TypeCapability{0xffff, 0xffff, 0xffff, 32, 1, 1, 0};
    r->typeCode = FAKE_TYPE_CODE + number - 1;
    std::snprintf(r->displayName, sizeof r->displayName, "Fake %u of %d", number, FAKE_TYPES);
    std::snprintf(r->inlineExtension, sizeof r->inlineExtension, "fk%u", number);
    // Points into the record itself, so it holds as long as the record stays where it is.
    r->extensions = r->inlineExtension;
    r->maxFields = 100 + number;
    std::snprintf(r->openFilter, sizeof r->openFilter, "Fake (*.FK%u)|*.FK%u|", number, number);
}

#if FAKE_FUNCVEC
DriverFunctionVector MakeVector() {
    // The braces clear the vector, so slots not assigned below stay null.
    DriverFunctionVector v{};
    v.slots[kSlotInitDB] = reinterpret_cast<DriverSlot>(&InitDB);
    v.slots[kSlotExitDB] = reinterpret_cast<DriverSlot>(&ExitDB);
    v.slots[kSlotExecEnd] = reinterpret_cast<DriverSlot>(&ExecEnd);
    v.slots[kSlotOpenTable] = reinterpret_cast<DriverSlot>(&OpenTable);
    v.slots[kSlotCreateTable] = reinterpret_cast<DriverSlot>(&CreateTable);
    v.slots[kSlotCloseTable] = reinterpret_cast<DriverSlot>(&CloseTable);
    v.slots[kSlotDeleteTable] = reinterpret_cast<DriverSlot>(&DeleteTable);
    v.slots[kSlotAlterTable] = reinterpret_cast<DriverSlot>(&AlterTable);
    v.slots[kSlotReadNext] = reinterpret_cast<DriverSlot>(&ReadNext);
    v.slots[kSlotIndex] = reinterpret_cast<DriverSlot>(&Index);
    v.slots[kSlotIsSameTable] = reinterpret_cast<DriverSlot>(&IsSameTable);
    v.slots[kSlotRecordSize] = reinterpret_cast<DriverSlot>(&RecordSize);
    v.slots[kSlotGetTableProperty] = reinterpret_cast<DriverSlot>(&GetTableProperty);
    v.slots[kSlotTransaction + 1] = reinterpret_cast<DriverSlot>(&ExecEnd);  // slot 130
    return v;
}
// Filled while the library loads, before GetFuncVec can hand out its address.
const DriverFunctionVector g_vector = MakeVector();
#endif

}  // namespace

// The host services as the engine handed them over (the last DBInfo call).
static HostCallbackTable g_host{};

// Without a record this reports how many types there are; with one it describes the type numbered
// *number. Both kinds of call end by overwriting *number with FAKE_TYPES, so the caller has to set
// it again before each describing call.
FAKE_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE, const HostCallbackTable* host, int, uint32_t* number,
                       const char*) {
    // The table is copied, so FakeHostSeen does not depend on the engine's own. A null host keeps
    // the earlier copy.
    if (host) g_host = *host;
    if (!record) {
        ++g_counters.dbInfoStart;
    } else {
        ++g_counters.dbInfoDescribe;
        Describe(record, *number);
    }
    *number = FAKE_TYPES;
    return 0;
}

#if FAKE_FUNCVEC
FAKE_EXPORT const DriverFunctionVector* GetFuncVec() { return &g_vector; }
// Named as well; only the vector may be used.
FAKE_EXPORT int ReadPrev() { return 0; }
#else
// The asm label gives the symbol its plain exported name, because InitDB already names the
// internal function in this file.
FAKE_EXPORT int InitDB_export() __asm__("InitDB");
FAKE_EXPORT int InitDB_export() { return InitDB(); }
FAKE_EXPORT int OpenTable_export(SlotWord c, const char* n, TableHandle** h, SlotWord* b, HMODULE m) __asm__("OpenTable");
FAKE_EXPORT int OpenTable_export(SlotWord c, const char* n, TableHandle** h, SlotWord* b, HMODULE m) {
    return OpenTable(c, n, h, b, m);
}
// InitDB, OpenTable and CloseTable are the slots this build exports by name. The other functions
// go unused in it, hence their maybe_unused marks.
FAKE_EXPORT int CloseTable_export(TableHandle* h) __asm__("CloseTable");
FAKE_EXPORT int CloseTable_export(TableHandle* h) { return CloseTable(h); }
#endif

// Test controls.
FAKE_EXPORT const HostCallbackTable* FakeHostSeen() { return &g_host; }
// Gives access to the live counters, so a caller can also set lockedAnswers through the pointer.
FAKE_EXPORT int* FakeCounters() { return &g_counters.dbInfoStart; }
FAKE_EXPORT const CacheRequest* FakeLastCache() { return &g_lastCache; }
