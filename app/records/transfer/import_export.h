// Importing the records of another file into a table of a document, and
// exporting a document table's records into a new file of any type the
// engine can create. Both run from a parameter record: the Import and Export
// commands fill one through their dialogs, a stored step hands one back.
#pragma once

#include <cstdint>

#include "copy_records.h"
#include "document_records.h"
#include "table_create.h"
#include "table_transfer.h"
#include "transfer_params.h"

namespace transfer {

// Result of a stored import whose source no longer has a mapped field.
inline constexpr int kImportFieldsLost = -9907;

// The open-parameter words of a location's format options.
void FormatOptionsToOpenBlock(const FormatOptions& options, uint32_t typeCode, OpenParameterBlock* block);
// The options a new table of the type is created with: the 20-byte block
// and, for a fixed-length file, its column layout (still owned by `options`).
void FormatOptionsToCreateOptions(const FormatOptions& options, uint32_t typeCode, tables::CreateOptions* out);

// Opens the file a location names as table 1 of a new throw-away document
// (source fields loaded, record count read). Null when it cannot be opened
// (the engine's status in *status, reported unless the user cancelled).
DocumentRecord* OpenSourceDocument(const TransferLocation& where, const FormatOptions& format, int* status);

// Replaces the stored source ids of the record's map by the fields of the
// same names in the source table now open. 0, or 1 when a used entry's field
// is no longer there (an unused one gets source id 0).
int ImportMapResolveByName(DocumentRecord* sourceDoc, uint16_t sourceTable, ImportParams* params);

// Imports as the record says into the document (mode 0: a stored step, the
// source ids resolved by name). 1 when the records were imported, 0 when
// refused, stopped or failed (reported), kImportFieldsLost.
int ImportRecords(DocumentRecord* doc, ImportParams* params, int mode, CopyCounts* counts = nullptr);

// Lets the user change a stored import in the mapping dialog: the source
// opened, its map made when the record has none (by name for a driver's
// table, else by position, against the view's main table), the dialog run.
// On OK the record takes the map, the mode and the source's fields as they
// are now; nothing is imported. 1 on OK, 0 on Cancel or failure.
int ImportEditInDialog(DocumentRecord* doc, ImportParams* params);

// The Import command's file: a fresh record's source lined up in the mapping
// dialog and, when confirmed, imported. 1 when records were imported, 0 when
// cancelled or refused.
int ImportChosenFile(DocumentRecord* doc, ImportParams* params, CopyCounts* counts = nullptr);
// The file picker of the Import command (it runs the program's open dialog,
// which lives with the document opener): the location and format chosen;
// false when cancelled. Without one the command imports nothing.
using ImportSourcePicker = bool (*)(TransferLocation* where, FormatOptions* format);
void InstallImportSourcePicker(ImportSourcePicker picker);

// Builds table 1 of `targetDoc` from the used map entries: each source field
// of the document copied into a new field whose type the target type
// supports (others left out, their entries unused, as are fields of tables
// no join path links to mainTable when it is given); the entry's target id
// becomes the new field. A serial number goes on from the source's next
// one. False on a failure, which was reported.
bool ExportBuildTargetTable(DocumentRecord* doc, DocumentRecord* targetDoc, ExportParams* params,
                            uint16_t mainTable = 0);

// The table an export reads: of the tables the used entries take fields
// from, the one deepest in the joins below the main table (the main table
// itself when no field comes from a related table).
uint16_t ExportReadingTable(const DocumentRecord* doc, uint16_t mainTable, const schemaops::FieldIdMap& map);

// Whether an export of table `sourceTable` into a target of targetFields
// fields may copy the table's file whole: every record of the table read
// directly (no found set), its fields all mapped in table order, a target
// of the table's own type (neither type 2 nor a saved query) and a table
// not marked as kept apart (flag 0x40). The engine's own answer (table
// property 9) is asked by the export itself.
bool ExportMatchesSourceFile(DocumentRecord* doc, uint16_t sourceTable, const ExportParams& params,
                             uint16_t targetFields);

// Exports every record of table `sourceTable` of the document (with the
// found-set option: the current view's found set of that table, in its
// order) into the new file the record names (an existing file of that name
// is replaced). Fields of related tables give one record per row of the
// current view's joins; a saved query file target gets the query (the
// view's find and sort with the found-set option), not the records. 1 on
// success, 0 when refused or failed (reported; a partly written new file is
// deleted), or the engine's status of the creation or of the query.
// recordStep false keeps the export out of a running macro recording (a
// lookup table's own copy).
int ExportRecords(DocumentRecord* doc, uint16_t sourceTable, ExportParams* params, CopyCounts* counts = nullptr,
                  bool recordStep = true);

// Row of the engine's type table of a type code; -1 when no installed type has it.
int32_t TypeIndexOf(uint32_t typeCode);

// The records part of turning a document opened directly on a data file
// into one on a new file of another type: a copy of the document's schema
// whose table 1 is made as the target (an existing file of that name is
// replaced) and filled with every record of table 1, fields by position.
// The copy (owning its open table), or null with *status set (a partly
// written target deleted).
DocumentRecord* ConvertDataFileRecords(DocumentRecord* doc, const TransferLocation& target, int* status);

// The services the Import and Export commands and the macro runner call.
class TransferServicesImpl : public records::TransferServices {
public:
    int TblImport(void* importRecord, int mode) override;
    int TblExport(void* exportRecord, int withoutDialog) override;
    int TblRefreshLookupTable(DocumentRecord* doc, uint16_t tableId) override;
    uint16_t TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t tableId) override;
};
void InstallTransfer();

}  // namespace transfer
