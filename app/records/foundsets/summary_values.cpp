#include "summary_values.h"

#include <algorithm>
#include <cstring>

#include "calc_eval.h"
#include "calc_internal.h"
#include "find_run.h"
#include "formulas.h"
#include "found_set_edits.h"
#include "neighbours.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "summary_caches.h"
#include "summary_source_groups.h"

namespace foundsets {

using namespace summaries;

namespace {

constexpr uint32_t kProgressEvery = 64;
constexpr int kBadField = -1;

uint16_t DetailTable(const ViewDataState* s) { return s->detailTable ? s->detailTable : s->mainTable; }

FieldRecord* SummaryField(DocumentRecord* doc, uint32_t id) {
    FieldRecord* f = records::calc::CalculatedField(doc, id);
    return f && records::calc::Evaluable(f->formula) && records::calc::SummarisesRecords(f->formula) ? f : nullptr;
}

// The pass of a summary formula: 0 when it summarises record values, one
// more than the latest pass of the summary fields it summarises otherwise
// (their figures are there when it is accumulated).
uint16_t PassOf(DocumentRecord* doc, const uint8_t* formula, int depth) {
    struct Walk {
        DocumentRecord* doc;
        int depth;
        uint16_t pass = 0;
    } walk{doc, depth};
    if (depth > 8) return 0;
    exprFindFld(
        const_cast<uint8_t*>(FormulaCode(formula)),
        [](uint8_t* operands, void* user) -> int {
            auto* w = static_cast<Walk*>(user);
            uint32_t id = 0;
            std::memcpy(&id, operands + 1, 4);
            if (const FieldRecord* f = SummaryField(w->doc, id))
                w->pass = std::max<uint16_t>(w->pass, static_cast<uint16_t>(1 + PassOf(w->doc, f->formula, w->depth + 1)));
            return 0;
        },
        &walk);
    return walk.pass;
}

// The item of a summary field: its formula, running state and result room.
bool ItemOf(DocumentRecord* doc, uint32_t id, SummaryItem* item) {
    const FieldRecord* f = SummaryField(doc, id);
    if (!f) return false;
    item->fieldId = id;
    item->pass = PassOf(doc, f->formula, 0);
    item->formula = f->formula;
    item->code = static_cast<uint16_t>(exprGetSummaryFunction(FormulaCode(f->formula)));
    item->stateSize = bytes::Get16(f->formula + kFormulaExtraLengthAt);
    item->resultSize = static_cast<uint16_t>(std::min<uint32_t>(records::calc::ResultSize(f->formula), 255));
    return true;
}

// One record of the walk: the row and what the formulas are evaluated in.
struct WalkContext {
    DocumentRecord* doc;
    Row* row;
    uint16_t main;
    uint16_t pass = 0;   // the items of this pass are added
};

int StartItem(const SummaryItem& item, uint8_t* state, void*) {
    return exprSumInit(FormulaCode(static_cast<const uint8_t*>(item.formula)), state);
}

int AddItem(const SummaryItem& item, uint8_t* state, void* user) {
    auto* w = static_cast<WalkContext*>(user);
    if (item.pass != w->pass) return 0;
    const auto* formula = static_cast<const uint8_t*>(item.formula);
    records::CalcContext context;
    context.doc = w->doc;
    context.table = records::CalcFieldTable(w->doc, FormulaCode(formula), w->main);
    context.row = w->row;
    records::CalcPrefetchFields(formula, &context);
    const int status = exprSumInc(FormulaCode(formula), &records::CalcValueCallback, state, &context);
    records::MemoListFree();
    // A value that could not be had counts as blank; a broken formula ends the walk.
    return status;
}

size_t ValueSize(uint32_t type, const FieldRecord* f, const uint8_t* value) {
    switch (type & 0xFFFF) {
        case kValueNumber: return 8;
        case kValueDate:
        case kValueTime: return 4;
        case kValueBoolean: return 2;
        case kValueText: {
            const size_t bound = f->storageSize ? f->storageSize : (f->width ? f->width : 255);
            return strnlen(reinterpret_cast<const char*>(value), bound);
        }
        default: return 0;
    }
}

// The break value of a record for a group: a field's value (a stored field
// from the row, a calculated one evaluated), or the record id of the
// group's table.
BreakValue BreakOf(WalkContext* w, SummaryGroup* g, std::vector<uint8_t>* room) {
    BreakValue v;
    if (g->kind == kGroupRecords) {
        // The group's table's record as the row shows it: its image.
        const uint16_t table = g->breakTable ? g->breakTable : g->table;
        // Asking the row for one of its fields reads the related record.
        if (table >= 1 && table <= w->doc->tableCount)
            app::Neighbour().records->RowGetFieldValue(MakeFieldId(table, 1), w->row);
        const bool have = table >= 1 && table <= w->doc->tableCount &&
                          app::RecPosStatus(w->doc, w->row, table) == app::kRowLoaded;
        const uint8_t* image = have ? app::RecPosImage(w->doc, w->row, table) : nullptr;
        if (!image) {
            v.blank = true;
            return v;
        }
        room->assign(image, image + w->doc->tables[table - 1]->recordImageSize);
        v.bytes = room->data();
        v.size = static_cast<uint32_t>(room->size());
        return v;
    }
    if (g->kind != kGroupBreak) return v;
    const uint16_t table = FieldIdTable(g->breakField);
    const bool computed = table == kTableCalculated || table == kTablePlacedCalc;
    FieldRecord* f = computed ? records::calc::CalculatedField(w->doc, g->breakField)
                              : schema::FldGetById(w->doc, g->breakField);
    if (!f) {
        v.blank = true;
        return v;
    }
    const uint32_t type = computed && f->formula ? records::calc::ResultType(f->formula) : f->dataType;
    v.text = (type & 0xFFFF) == kValueText;
    if (g->caseFlag == kCaseUnknown) {
        int sensitive = 0;
        if (computed) sensitive = f->formula ? exprIsCaseSens(FormulaCode(f->formula)) : 0;
        else if (table >= 1 && table <= w->doc->tableCount)
            XGetCaseSensitivity(w->doc->tables[table - 1]->engineTable, &sensitive);
        g->caseFlag = sensitive ? kCaseSensitive : kCaseBlind;
    }
    const uint8_t* value = nullptr;
    if (computed) {
        room->assign(2 + std::max<uint32_t>(records::calc::ResultSize(f->formula), records::calc::kNestedTextRoom), 0);
        if (records::CalcEvalIntoBuffer(f->formula, w->row, room->data(), static_cast<int>(room->size())) &&
            !((*room)[0] & kValueBlankFlag))
            value = room->data() + 1;
    } else {
        // The row answers with the null-flag byte in front (a related record is read).
        const auto* flagged =
            static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(g->breakField, w->row));
        value = flagged && !(flagged[0] & kValueBlankFlag) ? flagged + 1 : nullptr;
    }
    if (!value) {
        v.blank = true;
        return v;
    }
    v.bytes = value;
    v.size = static_cast<uint32_t>(ValueSize(type, f, value));
    return v;
}

void ClearCaches(ViewDataState* s) {
    if (!s->foundSet) return;
    for (uint16_t t = 1; t <= s->foundSet->tableCount; ++t) {
        FoundSetEntry& e = s->foundSet->entries[t - 1];
        if (e.recordCache) std::memset(e.recordCache, 0, e.recordCacheSize);
    }
}

void ResetAll(ViewDataState* s) {
    for (auto& m : s->summaryMaps->maps) SumMapReset(m.get());
    ClearCaches(s);
    s->summaryMaps->passesDone = 0;
}

OffsetArray ArrayOf(ViewDataState* s, const SummaryMap* m);

// Items keep their fields' formulas; a field redefined or deleted since
// takes its new formula, or leaves its item without a value (a running
// state that no longer fits its room is not used).
void RefreshItems(ViewDataState* s) {
    for (auto& m : s->summaryMaps->maps)
        for (SummaryItem& item : m->items) {
            if (!item.formula && !item.stateSize) continue;
            SummaryItem now;
            const bool fits = ItemOf(s->doc, item.fieldId, &now) && now.stateSize <= item.stateSize &&
                              now.resultSize <= std::max<uint16_t>(item.resultSize, 8);
            item.formula = fits ? now.formula : nullptr;
            item.code = fits ? now.code : 0;
            item.pass = fits ? now.pass : 0;
        }
    // One pass more than the latest item's.
    uint16_t passes = 1;
    for (auto& m : s->summaryMaps->maps)
        for (const SummaryItem& item : m->items) passes = std::max<uint16_t>(passes, static_cast<uint16_t>(item.pass + 1));
    s->summaryMaps->passes = passes;
}

// A later pass: the records again, each added to the instance the first
// pass gave it (its first record starts the pass's items there).
int AccumulatePass(ViewDataState* state, WalkContext* w, const ItemHooks& hooks, uint32_t* k) {
    SummaryMaps* maps = state->summaryMaps;
    int status = 0;
    *k = 0;
    for (int ok = rows::RowMoveTableRecord(w->row, w->main, rows::kMoveFirst); ok == 1 && status == 0;
         ok = rows::RowMoveTableRecord(w->row, w->main, rows::kMoveNext)) {
        ++*k;
        for (SummaryMap* m = maps->accumulationList; m && status == 0; m = m->nextAccumulated) {
            const SummaryGroup& g = maps->groups[m->group];
            const uint32_t cell = SumGroupOffset(ArrayOf(state, m), g.offsetSlot, *k, *m);
            const uint32_t offset = cell & kOffsetMask;
            if (offset < m->capacity || offset + m->instanceSize > m->values.size()) continue;
            uint8_t* instance = m->values.data() + offset;
            for (const SummaryItem& item : m->items) {
                if (!item.formula || item.pass != w->pass) continue;
                if (cell & kFirstOfGroup) status = hooks.start(item, instance + item.stateOffset, hooks.user);
                if (status == 0) status = hooks.add(item, instance + item.stateOffset, hooks.user);
                // Its result is evaluated on the state the pass leaves.
                instance[item.resultOffset] = 0;
                if (status != 0) break;
            }
        }
    }
    return status;
}

// Whether every formula item still holds its field's formula.
bool ItemsCurrent(ViewDataState* s) {
    for (auto& m : s->summaryMaps->maps)
        for (const SummaryItem& item : m->items) {
            // An item fed by the data source stands for the formula it had.
            const void* formula = item.formula ? item.formula : item.sourceFormula;
            if (!formula) continue;
            const FieldRecord* f = SummaryField(s->doc, item.fieldId);
            if (!f || f->formula != formula) return false;
        }
    return true;
}

// The offset array of a map: in the entry of the table the map counts (a
// group of each record of a related table keeps its column there), one
// cell per record of the walk over the main table.
OffsetArray ArrayOf(ViewDataState* s, const SummaryMap* m) {
    return FoundSetOffsetArray(FoundSetEntryOf(s->foundSet, SumMapTable(s->summaryMaps, m, s->mainTable)));
}

// The map of `group` holding the field (group 0: any), null for none.
SummaryMap* MapWithField(SummaryMaps* maps, uint16_t group, uint32_t fieldId) {
    for (SummaryMap* m = maps->accumulationList; m; m = m->nextAccumulated) {
        if (group && m->group != group) continue;
        for (const SummaryItem& i : m->items)
            if (i.fieldId == fieldId) return m;
    }
    return nullptr;
}

}  // namespace

