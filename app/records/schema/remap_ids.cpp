/*
 * Rewrites the field and table ids stored in a document so that they follow links set beforehand
 * on a source document's records. FldRemapId reads a field's link and TblRemapId a table's
 * counter, and the walkers for formulas, finds, joins, lookup tables and placed fields resolve
 * their ids through these two. DocRemapWithLinks picks the walkers by its pass bits and reaches
 * views and macros through registered hooks and a neighbour service. The links must be complete
 * before a pass starts and stay as they are until it ends, since source and document may be the
 * same. An id without a successor becomes a none value, or its holder is removed.
 */
#include "remap_ids.h"

#include <cstring>
#include <vector>

#include "find/find_block.h"
#include "find_record.h"
#include "joins.h"
#include "byte_order.h"
#include "message_box.h"
#include "normtable.h"
#include "neighbours.h"
#include "schema_fields.h"
#include "qengine_find.h"
#include "schema.h"
#include "auto_enter.h"
#include "validation.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

// A function-local static, so the hook starts as null and can be set at any time;
// DocRemapWithLinks skips the views while it is null.
ViewsRemapPass& ViewsPass() {
    static ViewsRemapPass pass = nullptr;
    return pass;
}

ViewsTableRemapPass& ViewsTablePass() {
    static ViewsTableRemapPass pass = nullptr;
    return pass;
}

// While the calculated fields are renumbered, ids of other tables stay.
bool& RenumberingCalcs() {
    static bool renumbering = false;
    return renumbering;
}

// State handed through the expression walker's void pointer to RemapReference. The flags add up
// over all references of one walk, so a fresh CodeWalk is needed per expression.
struct CodeWalk {
    const DocumentRecord* source;
    uint16_t table = 0;  // of references numbered within one table (0: unknown)
    uint16_t newTable = 0;  // that table's new id (0: the same)
    bool dropped = false;
    bool survived = false;
};

// One field reference of byte code: type byte, u32 field id, u16 size. A
// reference numbered within one table (0-based) stays so numbered.
int RemapReference(uint8_t* operands, void* data) {
    auto* walk = static_cast<CodeWalk*>(data);
    uint32_t id = 0;
    // Copied bytewise because the id follows a single type byte and need not be aligned.
    std::memcpy(&id, operands + 1, 4);
    if (id == kNoFieldId) return 0;
    const bool withinTable = FieldIdTable(id) == 0;
    // Without a known table such a number cannot be resolved; it stays as it is and does not count
    // as dropped.
    if (withinTable && !walk->table) return 0;
    // Stored numbers start at 0, field ids at 1. In table 3 a stored 4 is looked up as 0x00030005;
    // if that links to 0x00030002, 1 is stored. With newTable 2 the link must lead into table 2,
    // otherwise the reference becomes none, as the short form cannot name another table.
    uint32_t mapped = FldRemapId(walk->source, withinTable ? MakeFieldId(walk->table, static_cast<uint16_t>(id + 1)) : id);
    const uint16_t home = walk->newTable ? walk->newTable : walk->table;
    if (withinTable && mapped != kNoFieldId)
        mapped = FieldIdTable(mapped) == home ? FieldIdIndex(mapped) - 1u : kNoFieldId;
    if (mapped == kNoFieldId) walk->dropped = true;
    else walk->survived = true;
    // Written back even when it is none: the code keeps its length, and the caller learns of the
    // loss from walk->dropped.
    std::memcpy(operands + 1, &mapped, 4);
    return 0;
}

// Adapter for the views hook; context is the source document that DocRemapWithLinks passes along.
uint32_t MapForViews(uint32_t fieldId, void* context) {
    return FldRemapId(static_cast<const DocumentRecord*>(context), fieldId);
}

uint16_t MapTableForViews(uint16_t tableId, void* context) {
    return TblRemapId(static_cast<const DocumentRecord*>(context), tableId);
}

void FieldDefinitionsRemap(FieldRecord& f, const DocumentRecord* source) {
    FormulaRemap(f.formula, source);
    if (auto* a = static_cast<schema::AutoEnterRecord*>(f.autoEnter); a && a->formula)
        FormulaRemap(a->formula, source);
    if (auto* v = static_cast<schema::ValidationRecord*>(f.validation)) {
        // Both 0 and kNoFieldId mean there is no field to look up, so they skip the remap; a
        // lookup field that vanished ends as kNoFieldId.
        if (v->lookupField && v->lookupField != kNoFieldId) v->lookupField = FldRemapId(source, v->lookupField);
        FormulaRemap(v->formula, source);
    }
}

