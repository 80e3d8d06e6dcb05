// The one-byte value that masks the characters of stored passwords, shared
// by every place that keeps a password in its stored form (the Paradox
// driver's companion-file passwords, the main program's stored passwords).
// The setting of this name in section "General" replaces it.
#pragma once

#include <cstdint>

inline constexpr uint8_t kPasswordMaskDefault = 0xA5;
inline constexpr const char* kPasswordMaskSetting = "PasswordMask";