bool SumFormulaItem(DocumentRecord* doc, uint32_t fieldId, SummaryItem* item) { return ItemOf(doc, fieldId, item); }

BreakValue SumRowBreakValue(ViewDataState* state, Row* row, SummaryGroup* group, std::vector<uint8_t>* room) {
    WalkContext w{state->doc, row, state->mainTable};
    return BreakOf(&w, group, room);
}

void SumUseFormulaItems(ViewDataState* state) {
    if (!state || !state->summaryMaps || !state->summaryMaps->fedBySource) return;
    SummaryMaps* maps = state->summaryMaps;
    maps->fedBySource = false;
    for (auto& m : maps->maps) {
        std::vector<SummaryItem> items;
        items.swap(m->items);
        for (const SummaryItem& was : items) {
            SummaryItem item;
            if (!was.sourceFormula || !ItemOf(state->doc, was.fieldId, &item)) item = was;
            item.sourceFormula = nullptr;
            std::fill(std::begin(item.engine), std::end(item.engine), kNoEngineEntry);
            SumMapAddItem(maps, m.get(), item);
        }
    }
    maps->passesDone = 0;
}

SummaryMaps* SumMapsOf(ViewDataState* state) {
    if (!state) return nullptr;
    if (!state->summaryMaps) state->summaryMaps = new SummaryMaps;
    return state->summaryMaps;
}

