// The open and save pickers of documents and tables run as the program's
// own file dialog: the shared record and hook, and a child template.
#pragma once

#include <cstdint>

#include "platform/win_commdlg.h"

namespace docopen {

// Runs `request` (filled as for DlgGetOpenFileName) with the program's
// hook, child template `templateId` and dialog `flags` (file_type_list.h)
// when the Explorer style applies; nonzero when the user chose a name.
BOOL RunFilePicker(const OPENFILENAMEA& request, int templateId, uint32_t flags, bool save);

}  // namespace docopen
