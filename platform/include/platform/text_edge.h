// Conversion between the system's code page 1252 text and UTF-8, used only at
// the edges: file names on disk, environment, command line, desktop clipboard.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace platform {
// Every 1252 byte has a UTF-8 form; the five unassigned bytes map to U+FFFD.
PLATFORM_API std::string AnsiToUtf8(std::string_view ansi);
// False (and `out` untouched) when the text is not valid UTF-8 or holds a
// character with no 1252 form: such a name is an error, never silently changed.
PLATFORM_API bool Utf8ToAnsi(std::string_view utf8, std::string& out);
// The Unicode code point of a 1252 byte (0xFFFD for the unassigned ones).
PLATFORM_API char32_t AnsiToCodePoint(unsigned char c);
}  // namespace platform
