// SHChangeNotify: change notices handed to the listening windows.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win_shell.h"

namespace platform::shell {
namespace {

// Listener callbacks sit in one list, and the same mutex guards every access to it. Adding skips
// null and duplicates, so a listener gets one call per notice, and removing an absent one does
// nothing. A notice with a path reaches the listeners in the order they were added.
std::vector<ChangeListener>& Listeners() {
    static std::vector<ChangeListener> listeners;
    return listeners;
}

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

}  // namespace

void AddChangeListener(ChangeListener listener) {
    std::lock_guard lock(Guard());
    if (listener && std::find(Listeners().begin(), Listeners().end(), listener) == Listeners().end())
        Listeners().push_back(listener);
}

void RemoveChangeListener(ChangeListener listener) {
    std::lock_guard lock(Guard());
    std::erase(Listeners(), listener);
}

}  // namespace platform::shell

extern "C" PLATFORM_API void SHChangeNotify(LONG event, UINT flags, LPCVOID item1, LPCVOID item2) {
    using namespace platform::shell;
    // Item lists name nothing this shell keeps; only paths are passed on.
    if ((flags & 0xFF) != SHCNF_PATHA || !item1) return;
    // Calls go through a copy made under the lock: a listener may then add or remove listeners
    // without deadlocking on the non-recursive mutex.
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(Guard());
        listeners = Listeners();
    }
    for (ChangeListener listener : listeners)
        listener(event, static_cast<const char*>(item1), static_cast<const char*>(item2));
}
