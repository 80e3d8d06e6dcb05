// Running a find: the choice of strategy, the results and their delivery.
#include <cstring>

#include "core/engine_internal.h"
#include "find/find_block.h"
#include "find/find_document.h"
#include "find/find_result.h"
#include "find/find_scan.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr int kNoTable = -1;
constexpr int kSeveralTablesDeclined = -27;

int DefaultRecord(const void* recordId, const void** entry, void*) {
    *entry = recordId;
    return 0;
}

// Strategies that avoid reading every record. They come with the driver
// push-down, the index searches and the joins; until then they decline.
int TryPushDown(EngineFind**, uint16_t, DocumentRecord*) { return kEngineNotSupported; }
int TryIndexIdSet(EngineFind*, const FindPart*, uint16_t, DocumentRecord*) { return kEngineNotSupported; }
int TryIndexRange(EngineFind*, const FindPart*, uint16_t, DocumentRecord*) { return kEngineNotSupported; }
int TrySeveralTables(EngineFind*, uint16_t, DocumentRecord*) { return kSeveralTablesDeclined; }

bool OnlyOneTable(const EngineFind* f) {
    return U16(f, kOffRowsTaken) <= 1 && !(Flags(f) & kFlagOtherTable);
}

struct Run {
    FindResult** resultVar;
    FindResult* result = nullptr;
    ScanRequest scan;

    int MakeResult() {
        if (!resultVar) return 0;
        result = static_cast<FindResult*>(dallocGFixed(sizeof(FindResult)));
        if (!result) return kEngineOutOfMemory;
        result->kind = kResultSettingUp;
        result->count = -1;
        return 0;
    }

    int Scan() {
        if (const int r = MakeResult(); r != 0) return r;
        int32_t found = 0;
        const int r = ScanTable(scan, &found);
        if (result) {
            if (r != 0) {
                dfreeGFixed(result);
                result = nullptr;
                return r;
            }
            result->kind = kResultFinished;
            result->count = found;
            result->sortHandle = scan.sortHandle ? *scan.sortHandle : 0;
            *resultVar = result;
        }
        return r;
    }
};

int ConditionFind(Run& run, EngineFind** handle, uint16_t mainTable, DocumentRecord* doc, bool grouped, int* strategy) {
    EngineFind* f = *handle;
    if (OnlyOneTable(f)) {
        const uint16_t table = FndGetTableId(f, 0);
        if (table == kFreeRow) return kNoTable;
        if (table == mainTable) {
            const FindPart* first = FndGetExpr(f, 0, table);
            if (!first) return kNoTable;
            int r = TryPushDown(handle, mainTable, doc);
            if (r == 0 || r == kEngineCancelled) {
                *strategy = kFindPushDown;
                return r;
            }
            if (grouped) return r;
            r = TryIndexIdSet(f, first, mainTable, doc);
            if (r == 0 || r == -1046 || r == kEngineCancelled) {
                if (r == 0) *strategy = kFindIdSet;
                return r;
            }
            r = TryIndexRange(f, first, mainTable, doc);
            if (r == 0 || r == kEngineCancelled) {
                if (r == 0) *strategy = kFindIndexRange;
                return r;
            }
            *strategy = kFindScan;
            return run.Scan();
        }
    }
    const int r = TrySeveralTables(f, mainTable, doc);
    if (r != kSeveralTablesDeclined) {
        *strategy = kFindSeveralTables;
        return r;
    }
    // The scan of the main table over its join steps comes with the joins.
    *strategy = kFindScan;
    return kEngineNotSupported;
}

}  // namespace
}  // namespace qengine::find

using namespace qengine;
using namespace qengine::find;

VLMR_EXPORT int FndExecStart(EngineFind** handle, FindResult** result, FindRecordFn recordFn, void* context,
                             uint32_t entrySize, uint32_t* sortHandle, const ExpressionList* sortList,
                             const ExpressionList* groupList, const ExpressionList* summaryList, int* strategy,
                             uint16_t mainTable, DocumentRecord* doc) {
    int ownStrategy = 0;
    if (!strategy) strategy = &ownStrategy;
    if (!recordFn) recordFn = DefaultRecord;
    if (result) *result = nullptr;
    EngineFind* f = handle ? *handle : nullptr;
    if (f) SetU16(f, kOffMemoCache, 0);
    if (Engine().host.progressSetPhase) Engine().host.progressSetPhase(1, sortList ? 2 : 1);

    Run run{result, nullptr, {f, doc, mainTable, recordFn, context, entrySize, sortHandle, sortList}};
    const bool grouped = groupList || summaryList;
    if (!f || Kind(f) != kKindConditions) {
        if (!sortList) return 0;
        *strategy = kFindWholeTable;
        const int r = TryPushDown(handle, mainTable, doc);
        if (r == 0 || r == kEngineCancelled || grouped) return r;
        run.scan.find = nullptr;
        return run.Scan();
    }
    return ConditionFind(run, handle, mainTable, doc, grouped, strategy);
}

VLMR_EXPORT int FndExecMore(FindResult* result, FindRecordFn, void*, int32_t*, uint32_t, void*, DocumentRecord*) {
    if (!result) return kFindMoreDone;
    if (result->failure) {
        const int r = result->failure;
        result->failure = 0;
        result->kind = kResultFinished;
        return r;
    }
    // Scan results are complete when the run starts; the other kinds come
    // with the strategies that make them.
    return kFindMoreDone;
}

VLMR_EXPORT int FndExecCount(void*, FindResult* result, int32_t* count) {
    *count = result ? result->count : -1;
    return 0;
}

VLMR_EXPORT int FndResultFree(FindResult* result) {
    if (!result) return 0;
    result->kind = kResultFinished;
    dfreeGFixed(result);
    return 0;
}
