// The open and save pickers of documents and tables run as the program's
// own file dialog: the shared record and hook, and a child template.
#pragma once

#include "platform/win_commdlg.h"

namespace docopen {

// Runs `request` (filled as for DlgGetOpenFileName) with the program's
// hook and child template `templateId` when the Explorer style applies;
// nonzero when the user chose a name.
BOOL RunFilePicker(const OPENFILENAMEA& request, int templateId, bool save);

}  // namespace docopen
