// The script files some Help and Internet commands run from the program
// folder (2017 to 2019, 2022). None ships with the program: a command
// whose file is missing stays grey.
#pragma once

#include <string>

#include "platform/win_user.h"

namespace app {

// The file's full path, or empty for a command that runs none.
std::string ProgramScriptFile(UINT id);
bool ProgramScriptFileExists(UINT id);

}  // namespace app
