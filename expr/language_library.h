// The expression library's own language bundle: found once per process and
// freed when the process ends.
#pragma once

#include "platform/win_types.h"

namespace expr {

// Loads the bundle for the two-letter language code, falling back to the
// English one; null when none can be found. Later calls return the first one.
HMODULE LanguageLibrary(const char* language);

}  // namespace expr
