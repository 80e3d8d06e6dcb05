/*
 * Builds the chain of entries that carries out a find in the current view, each entry holding an
 * engine find or an expression for one table. FindBuildEngineList sorts the stored conditions into
 * groups by summary level and the formulas and filters into one list per table, turns both into
 * entries in a fixed order, and lets FindMergeEntries fold repeated ones. Ownership follows one
 * pattern: a successful FindEntryNew takes the find or list, the source pointer is then nulled,
 * and what is left over is freed at the end. FindListFree releases the finished chain.
 * FindGetConditionText stands apart and fetches the stored text of one condition.
 */
#include "find_list.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "expression_parts.h"
#include "formula_block.h"
#include "formulas.h"
#include "find/find_block.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "rec_pos.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace viewbind {
namespace {

using namespace qengine::find;

// Engine table property that answers the table's handle while it stays
// the table the found set was made from.
constexpr SlotWord kPropertyHandle = 2;
// FieldSummarises wants this flag set and kSummaryFlagOff clear.
constexpr uint8_t kSummaryFlagOn = 0x01;
// Formulas compiled with the document's field ids (the engine's finds
// resolve them through the document), not a driver's field numbers.
constexpr uint16_t kFormulaForDocument = 0;
constexpr uint8_t kSummaryFlagOff = 0x02;

// One element per summary level: the engine find of that level's conditions.
struct ConditionGroup {
    // Set for levels above 0; the group's entry then carries kEntryGroupFlag, which keeps it out
    // of merging.
    uint16_t flag = 0;
    EngineFind* find = nullptr;
    uint16_t table = 0;
    // The part copied last into this group, across all tables and requests; -1 while the group is
    // empty.
    int lastPart = -1;
};

// The per-table lists of the build, by table id (0 unused).
struct TableLists {
    explicit TableLists(uint16_t count) : lists(count + 1u, nullptr) {}
    // Frees only the lists that no entry took over. Code that hands a list to an entry must null
    // its slot, or the list would be freed here and again with the entry.
    ~TableLists() {
        for (ExpressionList* l : lists)
            if (l) exprDelS(l);
    }
    std::vector<ExpressionList*> lists;
};

bool FieldSummarises(DocumentRecord* doc, uint32_t id, HGLOBAL layout) {
    const uint16_t table = FieldIdTable(id);
    if (table != kTableCalculated && table != kTablePlacedCalc) return false;
    const FieldRecord* f = schema::FldGetById(doc, id);
    if (!f || !f->formula) return false;
    // The cheap tests on flags and formula come first; the view services are asked only about a
    // formula that does summarise records, and their answer depends on the layout.
    const uint8_t flags = FormulaFlags(f->formula);
    if (!(flags & kSummaryFlagOn) || (flags & kSummaryFlagOff)) return false;
    if (!schema::FormulaSummarisesRecords(f->formula)) return false;
    return Services().CalcSummaryScope(id, 0, layout) != 0;
}

// Splits a list's parts by the table their fields belong to; a part over
// several tables stays with the main table and sets *unsplit.
void SplitByTable(DocumentRecord* doc, const ExpressionList* list, uint16_t mainTable, TableLists& out,
                  bool* unsplit) {
    for (uint32_t n = 0; n < ListPartCount(list); ++n) {
        const ListPart part = ListPartAt(list, n);
        uint16_t table = CodeTable(doc, part.code);
        if (table == kPartSeveralTables) {
            if (unsplit) *unsplit = true;
            table = mainTable;
        }
        // Parts without a field reference and parts of a table beyond the document's count also go
        // to the main table. This keeps the index below within the lists, but unlike a part over
        // several tables it does not set *unsplit.
        if (table == kPartNoTable || table > doc->tableCount) table = mainTable;
        ListAppendPart(&out.lists[table], part);
    }
}

// Copies the stored requests into the condition groups, one engine find
// per summary level; other kinds of finds go whole into group 0.
void BuildConditionGroups(DocumentRecord* doc, EngineFind* source, const uint32_t* fieldList, HGLOBAL layout,
                          std::vector<ConditionGroup>& groups) {
    if (!source) return;
    if (Kind(source) != kKindConditions) {
        groups[0].find = FndCopyList(source);
        return;
    }
    const uint16_t requests = RequestCount(source);
    std::vector<uint16_t> tables;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) tables.push_back(t);
    // With these two the walk covers tableCount + 2 tables, the same number FndAlloc is given for
    // each group's find.
    tables.push_back(kTableCalculated);
    tables.push_back(kTablePlacedCalc);
    for (uint16_t table : tables) {
        for (uint16_t r = 0; r < requests; ++r) {
            FindPart* first = FndGetExpr(source, r, table);
            if (!first) continue;
            // The chain's parts in this request, each into its level's group.
            std::vector<int> chainFirst(groups.size(), -1);
            // A chain is the run of parts from the first one for this request and table up to a
            // part whose connector ends it. Its parts may scatter over several groups, so each
            // group needs its own chain start and its own closing connector.
            for (uint32_t n = PartNumber(source, first); n < PartCount(source); ++n) {
                const FindPart* p = Part(source, n);
                // The part counts fields from 0 and field ids count from 1, so fieldIndex 0 is
                // field 1.
                const uint32_t id = MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1));
                size_t level = 0;
                // Conditions on ordinary fields stay at level 0. The cap is needed because the
                // groups were sized from the stored find's field list, while a reused find brings
                // the view's own list, which may reach a higher level.
                if (fieldList && FieldSummarises(doc, id, layout))
                    level = std::min<size_t>(static_cast<size_t>(FindSummaryLevel(id, fieldList)), groups.size() - 1);
                ConditionGroup& g = groups[level];
                if (level > 0) g.flag = 1;
                if (!g.find) {
                    g.find = FndAlloc(requests, doc->tableCount + 2u);
                    if (!g.find) continue;
                }
                // The previous part of this chain in the group keeps its connector.
                if (chainFirst[level] >= 0 && g.lastPart >= 0)
                    Part(g.find, static_cast<uint32_t>(g.lastPart))->connector = Part(source, n - 1)->connector;
                int copied = -1;
                if (FndCopyFndPart(&copied, &g.find, p, source, doc) != 0) break;
                // Each copy is closed as if it were the last and reopened only when a further part
                // of the chain lands in the same group. For a chain A, S, B with S alone at level
                // 1, A is first closed; when B arrives, A receives the connector of S, the part
                // just before B in the source.
                Part(g.find, static_cast<uint32_t>(copied))->connector = kConnectEnd;
                if (chainFirst[level] < 0) {
                    chainFirst[level] = copied;
                    // Only the first part of the chain is entered for this request and table; the
                    // later ones are reached from it through the connectors.
                    FndAddTblPtr(&g.find, r, table, static_cast<uint16_t>(copied));
                }
                g.lastPart = copied;
                if (!g.table) g.table = table;
                if (EndsChain(p->connector)) break;
            }
        }
    }
    // The part copied last must say that no request follows. Which part that is becomes known only
    // after all tables and requests have been walked.
    for (ConditionGroup& g : groups)
        if (g.find && g.lastPart >= 0) Part(g.find, static_cast<uint32_t>(g.lastPart))->connector = kConnectLastRequest;
}

