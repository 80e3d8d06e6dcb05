// In find mode a value-list box picks several values at once; they travel
// as one find condition: each value an exact-match condition, joined by the
// locale's list separator.
#pragma once

#include <string>
#include <vector>

namespace views {

// The values a condition list names: split at each list separator outside
// single quotes (the separator and the one character after it dropped), in
// each item doubled quotes made single, a leading "=" with one blank after
// it dropped and enclosing quotes removed.
std::vector<std::string> FldListSplitConditions(const std::string& text, char listSeparator);

// The picked values as one condition: each an exact-match text condition
// (quotes doubled), joined by the locale's list separator.
std::string FldListJoinConditions(const std::vector<std::string>& values);

}  // namespace views
