// Internal: the OEM code pages (437 and 850) next to the system's 1252.
#pragma once

#include <array>

#include "platform/win_types.h"

namespace platform::detail {

struct OemTables {
    std::array<char16_t, 256> toUnicode;        // OEM byte -> code point
    std::array<unsigned char, 256> fromAnsi;     // 1252 byte -> OEM byte (best fit)
    std::array<unsigned char, 256> toAnsi;       // OEM byte -> 1252 byte (best fit)
};

// Tables of the OEM code page chosen with platform::SetOemCodePage.
const OemTables& Oem();
// Tables of OEM code page 437 or 850; any other page gives the chosen one.
const OemTables& OemFor(UINT codePage);
// The 1252 byte of a code point, or -1 when 1252 has none.
int AnsiByteOf(char32_t codePoint);

}  // namespace platform::detail
