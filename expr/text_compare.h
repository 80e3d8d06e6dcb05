// Case-insensitive text comparisons in the system's fixed ANSI order, and
// the character classes the text readers share.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace expr {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A blank between the parts of a number, date or time: space or tab.
inline bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// True when `text` begins with `prefix`, ignoring case.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The text of a fixed-size character field that may fill it without a NUL.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

}  // namespace expr
