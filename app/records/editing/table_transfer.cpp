/*
 * Forwards the free transfer functions to whichever services object is installed, one for the
 * whole program.
 */
#include "table_transfer.h"

namespace records {

namespace {

TransferServices defaultServices;
// Not null at any time, since installing null selects the default object; the functions below
// therefore call through it unchecked.
TransferServices* installed = &defaultServices;

}  // namespace

// The pointer is kept, so an installer must install null or another object before destroying its
// own.
void InstallTransferServices(TransferServices* services) { installed = services ? services : &defaultServices; }

int TblImport(void* importRecord, int mode) { return installed->TblImport(importRecord, mode); }

int TblExport(void* exportRecord, int withoutDialog) { return installed->TblExport(exportRecord, withoutDialog); }

int TblRefreshLookupTable(DocumentRecord* doc, uint16_t tableId) {
    return installed->TblRefreshLookupTable(doc, tableId);
}

uint16_t TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t tableId) {
    return installed->TblMoveFieldsToNewTable(doc, tableId);
}

}  // namespace records
