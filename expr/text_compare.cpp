/*
 * Case-insensitive equality under the user's default locale; the prefix test cuts the text to the
 * prefix's length and compares that.
 */
#include "text_compare.h"

#include "platform/win_text.h"

namespace expr {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // CompareStringA rejects a null pointer, which an empty view may hold.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace expr
