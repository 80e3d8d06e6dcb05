// Convert to Script: names the script procedure that takes a macro's text,
// offers the document's procedures, asks before one is replaced, then hands
// the text to the script editor.
#pragma once

#include "platform/win32.h"

#include "document_records.h"

namespace macros {

inline constexpr int kConvertToScriptDialog = 32405;
inline constexpr int kMsgReplaceProcedure = 32848;
inline constexpr size_t kProcedureNameMax = 30;

// IDOK after a conversion; 0 when cancelled, -1 when the dialog could not
// be shown.
INT_PTR MacToScriptDlgRun(DocumentRecord* doc, int macro, HWND owner);

}  // namespace macros
