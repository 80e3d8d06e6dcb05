// Path conversion between the system's names (code page 1252, `\` or `/`
// separators, case-insensitive like the desktop it was written for) and the
// host file system (UTF-8, `/`, case-sensitive).
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace platform {
// Converts a system path to the host path. A component that does not exist
// with the exact name falls back to an entry of its folder whose name matches
// case-insensitively; where nothing matches, the rest is kept as given (so new
// files get the name as written). False with ERROR_INVALID_NAME when a
// character has no host form.
PLATFORM_API bool HostPath(const char* systemPath, std::string& hostPath);

// Converts a host path (UTF-8) back to the system's form (1252, `/` kept).
// False with ERROR_INVALID_NAME when a character has no 1252 form.
PLATFORM_API bool SystemPath(std::string_view hostPath, std::string& systemPath);

// True when two 1252 names are equal ignoring case (1252 case folding).
PLATFORM_API bool NamesEqualNoCase(std::string_view a, std::string_view b);

// True when a 1252 name matches a pattern with `*` and `?`, ignoring case.
PLATFORM_API bool WildcardMatch(std::string_view pattern, std::string_view name);
}  // namespace platform