struct VisitState {
    DocumentRecord* doc;
    std::set<uint32_t>* visited;
    ExpressionList** combined;
};

// A calculated field placed on the layout adds its formula once.
void VisitPlacedField(uint32_t, uint32_t fieldId, void* user) {
    auto* v = static_cast<VisitState*>(user);
    const uint16_t table = FieldIdTable(fieldId);
    if (table != kTableCalculated && table != kTablePlacedCalc) return;
    // The set does double duty: a field placed twice adds its formula once, and step 8 of the
    // build skips the main table's parts that begin with a field noted here.
    if (!v->visited->insert(fieldId).second) return;
    uint8_t* formula = schema::FormulaForField(v->doc, fieldId, kFormulaForDocument);
    ListAppendBlock(v->combined, formula);
    if (formula) schema::FormulaFree(formula);
}

void CopyFindWords(FindListEntry* e, const StoredFind& find) {
    e->hasFindWords = find.words[0] || find.words[1] || find.words[2];
    std::memcpy(e->findWords, find.words, sizeof e->findWords);
}

// Entries from two layout parts with filters on the same table stay apart because their levels
// differ.
bool SamePlace(const FindListEntry* a, const FindListEntry* b) { return a->part == b->part && a->partLevel == b->partLevel; }

bool MayMerge(const FindListEntry* first, const FindListEntry* later) {
    // Only a plain expression can be folded into an earlier entry. It must equal that entry's
    // expression, unless the earlier entry has none and can take it over; then nothing is lost
    // when the later entry is freed.
    if (later->engineFind || !later->expression) return false;
    if (first->expression && exprCmpS(first->expression, later->expression) != 0) return false;
    if (first->further) return false;
    if ((first->flags | later->flags) & kEntryGroupFlag) return false;
    return SamePlace(first, later);
}