// The field-order list of a table: one id per field.
void OrderListRemap(TableRecord* t, const DocumentRecord* source) {
    // Ids are replaced in place and the length stays the same, so a field that went leaves
    // kNoFieldId at its position.
    uint32_t* list = t ? t->idArrays[0] : nullptr;
    for (uint16_t i = 0, n = schema::OrderListLength(list, t ? t->fieldCount : 0); i < n; ++i) list[i] = FldRemapId(source, list[i]);
}

void TableDefinitionsRemap(TableRecord* t, const DocumentRecord* source) {
    if (!t) return;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) FieldDefinitionsRemap(t->fields[i], source);
    OrderListRemap(t, source);
}

// Conditions of an engine find: a condition whose field has no new id is
// emptied; the requests left without conditions go. With table ids
// following, a condition follows its field into the field's new table and
// the find's table rows take their tables' new ids.
void EngineFindRemap(EngineFind** handle, const DocumentRecord* source, bool tableIds) {
    EngineFind* f = *handle;
    // Other kinds of find are left alone, table ids included.
    if (!f || qengine::find::Kind(f) != qengine::find::kKindConditions) return;
    for (uint32_t n = 0; n < qengine::find::PartCount(f); ++n) {
        FindPart* p = qengine::find::Part(f, n);
        if (p->op == qengine::find::kOpUndefined || p->op == qengine::find::kOpIf) continue;
        // fieldIndex starts at 0 and field ids at 1: index 4 in table 2 is looked up as
        // 0x00020005, and the result is lowered by one again below.
        const uint32_t mapped = FldRemapId(source, MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1)));
        const uint16_t table = tableIds ? TblRemapId(source, p->tableId) : p->tableId;
        // The field must land in the table the condition will name. Without table ids following,
        // that is its present table, so a field that moved to another one empties the condition
        // too.
        if (mapped == kNoFieldId || table == kTableUnused || FieldIdTable(mapped) != table) {
            p->op = qengine::find::kOpUndefined;
            continue;
        }
        p->tableId = table;
        p->fieldIndex = static_cast<uint16_t>(FieldIdIndex(mapped) - 1);
    }
    // Takes the handle because the find itself may go once its conditions are gone; hence the test
    // of *handle before the rows are touched.
    FndDelUndef(handle);
    if (!tableIds || !*handle) return;
    // Rows are renamed through ids no table has, so that two rows never
    // share an id on the way (table 3 becoming 2 while 2 becomes 3).
    std::vector<std::pair<uint16_t, uint16_t>> rows;
    // The old ids are collected before a row is renamed, as renaming during the enumeration would
    // mix old and new ids.
    for (uint32_t n = 0;; ++n) {
        const uint16_t old = FndGetTableId(*handle, n);
        if (old == qengine::find::kFreeRow) break;
        rows.emplace_back(old, TblRemapId(source, old));
    }
    // With 3 becoming 2 and 2 becoming 3, the first loop makes them 0x7000 and 0x7001, the second
    // 2 and 3. Renamed directly, 3 would become 2 and then both rows would answer to 2.
    constexpr uint16_t kPassingId = 0x7000;
    for (size_t i = 0; i < rows.size(); ++i)
        FndTblChngId(*handle, rows[i].first, static_cast<uint16_t>(kPassingId + i));
    for (size_t i = 0; i < rows.size(); ++i)
        FndTblChngId(*handle, static_cast<uint16_t>(kPassingId + i), rows[i].second);
}

// Compacts a list ended by 0 in place: vanished fields are left out and the rest move up in order.
// Writing is safe while reading because out never overtakes in.
void FieldListRemap(uint32_t* list, const DocumentRecord* source) {
    if (!list) return;
    uint32_t* out = list;
    for (uint32_t* in = list; *in; ++in) {
        const uint32_t mapped = FldRemapId(source, *in);
        if (mapped != kNoFieldId) *out++ = mapped;
    }
    *out = 0;
}

void FindsRemap(DocumentRecord* doc, const DocumentRecord* source, bool tableIds) {
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        finds::FindRecord* find = finds::FindAt(doc, i);
        if (!find) continue;
        if (tableIds && find->sortTable) {
            const uint16_t table = TblRemapId(source, find->sortTable);
            // Here 0 stands for no table, so a table that went is stored as 0 and not as
            // kTableUnused; topGroupField below follows the same convention.
            find->sortTable = table == kTableUnused ? 0 : table;
        }
        if (find->topGroupField && find->topGroupField != kNoFieldId) {
            const uint32_t mapped = FldRemapId(source, find->topGroupField);
            find->topGroupField = mapped == kNoFieldId ? 0 : mapped;
        }
        EngineFindRemap(&find->engineFind, source, tableIds);
        FieldListRemap(find->fieldList, source);
        SortListRemap(&find->sort, source);
        SortListRemap(&find->topKey, source);
        if (find->specialKeys) {
            SortListRemap(&find->specialKeys, source);
            // SortListRemap sets the pointer to null when no key is left; the kind is reset with
            // it so that it never stands without its keys.
            if (!find->specialKeys) find->specialKind = finds::kSpecialNone;
        }
    }
}

