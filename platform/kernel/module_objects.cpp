// The ELF objects loaded in the process; a code module's handle is its base
// address, as on the desktop.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "module_table.h"
#include "platform/win_module.h"
#include "platform/win_text.h"

namespace platform::detail {
namespace {

// Identifies the objects mapped into the process by their base addresses, which serve as HMODULE
// values. ForEachObject walks the dynamic loader's list and hands each entry to a visitor; the
// lookups stop at the first match and return null or an empty path without one. Nothing is cached,
// so each call sees the list as it stands. ModuleOfAddress asks dladdr instead, and its handles
// compare equal to those built from BaseOf.
struct LoadedObject {
    uintptr_t base = 0;
    std::string path;  // host form; the main program's from /proc/self/exe
};

// dlpi_addr is only the load bias, so the lowest PT_LOAD address, rounded down to a page, is
// added. A program linked at 0x400000 has bias 0 and base 0x400000. Without a PT_LOAD segment the
// result is 0.
uintptr_t BaseOf(const dl_phdr_info* info)
{
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return lowest == UINTPTR_MAX ? 0 : info->dlpi_addr + (lowest & ~(page - 1));
}

std::string ProgramPath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

template <typename Visit>  // Visit(const LoadedObject&) -> bool (true stops)
void ForEachObject(Visit visit)
{
    // dl_iterate_phdr takes a plain function pointer, so the lambda cannot capture and the visitor
    // travels through data. A non-zero return ends the walk.
    auto callback = [](dl_phdr_info* info, size_t, void* data) -> int {
        LoadedObject object{BaseOf(info), info->dlpi_name ? info->dlpi_name : ""};
        // The loader reports the main program with an empty name.
        if (object.path.empty())
            object.path = ProgramPath();
        return (*static_cast<Visit*>(data))(object) ? 1 : 0;
    };
    dl_iterate_phdr(callback, &visit);
}

std::string Canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    // If the path no longer resolves, for instance because the file was deleted after loading, it
    // is returned unchanged.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

HMODULE PlatformModule() { return platform::ModuleOfAddress(reinterpret_cast<const void*>(&PlatformModule)); }

HMODULE MainProgramModule()
{
    uintptr_t base = 0;
    ForEachObject([&](const LoadedObject& o) { base = o.base; return true; });  // the program comes first
    return reinterpret_cast<HMODULE>(base);
}

std::string LoadedObjectPath(HMODULE module)
{
    std::string path;
    ForEachObject([&](const LoadedObject& o) {
        if (o.base != reinterpret_cast<uintptr_t>(module) || o.path.empty())
            return false;
        path = Canonical(o.path);
        return true;
    });
    return path;
}

HMODULE LoadedObjectByFileName(const std::string& fileName)
{
    uintptr_t base = 0;
    ForEachObject([&](const LoadedObject& o) {
        // The full file name must match, "lib" prefix and extension included.
        if (o.path.empty() || lstrcmpiA(BaseName(o.path).c_str(), fileName.c_str()) != 0)
            return false;
        base = o.base;
        return true;
    });
    return reinterpret_cast<HMODULE>(base);
}

}  // namespace platform::detail

namespace platform {

HMODULE ModuleOfAddress(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

}  // namespace platform
