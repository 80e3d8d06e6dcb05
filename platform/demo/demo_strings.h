// Texts of the demo's bundle: single strings and '|'-separated lists.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace demo {

std::string BundleString(HINSTANCE bundle, UINT id);
// The pieces of a string between separators; a trailing separator adds no
// empty piece.
std::vector<std::string> BundleList(HINSTANCE bundle, UINT id, char separator = '|');
std::vector<std::string> Split(const std::string& text, char separator);
// The first "%d" or "%s" of `pattern` replaced by `value`.
std::string Fill(const std::string& pattern, const std::string& value);

}  // namespace demo