uint16_t SumWholeSetGroup(ViewDataState* state) {
    SummaryMaps* maps = SumMapsOf(state);
    if (!maps) return 0;
    SummaryGroup g;
    g.kind = kGroupEveryN;
    g.everyN = 0;
    g.table = DetailTable(state);
    return SumGroupAdd(maps, g, kPlacedTrailing);
}

SummaryMap* SumMapForFields(ViewDataState* state, uint16_t group, const std::vector<uint32_t>& fieldIds) {
    SummaryMaps* maps = SumMapsOf(state);
    if (!maps || !SumGroupAt(maps, group) || !state->doc) return nullptr;
    std::vector<SummaryItem> items;
    for (uint32_t id : fieldIds) {
        SummaryItem item;
        if (!ItemOf(state->doc, id, &item)) return nullptr;
        items.push_back(item);
    }
    const SummaryGroup* g = SumGroupAt(maps, group);
    // Its figures are kept per record of that table's found-set entry.
    if (g->kind == kGroupRecords && g->breakTable > state->doc->tableCount) return nullptr;
    const uint16_t depth = g->kind == kGroupRecords ? 0 : 1;
    SummaryMap* map = SumMapBuild(maps, group, items, depth);
    if (map) maps->passesDone = 0;
    return map;
}

bool SumHasRunGroups(const SummaryMaps* maps) {
    if (!maps) return false;
    for (const auto& m : maps->maps) {
        const SummaryGroup* g = SumGroupAt(maps, m->group);
        if (g && !(g->kind == kGroupEveryN && g->everyN == 0)) return true;
    }
    return false;
}

