// The record-macro dialog, shown right after recording starts: record into
// a macro (named), into a script procedure (named) or into the script
// editor.
#pragma once

#include "platform/win32.h"

#include "macro_recorder.h"

namespace macros {

inline constexpr int kRecordMacroDialog = 32404;

// Sets the recorder's target on OK; cancels the recording on Cancel. The
// dialog's result (IDOK, IDCANCEL, or -1 when it could not be shown).
INT_PTR MacRecordDlgRun(MacRecorder& recorder, DocumentRecord* doc, HWND owner);

}  // namespace macros
