// The answer to WM_GETTEXT for the template edit windows, which keep their
// text themselves: the text copied into the caller's buffer of `room` bytes
// (cut to fit, always terminated); the number of characters copied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/win_types.h"

namespace views {

inline LRESULT CopyEditTextOut(const std::string& text, WPARAM room, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || room == 0) return 0;
    const size_t n = std::min<size_t>(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

}  // namespace views
