// Small services other subsystems call: the shell-version flag and
// stepping a position object.
#pragma once

namespace objects {

// Whether the system has the version-4 shell (shell-dependent behaviour).
bool AppHasNewShell();

// Follows the position's next step up to `n` times, stopping early when
// there is no next position; the last position reached (null for null).
// A position is any type with `P* Next()`.
template <class P>
P* PositionAdvance(P* position, int n) {
    P* last = position;
    for (int i = 0; last && i < n; ++i) {
        P* next = last->Next();
        if (!next) break;
        last = next;
    }
    return last;
}

}  // namespace objects
