// Internal: one profile entry as the profile functions see it (with the
// answers given for missing WIN.INI [intl], SYSTEM.INI and registered
// computed entries), or as the file stores it.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace platform::settings {

std::optional<std::string> ProfileValue(const char* fileName, std::string_view section, std::string_view key);
std::optional<std::string> StoredProfileValue(const char* fileName, std::string_view section, std::string_view key);
// The registered provider's answer for a missing WIN.INI entry.
std::optional<std::string> ComputedWinIniValue(std::string_view section, std::string_view key);

// Copies a text into a caller's buffer of `size` characters, cut to fit
// and always terminated; the characters copied (0 without a buffer).
inline DWORD CopyText(std::string_view text, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    const auto length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return static_cast<DWORD>(length);
}

}  // namespace platform::settings
