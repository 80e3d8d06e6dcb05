// Moving records between tables: records of another file brought into the
// current view's table (`TblImport`), the view's found set written to a
// new file (`TblExport`). The import and export dialogs and the copying
// install their services here; until they do, nothing is moved and both
// answer 0, as a cancelled dialog does.
#pragma once

#include <cstdint>

struct DocumentRecord;

namespace records {

class TransferServices {
public:
    virtual ~TransferServices() = default;
    // A null parameter record asks the user through the dialogs; mode 0
    // runs a stored record without them. 1 when records moved, 0 when
    // cancelled or failed, or a negative status.
    virtual int TblImport(void* /*importRecord*/, int /*mode*/) { return 0; }
    virtual int TblExport(void* /*exportRecord*/, int /*withoutDialog*/) { return 0; }
    // Fills the file of a lookup table again from its source table (the
    // document opener asks for it). 1 when rebuilt, 0 otherwise.
    virtual int TblRefreshLookupTable(DocumentRecord* /*doc*/, uint16_t /*tableId*/) { return 0; }
    // Moves chosen fields of a table into a new split table joined to it,
    // asking the user through the field mover dialog (`tableId` shown
    // first). The new table's id, 0 when cancelled or nothing was made.
    virtual uint16_t TblMoveFieldsToNewTable(DocumentRecord* /*doc*/, uint16_t /*tableId*/) { return 0; }
};

// Installs the services (not owned; null restores the default).
void InstallTransferServices(TransferServices* services);
int TblImport(void* importRecord, int mode);
int TblExport(void* exportRecord, int withoutDialog);
int TblRefreshLookupTable(DocumentRecord* doc, uint16_t tableId);
uint16_t TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t tableId);

}  // namespace records
