// The insert-field dialog (template 32411): the user picks fields of one
// table, for example to insert their references into a text object. The
// dialog is handed to the kit by the program; until one is installed the
// kit answers as a cancelled dialog.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

// The chosen fields' ids in list order, ended by 0, in a moveable global
// block the caller frees; null when cancelled or nothing was chosen.
using DlgPickFieldsRunner = HGLOBAL (*)(DocumentRecord* doc);
void DlgInstallPickFieldsRunner(DlgPickFieldsRunner runner);
HGLOBAL DlgPickFields(DocumentRecord* doc);
