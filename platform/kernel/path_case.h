// Internal: 1252 case folding shared by the path and find code.
#pragma once

namespace platform::detail {
// Upper-case form of a 1252 byte.
unsigned char FoldCase(unsigned char c);
}  // namespace platform::detail
