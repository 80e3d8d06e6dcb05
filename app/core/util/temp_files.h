// Temporary files of the program's caches: a new file in the temporary
// folder whose name is claimed exclusively and which only the user can
// read, opened for reading and writing.
#pragma once

#include "platform/win_types.h"

namespace app {

// The open file (its name in `path`), or null on failure (nothing left
// behind then).
HANDLE TempFileCreate(const char* prefix, char (&path)[260]);
// Closes and deletes the file; the path is cleared.
void TempFileRemove(HANDLE file, char (&path)[260]);

}  // namespace app
