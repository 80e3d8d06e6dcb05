/*
 * Finds the language bundle, a DLL whose name carries a two-letter code, and keeps its handle in a
 * process-wide object that frees it at exit. The requested bundle is tried by bare name, then in
 * the installed path, and the English one follows in the same order. Only a success is remembered:
 * later calls then ignore their language argument, while after a failure the search runs again.
 */
#include "language_library.h"

#include <cctype>
#include <string>

#include "platform/keyio.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"

namespace expr {
namespace {

constexpr char kEnglishName[] = "expstren.dll";

// Frees the bundle when the process ends (the library's detach).
struct LoadedLibrary {
    HMODULE handle = nullptr;
    ~LoadedLibrary() {
        if (handle) FreeLibrary(handle);
    }
};
LoadedLibrary g_language;

std::string BundleName(const char* language) {
    std::string name = "EXPSTREN.DLL";
    if (language && language[0]) {
        // Positions 6 and 7 hold the language letters: "de" gives EXPSTRDE.DLL, and no code leaves
        // EXPSTREN.DLL.
        name[6] = static_cast<char>(std::toupper(static_cast<unsigned char>(language[0])));
        name[7] = language[1] ? static_cast<char>(std::toupper(static_cast<unsigned char>(language[1]))) : 'N';
    }
    return name;
}

// The "Path" value of the product's local-machine settings (may be empty).
std::string InstalledPath() {
    HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
    char path[MAX_PATH] = "";
    KeyIoReadString(store, HKEY_LOCAL_MACHINE, "", "Path", "", path, sizeof path);
    KeyIoClose(store);
    std::string result = path;
    if (!result.empty() && result.back() != '\\' && result.back() != '/') result += '\\';
    return result;
}

HMODULE TryLoad(const std::string& name) { return name.empty() ? nullptr : LoadLibraryA(name.c_str()); }

}  // namespace

HMODULE LanguageLibrary(const char* language) {
    if (g_language.handle) return g_language.handle;
    const std::string name = BundleName(language);
    HMODULE lib = TryLoad(name);
    std::string path;
    if (!lib) {
        path = InstalledPath();
        if (!path.empty()) lib = TryLoad(path + name);
    }
    if (!lib) lib = TryLoad(kEnglishName);
    if (!lib && !path.empty()) lib = TryLoad(path + kEnglishName);
    g_language.handle = lib;
    return lib;
}

}  // namespace expr
