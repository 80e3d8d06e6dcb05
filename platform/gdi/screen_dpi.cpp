// The screen's resolution. The display layer knows the desktop's setting;
// drawing asks here, so that neither library needs the other.
#include <atomic>
#include <mutex>

#include "platform/win_gdi.h"

namespace platform {
namespace {

struct DpiState {
    std::mutex lock;
    int (*source)() = nullptr;
    std::atomic<int> dpi{0};  // 0: not asked yet; read without the lock once known
};

DpiState& State() {
    static DpiState state;
    return state;
}

}  // namespace

PLATFORM_API int ScreenDpi() {
    DpiState& s = State();
    if (const int known = s.dpi.load(std::memory_order_acquire)) return known;
    std::lock_guard guard(s.lock);
    if (s.dpi.load(std::memory_order_relaxed) == 0) {
        const int asked = s.source ? s.source() : 0;
        s.dpi.store(asked > 0 ? asked : kDefaultScreenDpi, std::memory_order_release);
    }
    return s.dpi.load(std::memory_order_relaxed);
}

PLATFORM_API void SetScreenDpiSource(int (*source)()) {
    DpiState& s = State();
    std::lock_guard guard(s.lock);
    s.source = source;
    s.dpi.store(0, std::memory_order_release);
}

PLATFORM_API int ScaleToScreen(int length) {
    const long long scaled = static_cast<long long>(length) * ScreenDpi();
    // Rounded half away from zero, as MulDiv does.
    return static_cast<int>((scaled + (scaled < 0 ? -kDefaultScreenDpi / 2 : kDefaultScreenDpi / 2)) / kDefaultScreenDpi);
}

}  // namespace platform