void SumInvalidate(ViewDataState* state) {
    if (state && state->summaryMaps) state->summaryMaps->passesDone = 0;
}

bool SumCurrent(const ViewDataState* state) {
    return state && state->summaryMaps && state->summaryMaps->passesDone >= state->summaryMaps->passes;
}

int SumComputeAll(ViewDataState* state) {
    SumFollowViewLayout(state);
    if (!state || !state->summaryMaps || !state->doc || !state->foundSet || state->summaryMaps->maps.empty())
        return 0;
    // A later pass reads the figures of the earlier ones as they stand.
    if (state->summaryMaps->computing) return 0;
    if (SumCurrent(state) && ItemsCurrent(state)) return 0;
    SummaryMaps* maps = state->summaryMaps;
    SumUseFormulaItems(state);
    RefreshItems(state);
    const uint16_t main = state->mainTable;
    if (main == 0 || main > state->doc->tableCount) return 0;
    if (const int prepared = FoundSetPrepareSummaryCaches(state->foundSet, maps, main)) return prepared;
    ResetAll(state);
    // The data source's groups when it can give them, else the walk.
    if (const int bySource = SumComputeFromSource(state); bySource != kCannotGroup) {
        if (bySource != 0) ResetAll(state);
        return bySource;
    }
    Row* row = app::RecPosAllocFor(state->doc, 0);
    if (!row) return kOutOfMemory;
    WalkContext w{state->doc, row, main};
    ItemHooks hooks{&StartItem, &AddItem, &w};
    app::DialogKitServices* dialogs = app::Neighbour().dialogs;
    const int32_t count = state->foundSet->recordCount;
    const bool progress = dialogs && count > 0;
    if (progress) {
        dialogs->DlgProgressOpen(0);
        dialogs->DlgProgressSetPhase(count / static_cast<int32_t>(kProgressEvery) + 1, kPhaseSummaries);
    }
    std::vector<uint8_t> room;
    int status = 0;
    uint32_t k = 0;
    maps->computing = true;
    for (int ok = rows::RowMoveTableRecord(row, main, rows::kMoveFirst); ok == 1 && status == 0;
         ok = rows::RowMoveTableRecord(row, main, rows::kMoveNext)) {
        ++k;
        for (SummaryMap* m = maps->accumulationList; m && status == 0; m = m->nextAccumulated) {
            SummaryGroup& g = maps->groups[m->group];
            const BreakValue v = BreakOf(&w, &g, &room);
            status = SumAccumulate(m, g, ArrayOf(state, m), k, v, {}, &hooks);
        }
        if (status == 0 && progress && k % kProgressEvery == 0 && dialogs->DlgProgressStep()) status = kStopped;
    }
    if (status == 0)
        for (SummaryMap* m = maps->accumulationList; m; m = m->nextAccumulated)
            SumFinish(m, maps->groups[m->group], ArrayOf(state, m));
    // Summaries of summaries, pass by pass.
    for (uint16_t pass = 1; status == 0 && pass < maps->passes; ++pass) {
        maps->passesDone = pass;
        w.pass = pass;
        status = AccumulatePass(state, &w, hooks, &k);
        if (status == 0 && progress && dialogs->DlgProgressStep()) status = kStopped;
    }
    maps->computing = false;
    if (progress) dialogs->DlgProgressClose();
    app::RecPosFree(row);
    if (status != 0) {
        // No partial summaries: everything is computed again on the next read.
        ResetAll(state);
        return status;
    }
    maps->passesDone = maps->passes;
    return 0;
}