// An entry owns everything it points to except the next entry. Anything moved to another entry
// must be nulled or swapped out first, as FindMergeEntries does with the expression.
void FreeEntry(FindListEntry* e) {
    for (Row* row : e->rows)
        if (row) Services().RowFree(row);
    if (e->extra) dfreeGFixed(e->extra);
    if (e->expression) exprDelS(e->expression);
    if (e->text) dfreeGFixed(e->text);
    // The sort on a slot is closed before the result of the same slot is freed.
    for (uint16_t i = 0; i < e->slotCount; ++i) {
        if (e->slots[i].sortHandle) CloseSort(e->slots[i].sortHandle, 0);
        if (e->slots[i].result) FndResultFree(e->slots[i].result);
    }
    if (e->engineFind) FndFree(e->engineFind);
    dfreeGFixed(e);
}

}  // namespace

FindListEntry* FindEntryNew(FindListEntry*** tail, uint16_t tableCount, uint16_t table, uint16_t owningTable,
                            EngineFind* engineFind, ExpressionList* expression) {
    // The entry ends in an array with one slot built in, so a document with 3 tables needs room
    // for 2 more. At least one slot is kept, or the subtraction below would go wrong for 0 tables.
    const uint16_t slots = std::max<uint16_t>(tableCount, 1);
    auto* e = static_cast<FindListEntry*>(
        dallocGFixed(static_cast<uint32_t>(sizeof(FindListEntry) + (slots - 1) * sizeof(FindTableSlot))));
    // On failure the chain is unchanged and the caller still owns the find and the expression.
    if (!e) return nullptr;
    e->slotCount = slots;
    e->table = table;
    e->owningTable = owningTable;
    e->engineFind = engineFind;
    e->expression = expression;
    e->order = engineFind ? kOrderEngineFind : kOrderExpression;
    **tail = e;
    *tail = &e->next;
    return e;
}

int FindSummaryLevel(uint32_t field, const uint32_t* fieldList) {
    BoundView* view = Services().CurrentView();
    DocumentRecord* doc = view ? view->doc : nullptr;
    HGLOBAL layout = view ? view->layout : nullptr;
    int level = 0;
    // The level is the number of summarising fields listed before the field. In a list A, S1, B,
    // S2 where S1 and S2 summarise, A and S1 are at level 0, B and S2 at level 1. The field is
    // compared before it is counted, so a summarising field does not raise its own level.
    for (const uint32_t* id = fieldList; id && *id; ++id) {
        if (*id == field) return level;
        if (doc && FieldSummarises(doc, *id, layout)) ++level;
    }
    // Reached when the field is not in the list, or when there is no list; the result is then the
    // count of all summarising fields in it.
    VlmrSupInternalError();
    return level;
}

