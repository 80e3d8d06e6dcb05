// The folder a file dialog starts in: never one of the mirror folders the
// Explorer-style dialogs make for server data sources, but the folder the
// dialogs remember, or the program folder.
#pragma once

#include <string>

#include "file_dialog_record.h"

namespace files {

// The remembered folder of the file dialogs (empty when none).
std::string FileDlgFolderPrefGet();
void FileDlgFolderPrefSet(const std::string& folder);

// Explorer style: when the record's initial folder (else the current
// folder) is a mirror folder, the dialog starts in the remembered folder,
// else the program folder, else the desktop; 1 then, and 1 in the
// classic style; 0 when nothing changed.
int FileDlgInitFolder(FileDlgRecord& record);

}  // namespace files