int SumValueAt(ViewDataState* state, uint32_t fieldId, uint16_t group, uint32_t ordinal, void* out, int size) {
    auto* o = static_cast<uint8_t*>(out);
    if (!o || size < 1) return 0;
    std::memset(o, 0, static_cast<size_t>(size));
    o[0] = kValueBlankFlag;
    SumFollowViewLayout(state);
    if (!state || !state->summaryMaps || !state->foundSet || ordinal == 0) return 0;
    SummaryMap* map = MapWithField(state->summaryMaps, group, fieldId);
    if (!map) return 0;
    if (SumComputeAll(state) != 0) return 0;
    const SummaryGroup& g = state->summaryMaps->groups[map->group];
    const OffsetArray array = ArrayOf(state, map);
    const SummaryItem* item = nullptr;
    uint8_t* instance = SumItemInstance(map, g, array, fieldId, ordinal, &item);
    if (!instance) return 0;
    if (!item->formula) {
        // The data source's figure: a number, set when its instance closed.
        if (!item->sourceFormula) return 0;
        const uint8_t* figure = instance + item->resultOffset;
        if (figure[0] & kResultComputed) {
            std::memcpy(o + 1, figure + 1, std::min<size_t>(8, static_cast<size_t>(size - 1)));
            o[0] = 0;
        }
        return 1;
    }
    uint8_t* result = instance + item->resultOffset;
    const uint32_t room = 1u + std::max<uint32_t>(item->resultSize, 8);
    if (!(result[0] & kResultComputed)) {
        // Evaluated once on the instance's running state.
        const auto* formula = static_cast<const uint8_t*>(item->formula);
        records::CalcContext context;
        context.doc = state->doc;
        context.table = records::CalcFieldTable(state->doc, FormulaCode(formula), state->mainTable);
        ExprResult r{};
        const int status =
            exprEval(FormulaCode(formula), &r, &records::CalcValueCallback, instance + item->stateOffset, &context);
        records::MemoListFree();
        std::memset(result, 0, room);
        const bool have = status == 0 && !context.error && !r.blank && r.value && r.type != kValueMemo &&
                          records::calc::CopyResult(r, result, static_cast<int>(room));
        if (!have) std::memset(result, 0, room);
        result[0] = static_cast<uint8_t>(kResultComputed | (have ? 0 : kResultNone));
    }
    if (!(result[0] & kResultNone)) {
        std::memcpy(o + 1, result + 1, std::min<size_t>(room - 1, static_cast<size_t>(size - 1)));
        o[0] = 0;
    }
    return 1;
}

