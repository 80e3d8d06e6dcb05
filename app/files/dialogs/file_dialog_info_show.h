// Filling the information pane (static text 121 of the program's child
// template) from what the Explorer-style dialog has selected: a file's
// facts, a document's information, a server table's description, or the
// hint of the folder the dialog is in.
#pragma once

#include "file_dialog_record.h"
#include "platform/win_types.h"

namespace files {

void FileDlgInfoShow(FileDlgRecord& record, HWND child);

}  // namespace files
