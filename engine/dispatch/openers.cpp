// The operations that make handles: open, create, key tables, selects, caches.
#include "slot_call.h"
#include "../conn/connections.h"
#include "../sql/query_file.h"
#include "../sql/sql_select_source.h"

using namespace qengine;

namespace {

constexpr int kPropertyCacheReports8 = 8;
constexpr int kPropertyNeedsCache = 11;
constexpr int kPropertyNeedsSelect = 22;
constexpr int kSavedQueryOpenFailed1 = -3006;
constexpr int kSavedQueryOpenFailed2 = -1021;

// For these three types the caller's words[1] reaches the driver unchanged; for other types the
// openers overwrite it with the type code before each call.
bool CallerPassesWord1(uint32_t typeCode) {
    return typeCode == kTypeCodeDelimitedText || typeCode == kTypeCodeFixedText ||
           typeCode == kTypeCodeScratch;
}

// Both bounds count. XCreateTable takes such a result as a table that was made: it completes the
// handle instead of returning early.
bool CreatedWithWarning(int r) {
    return r >= kEngineCreatedWithWarningFirst && r <= kEngineCreatedWithWarningLast;
}

// Wraps a freshly opened or created table that needs a scratch-table cache.
int WrapInCache(TableHandle* source, TableHandle** handleVar, OpenParameterBlock* block, SlotWord callerFlags) {
    // Describes the source to the cache: its record id size, the caller's read-only flag and the
    // handle itself. Words not set here stay zero.
    CacheSourceBlock cache{};
    cache.words[1] = source->recordIdSize;
    cache.words[2] = callerFlags & kOpenReadOnly;
    cache.words[3] = 1;
    cache.words[4] = reinterpret_cast<SlotWord>(source);
    const int r = XCreateCache(source->fieldCount, source->fields, &cache, handleVar, block);
    // On failure the source is closed here, so a caller of this helper must not close it again.
    if (r != 0) {
        XCloseTable(source);
        *handleVar = nullptr;  // nothing usable is left to the caller
    }
    return r;
}

}  // namespace

VLMR_EXPORT int XOpenTable(int typeIndex, SlotWord connection, const char* name,
                           TableHandle** handleVar, OpenParameterBlock* block) {
    if (!ValidTypeIndex(typeIndex) || !block) return kEngineNotSupported;
    qengine::conn::ConnectDefaults(typeIndex);
    // The copy is taken before the driver can change the block. Each lock retry starts from it,
    // and the caller's flags stay known after the call.
    const OpenParameterBlock saved = *block;
    const SlotWord callerFlags = saved.words[0];
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotOpenTable, &status);
    const uint32_t code = Engine().types[typeIndex].typeCode;
    // Saved query files are read by the engine and opened as their statement's result.
    if (code == kTypeCodeSavedQuery) return qengine::sql::OpenQueryFile(name, handleVar, block);
    // Tested only after the saved-query branch, because those files are opened without a driver
    // slot.
    if (!fn) return status;
    const int r = WithLockRetry(
        name,
        [&] {
            // Set inside the retried call, because the restore step puts the caller's own words[1]
            // back.
            if (!CallerPassesWord1(code)) block->words[1] = code;
            return CallSlot(fn, connection, name, handleVar, block, EngineModule());
        },
        [&] { *block = saved; });
    // These two codes are passed on only to callers that set kOpenDriverTable; others get
    // kEngineCancelled instead.
    if (r == kSavedQueryOpenFailed1 || r == kSavedQueryOpenFailed2)
        return (callerFlags & kOpenDriverTable) ? r : kEngineCancelled;
    if (r != 0) return r;

    // Read before any wrapping, since XCreateCache overwrites words[0] with 0 or 1; the bit is put
    // back at the end.
    const bool keep400 = (block->words[0] & kOpenKeep400) != 0;
    TableHandle* table = *handleVar;
    CompleteHandle(table, typeIndex);
    // With kOpenDriverTable the caller gets the driver's own handle. Otherwise the cache is asked
    // about first, so a table that reports both needs gets the cache and no select.
    if (!(callerFlags & kOpenDriverTable)) {
        if (TableProperty(table, kPropertyNeedsCache)) {
            const int c = WrapInCache(table, handleVar, block, callerFlags);
            if (c != 0) return c;
        } else if (TableProperty(table, kPropertyNeedsSelect)) {
            const int c = qengine::sql::ServeTableThroughSelect(typeIndex, connection, name, table, handleVar, block);
            if (c != 0) return c;
        }
    }
    if (keep400) block->words[0] |= kOpenKeep400;
    return 0;
}

