// A document's SQL query table replaced by a statement's result.
#include "query_table.h"

#include "calc_order.h"
#include "conn_open.h"
#include "query_items.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open_steps.h"

namespace docopen {
namespace {

constexpr uint32_t kNoColumn = 0xFFFFFFFFu;

void DropResult(QueryResultTable& result) {
    if (result.tableHandle && result.tableHandle != kNoEngineTable) XCloseTable(result.tableHandle);
    result.tableHandle = nullptr;
    AsstQueryItemFree(result.storedQuery);
    result.storedQuery = nullptr;
}

// A field the result has no column of the same name for keeps its place
// (its id) but reads no column: not the one that now has its old number.
void ForgetLostColumns(TableRecord* t) {
    const TableHandle* h = t->engineTable;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        const uint32_t n = f.engineFieldNumber & 0xFFFF;
        if (n < h->fieldCount && TblSameFieldName(t, f.name, h->fields[n].name)) continue;
        f.engineFieldNumber = kNoColumn;
    }
}

}  // namespace

int DocReplaceTableWithQuery(DocumentRecord* doc, uint16_t tableId, QueryResultTable& result) {
    TableRecord* t = doc ? schema::DocGetTable(doc, tableId) : nullptr;
    if (!t) {
        DropResult(result);
        return kQueryNoTable;
    }
    char* statement = schema::DocHeapStrDup(result.statement ? result.statement : "", doc->segment);
    if (!statement) {
        DropResult(result);
        return kQueryNoMemory;
    }
    if (TableIsOpen(t)) XCloseTable(t->engineTable);
    t->engineTable = nullptr;
    schema::DocHeapFree(t->queryText);
    AsstQueryItemFree(t->queryItem);
    EngineConnectionRecord* old = t->connection;

    TblSetSource(t, result.name ? result.name : "", result.typeIndex);
    t->queryText = statement;
    t->queryItem = result.storedQuery;
    t->connection = result.connection;
    if (old && old != result.connection) docrecords::ConnReleaseReplaced(doc, old);
    // What the engine said of the old result does not hold for the new one.
    t->accessMarks &= static_cast<uint16_t>(~(kMarkReadOnly | kMarkMemoMissing | kMarkState));
    TableHandle* handle = result.tableHandle;
    OpenParameterBlock block = result.openBlock;
    result.tableHandle = nullptr;
    result.storedQuery = nullptr;
    // The result's type code is the scratch table's, not the source's.
    block.words[1] = 0;
    const int status = FinishTableOpen(doc, tableId, handle, block, false, nullptr);
    if (status != 0) return status;
    ForgetLostColumns(t);
    return fields::DocRebuildFieldInfo(doc) ? 0 : kQueryNoMemory;
}

}  // namespace docopen
