// Predefined roots and open key handles.
#include <map>
#include <mutex>

#include "registry_store.h"
#include "settings_file.h"

namespace platform::settings {

namespace {

// Ids start above zero, so an issued handle is never null, and OpenHandle keeps them below
// 0x80000000, where the predefined roots begin.
constexpr ULONG_PTR kFirstHandle = 0x1000;
constexpr ULONG_PTR kHandleStep = 4;

std::mutex g_handlesMutex;
std::map<ULONG_PTR, RegLocation> g_open;
ULONG_PTR g_next = kFirstHandle;

// Fills `location` for a predefined root and returns false for other keys, which ResolveKey then
// looks up among the open handles. HKEY_CLASSES_ROOT shares the machine file, so ".qdb" under it
// becomes "Software\Classes\.qdb" there.
bool RootLocation(HKEY root, RegLocation& location)
{
    const auto folder = SettingsFolder();
    if (root == HKEY_CURRENT_USER) {
        location = RegLocation{folder + "/registry-user.ini", ""};
    } else if (root == HKEY_LOCAL_MACHINE) {
        location = RegLocation{folder + "/registry-machine.ini", ""};
    } else if (root == HKEY_CLASSES_ROOT) {
        location = RegLocation{folder + "/registry-machine.ini", "Software\\Classes"};
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool ResolveKey(HKEY key, std::string_view sub, RegLocation& location)
{
    if (!RootLocation(key, location)) {
        // The lock covers just the map lookup. The location is copied out, so a later close of the
        // handle does not disturb the caller.
        std::lock_guard lock(g_handlesMutex);
        const auto it = g_open.find(reinterpret_cast<ULONG_PTR>(key));
        if (it == g_open.end())
            return false;
        location = it->second;
    }
    location.path = JoinKeyPath(location.path, sub);
    return true;
}

HKEY OpenHandle(const RegLocation& key)
{
    std::lock_guard lock(g_handlesMutex);
    // Skips ids still open and wraps to 0x1000 on reaching 0x80000000. The first two handles are
    // 0x1000 and 0x1004.
    while (g_open.contains(g_next) || g_next >= 0x80000000u)
        g_next = g_next >= 0x80000000u ? kFirstHandle : g_next + kHandleStep;
    const auto id = g_next;
    g_next += kHandleStep;
    g_open.emplace(id, key);
    return reinterpret_cast<HKEY>(id);
}

bool CloseKeyHandle(HKEY key)
{
    std::lock_guard lock(g_handlesMutex);
    return g_open.erase(reinterpret_cast<ULONG_PTR>(key)) > 0;
}

}  // namespace platform::settings
