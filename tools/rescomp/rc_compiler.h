// Compiles a resource source into bundle entries.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bundle_format.h"

namespace rescomp {

struct CompileOutput {
    std::vector<platform::bundle::Entry> entries;
    std::set<std::string> filesRead;  // the source, its includes and embedded files
};

// Throws CompileError ("file:line: message") on the first error.
CompileOutput CompileResourceFile(const std::filesystem::path& rcFile,
                                  const std::vector<std::filesystem::path>& includeDirs);

}  // namespace rescomp
