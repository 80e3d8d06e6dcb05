// A picture file as ImageMagick decodes it, for tests that compare what the
// program draws with what another program reads from the same file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/command_output.h"
#include "platform/win_gdi.h"

namespace test_pictures {

struct Picture {
    std::vector<COLORREF> pixels;  // top row first
    int width = 0, height = 0;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The file's pixels as ImageMagick decodes them; empty when it cannot.
inline Picture ReadWithImageMagick(const std::string& path) {
    Picture p;
    std::sscanf(CommandOutput("/usr/bin/identify -format '%w %h' '" + path + "'").c_str(), "%d %d", &p.width, &p.height);
    const std::string rgb = CommandOutput("/usr/bin/convert '" + path + "' -depth 8 rgb:-");
    if (p.width <= 0 || rgb.size() != static_cast<size_t>(p.width * p.height * 3)) return Picture{};
    for (size_t i = 0; i < rgb.size(); i += 3)
        p.pixels.push_back(RGB(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])));
    return p;
}

// The fixed colours of button pictures (black, greys, white) in the
// system's button colours, as bars draw them.
inline COLORREF InButtonColours(COLORREF c) {
    if (c == RGB(0, 0, 0)) return ::GetSysColor(COLOR_BTNTEXT);
    if (c == RGB(128, 128, 128)) return ::GetSysColor(COLOR_BTNSHADOW);
    if (c == RGB(192, 192, 192)) return ::GetSysColor(COLOR_BTNFACE);
    if (c == RGB(255, 255, 255)) return ::GetSysColor(COLOR_BTNHIGHLIGHT);
    return c;
}

}  // namespace test_pictures