// A newTable of 0 means table ids do not follow. Vanished fields stay in the pair list as
// kNoFieldId, which keeps the two sides aligned pair by pair.
void JoinSideRemap(JoinSide& side, uint16_t pairs, const DocumentRecord* source, uint16_t newTable) {
    for (uint16_t i = 0; side.fieldIds && i < pairs; ++i) side.fieldIds[i] = FldRemapId(source, side.fieldIds[i]);
    if (side.keyExpression) {
        // The key expression may number its fields within the table, so the walk needs the side's
        // old table id; that is why side.tableId is changed last.
        CodeWalk walk{source, side.tableId, newTable};
        exprFindFldS(side.keyExpression, &RemapReference, &walk);
    }
    if (newTable) side.tableId = newTable;
}

// A join whose table went cannot join anything: it is dropped, and the user
// is told which table took it (once per table).
void JoinDropForTable(const DocumentRecord* source, uint16_t table, std::vector<uint16_t>* told) {
    for (uint16_t t : *told)
        if (t == table) return;
    told->push_back(table);
    const TableRecord* gone = schema::DocGetTable(const_cast<DocumentRecord*>(source), table);
    // The display name is preferred, then the file name; an empty text is shown when the source
    // has no such table.
    const char* name = gone && gone->displayName[0] ? gone->displayName : gone ? gone->fileName : "";
    app::ShowMessageId(kMsgJoinTableGone, MB_ICONEXCLAMATION | MB_OK, {name});
}

void JoinsRemap(DocumentRecord* doc, const DocumentRecord* source, bool tableIds) {
    std::vector<uint16_t> told;
    // Walks by the address of the pointer that leads to the current join, so the first join is
    // unlinked like the others. After a removal that pointer already names the next join, so it
    // advances only past joins that stay.
    JoinRecord** link = &doc->joins;
    while (JoinRecord* j = *link) {
        uint16_t newA = 0, newB = 0;
        if (tableIds) {
            newA = TblRemapId(source, j->sideA.tableId);
            newB = TblRemapId(source, j->sideB.tableId);
            // Only a join that had both its tables is dropped. One with a side already unused is
            // kept and raises no message.
            if (j->sideA.tableId != kTableUnused && j->sideB.tableId != kTableUnused &&
                (newA == kTableUnused || newB == kTableUnused)) {
                JoinDropForTable(source, newA == kTableUnused ? j->sideA.tableId : j->sideB.tableId, &told);
                *link = j->next;
                // The key expressions belong to the join and are freed before its record, which
                // has left the list by now.
                joins::JoinFreeKeyExpressions(j);
                schema::DocHeapFree(j);
                if (doc->joinCount) --doc->joinCount;
                continue;
            }
        }
        JoinSideRemap(j->sideA, j->pairCount, source, newA);
        JoinSideRemap(j->sideB, j->pairCount, source, newB);
        link = &j->next;
    }
}

// Alias groups are numbered by their first member: each group takes the
// smallest new id among its members that stay.
void AliasGroupsRemap(DocumentRecord* doc, const DocumentRecord* source) {
    // Indexed by the old group number, which is a single byte. All members are read before a group
    // is changed, because the new number depends on which of them stay.
    std::vector<uint16_t> newGroup(256, 0);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        const TableRecord* table = doc->tables[t - 1];
        const uint8_t group = table ? GroupOf(table) : 0;
        const uint16_t mapped = group ? TblRemapId(source, t) : kTableUnused;
        // The limit of 0xFF is there because the group lives in the high byte of tableFlags. If
        // group 2 holds tables 2 and 5, table 2 goes and table 5 becomes 4, the group becomes 4.
        if (group && mapped != kTableUnused && mapped <= 0xFF && (!newGroup[group] || mapped < newGroup[group]))
            newGroup[group] = mapped;
    }
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        TableRecord* table = doc->tables[t - 1];
        const uint8_t group = table ? GroupOf(table) : 0;
        // A group for which no new number was found keeps its old one.
        if (!group || !newGroup[group]) continue;
        table->tableFlags = static_cast<uint16_t>((table->tableFlags & 0x00FF) | (newGroup[group] << 8));
    }
}

