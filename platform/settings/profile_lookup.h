// Internal: one profile entry as the profile functions see it (with the
// answers given for missing WIN.INI [intl], SYSTEM.INI and registered
// computed entries), or as the file stores it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::settings {

std::optional<std::string> ProfileValue(const char* fileName, std::string_view section, std::string_view key);
std::optional<std::string> StoredProfileValue(const char* fileName, std::string_view section, std::string_view key);
// The registered provider's answer for a missing WIN.INI entry.
std::optional<std::string> ComputedWinIniValue(std::string_view section, std::string_view key);

}  // namespace platform::settings
