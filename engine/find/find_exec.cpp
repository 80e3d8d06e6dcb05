// Running a find: the choice of strategy, the results and their delivery.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/engine_internal.h"
#include "find/find_block.h"
#include "find/find_document.h"
#include "find/find_formula.h"
#include "find/find_formula_range.h"
#include "find/find_in_hand.h"
#include "find/find_index_order.h"
#include "find/find_result.h"
#include "find/find_join.h"
#include "find/find_pushdown.h"
#include "find/find_range.h"
#include "find/find_scan.h"
#include "find/find_several.h"
#include "find/find_token.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr int kNoTable = -1;

int DefaultRecord(const void* recordId, const void** entry, void*) {
    *entry = recordId;
    return 0;
}

constexpr size_t kIdsPerCall = 500;

// A kind-1 result: the found ids, walked a slice per FndExecMore. For a
// caller's record callback the records are read in batches and handed to it
// (FndFoundRecord).
struct IdWalk {
    std::vector<uint32_t> ids;
    size_t next = 0;
    std::unique_ptr<RecordBatch> records;   // null: the ids alone
    TableHandle* table = nullptr;           // the table the ids are of (null: unknown)
};

IdWalk*& WalkOf(FindResult* r) { return *reinterpret_cast<IdWalk**>(r->state); }


int WalkMore(FindResult* result, FindRecordFn recordFn, void* context) {
    IdWalk* w = WalkOf(result);
    const size_t end = std::min(w->ids.size(), w->next + kIdsPerCall);
    // The slice's records, read in batches or by the callback id by id.
    std::optional<TableReadHold> hold;
    if (recordFn && w->table) hold.emplace(w->table);
    while (w->next < end) {
        const size_t batchEnd = w->records ? w->next + w->records->Read(&w->ids[w->next], end - w->next) : end;
        for (; w->next < batchEnd; ++w->next) {
            const uint32_t* id = &w->ids[w->next];
            const void* entry = id;
            RecordInHand inHand(id, w->records ? w->records->Take(*id) : nullptr);
            if (const int r = recordFn(id, &entry, context); r != 0) {
                if (r != kFindLeaveOut) return r;
                LeftOut(result);
                continue;
            }
            uint32_t total = 0;
            if (result->sortHandle)
                if (const int r = AppendSort(result->sortHandle, entry, &total); r != 0) return r;
        }
    }
    return w->next < w->ids.size() ? 0 : kFindMoreDone;
}

void WalkFree(FindResult* result) {
    delete WalkOf(result);
    WalkOf(result) = nullptr;
}

bool OnlyOneTable(const EngineFind* f) {
    return U16(f, kOffRowsTaken) <= 1 && !(Flags(f) & kFlagOtherTable);
}

struct Run {
    FindResult** resultVar;
    FindResult* result = nullptr;
    ScanRequest scan;
    // Grouping and summaries, which only a driver computes (null: none).
    const ExpressionList* groupList = nullptr;
    const ExpressionList* summaryList = nullptr;

    int MakeResult() {
        if (!resultVar) return 0;
        result = static_cast<FindResult*>(dallocGFixed(sizeof(FindResult)));
        if (!result) return kEngineOutOfMemory;
        result->kind = kResultSettingUp;
        result->count = -1;
        return 0;
    }

    int Scan() {
        return Deliver([this](int32_t* found) { return ScanTable(scan, found); });
    }

    // Strategy 0: the driver runs the find; kNoPushDown when it takes no queries.
    int PushDown(EngineFind* f, const FindPart* first, uint16_t table, DocumentRecord* doc) {
        return PushDown({f, first, table, doc, scan.sortList});
    }

    int PushDown(PushDownRequest request) {
        request.groupList = groupList;
        request.summaryList = summaryList;
        request.wholeRecords = scan.wholeRecords;
        return Lazy([&](FindResult* target) {
            return qengine::find::PushDown(request, target, scan.entrySize, scan.sortHandle);
        });
    }

