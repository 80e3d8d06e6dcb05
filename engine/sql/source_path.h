// Splitting a table path into the server (or database) and the object name
// by the rules of its data-source type.
#pragma once

#include <cstdint>
#include <string>

namespace qengine::sql {

struct SplitPath {
    std::string server;
    std::string object;
};

// catalog: the groupware types' catalog text (may be empty); keepBlanks:
// the type keeps leading blanks of paths.
SplitPath SplitSourcePath(uint32_t typeCode, std::string path, const std::string& catalog, bool keepBlanks);

}  // namespace qengine::sql
