// Helpers shared by the handlers of the built-in function families: reading
// arguments as numbers, texts, dates and times, and writing results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "function_dispatch.h"

namespace expr {

inline constexpr double kTextCountCap = 65534;

std::string CellText(const ValueCell& c);
// The result text into `cell`; -2000 (and a blank text) when there is no room.
int SetResultText(ValueCell& cell, std::string_view text);

// Converts the cell in place and reads it; false when it is blank.
// Each returns through `status` the conversion's 0 or -2000.
bool NumberArg(ValueCell& c, double* value, int* status);
bool TextArg(ValueCell& c, std::string* text, int* status);
bool DateArg(ValueCell& c, uint32_t* day, int* status);
bool TimeArg(ValueCell& c, uint32_t* time, int* status);

// Floor of a number capped to [low, high].
int64_t CappedInteger(double value, double low, double high);

// A copy of `source` in a new cell on top of the stack (text copied into
// its own slot); null when the stack is full or the text has no room.
ValueCell* PushCopy(const ValueCell& source);

// A blank result that is a text, a number, a date, a time or a boolean.
int BlankResult(ValueCell& cell, uint32_t type);
int NumberResult(ValueCell& cell, double value);
int BooleanResult(ValueCell& cell, bool value);

}  // namespace expr
