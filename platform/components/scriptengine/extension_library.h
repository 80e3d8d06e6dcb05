// Loading a script extension module's library (see extension_module.h).
#pragma once

#include <cctype>
#include <string>

#include "platform/win_module.h"

namespace scriptengine {

// Loads a module by its base name: the platform looks for plain names in
// the program's library folders only; "name.qsx" is the plug-in "name.dll".
inline HMODULE LoadExtensionLibrary(const std::string& baseName) {
    if (baseName.empty() || baseName.find_first_of("/\\") != std::string::npos) return nullptr;
    if (HMODULE library = LoadLibraryA(baseName.c_str())) return library;
    const size_t dot = baseName.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    std::string extension = baseName.substr(dot);
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".qsx" ? LoadLibraryA((baseName.substr(0, dot) + ".dll").c_str()) : nullptr;
}

}  // namespace scriptengine
