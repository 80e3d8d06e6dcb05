// The formula @-functions that match texts against patterns and sounds.
#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// Whether the whole text fits the pattern. Patterns: "?" any one character,
// "*" any run, "{abc}" / "{a-z}" one character of a set ("{!...}" not of
// it), "+x" any number of x (x one element), "\x" x itself; "!p" negates,
// "p&q" needs both, "p|q" either ("&" binds closer than "|").
bool TextMatches(std::string_view text, std::string_view pattern);
// The four-character sound code of a text ("Robert" -> "R163"); empty when
// the text holds no letter.
std::string SoundexOf(std::string_view text);

}  // namespace vorlo
