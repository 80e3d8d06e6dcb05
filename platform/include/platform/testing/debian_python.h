// The system's Python interpreter, which carries Debian's python3-* modules
// (dbf, dbfread, olefile, PIL, ...) that the peer tests read and write our
// files with, and a check whether a module is installed for it.
#pragma once

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace debian_python {

inline constexpr char kPython[] = "/usr/bin/python3";

// True when `import <module>` succeeds under kPython. `module` may list
// several modules the way an import statement does ("dbf, dbfread"). The
// answer is asked once per module list and kept for the whole test program.
inline bool PythonModuleAvailable(const char* module) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = known.find(module);
    if (found != known.end()) return found->second;
    const std::string command = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
    const bool available = std::system(command.c_str()) == 0;
    known.emplace(module, available);
    return available;
}

}  // namespace debian_python