void FindAttachTableExprs(uint16_t mainTable, ExpressionList** perTable, uint16_t tableCount, FindListEntry*** tail) {
    for (uint16_t t = 1; t <= tableCount; ++t) {
        // Each list is attached once, since its slot is nulled on success. The build calls this
        // after every entry, so the other tables' expressions follow directly behind the first
        // entry made, and later calls find only lists whose entry could not be allocated.
        if (t == mainTable || !perTable[t]) continue;
        if (FindEntryNew(tail, tableCount, t, t, nullptr, perTable[t])) perTable[t] = nullptr;
    }
}

uint16_t FindEngineFindTable(EngineFind* find) {
    struct First {
        uint16_t table = 0;
    } first;
    // The callback returns 0 throughout, so the walk goes over all references and the test for 0
    // keeps the first ordinary table. Calculated fields are passed over; a find with nothing else
    // falls back to the current view's main table.
    FndFindField(
        find,
        [](uint8_t* operands, void* user) {
            uint32_t id = 0;
            std::memcpy(&id, operands + 1, 4);
            auto* f = static_cast<First*>(user);
            if (f->table == 0 && FieldIdTable(id) >= 1 && FieldIdTable(id) <= 255) f->table = FieldIdTable(id);
            return 0;
        },
        &first);
    if (first.table) return first.table;
    BoundView* view = Services().CurrentView();
    return view && view->state ? view->state->mainTable : 0;
}

void FindMergeEntries(FindListEntry* chain) {
    for (FindListEntry* e = chain; e; e = e->next) {
        // One entry can absorb several later ones. Each round starts again from its direct
        // successor and ends at the first candidate that does not fit, without looking behind it.
        for (;;) {
            FindListEntry* before = e;
            FindListEntry* later = e->next;
            bool passedOver = false;
            // Entries of other tables are stepped over, as are grouped entries when e is not
            // grouped. In a chain for tables 1, 2, 1 the third entry can join the first, and
            // "before" is then the second, whose link has to be mended.
            while (later && (later->table != e->table ||
                             (!(e->flags & kEntryGroupFlag) && (later->flags & kEntryGroupFlag)))) {
                if (later->table == e->table) passedOver = true;
                before = later;
                later = later->next;
            }
            // Find words do not move forward past another entry of the same table, so such a
            // candidate stays where it is.
            if (!later || (passedOver && later->hasFindWords) || !MayMerge(e, later)) break;
            // The merged entry keeps e's place and the content of the higher order.
            if (later->order > e->order) {
                std::swap(e->engineFind, later->engineFind);
                std::swap(e->owningTable, later->owningTable);
                std::swap(e->order, later->order);
            }
            // The swap leaves null in the later entry, so freeing it does not free the expression
            // that e now holds. If e had an expression already, the later one is an equal copy and
            // goes with its entry.
            if (!e->expression) std::swap(e->expression, later->expression);
            if (!e->hasFindWords && later->hasFindWords) {
                e->hasFindWords = true;
                std::memcpy(e->findWords, later->findWords, sizeof e->findWords);
            }
            if (!e->marks) e->marks = later->marks;
            before->next = later->next;
            later->next = nullptr;
            FreeEntry(later);
        }
    }
}

void FindListFree(FindListEntry* chain) {
    while (chain) {
        // The link must be read before the entry holding it is freed.
        FindListEntry* next = chain->next;
        FreeEntry(chain);
        chain = next;
    }
}

