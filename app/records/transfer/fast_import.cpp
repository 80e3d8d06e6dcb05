/*
 * Takes a table's indexes away before a bulk import and puts them back afterwards.
 * FastImportAllowed decides whether that may be done, NoteIndexes lists what the engine has,
 * TblDropIndexes removes it and RebuildIndexes makes it again from the list. The order matters:
 * the list has to be taken before the drop, which also clears the index marks in the document.
 */
#include "fast_import.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "doc_utils.h"
#include "formulas.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace transfer {

namespace {

// Tables of the document opened on the same file as `t` (t among them).
std::vector<uint16_t> TablesOnSameFile(DocumentRecord* doc, const TableRecord* t) {
    std::vector<uint16_t> ids;
    for (uint16_t i = 1; i <= doc->tableCount; ++i) {
        const TableRecord* other = doc->tables[i - 1];
        if (other == t || (other && other->dataSourceType == t->dataSourceType &&
                           std::strcmp(other->fileName, t->fileName) == 0))
            ids.push_back(i);
    }
    return ids;
}

bool HasFormulaAutoEnter(const TableRecord* t) {
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        const auto* a = static_cast<const schema::AutoEnterRecord*>(t->fields[i].autoEnter);
        if (a && (a->kind == schema::kAutoCreationFormula || a->kind == schema::kAutoModificationFormula)) return true;
    }
    return false;
}

}  // namespace

bool FastImportAllowed(DocumentRecord* doc, uint16_t tableId, int32_t sourceCount) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!TableIsOpen(t)) return false;
    if (t->recordCount < 0) {
        int32_t count = -1;
        // A count that was read is kept in the table record. A failed read leaves it negative, and
        // the next test then says no.
        if (XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(&count), 0) == 0) t->recordCount = count;
    }
    if (t->recordCount < 0 || t->recordCount > kFastImportMostTargetRecords) return false;
    // For a table of 500 records a source of 200 is refused and one of 500 passes, as does an
    // unknown count of -1.
    if (sourceCount >= 0 && sourceCount < t->recordCount) return false;
    return !HasFormulaAutoEnter(t);
}

bool NoteIndexes(DocumentRecord* doc, uint16_t tableId, std::vector<NotedIndex>* out) {
    out->clear();
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!TableIsOpen(t)) return false;
    // Indexed by engine field number, with one more slot for number 0: 5 engine fields and 8
    // document fields give 9 bytes.
    std::vector<uint8_t> kinds(std::max<uint32_t>(t->engineTable->fieldCount, t->fieldCount) + 1u, 0);
    if (XGetIndexes(t->engineTable, reinterpret_cast<SlotWord>(kinds.data())) != 0) return false;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        // The engine's number can differ from the field's position, so the kind is looked up by
        // the one and noted under the other.
        const uint32_t n = t->fields[i].engineFieldNumber;
        if (n < kinds.size() && kinds[n] != 0) out->push_back({static_cast<uint16_t>(i + 1), kinds[n]});
    }
    return true;
}

int TblDropIndexes(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!TableIsOpen(t)) return 0;
    const int status = XDeleteIndex(t->engineTable, 0);
    for (uint16_t id : TablesOnSameFile(doc, t)) {
        TableRecord* each = doc->tables[id - 1];
        for (uint16_t i = 0; each->fields && i < each->fieldCount; ++i) {
            FieldRecord& f = each->fields[i];
            f.optionFlags = static_cast<uint16_t>(f.optionFlags & ~rows::kFieldIndexed);
            f.indexHandle = 0;
        }
    }
    return status;
}

int RebuildIndexes(DocumentRecord* doc, uint16_t tableId, const std::vector<NotedIndex>& noted) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!TableIsOpen(t)) return 0;
    int first = 0;
    for (const NotedIndex& n : noted) {
        // The key serves one XIndex call and is freed after it. A key that cannot be made counts
        // as status -1, and a failure does not stop the remaining indexes from being made.
        ExpressionList* key = schema::FormulaMakeExpression(doc, MakeFieldId(tableId, n.field), schema::kFormulaForEngine);
        int32_t number = 0;
        const int s = key ? XIndex(t->engineTable, reinterpret_cast<SlotWord>(key), reinterpret_cast<SlotWord>(&number),
                                   n.kind, 0)
                          : -1;
        if (key) exprDelS(key);
        if (s != 0 && first == 0) first = s;
    }
    for (uint16_t id : TablesOnSameFile(doc, t)) rows::TblLoadFieldIndexInfo(doc, id);
    return first;
}

}  // namespace transfer
