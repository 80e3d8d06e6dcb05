/*
 * Answers two questions for the command and status code by scanning per-table flags: whether no
 * table may be written, and whether the record being edited has changes. Both read the current
 * view afresh on each call and keep nothing.
 */
#include "table_sharing.h"

#include <vector>

#include "document_records.h"
#include "neighbours.h"
#include "view_context.h"

namespace app {

namespace {
constexpr uint32_t kDocShared = 0x0200, kDocOwned = 0x1000;
constexpr uint16_t kTableReadOnly = 0x8000;
constexpr uint16_t kTableShared = 0x0001;  // alias word bit 0
constexpr uint8_t kEntryFilled = 0x80, kEntryChanged = 0x01;
}  // namespace

int DocAllTablesShared(const DocumentRecord* document) {
    if (!document) return 1;
    const DocumentRecord* current = CurrentView().document;
    // This test looks at the current document, not at the argument, and settles the answer before
    // any table is read.
    if (current && (current->flags & kDocShared) && !(current->flags & kDocOwned)) return 1;
    for (uint16_t t = 0; t < document->tableCount; ++t) {
        const TableRecord* table = document->tables ? document->tables[t] : nullptr;
        if (!table) return 0;
        if (!(table->accessMarks & kTableReadOnly) && !(table->tableFlags & kTableShared)) return 0;
    }
    return 1;
}

int DocAnyTableFlagged() {
    const CurrentViewContext& c = CurrentView();
    RecordsServices* records = Neighbour().records;
    if (!c.view || !c.document || !records) return 0;
    std::vector<uint8_t> states;
    if (!records->EditSnapshotStates(&states)) return 0;
    // One more than the document's tables, for the variable table; a shorter snapshot ends the
    // loop earlier.
    const size_t examined = static_cast<size_t>(c.document->tableCount) + 1;
    for (size_t i = 0; i < examined && i < states.size(); ++i)
        if ((states[i] & kEntryFilled) && (states[i] & kEntryChanged)) return 1;
    return 0;
}

}  // namespace app
