// The parts of a connection's path as the classic file dialog lists them:
// the database, the owner inside it and the object (a category or table).
#pragma once

#include <cstdint>
#include <string>

#include "qengine_sql.h"

namespace files {

// The separator between the parts of a server path, as the engine writes
// it into connection paths.
inline constexpr char kServerPathSeparator[] = "!";

// The start of the file-name part of `path`: after its last '\', '/' or ':'.
const char* FileFileNamePartIn(const char* path);

struct ConnectionPathParts {
    std::string database;
    std::string owner;
    std::string object;
};

// How a type's paths are taken apart.
struct ConnectionPathRules {
    bool specialCategories = false;  // the type lists categories of its own
    uint32_t typeCode = 0;
    std::string tableExtension;      // objects with another extension are dropped
    std::string separator = kServerPathSeparator;
};

// Splits `path`: the database is the text before the first separator (all
// of it without one); the owner runs to a second separator. Types without
// categories of their own (and the groupware types 18 and 19) take the
// object from the file-name part of the owner text, and drop an object
// whose extension is not the type's table extension; the others take it
// after the second separator.
ConnectionPathParts FileSplitPath(const std::string& path, const ConnectionPathRules& rules);

// The same for a connection record's path (its name), with the rules of
// its type in `types`; any out may be null.
void FileSplitConnectionPath(const EngineConnectionRecord* connection, const ConnectionPathRules& rules,
                             std::string* database, std::string* owner, std::string* object);

}  // namespace files
