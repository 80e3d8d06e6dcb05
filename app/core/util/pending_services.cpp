#include "pending_services.h"

#include "app_state.h"

namespace app {

void LayoutSelectPart(void*, void*) {}

HDC PrintRefreshDefaultPrinter(int) { return App().printerDC; }

}  // namespace app

#include "document_records.h"

namespace app {

const TableRecord* DocGetTable(const DocumentRecord* d, uint16_t tableId) {
    if (!d) return nullptr;
    if (tableId == kTableCalculated || tableId == kTablePlacedCalc) return d->calcTable;
    if (tableId == kTableVariable) return d->variableTable;
    if (!d->tables || tableId == 0 || tableId > d->tableCount) return nullptr;
    return d->tables[tableId - 1];
}

const FieldRecord* FldGetById(const DocumentRecord* d, uint32_t fieldId) {
    const TableRecord* t = DocGetTable(d, FieldIdTable(fieldId));
    const uint16_t index = FieldIdIndex(fieldId);
    if (!t || !t->fields || index == 0 || index > t->fieldCount) return nullptr;
    return &t->fields[index - 1];
}

}  // namespace app