// A lookup table keeps its own id, its source table and the source field
// of each of its fields after the first in its block: they follow, so that
// refilling the table reads the fields it was made of (a source that went
// names none, and the refill refuses).
void LookupTablesRemap(DocumentRecord* doc, const DocumentRecord* source, bool tableIds) {
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        TableRecord* table = doc->tables[t - 1];
        if (!docrecords::TblIsNormTable(table) || !table->temporaryBlock) continue;
        auto* block = static_cast<uint8_t*>(table->temporaryBlock);
        if (tableIds) {
            // The block starts with two 16-bit table ids at offsets 0 and 2; a table that went is
            // stored as kTableUnused.
            bytes::Put16(block, TblRemapId(source, bytes::Get16(block)));
            bytes::Put16(block + 2, TblRemapId(source, bytes::Get16(block + 2)));
        }
        for (uint16_t k = 1; k < table->fieldCount; ++k) {
            // The 32-bit field ids follow the two table ids, so field 1 is at offset 4 and field 2
            // at offset 8. The first field, index 0, has no entry.
            uint8_t* at = block + 4 + 4u * (k - 1u);
            const uint32_t id = bytes::Get32(at);
            if (id != kNoFieldId) bytes::Put32(at, FldRemapId(source, id));
        }
    }
}

void PlacedCalcsRemap(DocumentRecord* doc, const DocumentRecord* source) {
    CalcInstanceList* list = doc->calcInstances;
    for (uint16_t i = 0; list && i < list->count; ++i) {
        CalcInstance& e = list->entries[i];
        if (e.calculatedField == kNoFieldId) continue;
        const uint32_t mapped = FldRemapId(source, e.calculatedField);
        const uint16_t table = FieldIdTable(mapped);
        // A placed field can show a calculated, variable or placed field; a link that leads into
        // an ordinary table is stored as none.
        e.calculatedField =
            table == kTableCalculated || table == kTableVariable || table == kTablePlacedCalc ? mapped : kNoFieldId;
    }
}

}  // namespace

// The new id is the table's counter, and a counter of 0 means the table went. While calculated
// fields are being renumbered, tables keep their ids.
uint16_t TblRemapId(const DocumentRecord* source, uint16_t tableId) {
    if (tableId == kTableUnused || tableId == kTablePlacedCalc || RenumberingCalcs()) return tableId;
    const TableRecord* t = schema::DocGetTable(const_cast<DocumentRecord*>(source), tableId);
    // The calculated and variable tables never go.
    if (tableId == kTableCalculated || tableId == kTableVariable) return t && t->counter ? static_cast<uint16_t>(t->counter) : tableId;
    return t && t->counter ? static_cast<uint16_t>(t->counter) : kTableUnused;
}

// Returns the link of a named field. A deleted (nameless) field passes the search on to the field
// it links to: if 0x00010003 is nameless and links to 0x00010007, which is named and links to
// 0x00010006, the result is 0x00010006. A missing field or a link of 0 gives kNoFieldId.
uint32_t FldRemapId(const DocumentRecord* source, uint32_t fieldId) {
    auto* doc = const_cast<DocumentRecord*>(source);
    if (RenumberingCalcs() && FieldIdTable(fieldId) != kTableCalculated && FieldIdTable(fieldId) != kTablePlacedCalc)
        return fieldId;
    // The bound ends the search when deleted fields link to each other in a circle; after four
    // fields without a name the answer is none.
    for (int depth = 0; depth < 4 && fieldId != kNoFieldId; ++depth) {
        if (FieldIdTable(fieldId) == kTablePlacedCalc) {
            const CalcInstanceList* list = source ? source->calcInstances : nullptr;
            const uint16_t n = FieldIdIndex(fieldId);
            // Placed entries are numbered from 1. Their link is returned as it stands, without
            // being followed further.
            if (!list || n < 1 || n > list->count) return kNoFieldId;
            const uint32_t link = list->entries[n - 1].remapId;
            return link ? link : kNoFieldId;
        }
        const FieldRecord* f = schema::FldGetById(doc, fieldId);
        if (!f || !f->remapId) return kNoFieldId;
        if (f->name[0]) return f->remapId;
        // A deleted field whose link names another field of the source.
        if (f->remapId == fieldId) return kNoFieldId;
        fieldId = f->remapId;
    }
    return kNoFieldId;
}

