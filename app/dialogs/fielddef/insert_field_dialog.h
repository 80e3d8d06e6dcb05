// The insert-field dialog: a table combo and the table's fields (pictures
// left out) in a list with a multiple selection. OK hands back the chosen
// fields' ids in list order.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

// Runs template 32411 on the document's tables: the chosen ids ended by 0
// in a moveable global block the caller frees, null after Cancel (or
// without a document). While the dialog is up the main window carries the
// keep-edits marker, so that an open text edit survives it.
HGLOBAL InsertFieldDialogRun(DocumentRecord* doc);
