// The desktop's screen resolution for drawing: read once from the X server the
// sdl backend would use, before any window exists (fonts are made early).
#include "desktop_dpi.h"

#include "backend_choice.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/win_gdi.h"

namespace platform::display {
namespace {

constexpr int kLowestDpi = 48, kHighestDpi = 480;

// Installed when the library is loaded, so the first font already sees it.
const bool kInstalled = [] {
    platform::SetScreenDpiSource(&DesktopDpi);
    return true;
}();

}  // namespace

PLATFORM_API int DesktopDpi() {
    if (!SdlBackendWanted() || !std::getenv("DISPLAY")) return 0;  // Xft.dpi lives on an X server
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int dpi = DpiFromResources(XResourceManagerString(display));
    XCloseDisplay(display);
    return dpi;
}

PLATFORM_API int DpiFromResources(const char* resources) {
    if (!resources) return 0;
    const std::string text = resources;
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(line, end - line);
        line = end + 1;
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        std::string key = entry.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key != "Xft.dpi") continue;
        const char* value = entry.c_str() + colon + 1;
        char* stop = nullptr;
        const double dpi = std::strtod(value, &stop);
        if (stop == value || !std::isfinite(dpi)) continue;
        const long rounded = std::lround(dpi);
        if (rounded < kLowestDpi || rounded > kHighestDpi) continue;
        return static_cast<int>(rounded);
    }
    return 0;
}

}  // namespace platform::display
