#include "client_loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "LQVR_ids.h"
#include "platform/win_memory.h"
#include "platform/win_registry.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

constexpr size_t kThunkListLimit = 255;
constexpr size_t kDefaultListLimit = 127;
constexpr size_t kSubKeyNameSize = 10;
constexpr unsigned kMaxSubKeys = 25;

class SystemLoader : public LoaderSystem {
public:
    bool ReadMachineText(const std::string& key, const std::string& value, size_t limit, std::string& text) override {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
        std::string buffer(limit, '\0');
        DWORD type = 0, size = static_cast<DWORD>(limit);
        const LONG r = RegQueryValueExA(k, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        RegCloseKey(k);
        // A longer value does not fit the buffer: it is refused, not cut.
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
        text.assign(buffer.c_str(), strnlen(buffer.c_str(), std::min<size_t>(size, limit)));
        return true;
    }
    bool EnumMachineSubKey(const std::string& key, unsigned index, size_t size, std::string& name) override {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        std::string buffer(size, '\0');
        const LONG r = RegEnumKeyA(k, index, buffer.data(), static_cast<DWORD>(size));
        RegCloseKey(k);
        if (r != ERROR_SUCCESS) return false;
        name = buffer.c_str();
        return true;
    }
    HMODULE Load(const std::string& name) override { return LoadLibraryA(name.c_str()); }
    FARPROC Find(HMODULE module, const char* name) override { return GetProcAddress(module, name); }
    void Free(HMODULE module) override { FreeLibrary(module); }
    std::string ThunkSetting() override { return ReadSettingText(kSettingThunkDllList, "", kThunkListLimit); }
};

std::unique_ptr<LoaderSystem>& Loader() {
    static std::unique_ptr<LoaderSystem> loader = MakeSystemLoader();
    return loader;
}

bool Loaded(HMODULE m) { return m != nullptr && m != kFailedModule; }

std::string JoinFolder(std::string folder, const std::string& file) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + file;
}

// Finds the client: the key's "Path", its best version subkey, the
// platform's library folders, the program's App Paths folders.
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
    if (!m) m = sys.Load(kClientLibrary);
    if (m) return m;
    std::string paths;
    if (!sys.ReadMachineText(kAppPathsKey, "Path", kRegistryTextLimit, paths)) return nullptr;
    size_t at = 0;
    while (at < paths.size()) {
        const size_t end = std::min(paths.find(';', at), paths.size());
        if (end > at)
            if ((m = sys.Load(JoinFolder(paths.substr(at, end - at), kClientLibrary)))) return m;
        at = end + 1;
    }
    return nullptr;
}

// A thunk entry is a bare library name: one with a folder part or ".." is
// passed over.
bool BareName(const std::string& entry) {
    return entry.find_first_of("/\\") == std::string::npos && entry.find("..") == std::string::npos;
}

void CleanUp(LoaderSystem& sys, VorloDriverState& s, bool thunkStillLoaded) {
    DriverGlobals& g = Globals();
    if (g.procedures) FreeBlock(g.procedures);
    g.procedures = nullptr;
    if (thunkStillLoaded && Loaded(s.thunkModule)) sys.Free(s.thunkModule);
    s.thunkModule = kFailedModule;
    if (Loaded(s.clientModule)) sys.Free(s.clientModule);
    s.clientModule = kFailedModule;
}

}  // namespace

std::unique_ptr<LoaderSystem> MakeSystemLoader() { return std::make_unique<SystemLoader>(); }

void SetLoaderSystem(std::unique_ptr<LoaderSystem> system) {
    Loader() = system ? std::move(system) : MakeSystemLoader();
}

std::string BuildThunkList(const std::string& setting, const std::string& defaults) {
    std::string list = setting.substr(0, kThunkListLimit);
    if (!list.empty() && list.back() != ';') list += ';';
    list += defaults;
    return list.substr(0, kThunkListLimit);
}

std::vector<std::string> VersionSubKeyOrder(LoaderSystem& sys) {
    std::vector<std::string> names;
    std::string name;
    while (names.size() < kMaxSubKeys &&
           sys.EnumMachineSubKey(kClientKey, static_cast<unsigned>(names.size()), kSubKeyNameSize, name))
        names.push_back(name);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strtod(a.c_str(), nullptr) > std::strtod(b.c_str(), nullptr);
    });
    std::vector<std::string> folders;
    for (const std::string& n : names) {
        std::string folder;
        if (sys.ReadMachineText(std::string(kClientKey) + n, "Path", kRegistryTextLimit, folder))
            folders.push_back(folder);
    }
    // Only the first readable one is used; the rest are kept for tests.
    return folders;
}

int EnsureClientLibrary() {
    DriverGlobals& g = Globals();
    VorloDriverState* s = g.state;
    if (!s || s->thunkModule == kFailedModule) return -1;
    LoaderSystem& sys = *Loader();
    if (!g.procedures) {
        const std::string thunks = BuildThunkList(sys.ThunkSetting(), OwnString(IDS_VR_THUNK_LIST, kDefaultListLimit));
        s->clientModule = FindClientLibrary(sys);
        vorlo::GetProcsFn entry = nullptr;
        size_t at = 0;
        while (at <= thunks.size() && !entry) {
            const size_t end = std::min(thunks.find(';', at), thunks.size());
            const std::string name = thunks.substr(at, end - at);
            at = end + 1;
            if (name.empty() || !BareName(name)) continue;
            s->thunkModule = sys.Load(name);
            if (!s->thunkModule) continue;
            entry = reinterpret_cast<vorlo::GetProcsFn>(sys.Find(s->thunkModule, "GetVorloProcsInternal"));
            if (!entry) {
                sys.Free(s->thunkModule);
                s->thunkModule = nullptr;
            }
        }
        int result = -1;
        if (entry) {
            g.procedures = static_cast<vorlo::ProcedureTable*>(AllocateBlock(sizeof(vorlo::ProcedureTable)));
            if (g.procedures) result = entry(g.procedures);
        }
        if (result != 0) {
            CleanUp(sys, *s, entry != nullptr);
            return -1;
        }
    }
    if (s->clientStartCount == 0) {
        auto start = ClientEntry<vorlo::StartFn>(vorlo::kSlotStart);
        if (!start || start() != 0) {
            CleanUp(sys, *s, true);
            return -1;
        }
        s->clientStartCount = 1;
    }
    return 0;
}

void UnloadClientLibrary() {
    DriverGlobals& g = Globals();
    LoaderSystem& sys = *Loader();
    if (VorloDriverState* s = g.state) {
        if (Loaded(s->thunkModule)) sys.Free(s->thunkModule);
        if (Loaded(s->clientModule)) sys.Free(s->clientModule);
        s->thunkModule = s->clientModule = nullptr;
    }
    if (g.procedures) FreeBlock(g.procedures);
    g.procedures = nullptr;
}

}  // namespace lqvorlo
