// Decimal places inside a number-format text of the format panel: counted
// and rewritten in the first (positive) section and in the negative one.
// Where a section's decimals end depends on the format kind and on the
// pattern chosen (or, for a named format, on its negative-currency code).
#pragma once

#include <string>

namespace pbx {

inline constexpr int kFormatKindNumber = 104;
inline constexpr int kFormatKindNamed = 105;

struct DecimalsRule {
    int kind = kFormatKindNumber;  // the panel's kind radio (104 or 105)
    int pattern = 0;               // number kind: the pattern choice (1 negative section, 3 percent, 6 scientific)
    int negativeCode = 0;          // named kind: the format's negative-currency code
    std::string currency;          // named kind: the currency text
    char separator = '.';
};

// Decimal places of the first and of the negative section; 0 without a
// decimal separator.
int FmtCountDecimals(const std::string& text, const DecimalsRule& rule);
int FmtCountNegativeDecimals(const std::string& text, const DecimalsRule& rule);
// Both sections rewritten to `count` decimal places (0 keeps the
// separator); texts stay within 99 characters.
std::string FmtSetDecimals(const std::string& text, int count, const DecimalsRule& rule);

}  // namespace pbx
