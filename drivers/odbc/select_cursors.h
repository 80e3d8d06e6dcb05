// Selects opened as tables: SQL text run on a cursor whose rows the engine
// reads one at a time; a select over one keyed table carries record ids.
#pragma once

#include <string>

#include "odbc_driver.h"

namespace lqodbc {

inline constexpr int kErrNoSelect = -5510;
inline constexpr int kErrSelectRefused = -9851;

// The text as one statement that only reads: it begins with SELECT or WITH
// and holds no second statement (a ";" outside quotes may only end it).
// Empty when it is anything else.
std::string SingleSelect(const std::string& text);

// What the analysis of a select text finds: whether its records can be
// changed through it, its one table as written and that table's alias.
struct SelectShape {
    bool updatable = false;
    std::string table;
    std::string alias;
    size_t listStart = 0;  // where the select list begins
};
SelectShape AnalyseSelect(const std::string& text);

// The text with a standalone "*" of the select list replaced by `columns`.
std::string ExpandSelectStar(const std::string& text, const std::string& columns);

}  // namespace lqodbc
