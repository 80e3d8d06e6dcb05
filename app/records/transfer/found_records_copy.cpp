// A copy of one table's found records in a new file of the table's type.
#include "found_records_copy.h"

#include <algorithm>
#include <cstring>

#include "engine_errors.h"
#include "field_id_map.h"
#include "found_set.h"
#include "qengine.h"
#include "save_as.h"
#include "schema.h"
#include "table_create.h"
#include "table_helpers.h"
#include "table_open.h"
#include "transfer_messages.h"
#include "copy_records.h"
#include "view_data_state.h"

namespace transfer {
namespace {

// The current view's found set when it is one of `tableId` of doc.
foundsets::FoundSet* FoundSetOf(const DocumentRecord* doc, uint16_t tableId) {
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    // The current view may belong to another document, so its set counts only when both the
    // document and the main table match. A null result makes CopyInto take every record.
    foundsets::FoundSet* set = state && state->doc == doc ? state->foundSet : nullptr;
    return set && set->mainTable == tableId ? set : nullptr;
}

// CopyFoundRecordsToNewFile clears all handles in the copy beforehand, so this closes what was
// opened for the new file and not the source document's tables.
void CloseTables(DocumentRecord* copy) {
    for (uint16_t i = 0; i < copy->tableCount; ++i) {
        TableRecord* t = copy->tables[i];
        if (!TableIsOpen(t)) continue;
        // Runs while the handle is still valid, so it has to come before XCloseTable.
        schema::TblBeforeClose(t->engineTable);
        XCloseTable(t->engineTable);
        t->engineTable = nullptr;
    }
}

// Pairs the fields by position, which works because the copy's schema was made from doc. A failed
// copy gives kMsgCopyFailed whatever the cause.
int CopyInto(DocumentRecord* copy, DocumentRecord* doc, uint16_t tableId) {
    schemaops::FieldIdMap map;
    int status = 0;
    if (schemaops::DocMapFieldIdsByPosition(copy, tableId, doc, tableId, &map.entries, &map.count,
                                                   schemaops::kMapImportPair) == -1000) {
        status = kEngineOutOfMemory;
    } else if (foundsets::FoundSet* set = FoundSetOf(doc, tableId)) {
        if (TblCopyFoundSet(copy, tableId, doc, set, map) != 1) status = kMsgCopyFailed;
    } else if (TblCopyRecords(copy, tableId, doc, tableId, false, map) != 1) {
        status = kMsgCopyFailed;
    }
    // Reached on every path, a failed mapping included, so the entries are released once here.
    schemaops::FieldMapFree(map.entries);
    map.entries = nullptr;
    return status;
}

}  // namespace

int CopyFoundRecordsToNewFile(DocumentRecord* doc, uint16_t tableId, const std::string& path, std::string* made) {
    // Table ids count from 1: id 3 is tables[2], and 0 is refused before the subtraction.
    if (!doc || tableId == 0 || tableId > doc->tableCount || !TableIsOpen(doc->tables[tableId - 1]))
        return kEngineNotFound;
    DocumentRecord* copy = schema::DocCopySchema(doc, 0, 1);
    if (!copy || copy->tableCount < tableId) {
        if (copy) schema::DocDestroy(copy, 1);
        return kEngineOutOfMemory;
    }
    // The copy's tables are records only: none of them owns an engine table.
    for (uint16_t i = 0; i < copy->tableCount; ++i) copy->tables[i]->engineTable = nullptr;
    TableRecord* t = copy->tables[tableId - 1];
    // At most one byte less than the field's size is copied, leaving room for the closing zero.
    const size_t length = std::min(path.size(), sizeof t->fileName - 1);
    std::memcpy(t->fileName, path.data(), length);
    t->fileName[length] = 0;
    // The schema copy describes the source table, while the new file starts empty.
    t->recordCount = 0;
    int status = tables::TblCreateFromDefinition(copy, tableId, nullptr, false);
    if (status == 0) status = CopyInto(copy, doc, tableId);
    // Read before DocDestroy, as t belongs to the copy. On failure *made keeps its old value.
    if (status == 0 && made) *made = t->fileName;
    // Deletion comes before CloseTables, which would clear the handle this test relies on.
    if (status != 0 && TableIsOpen(t)) tables::TblDelete(t);
    CloseTables(copy);
    schema::DocDestroy(copy, 1);
    return status;
}

void InstallFoundRecordsCopy() { docopen::InstallSaveAsRecordsCopy(&CopyFoundRecordsToNewFile); }

}  // namespace transfer
