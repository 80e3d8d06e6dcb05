// Finding, loading and starting the groupware client through its thunk
// library. Every library is loaded by an absolute path or by a bare name
// from the platform's own library folders; the current directory is never
// changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win_module.h"

namespace lqvorlo {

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

// The system's own registry, libraries and settings.
std::unique_ptr<LoaderSystem> MakeSystemLoader();
// Tests replace the loader; null restores the system's.
void SetLoaderSystem(std::unique_ptr<LoaderSystem> system);

// 0 when the procedure table is present and the client was started, else -1.
int EnsureClientLibrary();

// The thunk list: the setting, then the default list, within 255 characters.
std::string BuildThunkList(const std::string& setting, const std::string& defaults);
// Version subkey folders of the client key, best first.
std::vector<std::string> VersionSubKeyOrder(LoaderSystem& system);
// Frees the table and both libraries (ExitDB, after the client's end call).
void UnloadClientLibrary();

inline constexpr char kClientKey[] = "Software\\Quarn\\Vorlo\\";
inline constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Vellomar.exe";
inline constexpr char kClientLibrary[] = "nVorlo.dll";
inline constexpr size_t kRegistryTextLimit = 521;

}  // namespace lqvorlo
