/*
 * Locates the client library through registry paths and picks the first usable thunk library from
 * a list. Registry and module calls go through the LoaderSystem passed in, so the searches keep no
 * state of their own; RegistryLoaderSystem answers with the Win32 calls. FindClientLibrary takes
 * its version folders from VersionSubKeyOrder, while LoadThunkLibrary walks a ";"-separated string
 * of the shape BuildThunkList makes. A library returned by either search stays loaded, and its
 * handle passes to the caller.
 */
#include "client_search.h"

#include <algorithm>
#include <cstring>

#include "platform/win_registry.h"
#include "version_text.h"

namespace vorloload {
namespace {

constexpr size_t kSubKeyNameSize = 10;  // names of at most 9 characters
constexpr unsigned kSubKeyReads = 25;
constexpr size_t kSubKeysKept = 24;

std::string JoinFolder(std::string folder, const std::string& file) {
    // An empty folder gets no separator, so the result is then the bare file name.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + file;
}

// A thunk entry is a bare library name: one with a folder part or ".." is
// passed over.
bool BareName(const std::string& entry) {
    return entry.find_first_of("/\\") == std::string::npos && entry.find("..") == std::string::npos;
}

}  // namespace

bool RegistryLoaderSystem::ReadMachineText(const std::string& key, const std::string& value, size_t limit,
                                           std::string& text) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    std::string buffer(limit, '\0');
    DWORD type = 0, size = static_cast<DWORD>(limit);
    const LONG r = RegQueryValueExA(k, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(k);
    // A longer value does not fit the buffer: it is refused, not cut.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // The call has set size to the stored byte count. A registry text need not end in a NUL, so
    // the length is bounded by that count as well as by the buffer.
    text.assign(buffer.c_str(), strnlen(buffer.c_str(), std::min<size_t>(size, limit)));
    return true;
}

bool RegistryLoaderSystem::EnumMachineSubKey(const std::string& key, unsigned index, size_t size,
                                             std::string& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    std::string buffer(size, '\0');
    const LONG r = RegEnumKeyA(k, index, buffer.data(), static_cast<DWORD>(size));
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return false;
    name = buffer.c_str();
    return true;
}

HMODULE RegistryLoaderSystem::Load(const std::string& name) { return LoadLibraryA(name.c_str()); }
FARPROC RegistryLoaderSystem::Find(HMODULE module, const char* name) { return GetProcAddress(module, name); }
void RegistryLoaderSystem::Free(HMODULE module) { FreeLibrary(module); }

std::string BuildThunkList(const std::string& setting, const std::string& defaults) {
    std::string list = setting.substr(0, kThunkListLimit);
    if (!list.empty() && list.back() != ';') list += ';';
    list += defaults;
    // The cut takes from the end, where the defaults stand: a setting of 255 characters leaves no
    // room for them, while "a.dll" gives "a.dll;" followed by the defaults.
    return list.substr(0, kThunkListLimit);
}

std::vector<std::string> VersionSubKeyOrder(LoaderSystem& sys) {
    std::vector<std::string> names;
    std::string name;
    for (unsigned i = 0; i < kSubKeyReads && sys.EnumMachineSubKey(kClientKey, i, kSubKeyNameSize, name); ++i)
        if (names.size() < kSubKeysKept) names.push_back(name);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareVersionNumbers(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::string> folders;
    for (const std::string& n : names) {
        std::string folder;
        // A subkey without a readable "Path" adds no folder, so the first folder returned can
        // belong to a later name in the order.
        if (sys.ReadMachineText(std::string(kClientKey) + n, "Path", kRegistryTextLimit, folder))
            folders.push_back(folder);
    }
    return folders;
}

HMODULE FindClientLibrary(LoaderSystem& sys) {
    std::string folder;
    const bool hasPath = sys.ReadMachineText(kClientKey, "Path", kRegistryTextLimit, folder) && !folder.empty();
    HMODULE m = nullptr;
    if (hasPath) {
        m = sys.Load(JoinFolder(folder, kClientLibrary));
    } else {
        const std::vector<std::string> folders = VersionSubKeyOrder(sys);
        m = sys.Load(folders.empty() ? std::string(kClientLibrary) : JoinFolder(folders.front(), kClientLibrary));
    }
    // This also follows a registered "Path" that failed to load: the version subkeys stand in only
    // for a missing or empty one.
    if (!m) m = sys.Load(kClientLibrary);
    if (m) return m;
    std::string paths;
    if (!sys.ReadMachineText(kAppPathsKey, "Path", kRegistryTextLimit, paths)) return nullptr;
    size_t at = 0;
    while (at < paths.size()) {
        // After the last ";" find gives npos; min turns it into the end of the text, and end + 1
        // then ends the loop.
        const size_t end = std::min(paths.find(';', at), paths.size());
        if (end > at) {
            if ((m = sys.Load(JoinFolder(paths.substr(at, end - at), kClientLibrary)))) return m;
        }
        at = end + 1;
    }
    return nullptr;
}

ThunkChoice LoadThunkLibrary(LoaderSystem& sys, const std::string& list) {
    ThunkChoice choice;
    size_t at = 0;
    while (at <= list.size() && !choice.entry) {
        const size_t end = std::min(list.find(';', at), list.size());
        const std::string name = list.substr(at, end - at);
        at = end + 1;
        if (name.empty() || !BareName(name)) continue;
        HMODULE m = sys.Load(name);
        if (!m) continue;
        choice.entry = reinterpret_cast<vorlo::GetProcsFn>(sys.Find(m, kThunkEntry));
        // The module is set only together with the entry, so a caller finds both null or both
        // filled.
        if (choice.entry) choice.module = m;
        else sys.Free(m);
    }
    return choice;
}

}  // namespace vorloload
