// Escape clauses of the SQL dialect: the scalar functions and the date and
// time literals.
#pragma once

#include <cstdint>
#include <string>

namespace qengine::sql {

struct EscapeFunction {
    const char* name;
    uint16_t arguments;
    uint16_t function;  // built-in function number of the formula language
};

// The function of an escape by name (any case), or null.
const EscapeFunction* FindEscapeFunction(const std::string& name);
// "yyyy-mm-dd" into a day number; false when malformed or impossible.
bool ParseEscapeDate(const std::string& text, uint32_t* day);
// "hh:mm:ss[.ff]" into hundredths of a second since midnight.
bool ParseEscapeTime(const std::string& text, uint32_t* time);

}  // namespace qengine::sql
