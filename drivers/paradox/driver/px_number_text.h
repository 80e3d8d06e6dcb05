// Number and text conversions of table restructuring: a text column turned
// into a number column and back.
#pragma once

#include <cstddef>
#include <string>

namespace lqpdx {

// The number a text holds: characters before the first digit are skipped,
// but a "-" makes it negative and a "." starts the fraction; the fraction
// keeps `decimals` digits, the next one rounding half up. False (a blank
// number) for a text without a digit.
bool ParseDecimalText(const char* text, size_t length, int decimals, double* out);
// The number as text of at most size - 1 characters: rounded to 9
// decimals, trailing fraction zeros dropped, as many fraction digits as
// fit; size - 1 asterisks when the integer part does not fit.
std::string FormatNumberText(double number, size_t size);

}  // namespace lqpdx