int SumValueFromMap(uint32_t fieldId, uint16_t group, const Row* row, void* out, int size) {
    ViewDataState* state = CurrentDataState();
    const int32_t ordinal = row ? ViewRowFoundIndex(row) : -1;
    if (ordinal <= 0) {
        if (out && size > 0) {
            std::memset(out, 0, static_cast<size_t>(size));
            static_cast<uint8_t*>(out)[0] = kValueBlankFlag;
        }
        return 0;
    }
    return SumValueAt(state, fieldId, group, static_cast<uint32_t>(ordinal), out, size);
}

bool SumIsSummaryField(DocumentRecord* doc, uint32_t fieldId) { return doc && SummaryField(doc, fieldId); }

int SumEnsureField(ViewDataState* state, uint32_t fieldId) {
    if (!state || !state->doc) return 0;
    SumFollowViewLayout(state);
    if (state->summaryMaps && MapWithField(state->summaryMaps, 0, fieldId)) return 1;
    if (!SummaryField(state->doc, fieldId)) return 0;
    const uint16_t whole = SumWholeSetGroup(state);
    SummaryMap* map = SumMapOfGroup(state->summaryMaps, whole);
    if (!map) return SumMapForFields(state, whole, {fieldId}) ? 1 : 0;
    SummaryItem item;
    return ItemOf(state->doc, fieldId, &item) && SumMapAddItem(state->summaryMaps, map, item) == 0 ? 1 : 0;
}

uint32_t SumConditionTarget(ViewDataState* state, uint32_t fieldId, uint16_t* group) {
    *group = 0;
    if (!state || !state->doc || FieldIdTable(fieldId) != kTablePlacedCalc) return fieldId;
    SumFollowViewLayout(state);
    SummaryMaps* maps = state->summaryMaps;
    if (maps && MapWithField(maps, 0, fieldId)) return fieldId;
    const CalcInstance* placed = schema::DocGetAlias(state->doc, fieldId);
    if (!placed) return fieldId;
    const uint32_t field = placed->calculatedField;
    for (uint16_t g = 1; maps && g < maps->groups.size(); ++g) {
        const SummaryGroup& candidate = maps->groups[g];
        if (candidate.band && candidate.band == placed->partCode && MapWithField(maps, g, field)) {
            *group = g;
            break;
        }
    }
    return field;
}

int SumValueForView(uint32_t fieldId, const Row* row, void* out, int size) {
    ViewDataState* state = CurrentDataState();
    if (!state || !state->foundSet || !state->doc) return 0;
    if (!SumEnsureField(state, fieldId)) return 0;
    // Over the whole set every record shows the one instance (also a record
    // the found set does not hold yet).
    const SummaryMap* map = MapWithField(state->summaryMaps, 0, fieldId);
    const SummaryGroup* g = map ? SumGroupAt(state->summaryMaps, map->group) : nullptr;
    const bool whole = g && g->kind == kGroupEveryN && g->everyN == 0;
    const int32_t ordinal = row ? ViewRowFoundIndex(row) : -1;
    if (ordinal <= 0 && whole) return SumValueAt(state, fieldId, map->group, 1, out, size);
    return SumValueFromMap(fieldId, 0, row, out, size);
}