    // Strategy 1 through the index of the sort's key field; kNoIndexOrder when none serves.
    int IndexOrder() {
        return Lazy([&](FindResult* target) { return qengine::find::IndexOrder(scan, target); });
    }

    // A result whose entries FndExecMore delivers (kind 3), made by `start`.
    // Without a caller's result every entry is delivered at once.
    template <typename Start>
    int Lazy(Start start) {
        if (const int r = MakeResult(); r != 0) return r;
        FindResult own{};
        FindResult* target = result ? result : &own;
        const int r = start(target);
        if (r != 0) {
            if (result) dfreeGFixed(result);
            result = nullptr;
            return r;
        }
        if (result) {
            *resultVar = result;
            return 0;
        }
        // Nobody takes the result: deliver everything now.
        const bool runs = own.kind == kResultIndexOrder;
        int more = 0;
        while ((more = runs ? IndexRunsMore(&own, scan.recordFn, scan.context)
                            : PushDownMore(&own, scan.recordFn, scan.context)) == 0) {
        }
        if (runs) IndexRunsFree(&own);
        else PushDownFree(&own);
        return more == kFindMoreDone ? 0 : more;
    }

    // Strategy 2: several requests through their fields' indexes. A set that
    // needs no testing and no sort is walked by FndExecMore (kind 1).
    int IndexIdSet() {
        if (!scan.find) return kNoUsableRange;
        std::vector<uint32_t> ids, dense;
        const bool walk = resultVar && scan.sortHandle && !scan.sortList;
        bool walked = false;
        const int r = Deliver(
            [&](int32_t* count) {
                const int rc = RunIndexIdSet(scan, walk ? &ids : nullptr, count, &walked, &dense);
                if (rc == kDenseSet) return kNoUsableRange;  // nothing delivered yet
                // A walked set fills the sort file later: it starts empty.
                if (rc != 0 || !walked) return rc;
                return NoSort(EmptySortSource, nullptr, 0, 0, scan.entrySize, scan.sortHandle);
            },
            kNoUsableRange);
        if (r == kNoUsableRange && !dense.empty()) return DenseSet(dense);
        if (r != 0 || !walked || ids.empty()) return r;
        return WalkIds(std::move(ids));
    }

    // A dense set that needs no testing: read in the order of the sort's
    // first field's index, filtered by the set; else its records are read
    // for the sort keys.
    int DenseSet(const std::vector<uint32_t>& ids) {
        const int r = Lazy([&](FindResult* target) { return qengine::find::IndexOrder(scan, target, &ids); });
        if (r != kNoIndexOrder) return r;
        TableHandle* h = TableById(scan.doc, scan.table)->engineTable;
        return Deliver([&](int32_t* found) { return DeliverIds(scan, h, ids, kIdsFound, true, found); });
    }

    // Strategy 5: the ids of the found main records through the run over
    // several tables, walked by FndExecMore (kind 1) when nothing sorts them.
    int SeveralTables(EngineFind* f, uint16_t mainTable, DocumentRecord* doc) {
        std::vector<uint32_t> ids;
        if (const int r = RunSeveralTables(f, mainTable, doc, scan.sortList, &ids); r != 0) return r;
        TableHandle* h = TableById(doc, mainTable)->engineTable;
        const bool walk = resultVar && scan.sortHandle && !scan.sortList;
        if (!walk) {
            scan.find = f;
            return Deliver([&](int32_t* found) {
                return DeliverIds(scan, h, ids, kIdsFound, scan.sortList != nullptr, found);
            });
        }
        const int r = Deliver([&](int32_t* found) {
            *found = static_cast<int32_t>(ids.size());
            return NoSort(EmptySortSource, nullptr, 0, 0, scan.entrySize, scan.sortHandle);
        });
        if (r != 0 || ids.empty()) return r;
        return WalkIds(std::move(ids));
    }

