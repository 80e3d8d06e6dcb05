// Finding the groupware client library and a thunk library that fills its
// procedure table. The driver and the main program each load their own
// copy of the table through these steps; only the place each reads the
// "ThunkDllList" setting from differs. Every library is loaded by an
// absolute path or a bare name from the platform's library folders; the
// current directory is never changed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/vorlo_client.h"
#include "platform/win_module.h"

namespace vorloload {

// What the loader asks of the system; tests put a fake in its place.
class LoaderSystem {
public:
    virtual ~LoaderSystem() = default;
    // A text value under the local-machine root; false when it is missing,
    // not a text, or longer than `limit` bytes with its NUL.
    virtual bool ReadMachineText(const std::string& key, const std::string& value, size_t limit,
                                 std::string& text) = 0;
    // Subkey `index` of a local-machine key read into a buffer of `size`
    // bytes; false at the end or when the name does not fit.
    virtual bool EnumMachineSubKey(const std::string& key, unsigned index, size_t size, std::string& name) = 0;
    virtual HMODULE Load(const std::string& name) = 0;
    virtual FARPROC Find(HMODULE module, const char* name) = 0;
    virtual void Free(HMODULE module) = 0;
    // The setting ThunkDllList (at most 255 characters).
    virtual std::string ThunkSetting() = 0;
};

// The platform's registry and libraries; the setting is left to the caller.
class RegistryLoaderSystem : public LoaderSystem {
public:
    bool ReadMachineText(const std::string& key, const std::string& value, size_t limit, std::string& text) override;
    bool EnumMachineSubKey(const std::string& key, unsigned index, size_t size, std::string& name) override;
    HMODULE Load(const std::string& name) override;
    FARPROC Find(HMODULE module, const char* name) override;
    void Free(HMODULE module) override;
};

inline constexpr char kClientKey[] = "Software\\Quarn\\Vorlo\\";
inline constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Vellomar.exe";
inline constexpr char kClientLibrary[] = "nVorlo.dll";
inline constexpr char kThunkEntry[] = "GetVorloProcsInternal";
inline constexpr char kDefaultThunks[] = "vrthx40.dll;vrthx3x.dll";
inline constexpr size_t kRegistryTextLimit = 521;
inline constexpr size_t kThunkListLimit = 255;

// The thunk list: the setting (a ";" added when it lacks one), then the
// default list, the whole within 255 characters.
std::string BuildThunkList(const std::string& setting, const std::string& defaults);
// The "Path" values of the client key's version subkeys, best version
// first (version-number order), those that cannot be read left out.
std::vector<std::string> VersionSubKeyOrder(LoaderSystem& system);
// The client library: the key's "Path", else its best version's; then the
// bare name; then each folder of the program's App Paths. Null when found
// nowhere.
HMODULE FindClientLibrary(LoaderSystem& system);

struct ThunkChoice {
    HMODULE module = nullptr;
    vorlo::GetProcsFn entry = nullptr;
};
// Loads the list's libraries in order; the first that exports the entry
// stays loaded, every other one is freed. Entries with a folder part are
// passed over.
ThunkChoice LoadThunkLibrary(LoaderSystem& system, const std::string& list);

}  // namespace vorloload
