// The stored form of passwords, shared by every place that keeps a password
// so (the Paradox driver's companion-file passwords, the main program's user
// and document passwords): a count byte, then each character upper-cased
// and masked with a one-byte value. The setting of kPasswordMaskSetting in
// section "General" replaces the default mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win_text.h"

inline constexpr uint8_t kPasswordMaskDefault = 0xA5;
inline constexpr const char* kPasswordMaskSetting = "PasswordMask";
inline constexpr const char* kPasswordMaskSection = "General";
inline constexpr size_t kPasswordStoredSize = 17;  // count byte and 16 characters

// Count byte n = min(length, 16), then each of the n characters upper-cased
// on its own (CharUpper) and combined with `mask`; the rest zero.
inline void PasswordStoredForm(const char* text, uint8_t mask, uint8_t out[kPasswordStoredSize]) {
    std::memset(out, 0, kPasswordStoredSize);
    size_t n = 0;
    for (; text && text[n] && n < kPasswordStoredSize - 1; ++n) {
        char one[2] = {text[n], 0};
        CharUpperA(one);
        out[n + 1] = static_cast<uint8_t>(static_cast<uint8_t>(one[0]) ^ mask);
    }
    out[0] = static_cast<uint8_t>(n);
}
