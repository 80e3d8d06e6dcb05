// The program's language bundles for a test or tool of the build tree: the
// program lies in bin/tests, the bundles in lib/vellomar. Header-only.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/win_resources.h"

namespace platform::testing {

// The build tree's bundle folder, found from the running program's own path
// (so it holds however the program was started); empty when that path
// cannot be read.
inline std::string BuildTreeBundleFolder() {
    char exe[1024] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string folder(exe, static_cast<size_t>(n));
    folder.erase(folder.find_last_of('/'));
    return folder + "/../../lib/vellomar";
}

// The English bundle `stem` (the program's own by default); null when the
// program's path cannot be read or the bundle is missing.
inline HMODULE LoadBuildTreeBundle(const char* stem = "VLMRES") {
    const std::string folder = BuildTreeBundleFolder();
    return folder.empty() ? nullptr : platform::LoadLanguageBundle(folder.c_str(), stem, "EN");
}

}  // namespace platform::testing
