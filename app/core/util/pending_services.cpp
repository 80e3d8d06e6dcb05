/*
 * Forwards the printer and help calls of the application core to functions installed at run time,
 * and looks up table and field records of a document. Until a hook is installed, the two calls
 * that return a DC fall back to App().printerDC and the others do nothing. The field lookup goes
 * through the table lookup, so both share its handling of special and out-of-range ids.
 */
#include "pending_services.h"

#include "app_state.h"

namespace app {

void LayoutSelectPart(void*, void*) {}

namespace {
// A function-local static is built on first use, so a hook may be installed even while other
// statics are still being constructed.
PrinterRefresh& PrinterHooks() {
    static PrinterRefresh hooks;
    return hooks;
}
}  // namespace

HDC PrintRefreshDefaultPrinter(int reread) {
    return PrinterHooks().refresh ? PrinterHooks().refresh(reread) : App().printerDC;
}

HDC PrintReferenceDC() { return PrinterHooks().reference ? PrinterHooks().reference() : App().printerDC; }

void PrintStartDefaultPrinterProbe() {
    if (PrinterHooks().startProbe) PrinterHooks().startProbe();
}

void PrintReleaseResources() {
    if (PrinterHooks().release) PrinterHooks().release();
}

void InstallPrinterRefresh(const PrinterRefresh& hooks) { PrinterHooks() = hooks; }

namespace {
void (*helpQuit)() = nullptr;
}  // namespace

void AppQuitHelpEngine() {
    if (helpQuit) helpQuit();
}

void InstallHelpQuit(void (*quit)()) { helpQuit = quit; }

}  // namespace app

#include "document_records.h"

namespace app {

const TableRecord* DocGetTable(const DocumentRecord* d, uint16_t tableId) {
    if (!d) return nullptr;
    if (tableId == kTableCalculated || tableId == kTablePlacedCalc) return d->calcTable;
    if (tableId == kTableVariable) return d->variableTable;
    // Ids count from 1: with a tableCount of 3, ids 1 to 3 read entries 0 to 2, and 0 or 4 gives
    // null.
    if (!d->tables || tableId == 0 || tableId > d->tableCount) return nullptr;
    return d->tables[tableId - 1];
}

const FieldRecord* FldGetById(const DocumentRecord* d, uint32_t fieldId) {
    // A placed instance stands for the calculated field of its entry.
    if (FieldIdTable(fieldId) == kTablePlacedCalc) {
        const uint16_t n = FieldIdIndex(fieldId);
        if (!d || !d->calcInstances || !d->calcInstances->entries || n == 0 || n > d->calcInstances->count)
            return nullptr;
        fieldId = d->calcInstances->entries[n - 1].calculatedField;
        // The entry must lead to a calculated field; any other id is refused rather than looked up
        // in an ordinary table.
        if (FieldIdTable(fieldId) != kTableCalculated) return nullptr;
    }
    const TableRecord* t = DocGetTable(d, FieldIdTable(fieldId));
    const uint16_t index = FieldIdIndex(fieldId);
    if (!t || !t->fields || index == 0 || index > t->fieldCount) return nullptr;
    return &t->fields[index - 1];
}

}  // namespace app
