// Name rules of Paradox tables and the path routines that switch between the
// files of a table family (.DB, .PX, .VMX, .DBQ, secondary indexes).
#pragma once

#include <string>

namespace lqpdx {

inline constexpr int kErrNoTableExtension = -5508;
inline constexpr int kErrCannotCreate = -1010;

// A table file name (bare, upper-cased and trimmed in place): 0 for NAME.DB,
// else the name-rule status.
int PxCheckTableName(char* name);
// A field name of engine value type `valueType`, cleaned in place.
int PxCheckFieldName(char* name, unsigned valueType, bool normalize);

// The part after the last directory separator.
std::string PxFileNamePart(const std::string& path);
// The file name part up to its first point.
std::string PxBaseName(const std::string& path);
// Everything from the first point of the file name part replaced by
// `extension` (which starts with its point), or the extension appended.
std::string PxSetExtension(const std::string& path, const std::string& extension);

// Deletes every file of the wildcard's directory whose name matches it
// (letter case aside).
void PxDeleteMatching(const std::string& wildcard);
// Renames every file matching the wildcard to `newName` with the found
// file's own extension; a new name without a directory stays in the
// wildcard's directory.
void PxRenameMatching(const std::string& wildcard, const std::string& newName);
// Replaces the file name part of `path` by prefix + hexadecimal counter +
// "." + extension for a file that did not exist, created empty (exclusively,
// so two callers never share one). 0 or -1010.
int PxCreateTempFile(std::string* path, const std::string& prefix, const std::string& extension);

}  // namespace lqpdx
