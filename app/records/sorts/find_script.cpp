/*
 * Moves finds between script objects and the document's stored find records. On the way in,
 * criteria become cells of the find's condition matrix and key lists are copied into the record;
 * on the way out, the engine find is spread into texts, field ids and rows again. Key lists are
 * copied in both directions, so record and object each free their own. The calls build on each
 * other: ScriptFindNewSlot gives the index, FindFromScriptObject fills that find,
 * FindRunScriptObject compiles and runs it.
 */
#include "find_script.h"

#include <algorithm>
#include <cstring>

#include "condition_matrix.h"
#include "error_report.h"
#include "expression_parts.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "qengine_find.h"
#include "schema.h"
#include "sort_services.h"
#include "sort_list.h"
#include "vlmrexpr.h"

namespace sorts {
namespace {

// Takes over the list, which may be null to clear the slot. It must not be the list already in the
// slot, since that one is freed first.
void ReplaceList(ExpressionList** slot, ExpressionList* list) {
    if (*slot) exprDelS(*slot);
    *slot = list;
}

// Stores the criteria in the find's matrix: rows are expected in rising
// order without gaps; a criterion on a row beyond the next one is dropped.
bool FillCriteria(DocumentRecord* doc, finds::FindRecord* f, const ScriptFind& object) {
    // When the three arrays differ in length, the shortest decides and the extra entries are
    // ignored.
    const size_t n = std::min({object.texts.size(), object.fieldIds.size(), object.rows.size()});
    uint16_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!f->matrix && !finds::FindMatrixAppendRow(doc, f)) return false;
        const uint16_t row = object.rows[i];
        // A rise adds one row, however large it is. Starting without a matrix, rows 0, 0, 1 give
        // two request rows; with 0, 2 only row 1 is added, so the criterion on row 2 fails the
        // check below.
        if (row > previous && !finds::FindMatrixAppendRow(doc, f)) return false;
        previous = std::max(previous, row);
        if (row >= f->requestRows) continue;
        char* text = schema::DocHeapStrDup(object.texts[i].c_str(), doc->segment);
        if (!text) return false;
        finds::ConditionMatrix* m = f->matrix;
        if (finds::FindMatrixSetCell(object.fieldIds[i], finds::MatrixRow(m, row), m->columns, text) != 1)
            return false;
    }
    return true;
}

bool SetSpecial(finds::FindRecord* f, uint16_t kind, const ExpressionList* keys) {
    // Copied before the old keys are touched, so a failed copy leaves the find as it was. Null
    // keys clear the special part, whatever kind was asked for.
    ExpressionList* copy = keys ? SortListCopy(keys) : nullptr;
    if (keys && !copy) return false;
    ReplaceList(&f->specialKeys, copy);
    f->specialKind = copy ? kind : finds::kSpecialNone;
    return true;
}

bool SetTopLowest(finds::FindRecord* f, const ScriptFindTopLowest& t) {
    ExpressionList* copy = t.keys.list ? SortListCopy(t.keys.list) : nullptr;
    if (t.keys.list && !copy) return false;
    ReplaceList(&f->topKey, copy);
    // Without a key the type and group field are reset, but the count is stored either way. The
    // key comes from keys.list; keyField is not read here.
    f->topType = copy ? t.type : finds::kTopNone;
    f->topCount = t.count;
    f->topGroupField = copy ? t.summaryRange : 0;
    return true;
}

// The view's main table holds every key field; else 33020 is reported.
bool KeysOnMainTable(DocumentRecord* doc, const ExpressionList* keys) {
    SortView view;
    // Without a current view there is no main table to compare with, so the keys pass.
    if (!Services().CurrentView(&view)) return true;
    uint16_t table = 0;
    const int status = SortKeysOnTable(doc, keys, view.mainTable, &table);
    if (status == 0) return true;
    app::ErrorReportRecord record;
    record.status = status;
    record.messageId = status;
    record.document = doc;
    record.tableId = table;
    app::ReportError(&record);
    return false;
}

