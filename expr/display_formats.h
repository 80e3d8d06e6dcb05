// Compiling number and date display formats into their stored form, in place.
#pragma once

#include <cstddef>

namespace expr {

// Control bytes of stored number formats.
enum NumberFormatByte : unsigned char {
    kNfNegativeSection = 1,
    kNfPercent = 2,
    kNfExponentUpper = 3,
    kNfExponentLower = 4,
    kNfGrouping = 5,
    kNfLaterDecimal = 6,
    kNfDecimalPoint = 7,
    kNfZero = 8,
    kNfFirstZero = 9,
    kNfDigit = 10,
    kNfFirstDigit = 11,
    kNfQuote = 12,
    kNfExponentPlus = 13,
    kNfExponentMinus = 14,
    kNfEqualDigits = 15,
    kNfFewerDigits = 16,
    kNfMoreDigits = 17,
    kNfConditionalSection = 18,
};

// Date format positions with a fixed meaning.
enum DateFormatCode : unsigned char {
    kDfMonth = 1,
    kDfDay = 2,
    kDfYear = 3,
    kDfQuarter = 4,
    kDfThird = 5,
    kDfHalf = 6,
    kDfQuote = 7,
    kDfOtherQuote = 8,
    kDfDoubledQuote = 9,
};

// 0 or -2002 (a quoted literal is not closed).
int CompileNumberFormat(char* text, size_t length);
// `letters`: the 19 format letters (0 = no letter at that position).
void CompileDateFormat(char* text, size_t length, const char* letters);

}  // namespace expr
