// The Export command's dialog: the program's Save dialog with a child of
// its own in which the user picks the fields to write (a table list, that
// table's fields, the fields to export with Add and Remove) and whether the
// found set or every record goes. Accepting a name checks the choice
// against the chosen type and hands back the target, the format and the
// field map the export runs on.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "transfer_params.h"

namespace transfer {

// The child template and its controls.
inline constexpr int kExportTemplate = 32472;
inline constexpr int kExportTables = 230;
inline constexpr int kExportFields = 231;
inline constexpr int kExportAdd = 232;
inline constexpr int kExportRemove = 233;
inline constexpr int kExportChosen = 234;
inline constexpr int kExportFoundSetRadio = 195;
inline constexpr int kExportAllRadio = 196;

// Record choice bits: a found set exists; with both, it is preselected.
inline constexpr uint32_t kChoicePreselectFoundSet = 1;
inline constexpr uint32_t kChoiceHasFoundSet = 2;

struct ExportDialogRecord {
    DocumentRecord* doc = nullptr;
    uint16_t sourceTable = 0;   // the table first shown (0: table 1)
    uint32_t recordChoice = 0;  // in: kChoice* bits; out: 1 when the found set was chosen
    // In: the target name and type to start from, the format options and
    // the fields of an earlier export (used map entries). Out: the name and
    // type chosen, the layout of a text target, and one used entry per
    // exported field in list order.
    ExportParams* params = nullptr;
};

// Runs the dialog; 1 when a name was accepted, 0 on Cancel or failure.
int FileExportDialog(ExportDialogRecord* record);

// The Export command: the dialog over the current view's document, then
// the export of the chosen fields from the view's main table. 1 when the
// records were written, 0 when cancelled, refused or failed (reported).
int ExportThroughDialog();
// The dialog over the current view's document edits the settings of
// `params` (a macro step's) without exporting: 1 when the user confirmed
// them, 0 when cancelled.
int ExportDefineInDialog(ExportParams* params);

}  // namespace transfer
