// Built-in symbols of resource sources: window, dialog and control styles,
// virtual-key codes and the standard dialog command ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rescomp {

std::optional<int64_t> BuiltinConstant(std::string_view name);

}  // namespace rescomp