VLMR_EXPORT int XCreateTable(int typeIndex, SlotWord a1, const char* name, SlotWord a3, SlotWord a4,
                             TableHandle** handleVar, OpenParameterBlock* block) {
    OpenParameterBlock none{};
    // A local zeroed block replaces a null one, so the code below can use it without tests; what
    // is stored there is gone on return.
    if (!block) block = &none;
    const OpenParameterBlock saved = *block;
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotCreateTable, &status);
    if (!fn) return status;
    // TypeSlot has already checked the index, so it can be used from here on.
    qengine::conn::ConnectDefaults(typeIndex);
    const uint32_t code = Engine().types[typeIndex].typeCode;
    const int r = WithLockRetry(
        name,
        [&] {
            if (!CallerPassesWord1(code)) block->words[1] = code;
            return CallSlot(fn, a1, name, a3, a4, handleVar, block, EngineModule());
        },
        [&] { *block = saved; });
    if (r != 0 && !CreatedWithWarning(r)) return r;
    TableHandle* table = *handleVar;
    CompleteHandle(table, typeIndex);
    if (TableProperty(table, kPropertyNeedsCache))
        return WrapInCache(table, handleVar, block, saved.words[0]);
    return r;
}

VLMR_EXPORT int XCreateKeyTable(int typeIndex, const char* name, SlotWord a2, TableHandle** handleVar,
                                SlotWord a4, OpenParameterBlock* block, SlotWord a6) {
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotCreateKeyTable, &status);
    if (!fn) return status;
    // The block is optional and goes to the driver as given, null included; the copy is used only
    // when there is one.
    const OpenParameterBlock saved = block ? *block : OpenParameterBlock{};
    const int r = WithLockRetry(
        name, [&] { return CallSlot(fn, name, a2, handleVar, a4, block, a6); },
        [&] { if (block) *block = saved; });
    if (r == 0) CompleteHandle(*handleVar, typeIndex);
    return r;
}

VLMR_EXPORT int XOpenSelect(int typeIndex, SlotWord a1, const char* text, TableHandle** handleVar,
                            OpenParameterBlock* block, SlotWord a5, SlotWord a6) {
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotOpenSelect, &status);
    if (!fn) return status;
    // A select has no table name to show, so the host is asked about "Query".
    const int r = WithLockRetry(
        "Query", [&] { return CallSlot(fn, a1, text, handleVar, block, a5, a6); }, [] {});
    if (r == 0) CompleteHandle(*handleVar, typeIndex);
    return r;
}

VLMR_EXPORT int XCreateCache(uint32_t fieldCount, FieldDescriptor* fields, CacheSourceBlock* source,
                             TableHandle** handleVar, OpenParameterBlock* block) {
    const auto& types = Engine().types;
    // The first scratch type in the list makes the cache; without one the call fails with
    // kEngineBadArgument.
    int scratch = -1;
    for (size_t i = 0; i < types.size() && scratch < 0; ++i)
        if (types[i].typeCode == kTypeCodeScratch) scratch = static_cast<int>(i);
    if (scratch < 0) return kEngineBadArgument;
    // The cache is a nameless scratch table with a block of its own. words[1] carries the source's
    // address, and it gets through XCreateTable only because CallerPassesWord1 includes the
    // scratch type.
    OpenParameterBlock params{};
    params.words[0] = kOpenCacheOfSource;
    params.words[1] = reinterpret_cast<SlotWord>(source);
    const int r = XCreateTable(scratch, 0, nullptr, static_cast<SlotWord>(fieldCount),
                               reinterpret_cast<SlotWord>(fields), handleVar, &params);
    // The caller's block is written only on success, and only its first two words.
    if (r == 0 && block) {
        block->words[0] = TableProperty(*handleVar, kPropertyCacheReports8) ? 1 : 0;
        block->words[1] = kTypeCodeScratch;
    }
    return r;
}
