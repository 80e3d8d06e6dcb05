/*
 * Keeps the frame's normal rectangle and the maximised flags as numeric preferences, and judges
 * whether a rectangle read back can still be used. StoredPlacement reads what StorePlacement wrote
 * and passes it through UsablePlacement; an empty result tells the caller to take another
 * rectangle. The compaction gate stands apart from this and remembers only when it last said yes.
 */
#include "frame_placement.h"

#include <algorithm>

#include "preferences.h"
#include "VLMRES_ids.h"

namespace app {

namespace {
constexpr uint64_t kCompactInterval = 900000;
constexpr long kMinVisible = 32;

// Coordinates are kept as DWORD: a left edge of -8 is stored as 0xFFFFFFF8 and must come back as
// -8.
LONG Signed(DWORD v) { return static_cast<LONG>(static_cast<int32_t>(v)); }
}  // namespace

std::optional<RECT> UsablePlacement(const RECT& stored, const RECT& screen) {
    if (stored.left == 0 && stored.top == 0 && stored.right == 0 && stored.bottom == 0) return std::nullopt;
    if (stored.right <= stored.left || stored.bottom <= stored.top) return std::nullopt;
    // Width of the overlap, negative when the rectangle lies wholly beside the screen. On a screen
    // 1920 wide, a left edge of 1900 leaves at most 20, which is below 32 and refused.
    const long visibleWidth = std::min(stored.right, screen.right) - std::max(stored.left, screen.left);
    const long visibleHeight = std::min(stored.bottom, screen.bottom) - std::max(stored.top, screen.top);
    if (visibleWidth < kMinVisible || visibleHeight < kMinVisible) return std::nullopt;
    // The caption must be reachable: its top may not lie above the screen.
    if (stored.top < screen.top || stored.top > screen.bottom - kMinVisible) return std::nullopt;
    return stored;
}

std::optional<RECT> StoredPlacement(const RECT& screen) {
    RECT stored{Signed(GetPreference(IDS_PREF_FRAME_LEFT, 0)), Signed(GetPreference(IDS_PREF_FRAME_TOP, 0)),
                Signed(GetPreference(IDS_PREF_FRAME_RIGHT, 0)), Signed(GetPreference(IDS_PREF_FRAME_BOTTOM, 0))};
    return UsablePlacement(stored, screen);
}

RECT DefaultPlacement(const RECT& screen) {
    // A 1920 x 1080 screen gives 1440 x 810 at left 240, top 135.
    const LONG width = (screen.right - screen.left) * 3 / 4, height = (screen.bottom - screen.top) * 3 / 4;
    const LONG left = screen.left + (screen.right - screen.left - width) / 2;
    const LONG top = screen.top + (screen.bottom - screen.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

void StorePlacement(const RECT& normal, bool maximized) {
    PrefSetInt(IDS_PREF_FRAME_LEFT, static_cast<DWORD>(normal.left));
    PrefSetInt(IDS_PREF_FRAME_TOP, static_cast<DWORD>(normal.top));
    PrefSetInt(IDS_PREF_FRAME_RIGHT, static_cast<DWORD>(normal.right));
    PrefSetInt(IDS_PREF_FRAME_BOTTOM, static_cast<DWORD>(normal.bottom));
    PrefSetInt(IDS_PREF_FRAME_MAXIMIZED, maximized ? 1 : 0);
}

bool StoredMaximized() { return GetPreference(IDS_PREF_FRAME_MAXIMIZED, 0) != 0; }

void StoreDocumentWindowsMaximized(bool maximized) {
    PrefSetInt(IDS_PREF_DOCUMENT_WINDOWS_MAXIMIZED, maximized ? 1 : 0);
}

bool DocumentWindowsMaximized() { return GetPreference(IDS_PREF_DOCUMENT_WINDOWS_MAXIMIZED, 0) != 0; }

bool CompactGate::Take() {
    const uint64_t now = clock_();
    // The first call passes because last_ is empty. A refused call leaves last_ alone, so asking
    // again does not prolong the wait.
    if (last_ && now - *last_ < kCompactInterval) return false;
    last_ = now;
    return true;
}

}  // namespace app
