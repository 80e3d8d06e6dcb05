// Reading what a grid painted: a pixel of a child window, in its client
// coordinates, from the image of the top-level window it lies in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/win_user.h"

// 0xRRGGBB of the pixel at (x, y) of `window`'s client area.
inline uint32_t LboxClientPixel(HWND top, HWND window, int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(platform::GetWindowImage(top, pixels, w, h));
    POINT p{x, y};
    ClientToScreen(window, &p);
    RECT frame;
    GetWindowRect(top, &frame);
    return pixels.at(static_cast<size_t>(p.y - frame.top) * w + (p.x - frame.left)) & 0xFFFFFF;
}
