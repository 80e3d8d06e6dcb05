// Display formats made from the language's formula templates: a pattern put
// into a one-argument template (dates, numbers), the time-style template, and
// the three locale formats every document shares.
#pragma once

#include <cstdint>
#include <string>

namespace records {

// Language strings of the time-style template and the number template (one
// pattern text).
inline constexpr int kStringTimeFormatTemplate = 106;
inline constexpr int kStringNumberFormatTemplate = 108;

// Every apostrophe doubled, so that the text can stand in a quoted literal.
std::string DoubleApostrophes(const char* text);

// Compiles `templateText` formatted with `pattern` (apostrophes doubled) as
// its one argument; the total length.
uint16_t FmtCompileArgFormula(const char* templateText, uint8_t* format, const char* pattern);
// The time-style formula of string 106: style 1 to 4 (negative: hours with a
// leading zero), the clock (1: 24-hour), the two suffix texts in the order the
// dialog keeps them and the separator. The total length, 0 when the template
// is missing.
uint16_t FmtCompileTemplateFormula(uint8_t* format, int style, int clock24, const char* first, const char* second,
                                   const char* separator);

// The locale time format ("h:mm:ss tt", "HH.mm" ...) as a time style: 2 with
// seconds, 3 without; negative when hours keep a leading zero.
int TimeStyleOfPattern(const char* pattern);

// Forgets the three locale formats (tests).
void FmtClearDefaults();

}  // namespace records
