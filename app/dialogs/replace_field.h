// The replace-field-contents dialog (template 32753): which field of the
// found records gets which text, and whether the text is a formula. The
// dialog is handed to the kit by the program; until one is installed the
// kit answers as a cancelled dialog.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

inline constexpr int kReplaceFieldTemplate = 32753;

// The dialog (document, field id in and out, preset text or null, formula
// flag out): the chosen text in a global block, null when cancelled. It may
// hand back the preset block itself; the caller frees what it gets and the
// preset.
using DlgReplaceFieldRunner = HGLOBAL (*)(DocumentRecord* doc, uint32_t* fieldId, HGLOBAL text, int* formula);
void DlgInstallReplaceFieldRunner(DlgReplaceFieldRunner runner);
HGLOBAL DlgReplaceField(DocumentRecord* doc, uint32_t* fieldId, HGLOBAL text, int* formula);
