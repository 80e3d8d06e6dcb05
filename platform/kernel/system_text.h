// Internal: host text (UTF-8) handed to callers in 1252.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {
// Characters with no 1252 form become '?'; invalid UTF-8 becomes '?'.
std::string HostTextToAnsi(std::string_view utf8);
}  // namespace platform::detail
