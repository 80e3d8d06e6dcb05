// The ODBC installer library, loaded on first use by absolute path from the
// folder the driver manager itself was loaded from.
#include <dlfcn.h>

#include <cstring>

#include "odbc_driver.h"

namespace lqodbc {
namespace {

using GetInstalledDriversFn = int (*)(char*, unsigned short, unsigned short*);
using GetPrivateProfileStringFn = int (*)(const char*, const char*, const char*, char*, int, const char*);

// Only a successful load is remembered. After a failure the next call tries again and prints the
// message again.
void* InstallerLibrary() {
    static void* library = nullptr;
    if (library) return library;
    Dl_info info{};
    std::string folder = "/usr/lib/x86_64-linux-gnu";
    // Asks the loader which file SQLAllocEnv came from. The fixed folder stays in use if that
    // fails or the path is not absolute, so the library is not looked up relative to the working
    // directory.
    if (dladdr(reinterpret_cast<void*>(&SQLAllocEnv), &info) && info.dli_fname && info.dli_fname[0] == '/') {
        folder = info.dli_fname;
        // Cuts from the last slash on: "/opt/odbc/lib/libodbc.so.2" leaves "/opt/odbc/lib".
        folder.erase(folder.rfind('/'));
    }
    library = dlopen((folder + "/libodbcinst.so.2").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) std::fprintf(stderr, "ODBC Installer Error: the ODBC installer library is not installed on this system.\n");
    return library;
}

// Returns null if the library or the function is missing. The message has already been printed by
// then, so callers just give up quietly.
void* InstallerFunction(const char* name) {
    void* library = InstallerLibrary();
    if (!library) return nullptr;
    void* fn = dlsym(library, name);
    if (!fn)
        std::fprintf(stderr, "ODBC Installer Error: the function %s is not supported in the loaded ODBC installer library.\n",
                     name);
    return fn;
}

}  // namespace

bool GetInstalledDrivers(std::vector<std::string>& out) {
    auto fn = reinterpret_cast<GetInstalledDriversFn>(InstallerFunction("SQLGetInstalledDrivers"));
    if (!fn) return false;
    std::vector<char> buffer(4096);
    unsigned short used = 0;
    if (!fn(buffer.data(), static_cast<unsigned short>(buffer.size() - 1), &used)) return false;
    // The list was longer than the first buffer, so it is read again with the size the call
    // reported: for used = 6000 the buffer gets 6002 zeroed bytes, of which 6001 are offered.
    if (used > 4095) {
        buffer.assign(static_cast<size_t>(used) + 2, 0);
        if (!fn(buffer.data(), static_cast<unsigned short>(buffer.size() - 1), &used)) return false;
    }
    // The caller's list is cleared only after a successful read; a failure leaves it as it was.
    out.clear();
    // The names lie one after another, each ended by a zero, and an empty name ends the list: "A",
    // "B", "" gives two entries.
    for (const char* p = buffer.data(); *p && p < buffer.data() + buffer.size(); p += std::strlen(p) + 1) out.emplace_back(p);
    return true;
}

bool ConfigDataSource(HWND owner, int, const char*, const char*) {
    // Without an owner window there is no one to ask: refused, nothing written.
    (void)owner;
    return false;
}

// A missing setting, an empty one and an unavailable installer library all give an empty string,
// so the caller cannot tell them apart.
std::string ReadDataSourceSetting(const std::string& dataSource, const std::string& attribute) {
    auto fn = reinterpret_cast<GetPrivateProfileStringFn>(InstallerFunction("SQLGetPrivateProfileString"));
    if (!fn || dataSource.empty() || attribute.empty()) return {};
    char buffer[257] = {};
    const int n = fn(dataSource.c_str(), attribute.c_str(), "", buffer, sizeof buffer, "odbc.ini");
    return n > 0 ? std::string(buffer) : std::string();
}

}  // namespace lqodbc