int Perform(uint16_t index) { return Services().RunFind(index) == 0 ? 1 : 0; }

// The key fields of a list as a script object's keys.
std::unique_ptr<ScriptFindDuplicate> DuplicateOf(const finds::FindRecord* f) {
    auto d = std::make_unique<ScriptFindDuplicate>();
    // Every kind but kSpecialDuplicatesButFirst maps to kDuplicatesAll, so the caller checks first
    // that this is a duplicates find. It also sets findIndex.
    d->mode = f->specialKind == finds::kSpecialDuplicatesButFirst ? kDuplicatesExcludeFirst : kDuplicatesAll;
    d->keys.Reset(SortListCopy(f->specialKeys));
    return d;
}

}  // namespace

ScriptKeys::~ScriptKeys() { Reset(nullptr); }

void ScriptKeys::Reset(ExpressionList* keys) {
    // Handing in the list already held must not free it, as it stays in use.
    if (list && list != keys) exprDelS(list);
    list = keys;
}

int FindQuoteTextCondition(char* out, int size, const char* value) {
    if (!out || size < 2) return 0;
    int n = 0;
    out[n++] = '=';
    if (value && *value && size >= 4) {
        out[n++] = '\'';
        for (const char* p = value; *p; ++p) {
            const int need = *p == '\'' ? 2 : 1;
            // A quote is stored only if both its halves fit. With size 8, O'Neil gives ='O''N':
            // six characters are used after N, and another one would leave no room for the closing
            // quote and the NUL.
            if (n + need + 1 >= size) break;  // room for the closing quote and the NUL
            out[n++] = *p;
            if (*p == '\'') out[n++] = '\'';
        }
        out[n++] = '\'';
    }
    out[n] = 0;
    return n;
}

uint16_t ScriptFindNewSlot(DocumentRecord* doc) {
    const uint16_t index = doc ? finds::FindNewSlot(doc, true) : finds::kNoFind;
    if (index != finds::kNoFind) finds::FindAddRef(doc, index);
    return index;
}

int FindFromScriptObject(DocumentRecord* doc, const ScriptFind& object) {
    finds::FindRecord* f = doc ? finds::FindAt(doc, object.findIndex) : nullptr;
    if (!f || object.texts.empty()) return 0;
    if (!FillCriteria(doc, f, object)) return 0;
    // One attached part is used at most: duplicate goes before distinct, distinct before
    // topLowest. The criteria are already stored here, so a failure below leaves them in the find.
    if (object.duplicate) {
        const uint16_t kind = object.duplicate->mode == kDuplicatesExcludeFirst ? finds::kSpecialDuplicatesButFirst
                                                                                 : finds::kSpecialDuplicates;
        return SetSpecial(f, kind, object.duplicate->keys.list) ? 1 : 0;
    }
    if (object.distinct) return SetSpecial(f, finds::kSpecialDistinct, object.distinct->keys.list) ? 1 : 0;
    if (object.topLowest) return SetTopLowest(f, *object.topLowest) ? 1 : 0;
    f->specialKind = finds::kSpecialNone;
    return 1;
}

int FindRunScriptObject(DocumentRecord* doc, const ScriptFind& object) {
    finds::FindRecord* f = doc ? finds::FindAt(doc, object.findIndex) : nullptr;
    // The run below gets only the index, so the stored find must be compiled before it.
    if (!f || finds::FindCompile(doc, f) != 1) return 0;
    if (!Perform(object.findIndex)) return 0;
    Services().FrameCommand(kCommandScriptFindDone);
    return 1;
}

