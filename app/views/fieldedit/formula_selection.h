// Command 3815 of find mode works on the formula around the caret: the
// selection of the field in edit grows to the smallest function call that
// holds it, when what is selected is not a formula already.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "document_records.h"
#include "platform/win_types.h"

namespace views {

// [start, end) itself when that text `compiles`; otherwise the smallest
// call around it: a name beginning with `prefix` (letters in any case) where
// no name goes on before it, then its parenthesised arguments (parentheses
// inside quotes do not count), when that call compiles; {start, end} when
// there is none.
std::pair<size_t, size_t> FormulaRangeAround(const std::string& text, size_t start, size_t end,
                                             const std::string& prefix,
                                             const std::function<bool(const std::string&)>& compiles);

// Selects in the edit window the formula around its selection (calls named
// with the function prefix of the find operators), compiled for the table
// of the document; true when the selection now holds a formula.
bool FldEditSelectFormula(HWND edit, DocumentRecord* doc, uint16_t table);

}  // namespace views
