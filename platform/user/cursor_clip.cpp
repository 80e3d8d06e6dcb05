// ClipCursor: the rectangle the cursor is kept in.
#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/win_cursor_clip.h"
#include "platform/win_error.h"

namespace {

// Keeps one cursor rectangle for the whole process, guarded by a mutex. ClipCursor stores it, and
// the readers take a copy through Confinement, which gives the full screen when none is set.
struct ClipState {
    std::mutex lock;
    std::optional<RECT> rect;
};

ClipState& CurrentClip() {
    static ClipState state;
    return state;
}

RECT FullScreen() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

RECT Confinement() {
    ClipState& s = CurrentClip();
    std::lock_guard guard(s.lock);
    return s.rect ? *s.rect : FullScreen();
}

}  // namespace

extern "C" {

PLATFORM_API BOOL ClipCursor(const RECT* rect) {
    {
        ClipState& s = CurrentClip();
        std::lock_guard guard(s.lock);
        if (!rect) {
            s.rect.reset();
            return TRUE;
        }
        RECT screen = FullScreen();
        // Min and max put swapped corners in order. Left and top stop one short of the screen's
        // far edge to leave room for a pixel: on an 800-wide screen, 5000 to 6000 becomes 799 to
        // 800.
        RECT cut{std::clamp(std::min(rect->left, rect->right), screen.left, screen.right - 1),
                 std::clamp(std::min(rect->top, rect->bottom), screen.top, screen.bottom - 1),
                 std::clamp(std::max(rect->left, rect->right), screen.left, screen.right),
                 std::clamp(std::max(rect->top, rect->bottom), screen.top, screen.bottom)};
        // A rectangle off the screen or empty still holds the cursor at one point.
        cut.right = std::max(cut.right, cut.left + 1);
        cut.bottom = std::max(cut.bottom, cut.top + 1);
        s.rect = cut;
    }
    // The lock must be released by now: ClampToCursorClip takes the same mutex, which is not
    // recursive.
    POINT at;
    if (GetCursorPos(&at) && platform::ClampToCursorClip(at)) SetCursorPos(at.x, at.y);
    return TRUE;
}

PLATFORM_API BOOL GetClipCursor(LPRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = Confinement();
    return TRUE;
}

}  // extern "C"

namespace platform {
// Right and bottom are exclusive, so x = 500 in a clip from 100 to 200 becomes 199. Returns true
// only if the point changed.
PLATFORM_API bool ClampToCursorClip(POINT& point) {
    RECT r = Confinement();
    POINT clamped{std::clamp(point.x, r.left, r.right - 1), std::clamp(point.y, r.top, r.bottom - 1)};
    bool moved = clamped.x != point.x || clamped.y != point.y;
    point = clamped;
    return moved;
}
}  // namespace platform
