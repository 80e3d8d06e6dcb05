// Case-insensitive text comparisons in the system's fixed ANSI order.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace expr {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// True when `text` begins with `prefix`, ignoring case.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The text of a fixed-size character field that may fill it without a NUL.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

}  // namespace expr
