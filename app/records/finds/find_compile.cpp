/*
 * Turns the texts of a condition matrix, or a single formula, into an engine find made of linked
 * parts. The matrix is walked table by table and, within a table, request by request, so the parts
 * of one table lie together and its last part can carry the end mark. Parsing adds parts and field
 * list entries side by side, and both results stay in a CompileState until everything has
 * succeeded. The find's previous field list guides the order of the new one, so it is freed only
 * at the end.
 */
#include "find_compile.h"

#include <cstring>
#include <string>

#include "condition_matrix.h"
#include "expression_parts.h"
#include "find/find_block.h"
#include "find_record.h"
#include "find_services.h"
#include "formula_block.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"

namespace finds {
namespace {

using qengine::find::Part;
using qengine::find::PartCount;

// Counts the ids before the 0 terminator; a null list has length 0.
uint32_t ListLength(const uint32_t* list) {
    uint32_t n = 0;
    while (list && list[n]) ++n;
    return n;
}

bool IsSummaryField(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = schema::FldGetById(doc, fieldId);
    return f && schema::FormulaIsSummary(f->formula);
}

// Where a summary field appended at `at` goes: before each earlier summary
// field (down to `floor`) whose scope does not lie inside its own; plain
// fields stay ahead of every summary.
uint32_t SummaryPlace(DocumentRecord* doc, const uint32_t* list, uint32_t at, uint32_t floor, uint32_t fieldId) {
    FindServices& s = Services();
    const uint32_t scope = s.SummaryScopeOf(doc, fieldId);
    // Stops at a plain field, at the floor, or at a summary whose comparison gives -1; any other
    // result moves the new field further forward.
    while (at > floor && IsSummaryField(doc, list[at - 1]) &&
           s.CompareSummaryScopes(s.SummaryScopeOf(doc, list[at - 1]), scope) != -1)
        --at;
    return at;
}

// Holds the results apart from the find, so a failed compile can drop them without touching it.
struct CompileState {
    DocumentRecord* doc;
    FindRecord* find;
    EngineFind* engineFind;
    uint32_t* list = nullptr;
};

// One cell's texts: parsed field by field, fields of one cell combined.
// The cell's first part (-1 none), or false on failure.
bool CompileCell(CompileState& c, const ConditionCell& cell, uint16_t table, int* cellFirst) {
    *cellFirst = -1;
    for (uint16_t i = 0; i < cell.count; ++i) {
        const char* text = cell.texts[i];
        if (!text) continue;
        // Remembers where this field's parts will begin. If the first field made parts 0 and 1,
        // before is 2 for the second field, and part 1 receives the next-field link.
        const uint16_t before = PartCount(c.engineFind);
        int first = -1;
        // Slot i holds the condition of field i + 1 of the table. The engine find is passed by
        // address, so use c.engineFind afresh after the call.
        if (FndParse(text, &c.engineFind, table, i, &first, c.doc) != 0) return false;
        const uint32_t fieldId = MakeFieldId(table, static_cast<uint16_t>(i + 1));
        if (FindFieldListInsert(c.doc, fieldId, c.find->fieldList, &c.list) != 0) return false;
        // A text that parses to no part still has its field listed, but gets no link.
        if (first < 0) continue;
        if (*cellFirst < 0) *cellFirst = first;
        else if (before > 0) Part(c.engineFind, before - 1u)->connector = kLinkNextField;
    }
    return true;
}

bool CompileMatrix(CompileState& c) {
    ConditionMatrix* m = c.find->matrix;
    for (uint16_t k = 0; k < m->columns; ++k) {
        const uint16_t table = ColumnTable(k, m->columns);
        bool produced = false;
        for (uint16_t r = 0; r < c.find->requestRows; ++r) {
            const ConditionCell& cell = MatrixRow(m, r)[k];
            if (!cell.texts) continue;
            int cellFirst = -1;
            if (!CompileCell(c, cell, table, &cellFirst)) return false;
            if (cellFirst < 0) continue;
            // Ties the request and table to the cell's first part. If request 0 made part 0 and
            // request 1 made parts 1 and 2, the pointers are 0 and 1, and part 2 ends the column.
            if (FndAddTblPtr(&c.engineFind, r, table, static_cast<uint16_t>(cellFirst)) != 0) return false;
            produced = true;
        }
        // Skipped for a column without parts, since with no part at all the index 0 - 1 would be
        // out of range.
        if (produced) Part(c.engineFind, PartCount(c.engineFind) - 1u)->connector = kLinkEndColumn;
    }
    // A matrix that yields no part counts as a failure, so no empty find is stored.
    return PartCount(c.engineFind) > 0;
}

}  // namespace

int FindCompile(DocumentRecord* doc, FindRecord* find) {
    if (!doc || !find || !find->matrix || find->requestRows == 0) return 0;
    CompileState c{doc, find, FndAlloc(find->requestRows, find->matrix->columns)};
    if (!c.engineFind) return 0;
    if (!CompileMatrix(c)) {
        FndFree(c.engineFind);
        schema::DocHeapFree(c.list);
        return 0;
    }
    // The old list was read by the inserts during compilation, so it cannot be freed earlier.
    schema::DocHeapFree(find->fieldList);
    find->engineFind = c.engineFind;
    find->fieldList = c.list;
    return 1;
}

int FindCompileFormula(DocumentRecord* doc, const char* formula, uint16_t table, EngineFind** out) {
    *out = nullptr;
    if (!doc || !formula || !table) return -1;
    EngineFind* find = FndAlloc(1, doc->tableCount);
    if (!find) return kOutOfMemory;
    // The wrapper makes the parser take the text as a boolean formula and not as a plain field
    // condition.
    const std::string text = std::string("if (") + formula + ")";
    int first = -1;
    int status = FndParse(text.c_str(), &find, table, 0, &first, doc);
    // A parse that succeeds without producing a part would leave nothing to point at, so it is
    // turned into an error.
    if (status == 0 && first < 0) status = -1;
    if (status == 0) status = FndAddTblPtr(&find, 0, table, static_cast<uint16_t>(first));
    if (status != 0) {
        FndFree(find);
        return status;
    }
    Part(find, PartCount(find) - 1u)->connector = kLinkEndColumn;
    *out = find;
    return 0;
}

int FindFieldListInsert(DocumentRecord* doc, uint32_t fieldId, const uint32_t* previous, uint32_t** list) {
    uint32_t* l = *list;
    if (!l) {
        // Two zeroed words hold the first id and its terminator.
        l = static_cast<uint32_t*>(SubAlloc(schema::kZeroFill, 2 * sizeof(uint32_t), doc->segment));
        if (!l) return kOutOfMemory;
        l[0] = fieldId;
        *list = l;
        return 0;
    }
    const uint32_t length = ListLength(l);
    uint32_t pos = 0;
    bool inPrevious = false;
    // Advances pos past the new entries that precede the field in the previous order. With
    // previous A, B, C and list A, C, inserting B stops at pos 1 and gives A, B, C.
    for (const uint32_t* p = previous; p && *p && pos < length; ++p) {
        if (*p == fieldId) {
            inPrevious = true;
            break;
        }
        if (*p == l[pos]) ++pos;
    }
    // A field is listed once, however many requests use it.
    for (uint32_t i = 0; i < length; ++i)
        if (l[i] == fieldId) return 0;
    // Room for the present ids, the new one and the terminator; on failure the caller's list stays
    // as it was.
    auto* grown = static_cast<uint32_t*>(SubReAlloc(l, (length + 2) * sizeof(uint32_t), 0x42));
    if (!grown) return kOutOfMemory;
    l = grown;
    *list = l;
    uint32_t at = length;
    if (inPrevious) at = pos;
    else if (IsSummaryField(doc, fieldId)) at = SummaryPlace(doc, l, length, pos, fieldId);
    std::memmove(l + at + 1, l + at, (length - at) * sizeof(uint32_t));
    l[at] = fieldId;
    l[length + 1] = 0;
    return 0;
}

uint32_t FindExprFieldAt(const ExpressionList* list, uint32_t part) {
    // An index past the end and a part without a field both give kNoFieldId.
    if (!list || part >= viewbind::ListPartCount(list)) return kNoFieldId;
    const uint32_t field = viewbind::CodeFirstField(viewbind::ListPartAt(list, part).code);
    return field ? field : kNoFieldId;
}

}  // namespace finds
