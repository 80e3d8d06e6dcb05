// The application's one macro recorder, working on the program's current
// view, its documents and the macro definition dialog.
#pragma once

#include "macro_recorder.h"

namespace macros {

MacRecorder& MacAppRecorder();

}  // namespace macros
