// The pixels of a child window's client area as its top-level window's
// image shows them, read by client coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/win_user.h"

namespace platform::testing {

struct ClientPixels {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    POINT origin{0, 0};
    RECT frame{};

    // Takes `topLevel`'s image as painted now; false when there is none.
    bool Capture(HWND topLevel, HWND child) {
        if (!platform::GetWindowImage(topLevel, pixels, width, height)) return false;
        origin = POINT{0, 0};
        ClientToScreen(child, &origin);
        GetWindowRect(topLevel, &frame);
        return true;
    }
    // The pixel at client point (x, y), in the image's own byte order.
    uint32_t At(int x, int y) const {
        return pixels[static_cast<size_t>((y + origin.y - frame.top) * width + x + origin.x - frame.left)] & 0xFFFFFFu;
    }
};

}  // namespace platform::testing