// Changes the code in place and returns false when at least one reference became none; null code
// counts as success. No table is given to the walk, so references numbered within a table stay
// unchanged.
bool CodeRemap(uint8_t* code, const DocumentRecord* source) {
    if (!code) return true;
    CodeWalk walk{source};
    exprFindFld(code, &RemapReference, &walk);
    return !walk.dropped;
}

// Expects the start of the formula block, not its code; FormulaCode finds the code inside it.
bool FormulaRemap(uint8_t* block, const DocumentRecord* source) {
    return !block || CodeRemap(const_cast<uint8_t*>(FormulaCode(block)), source);
}

bool ExprListRemap(ExpressionList* list, const DocumentRecord* source) {
    if (!list) return true;
    CodeWalk walk{source};
    exprFindFldS(list, &RemapReference, &walk);
    return !walk.dropped;
}

// Parts are pruned only when this walk lost a field. The list can be freed on the way, so callers
// must read the pointer again afterwards.
void SortListRemap(ExpressionList** list, const DocumentRecord* source) {
    if (!list || !*list) return;
    CodeWalk walk{source};
    exprFindFldS(*list, &RemapReference, &walk);
    if (walk.dropped) SortListDropNoneParts(list);
}

void SortListDropNoneParts(ExpressionList** list) {
    if (!list || !*list) return;
    // Parts that are one reference to a vanished field go.
    constexpr int kMostParts = 64;
    int fieldParts = 0, removed = 0;
    // Runs from the last part to the first, because deleting a part shifts those behind it. With
    // parts 1 and 2 both to go, an upward loop would delete 1 and then step over the old 2.
    for (int part = kMostParts - 1; part >= 0; --part) {
        uint32_t id = 0;
        if (GetSortField(*list, &id, nullptr, part) != 0) continue;
        ++fieldParts;
        if (id == kNoFieldId && exprDelPartS(*list, static_cast<uint32_t>(part)) == 0) ++removed;
    }
    if (fieldParts && removed == fieldParts && GetSortField(*list, nullptr, nullptr, 0) != 0) {
        exprDelS(*list);
        *list = nullptr;
    }
}

// The switch is shared by the whole program and changes what FldRemapId and TblRemapId return for
// every document, so it must be turned off again once the renumbering is done.
void SetRenumberingCalcFields(bool on) { RenumberingCalcs() = on; }

// Hands back the former hook so that a caller can put it back later; null switches the pass off.
ViewsTableRemapPass SetViewsTableRemapPass(ViewsTableRemapPass pass) {
    ViewsTableRemapPass old = ViewsTablePass();
    ViewsTablePass() = pass;
    return old;
}

ViewsRemapPass SetViewsRemapPass(ViewsRemapPass pass) {
    ViewsRemapPass old = ViewsPass();
    ViewsPass() = pass;
    return old;
}

// Run it once per set of links: with 3 linked to 2 and 2 linked to 1, a second run would take an
// id that had become 2 on to 1.
void DocRemapWithLinks(DocumentRecord* doc, const DocumentRecord* source, uint32_t passes) {
    if (!doc) return;
    if (passes & kPassPlacedCalcs) PlacedCalcsRemap(doc, source);
    // This bit does nothing alone; it makes the passes for views, definitions, finds, joins and
    // lookups rewrite table ids as well.
    const bool tableIds = (passes & kPassTableIds) != 0;
    if ((passes & kPassViews) && ViewsPass()) ViewsPass()(doc, &MapForViews, const_cast<DocumentRecord*>(source));
    if ((passes & kPassViews) && tableIds && ViewsTablePass())
        ViewsTablePass()(doc, &MapTableForViews, const_cast<DocumentRecord*>(source));
    if (passes & kPassDefinitions) {
        // For the variable table only the order list is walked, not the definitions of its fields.
        OrderListRemap(doc->variableTable, source);
        TableDefinitionsRemap(doc->calcTable, source);
        for (uint16_t t = 1; t <= doc->tableCount; ++t) TableDefinitionsRemap(doc->tables[t - 1], source);
        // Groups are looked up by the document's own table numbers, which match the source's links
        // only when both are the same document.
        if (tableIds && doc == source) AliasGroupsRemap(doc, source);
    }
    if (passes & kPassFinds) FindsRemap(doc, source, tableIds);
    // Without a macros service the step is skipped. The service receives the source itself and is
    // not told whether table ids follow.
    if ((passes & kPassMacros) && app::Neighbour().macros) app::Neighbour().macros->MacRemapFieldIds(doc, source);
    if (passes & kPassJoins) JoinsRemap(doc, source, tableIds);
    if (passes & kPassLookups) LookupTablesRemap(doc, source, tableIds);
}

}  // namespace schemaops
