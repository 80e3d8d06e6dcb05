/*
 * Maps four script commands to file names in the program folder and reports whether such a file is
 * really there.
 */
#include "program_scripts.h"

#include <string>

#include "platform/win_files.h"
#include "str_helpers.h"

namespace app {

std::string ProgramScriptFile(UINT id) {
    const char* name = nullptr;
    switch (id) {
    case 2017: name = "qrthome.qss"; break;
    case 2018: name = "qrtftp.qss"; break;
    case 2019: name = "qrtcss.qss"; break;
    case 2022: name = "inetsuit.qss"; break;
    default: return {};
    }
    char folder[261] = {};
    if (!AppGetProgramFolder(folder)) return {};
    return std::string(folder) + name;
}

bool ProgramScriptFileExists(UINT id) {
    const std::string path = ProgramScriptFile(id);
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A failed query returns INVALID_FILE_ATTRIBUTES, and a folder of that name does not count as
    // a script.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace app
