#include "table_sharing.h"

#include "document_records.h"
#include "view_context.h"

namespace app {

namespace {
constexpr uint32_t kDocShared = 0x0200, kDocOwned = 0x1000;
constexpr uint16_t kTableReadOnly = 0x8000;
constexpr uint16_t kTableShared = 0x0001;  // alias word bit 0
}  // namespace

int DocAllTablesShared(const DocumentRecord* document) {
    if (!document) return 1;
    const DocumentRecord* current = CurrentView().document;
    if (current && (current->flags & kDocShared) && !(current->flags & kDocOwned)) return 1;
    for (uint16_t t = 0; t < document->tableCount; ++t) {
        const TableRecord* table = document->tables ? document->tables[t] : nullptr;
        if (!table) return 0;
        if (!(table->accessMarks & kTableReadOnly) && !(table->tableFlags & kTableShared)) return 0;
    }
    return 1;
}

}  // namespace app