FindListEntry* FindBuildEngineList(int findNumber, ExpressionList** filter, int* reuse, int* resultFlag, int) {
    ViewBindServices& s = Services();
    BoundView* view = s.CurrentView();
    if (!view || !view->doc || !view->state) return nullptr;
    DocumentRecord* doc = view->doc;
    const uint16_t tables = doc->tableCount;
    const uint16_t mainTable = view->state->mainTable;
    if (resultFlag) *resultFlag = 0;

    // 1. The stored find and the levels of its summary conditions.
    StoredFind find;
    // For the two special numbers the find stays empty, and the chain comes from the filters, the
    // layout and the main table alone.
    if (findNumber != kNoStoredFind && findNumber != kAllRecords) s.StoredFindAt(doc, findNumber, &find);
    int levels = 1;
    if (find.fieldList && find.fieldList[0]) {
        const uint32_t* last = find.fieldList;
        while (last[1]) ++last;
        // The last field of the list has the highest level, so its level plus one is the number of
        // groups: a last field at level 2 needs groups 0, 1 and 2.
        levels = FindSummaryLevel(*last, find.fieldList) + 1;
    }

    // 2. The view's own engine find serves again when the found set and
    // its main table are unchanged.
    bool reused = false;
    if (reuse && *reuse) {
        FoundSet* found = view->state->foundSet;
        TableRecord* main = schema::DocGetTable(doc, mainTable);
        SlotWord handle = 0;
        // The order of the tests matters: the main table must be known to be open before its
        // engine table is asked for its handle. The caller learns through *reuse whether the
        // view's find did serve.
        reused = found && s.FoundSetServesReuse(found) && TableIsOpen(main) &&
                 XGetTableProperty(main->engineTable, kPropertyHandle, reinterpret_cast<SlotWord>(&handle)) == 0 &&
                 handle == reinterpret_cast<SlotWord>(main->engineTable) && view->currentFind.engineFind;
        *reuse = reused ? 1 : 0;
    }
    // Either find is only read. The groups receive copies, so the view and the stored find keep
    // their own.
    EngineFind* source = reused ? view->currentFind.engineFind : find.engineFind;
    const uint32_t* fieldList = reused ? view->currentFind.fieldList : find.fieldList;

    // 3, 4. Condition groups of the requests.
    std::vector<ConditionGroup> groups(static_cast<size_t>(std::max(2, levels)));
    BuildConditionGroups(doc, source, fieldList, view->layout, groups);

    // 5. The find formula and the view's filter, split by table.
    TableLists perTable(tables);
    // The main table indexes the per-table lists and the document's tables below, so it must be
    // within 1 to the table count. The groups hold bare pointers and are freed by hand here, while
    // perTable cleans up after itself.
    if (mainTable == 0 || mainTable > tables) {
        for (ConditionGroup& g : groups)
            if (g.find) FndFree(g.find);
        return nullptr;
    }
    // A find formula kept only as text is compiled for the engine first.
    ExpressionList* compiled = nullptr;
    if (!find.formula && find.formulaText && *find.formulaText) {
        uint8_t* block = nullptr;
        // If the text does not compile, the find goes on without a formula.
        if (schema::FormulaCompile(find.formulaText, doc, mainTable, kFormulaForDocument, &block) == 0) {
            ListAppendBlock(&compiled, block);
            schema::FormulaFree(block);
        }
    }
    // The find formula passes no flag pointer: only a part of the view's filter that spans several
    // tables is reported through resultFlag.
    SplitByTable(doc, find.formula ? find.formula : compiled, mainTable, perTable, nullptr);
    if (compiled) exprDelS(compiled);
    bool unsplit = false;
    const ExpressionList* viewFilter = filter ? *filter : nullptr;
    SplitByTable(doc, viewFilter, mainTable, perTable, &unsplit);
    if (unsplit && resultFlag) *resultFlag = 1;

    // 6. Related-record filters of the layout's parts.
    const int partCount = s.LayoutPartCount(view->layout);
    // Indexed by layout part, with null where a part has no usable filter, so the index still
    // gives the part's level in step 9.
    std::vector<ExpressionList*> partLists(static_cast<size_t>(std::max(partCount, 0)), nullptr);
    std::vector<uint16_t> partTables(partLists.size(), 0);
    for (int i = 0; i < partCount; ++i) {
        LayoutPart part;
        if (!s.LayoutPartAt(view->layout, i, &part) || !part.filter || part.table == 0 || part.table > tables) continue;
        partTables[static_cast<size_t>(i)] = part.table;
        // Copied because the entry will own and free its list, while the original belongs to the
        // layout part.
        ListAppendAll(&partLists[static_cast<size_t>(i)], part.filter);
    }

    // 7. In detail mode the calculated fields placed on the layout join in.
    std::set<uint32_t> visited;
    if (view->detailMode && !view->findMode) {
        ExpressionList* combined = nullptr;
        VisitState visit{doc, &visited, &combined};
        if (const void* layout = view->layout ? GlobalLock(view->layout) : nullptr) {
            app::Neighbour().views->LayoutVisitFieldRefs(layout, &VisitPlacedField, &visit);
            GlobalUnlock(view->layout);
        }
        if (combined) {
            // The split comes before the view's filter is appended, since step 5 has already split
            // that filter and its parts would otherwise be added twice. The combined list then
            // goes to the caller through filter, or is freed when the caller gave none.
            SplitByTable(doc, combined, mainTable, perTable, nullptr);
            ListAppendAll(&combined, viewFilter);
            if (filter) *filter = combined;
            else exprDelS(combined);
        }
    }

    // 8. The main table's own expression, parts of fields not met yet.
    const TableRecord* main = doc->tables[mainTable - 1];
    for (uint32_t n = 0; n < ListPartCount(main->tableExpression); ++n) {
        const ListPart part = ListPartAt(main->tableExpression, n);
        // Only the first field of a part is looked up. A part without fields answers 0, which the
        // set does not contain, and is therefore added.
        if (!visited.count(CodeFirstField(part.code))) ListAppendPart(&perTable.lists[mainTable], part);
    }

    // 9. The entries in their order.
    FindListEntry* chain = nullptr;
    FindListEntry** tail = &chain;
    ExpressionList** lists = perTable.lists.data();
    if (groups[0].find) {
        const uint16_t owner = FindEngineFindTable(groups[0].find);
        // Nulling the group's pointer marks the find as taken; if the entry could not be made, the
        // find stays in the group and step 10 frees it.
        if (FindEntryNew(&tail, tables, owner, owner, groups[0].find, nullptr)) groups[0].find = nullptr;
        FindAttachTableExprs(mainTable, lists, tables, &tail);
    }
    // Levels follow in rising order, and a level without conditions makes no entry.
    for (size_t level = 1; level < groups.size(); ++level) {
        ConditionGroup& g = groups[level];
        if (!g.find) continue;
        const uint16_t owner = FindEngineFindTable(g.find);
        if (FindListEntry* e = FindEntryNew(&tail, tables, owner, owner, g.find, nullptr)) {
            e->flags = g.flag ? kEntryGroupFlag : 0;
            g.find = nullptr;
        }
        FindAttachTableExprs(mainTable, lists, tables, &tail);
    }
    // This list now holds the main table's share of the find formula, the view's filter, the
    // placed fields and the table's own expression. The view's marks and the stored find words
    // travel with this entry.
    if (lists[mainTable]) {
        if (FindListEntry* e = FindEntryNew(&tail, tables, mainTable, mainTable, nullptr, lists[mainTable])) {
            lists[mainTable] = nullptr;
            e->marks = view->state->marks;
            CopyFindWords(e, find);
        }
        FindAttachTableExprs(mainTable, lists, tables, &tail);
    }
    for (size_t i = 0; i < partLists.size(); ++i) {
        if (!partLists[i]) continue;
        if (FindListEntry* e = FindEntryNew(&tail, tables, partTables[i], partTables[i], nullptr, partLists[i])) {
            partLists[i] = nullptr;
            e->part = partTables[i];
            // Levels count from 1, so the first layout part gives partLevel 1.
            e->partLevel = static_cast<uint16_t>(i + 1);
        }
        FindAttachTableExprs(mainTable, lists, tables, &tail);
    }
    // Covers the case in which none of the steps above made an entry; the other tables' lists then
    // form the chain by themselves.
    FindAttachTableExprs(mainTable, lists, tables, &tail);

    // 10. The first entry names the find; what is left is freed.
    if (chain) {
        // Set before merging, which is sound because merging removes only later entries: the head
        // of the chain stays the head and keeps its flag and number.
        if (reused) chain->flags |= kEntryReused;
        chain->findNumber = static_cast<uint16_t>(findNumber);
    }
    for (ConditionGroup& g : groups)
        if (g.find) FndFree(g.find);
    for (ExpressionList* l : partLists)
        if (l) exprDelS(l);
    FindMergeEntries(chain);
    return chain;
}

