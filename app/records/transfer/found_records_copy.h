// A copy of one document table's found records in a new file of the table's
// own type: what Save As writes for a table the user asks to take with its
// found records only.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"

namespace transfer {

// Creates a new table of table `tableId`'s type and fields at `path` (an
// existing file of that name is replaced) and fills it with the records of
// the current view's found set when the view shows that table, in the set's
// order, else with every record of the table. The file the engine made (its
// own spelling of the name) in *made. 0 on success; otherwise the engine's
// status or kMsgCopyFailed, and whatever was written of the new file is
// deleted.
int CopyFoundRecordsToNewFile(DocumentRecord* doc, uint16_t tableId, const std::string& path, std::string* made);

// Makes Save As write its found-records copies through CopyFoundRecordsToNewFile.
void InstallFoundRecordsCopy();

}  // namespace transfer
