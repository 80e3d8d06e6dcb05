// The program's language bundle for a tool of the build tree: the tool lies
// in bin/tests, the bundle in lib/vellomar. Header-only.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/win_resources.h"

namespace platform::testing {

// Null when the tool's own path cannot be read or the bundle is missing.
inline HMODULE LoadBuildTreeBundle() {
    char exe[1024] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return nullptr;
    std::string folder(exe, static_cast<size_t>(n));
    folder.erase(folder.find_last_of('/'));
    folder += "/../../lib/vellomar";
    return platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
}

}  // namespace platform::testing
