// Internal: one profile entry as the profile functions see it (with the
// answers given for missing WIN.INI [intl] and SYSTEM.INI entries).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::settings {

std::optional<std::string> ProfileValue(const char* fileName, std::string_view section, std::string_view key);

}  // namespace platform::settings