void FindGetConditionText(Row* row, uint32_t field, char* text, uint32_t size) {
    if (!text || size == 0) return;
    // Cleared first, so every early return below leaves an empty string, and the copy at the end,
    // one byte shorter than the buffer, stays terminated.
    std::memset(text, 0, size);
    BoundView* view = Services().CurrentView();
    if (!view || !view->doc || !view->state || !row || view->currentFindNumber == 0) return;
    const StoredFind& find = view->currentFind;
    // The last two columns belong to the calculated tables, so fewer than 2 would make the column
    // arithmetic below go negative.
    if (find.conditionColumns < 2) return;
    DocumentRecord* doc = view->doc;
    const uint16_t mainTable = view->state->mainTable;
    if (mainTable == 0 || mainTable > doc->tableCount) return;
    // The row's record id in the main table serves as the 1-based number of the request.
    const uint32_t request = app::RecPosRecordId(row, mainTable);
    if (request == 0 || request > find.conditionRows) return;
    const uint16_t table = FieldIdTable(field);
    uint16_t index = FieldIdIndex(field);
    uint16_t column = 0;
    if (table == kTableCalculated || table == kTablePlacedCalc) {
        // With 5 columns, tables 1 to 3 use columns 0 to 2, calculated fields column 3 and placed
        // ones column 4.
        column = static_cast<uint16_t>(find.conditionColumns - (table == kTableCalculated ? 2 : 1));
        // Shown from where it was typed: a summary without a placement of its
        // own from its placed instance.
        if (schema::FindConditionGoesToPlacedInstance(doc, field)) {
            // The instance is looked up for the current layout, part and position. Without one
            // there is no text to show; with one, both column and field index switch to the placed
            // field's.
            const uint32_t placed = schema::CalcInstanceFind(doc, field, LayoutInstanceId(view->layout),
                                                             view->partCode, view->partPosition);
            if (placed == 0 || placed == kNoFieldId) return;
            column = static_cast<uint16_t>(find.conditionColumns - 1);
            index = FieldIdIndex(placed);
        }
    } else if (table == 0 || table > doc->tableCount || table > find.conditionColumns - 2) {
        // A variable field has no column and quietly gives empty text; any other table out of
        // range is reported as an internal error.
        if (table != kTableVariable) VlmrSupInternalError();
        return;
    } else {
        column = static_cast<uint16_t>(table - 1);
    }
    if (index == 0) return;
    // Request and field numbers count from 1 and the stored cells from 0: request 3, table 2,
    // field 4 reads row 2, column 1, index 3.
    const char* cell = Services().StoredFindConditionText(doc, view->currentFindNumber,
                                                          static_cast<uint16_t>(request - 1), column,
                                                          static_cast<uint16_t>(index - 1));
    if (cell) std::strncpy(text, cell, size - 1);
}

}  // namespace viewbind