    // Turns the finished result into a walk of the ids (kind 1); without
    // memory for the walk the ids are delivered at once.
    int WalkIds(std::vector<uint32_t>&& ids) {
        auto* state = new (std::nothrow) IdWalk;
        if (!state) {
            // The result stays finished: its ids are delivered at once.
            for (const uint32_t& id : ids) {
                const void* entry = &id;
                uint32_t total = 0;
                if (const int rc = scan.recordFn(&id, &entry, scan.context); rc != 0) return rc;
                if (const int rc = AppendSort(*scan.sortHandle, entry, &total); rc != 0) return rc;
            }
            return 0;
        }
        state->ids = std::move(ids);
        const TableRecord* t = TableById(scan.doc, scan.table);
        if (TableIsOpen(t)) state->table = t->engineTable;
        if (scan.wholeRecords && TableIsOpen(t) && t->engineTable->recordIdSize == 4)
            state->records = std::make_unique<RecordBatch>(t->engineTable);
        WalkOf(result) = state;
        result->kind = kResultIdSet;
        return 0;
    }

    // Strategy 3 for a formula find: the candidates of `narrow`'s index
    // range, each tested by the formula unless the range `decides` it;
    // kNoUsableRange when none serves.
    int FormulaRange(EngineFind* narrow, bool decides) {
        return Deliver([&](int32_t* found) { return RunFormulaRange(scan, narrow, found, decides); }, kNoUsableRange);
    }

    // Strategy 3; kNoUsableRange when no cell of the chain can use an index.
    int IndexRange(const FindPart* first) {
        if (!scan.find) return kNoUsableRange;
        const uint32_t part = PartNumber(scan.find, first);
        return Deliver([&](int32_t* found) { return RunIndexRange(scan, part, found); }, kNoUsableRange);
    }

