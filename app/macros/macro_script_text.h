// Pieces of the script text a macro converts into: names made fit for a
// script identifier and find conditions made fit for a script string.
#pragma once

#include <string>
#include <vector>

namespace macros {

// Every character that is not a letter, digit or underscore, and a first
// character that is not a letter, gets a "~" in front: "2nd View" gives
// "~2nd~ View".
std::string MacScriptIdent(const std::string& name);

// A find condition with the field names inside its formula function calls
// quoted for a script string. fieldNames: the document's fields, tables in
// order and fields in order.
std::string MacScriptFindCondition(const std::string& condition, const std::vector<std::string>& fieldNames);

}  // namespace macros
