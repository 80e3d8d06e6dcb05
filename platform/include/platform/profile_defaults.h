// Computed answers for WIN.INI entries that are not stored: a library that
// knows the value (the printing code knows the default printer) registers a
// provider, and reading the missing entry asks it. A stored entry always wins.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win_types.h"

namespace platform {

// The answer for WIN.INI [section] key when the file does not hold it;
// nothing: the entry stays missing. Registering again replaces the provider,
// an empty function removes it. The provider may read other profile entries.
using ProfileDefaultProvider = std::function<std::optional<std::string>()>;
PLATFORM_API void SetProfileDefault(const char* section, const char* key, ProfileDefaultProvider provide);

// WIN.INI [section] key as stored in the file, without computed answers
// (for the providers themselves, which must not ask for their own entry).
PLATFORM_API std::optional<std::string> StoredProfileString(const char* section, const char* key);

}  // namespace platform
