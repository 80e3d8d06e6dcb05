// Providers for computed WIN.INI entries.
#include <map>
#include <mutex>

#include "platform/profile_defaults.h"
#include "profile_lookup.h"
#include "settings_file.h"

namespace platform::settings {
namespace {

// The lock guards byEntry and is held only while the map is read or changed, not while a provider
// runs.
struct Providers {
    std::mutex lock;
    // Keys are "section\nkey" in lower case: entries match ignoring case.
    std::map<std::string, ProfileDefaultProvider> byEntry;
};

Providers& Registered() {
    // Built on first use, so registering works even from another file's static initializer.
    static Providers providers;
    return providers;
}

// Folds A to Z only, whatever the C locale: ("Windows", "Device") becomes "windows\ndevice". The
// separator keeps ("ab", "c") apart from ("a", "bc").
std::string EntryName(std::string_view section, std::string_view key) {
    std::string name;
    for (char c : section) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    name += '\n';
    for (char c : key) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

}  // namespace

std::optional<std::string> ComputedWinIniValue(std::string_view section, std::string_view key) {
    ProfileDefaultProvider provide;
    {
        Providers& p = Registered();
        std::lock_guard<std::mutex> guard(p.lock);
        auto found = p.byEntry.find(EntryName(section, key));
        if (found == p.byEntry.end()) return std::nullopt;
        // Copied, not referenced: once the lock is released, another thread may replace or erase
        // the map's entry.
        provide = found->second;
    }
    // Called unlocked: a provider may read the profile, or register.
    return provide();
}

}  // namespace platform::settings

namespace platform {

PLATFORM_API void SetProfileDefault(const char* section, const char* key, ProfileDefaultProvider provide) {
    if (!section || !key) return;
    settings::Providers& p = settings::Registered();
    std::lock_guard<std::mutex> guard(p.lock);
    std::string name = settings::EntryName(section, key);
    // A second registration replaces the first, and an empty provider removes the entry.
    if (provide)
        p.byEntry[name] = std::move(provide);
    else
        p.byEntry.erase(name);
}

PLATFORM_API std::optional<std::string> StoredProfileString(const char* section, const char* key) {
    if (!section || !key) return std::nullopt;
    // Never asks a provider, so one can call this for its own entry without recursing.
    return settings::StoredProfileValue("WIN.INI", section, key);
}

}  // namespace platform