    // Runs a record source that fills the sort file; the result becomes
    // finished with its count. `decline`: a code that leaves no trace.
    template <typename Source>
    int Deliver(Source source, int decline = 1) {
        if (const int r = MakeResult(); r != 0) return r;
        int32_t found = 0;
        const int r = source(&found);
        if (r == decline) {
            if (result) dfreeGFixed(result);
            result = nullptr;
            return r;
        }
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

// The scan of the main table, its related records looked up through the
// joins for the find's conditions and the sort keys.
int ScanWithJoins(Run& run, const EngineFind* f, uint16_t mainTable, DocumentRecord* doc) {
    JoinSteps joins;
    if (const int built = joins.Build(f, mainTable, doc, run.scan.sortList); built != 0) return built;
    if (!joins.empty()) run.scan.joins = &joins;
    const int scanned = run.Scan();
    run.scan.joins = nullptr;
    return scanned;
}

// No conditions: the whole table, sorted (nothing to do without a sort list).
int WholeTable(Run& run, uint16_t mainTable, DocumentRecord* doc, bool grouped, int* strategy) {
    if (!run.scan.sortList) return 0;
    *strategy = kFindWholeTable;
    int r = run.PushDown(nullptr, nullptr, mainTable, doc);
    if (r == 0 || r == kEngineCancelled || grouped) return r;
    run.scan.find = nullptr;
    r = run.IndexOrder();
    if (r != kNoIndexOrder) return r;
    return ScanWithJoins(run, nullptr, mainTable, doc);
}

// A formula find: its formula pushed to the driver, else the main table
// scanned with the formula tested on each record. Without a sort list of
// the caller's, the find's own sorts.
int FormulaFind(Run& run, EngineFind* f, uint16_t mainTable, DocumentRecord* doc, bool grouped, int* strategy) {
    if (!run.scan.sortList) run.scan.sortList = FormulaFindSort(f);
    uint16_t size = 0;
    const uint8_t* code = FormulaFindCode(f, &size);
    if (!code) return WholeTable(run, mainTable, doc, grouped, strategy);
    const int r = run.PushDown({nullptr, nullptr, mainTable, doc, run.scan.sortList, code, size});
    if (r == 0 || r == kEngineCancelled) {
        *strategy = kFindPushDown;
        return r;
    }
    if (grouped) return r;
    // The formula's number comparisons narrow it to an index range where
    // nothing else needs the joins.
    if (!SortNamesOtherTables(run.scan.sortList, mainTable, doc))
        if (bool decides = false; EngineFind* narrow = FormulaNarrowing(code, size, mainTable, doc, &decides)) {
            const int ranged = run.FormulaRange(narrow, decides);
            FndFree(narrow);
            if (ranged != kNoUsableRange) {
                if (ranged == 0) *strategy = kFindIndexRange;
                return ranged;
            }
        }
    *strategy = kFindScan;
    return ScanWithJoins(run, f, mainTable, doc);
}

// A find on the main table alone, sorted on fields of related tables: the
// driver finds the records and the engine sorts them, each joined to its
// related records for the sort keys. The joins stay with the engine even
// where the driver could make them: a join at the source would leave out
// the records without related records and repeat those with several.
// kNoPushDown when the driver takes no queries or the find cannot be written
// for it.
int PartialQuery(Run& run, EngineFind* f, const FindPart* first, uint16_t mainTable, DocumentRecord* doc) {
    TableHandle* h = TableById(doc, mainTable)->engineTable;
    if (!TakesQueries(h)) return kNoPushDown;
    std::string text;
    if (!ChainsAsText(f, PartNumber(f, first), mainTable, true, doc, &text)) return kNoPushDown;
    ExpressionList* conditions = CompileConditionText(text, doc, mainTable);
    if (!conditions) return kNoPushDown;
    int32_t index = 0;
    int r = CreateQuery(h, nullptr, doc, &index);
    if (r == 0) r = XExtAddExpr(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(conditions));
    exprDelS(conditions);
    if (r != 0) {
        if (index) XDeleteIndex(h, static_cast<SlotWord>(index));
        return r == kEngineCancelled ? r : kNoPushDown;
    }
    JoinSteps joins;
    r = joins.Build(nullptr, mainTable, doc, run.scan.sortList);
    if (r == 0) {
        if (!joins.empty()) run.scan.joins = &joins;
        EngineFind* find = run.scan.find;
        run.scan.find = nullptr;  // the query holds the conditions
        run.scan.query = index;
        r = run.Scan();
        run.scan.query = 0;
        run.scan.find = find;
        run.scan.joins = nullptr;
    }
    XDeleteIndex(h, static_cast<SlotWord>(index));
    return r;
}

int ConditionFind(Run& run, EngineFind** handle, uint16_t mainTable, DocumentRecord* doc, bool grouped, int* strategy) {
    EngineFind* f = *handle;
    if (OnlyOneTable(f) && !grouped && run.scan.sortList && SortNamesOtherTables(run.scan.sortList, mainTable, doc) &&
        FndGetTableId(f, 0) == mainTable) {
        if (const FindPart* first = FndGetExpr(f, 0, mainTable)) {
            const int r = PartialQuery(run, f, first, mainTable, doc);
            if (r != kNoPushDown) {
                if (r == 0) *strategy = kFindPushDown;
                return r;
            }
        }
    }
    // Sort keys on related tables need the joins: the one-table strategies do not read them.
    if (OnlyOneTable(f) && !SortNamesOtherTables(run.scan.sortList, mainTable, doc)) {
        const uint16_t table = FndGetTableId(f, 0);
        if (table == kFreeRow) return kNoTable;
        if (table == mainTable) {
            const FindPart* first = FndGetExpr(f, 0, table);
            if (!first) return kNoTable;
            int r = run.PushDown(f, first, mainTable, doc);
            if (r == 0 || r == kEngineCancelled) {
                *strategy = kFindPushDown;
                return r;
            }
            if (grouped) return r;
            r = run.IndexIdSet();
            if (r == 0 || r == -1046 || r == kEngineCancelled) {
                if (r == 0) *strategy = kFindIdSet;
                return r;
            }
            r = run.IndexRange(first);
            if (r == 0 || r == kEngineCancelled) {
                if (r == 0) *strategy = kFindIndexRange;
                return r;
            }
            *strategy = kFindScan;
            return run.Scan();
        }
    }
    if (!grouped) {
        // The whole find to the main table's driver, its related tables joined there.
        int32_t index = 0;
        const int pushed = JoinedQuery(f, mainTable, doc, run.scan.sortList, &index);
        if (pushed == kEngineCancelled) return pushed;
        if (pushed == 0) {
            *strategy = kFindSeveralTables;
            TableHandle* h = TableById(doc, mainTable)->engineTable;
            return run.Lazy([&](FindResult* target) {
                return QueryResult(h, index, run.scan.sortList, run.scan.wholeRecords, target, run.scan.entrySize,
                                   run.scan.sortHandle);
            });
        }
    }
    const int r = run.SeveralTables(f, mainTable, doc);
    if (r != kSeveralTablesDeclined) {
        *strategy = kFindSeveralTables;
        return r;
    }
    *strategy = kFindScan;
    return ScanWithJoins(run, f, mainTable, doc);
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
    const bool callersCallback = recordFn != nullptr;
    if (!recordFn) recordFn = DefaultRecord;
    if (result) *result = nullptr;
    EngineFind* f = handle ? *handle : nullptr;
    if (f) SetU16(f, kOffMemoCache, 0);
    if (Engine().host.progressSetPhase) Engine().host.progressSetPhase(1, sortList ? 2 : 1);

    Run run{result, nullptr,
            {f, doc, mainTable, recordFn, context, entrySize, sortHandle, sortList, nullptr, callersCallback}, groupList,
            summaryList};
    const bool grouped = groupList || summaryList;
    if (IsFormulaFind(f)) return FormulaFind(run, f, mainTable, doc, grouped, strategy);
    if (!f || Kind(f) != kKindConditions) return WholeTable(run, mainTable, doc, grouped, strategy);
    return ConditionFind(run, handle, mainTable, doc, grouped, strategy);
}

VLMR_EXPORT int FndExecMore(FindResult* result, FindRecordFn recordFn, void* context, int32_t* wanted,
                            uint32_t bufferSize, void* buffer, DocumentRecord*) {
    if (!result) return kFindMoreDone;
    if (result->failure) {
        const int r = result->failure;
        result->failure = 0;
        result->kind = kResultFinished;
        return r;
    }
    if (result->kind == kResultIdSet) {
        const int r = WalkMore(result, recordFn ? recordFn : DefaultRecord, context);
        if (r != 0) {
            WalkFree(result);
            result->kind = kResultFinished;
        }
        return r;
    }
    if (result->kind == kResultDriver) {
        const int r = PushDownMore(result, recordFn ? recordFn : DefaultRecord, context, wanted, bufferSize, buffer);
        if (r != 0) {
            PushDownFree(result);
            result->kind = kResultFinished;
        }
        return r;
    }
    if (result->kind == kResultIndexOrder) {
        const int r = IndexRunsMore(result, recordFn ? recordFn : DefaultRecord, context);
        if (r != 0) {
            IndexRunsFree(result);
            result->kind = kResultFinished;
        }
        return r;
    }
    // Scan, range and joined results are complete when the run starts.
    return kFindMoreDone;
}

VLMR_EXPORT int FndExecCount(void*, FindResult* result, int32_t* count) {
    int r = 0;
    if (result && result->count == -1 && result->kind == kResultDriver) r = PushDownCount(result);
    *count = result ? result->count : -1;
    return r;
}

VLMR_EXPORT int FndResultFree(FindResult* result) {
    if (!result) return 0;
    if (result->kind == kResultDriver) PushDownFree(result);
    if (result->kind == kResultIdSet) WalkFree(result);
    if (result->kind == kResultIndexOrder) IndexRunsFree(result);
    result->kind = kResultFinished;
    dfreeGFixed(result);
    return 0;
}