int FindSetDuplicatesFromScript(DocumentRecord* doc, const ScriptFindDuplicate& object) {
    finds::FindRecord* f = doc ? finds::FindAt(doc, object.findIndex) : nullptr;
    // Keys are checked before anything is changed: a rejected list leaves the stored find as it
    // was.
    if (!f || !KeysOnMainTable(doc, object.keys.list)) return 0;
    const uint16_t kind =
        object.mode == kDuplicatesExcludeFirst ? finds::kSpecialDuplicatesButFirst : finds::kSpecialDuplicates;
    return SetSpecial(f, kind, object.keys.list) ? Perform(object.findIndex) : 0;
}

int FindSetDistinctFromScript(DocumentRecord* doc, const ScriptFindDistinct& object) {
    finds::FindRecord* f = doc ? finds::FindAt(doc, object.findIndex) : nullptr;
    if (!f || !KeysOnMainTable(doc, object.keys.list)) return 0;
    return SetSpecial(f, finds::kSpecialDistinct, object.keys.list) ? Perform(object.findIndex) : 0;
}

int FindSetTopLowestFromScript(DocumentRecord* doc, const ScriptFindTopLowest& object) {
    finds::FindRecord* f = doc ? finds::FindAt(doc, object.findIndex) : nullptr;
    if (!f || !KeysOnMainTable(doc, object.keys.list)) return 0;
    return SetTopLowest(f, object) ? Perform(object.findIndex) : 0;
}

// Criteria are appended to what the object already holds, so it should come in empty. If a later
// request fails, the result is 0 but the criteria of earlier requests remain in it.
int FindToScriptObject(DocumentRecord* doc, uint16_t index, ScriptFind* object) {
    const finds::FindRecord* f = doc && object ? finds::FindAt(doc, index) : nullptr;
    if (!f) return 0;
    EngineFind* engineFind = f->engineFind;
    using namespace qengine::find;
    // An engine find of another kind yields no criteria, yet its special or top/lowest part is
    // still handed over below.
    const uint16_t requests = engineFind && Kind(engineFind) == kKindConditions ? RequestCount(engineFind) : 0;
    const uint16_t columns = static_cast<uint16_t>(doc->tableCount + 2);
    for (uint16_t r = 0; r < requests; ++r) {
        finds::ConditionMatrix* m = finds::MatrixAlloc(doc->segment, 1, columns);
        if (!m) return 0;
        const bool filled = finds::FindMatrixFillRow(doc, engineFind, r, finds::MatrixRow(m, 0), columns) == 0;
        for (uint16_t k = 0; filled && k < columns; ++k) {
            const finds::ConditionCell& cell = finds::MatrixRow(m, 0)[k];
            for (uint16_t i = 0; cell.texts && i < cell.count; ++i) {
                if (!cell.texts[i]) continue;
                object->texts.emplace_back(cell.texts[i]);
                // A cell has one text per field of its table, so the text at i = 2 belongs to
                // field 3.
                object->fieldIds.push_back(MakeFieldId(finds::ColumnTable(k, columns), static_cast<uint16_t>(i + 1)));
                object->rows.push_back(r);
            }
        }
        finds::FindMatrixFree(1, m);
        if (!filled) return 0;
    }
    if (f->specialKind == finds::kSpecialDuplicates || f->specialKind == finds::kSpecialDuplicatesButFirst) {
        object->duplicate = DuplicateOf(f);
        object->duplicate->findIndex = index;
    } else if (f->specialKind == finds::kSpecialDistinct) {
        object->distinct = std::make_unique<ScriptFindDistinct>();
        object->distinct->findIndex = index;
        object->distinct->keys.Reset(SortListCopy(f->specialKeys));
    } else if (f->topKey && f->topType != finds::kTopNone) {
        auto t = std::make_unique<ScriptFindTopLowest>();
        t->findIndex = index;
        t->keyField = finds::FindExprFieldAt(f->topKey, 0);
        t->count = f->topCount;
        t->type = f->topType;
        t->summaryRange = f->topGroupField;
        t->keys.Reset(SortListCopy(f->topKey));
        object->topLowest = std::move(t);
    }
    return 1;
}

}  // namespace sorts
