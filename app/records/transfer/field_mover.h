// Moving fields of a table into a new dBASE table joined to it by the
// table's first field: the dialog in which the user picks the table, the
// fields and the folder of the new file, the writing of the new file with
// the records' values of those fields, and the command that adds the new
// table to the document as a split table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"

namespace transfer {

inline constexpr int kFieldMoverTemplate = 32710;
inline constexpr int kMoverFolder = 239;
inline constexpr int kMoverFolderCheck = 241;
inline constexpr int kMoverBrowse = 238;
inline constexpr int kMoverRebuild = 240;
inline constexpr int kMoverHelp = 11;
inline constexpr int kMoverBrowseTemplate = 26376;
inline constexpr UINT kMoverHelpCommand = 2007;
inline constexpr int kMsgMoverNoFields = 33005;
inline constexpr int kMsgMoverFolderText = 183;
inline constexpr int kMsgMoverFolderCaption = 184;
inline constexpr int kMsgMoverOldVersion = -9991;

struct FieldMoverRecord {
    DocumentRecord* doc = nullptr;
    uint16_t table = 0;           // in: the table first shown (0: table 1); out: the chosen one
    std::vector<uint32_t> fields; // out: the new table's fields, the join field first
    std::string folder;           // out: where the new file goes
    bool inTemp = false;          // out: no folder chosen, the file goes to the temporary folder
};

// The new table's fields: the table's first field (the join field), then
// the chosen ones in order, none twice.
std::vector<uint32_t> FieldMoverNewFields(uint32_t joinField, const std::vector<uint32_t>& chosen);

// Runs the dialog; 1 when the user confirmed a choice, 0 on Cancel. The
// current folder is the one the dialog started with when it returns.
int FileSplitTableDialog(FieldMoverRecord* record);

// Writes the new dBASE IV file `name` (in the record's folder) with the
// record's fields of every record of its table. 1, or 0 / the engine's
// status after reporting.
int FieldMoverWriteTable(const FieldMoverRecord& record, const std::string& name);

// Fills the file of every split table of the document again from its
// table, then reads the document's schema again. How many were filled.
int FieldMoverRebuildSplitTables(DocumentRecord* doc);

// The command: runs the dialog over the document (`table` first shown),
// then writes the new file (the join field, then the chosen fields, with
// every record's values), adds it to the document as a split table joined
// to its table by the first field and named after the first chosen field,
// and reads the schema again. The fields stay in their table as well: the
// new table holds copies, so no value is lost. The new table's id, or 0
// when cancelled or nothing was made (reported).
uint16_t TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t table);

}  // namespace transfer
