// The main frame's remembered placement (preferences 294 to 297 and 368)
// and the once-per-15-minutes gate of memory compaction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/win_types.h"

namespace app {

// The stored normal rectangle when it is usable on a screen of `screen`:
// not all zero, not empty, and with a part of at least 32 x 32 pixels on
// the screen (a frame stored off-screen falls back to the default).
std::optional<RECT> UsablePlacement(const RECT& stored, const RECT& screen);
std::optional<RECT> StoredPlacement(const RECT& screen);
// Where the frame first opens (nothing stored, or nothing usable): three
// quarters of the screen each way, centred on it.
RECT DefaultPlacement(const RECT& screen);
void StorePlacement(const RECT& normal, bool maximized);
bool StoredMaximized();

// Whether the document windows were maximised when the last one closed: the
// next session's first document window opens the same way.
void StoreDocumentWindowsMaximized(bool maximized);
bool DocumentWindowsMaximized();

// WM_COMPACTING's pool and heap work runs at most once in 900,000 ms.
class CompactGate {
public:
    explicit CompactGate(std::function<uint64_t()> clock) : clock_(std::move(clock)) {}
    // Whether the work may run now (and, when it may, marks it as run).
    bool Take();

private:
    std::function<uint64_t()> clock_;
    std::optional<uint64_t> last_;
};

}  // namespace app