namespace {

// The offset-array cell of the record at `ordinal` for a group; false when
// it has none.
bool CellOf(ViewDataState* s, const SummaryGroup& g, const SummaryMap* map, uint32_t ordinal, uint32_t* cell) {
    const FoundSetEntry* e = FoundSetEntryOf(s->foundSet, SumMapTable(s->summaryMaps, map, s->mainTable));
    const uint32_t columns = e ? e->cacheStride / 4u : 0;
    if (!e || !e->recordCache || ordinal == 0 || g.offsetSlot >= columns ||
        static_cast<uint64_t>(ordinal) * e->cacheStride > e->recordCacheSize)
        return false;
    *cell = e->recordCache[(ordinal - 1) * columns + g.offsetSlot];
    return true;
}

// The first record from `from` on whose cell carries `bit`; 0 none.
uint32_t NextWithBit(ViewDataState* s, const SummaryGroup& g, const SummaryMap* map, uint32_t from, uint32_t bit) {
    uint32_t cell = 0;
    for (uint32_t k = from; CellOf(s, g, map, k, &cell); ++k)
        if (cell & bit) return k;
    return 0;
}

}  // namespace

bool SumIsGroupBoundary(ViewDataState* state, uint16_t group, uint32_t ordinal, bool trailing) {
    SumFollowViewLayout(state);
    if (!state || !state->summaryMaps || !state->foundSet) return false;
    const SummaryGroup* g = SumGroupAt(state->summaryMaps, group);
    SummaryMap* map = SumMapOfGroup(state->summaryMaps, group);
    uint32_t cell = 0;
    if (!g || !map || SumComputeAll(state) != 0 || !CellOf(state, *g, map, ordinal, &cell)) return false;
    return (cell & (trailing ? kLastOfGroup : kFirstOfGroup)) != 0;
}

int SumGotoGroupStart(ViewDataState* state, Row* row, const void* part) {
    const int32_t at = row ? ViewRowFoundIndex(row) : -1;
    SumFollowViewLayout(state);
    if (!state || !state->summaryMaps || !state->foundSet || !part || at <= 0) return 0;
    if (const int status = SumComputeAll(state)) return status;
    const uint32_t k = static_cast<uint32_t>(at);
    uint32_t target = 0;
    for (uint16_t n = 1; n < state->summaryMaps->groups.size(); ++n) {
        const SummaryGroup& g = state->summaryMaps->groups[n];
        const SummaryMap* map = SumMapOfGroup(state->summaryMaps, n);
        uint32_t cell = 0;
        if (g.part != part || !(g.placement & (kPlacedLeading | kPlacedTrailing)) || !map ||
            SumMapTable(state->summaryMaps, map, state->mainTable) != state->mainTable ||
            !CellOf(state, g, map, k, &cell))
            continue;
        // A leading part shows before the next run; a trailing part after
        // the row's run, unless the row ends its run and a leading part
        // comes next.
        const bool next = !(g.placement & kPlacedTrailing) || ((cell & kLastOfGroup) && (g.placement & kPlacedLeading));
        const uint32_t found = next ? NextWithBit(state, g, map, k + 1, kFirstOfGroup)
                                    : NextWithBit(state, g, map, k, kLastOfGroup);
        if (found && (!target || found < target)) target = found;
    }
    if (!target) return 0;
    const int32_t steps = static_cast<int32_t>(target) - at;
    return RowSkipRecords(row, state->mainTable, steps) == steps ? 1 : 0;
}

}  // namespace foundsets
