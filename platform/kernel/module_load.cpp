// LoadLibrary and friends over dlopen, with resource bundles beside them.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "module_table.h"
#include "platform/paths.h"
#include "platform/win_error.h"
#include "platform/win_module.h"
#include "platform/win_text.h"

namespace platform::detail {
namespace {

// One loaded module. Code entries use dl, Bundle entries use bundle, and Data entries use neither.
// The entry lives until references falls to zero.
struct ModuleEntry {
    enum class Kind { Code, Bundle, Data };
    Kind kind = Kind::Code;
    void* dl = nullptr;
    BundleModule* bundle = nullptr;
    std::string hostPath;
    unsigned references = 0;
};

// Guards Modules(). The helpers that touch the map expect the caller to hold it and do not lock it
// themselves, as it is not recursive.
std::mutex g_lock;

std::map<HMODULE, std::unique_ptr<ModuleEntry>>& Modules()
{
    static auto* modules = new std::map<HMODULE, std::unique_ptr<ModuleEntry>>;  // outlives exit
    return *modules;
}

// Writes handle only on a match. The kind is part of the key, so the same file can be loaded both
// as code and as data under separate handles.
ModuleEntry* FindByPath(ModuleEntry::Kind kind, const std::string& hostPath, HMODULE& handle)
{
    for (auto& [h, entry] : Modules()) {
        if (entry->kind == kind && entry->hostPath == hostPath) {
            handle = h;
            return entry.get();
        }
    }
    return nullptr;
}

// Returns null when the path is not loaded yet, which tells the caller to open it.
HMODULE AddReference(ModuleEntry::Kind kind, const std::string& hostPath)
{
    HMODULE handle = nullptr;
    if (ModuleEntry* entry = FindByPath(kind, hostPath, handle))
        ++entry->references;
    return handle;
}

HMODULE OpenBundle(const std::string& hostPath)
{
    if (HMODULE existing = AddReference(ModuleEntry::Kind::Bundle, hostPath))
        return existing;
    BundleModule* bundle = OpenBundleModule(hostPath);
    if (bundle == nullptr)
        return nullptr;
    auto entry = std::make_unique<ModuleEntry>(ModuleEntry{ModuleEntry::Kind::Bundle, nullptr, bundle, hostPath, 1});
    // The bundle's own address serves as the handle, so it stays unique while the bundle is open.
    const auto handle = reinterpret_cast<HMODULE>(bundle);
    Modules().emplace(handle, std::move(entry));
    return handle;
}

// A code library mapped for its data only: no code of it runs. Its handle has
// the low bit set, as the desktop marks such handles.
HMODULE OpenDataFile(const std::string& hostPath)
{
    if (HMODULE existing = AddReference(ModuleEntry::Kind::Data, hostPath))
        return existing;
    auto entry = std::make_unique<ModuleEntry>(ModuleEntry{ModuleEntry::Kind::Data, nullptr, nullptr, hostPath, 1});
    // The entry's heap address is aligned, so its low bit is free to carry the mark. Moving the
    // unique_ptr into the map does not change that address. Nothing is opened here; only the path
    // is recorded.
    const auto handle = reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(entry.get()) | 1);
    Modules().emplace(handle, std::move(entry));
    return handle;
}

// l_ld points at the object's dynamic section, which lies inside its mapping, so looking up that
// address yields the module.
HMODULE BaseOfHandle(void* dl)
{
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    return platform::ModuleOfAddress(map->l_ld);
}

HMODULE OpenCode(const std::string& hostPath)
{
    // RTLD_NOW resolves functions at load time, so a missing one fails here and not at its first
    // call.
    void* dl = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);  // present but not loadable here
        return nullptr;
    }
    const HMODULE handle = BaseOfHandle(dl);
    // Keyed by module and not by path, so two paths to the same object share one entry and one
    // count.
    auto& slot = Modules()[handle];
    if (slot)
        ++slot->references;  // one dlopen per reference, so dlclose stays in step
    else
        slot = std::make_unique<ModuleEntry>(ModuleEntry{ModuleEntry::Kind::Code, dl, nullptr, hostPath, 1});
    return handle;
}

// A symbol defined in the object at `module` itself (not in one it depends on).
void* OwnSymbol(HMODULE module, const char* name)
{
    // An empty path stands for the main program, which dlopen reaches through a null name.
    const std::string path = module == MainProgramModule() ? std::string() : LoadedObjectPath(module);
    if (module != MainProgramModule() && path.empty())
        return nullptr;
    // RTLD_NOLOAD finds only what is already loaded. It still takes a reference, which the dlclose
    // below gives back without unloading the module.
    void* dl = dlopen(path.empty() ? nullptr : path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (dl == nullptr)
        return nullptr;
    void* symbol = dlsym(dl, name);
    dlclose(dl);
    // dlsym also searches the object's dependencies, so a symbol that lives in another module is
    // turned down.
    return symbol != nullptr && platform::ModuleOfAddress(symbol) == module ? symbol : nullptr;
}

// The platform's exports, from whichever platform library defines them.
void* PlatformSymbol(const char* name)
{
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (symbol == nullptr)
        return nullptr;
    // The default search covers all global symbols, so the defining library's path decides whether
    // this one counts as a platform export.
    const std::string path = LoadedObjectPath(platform::ModuleOfAddress(symbol));
    return path.find("/libplatform_") != std::string::npos ? symbol : nullptr;
}

}  // namespace

// Returns null for unknown modules and other kinds. It takes g_lock, so it must not be called with
// that lock held.
BundleModule* BundleOf(HMODULE module)
{
    std::lock_guard lock(g_lock);
    const auto it = Modules().find(module);
    return it != Modules().end() && it->second->kind == ModuleEntry::Kind::Bundle ? it->second->bundle : nullptr;
}

}  // namespace platform::detail

using namespace platform::detail;

extern "C" {

// System names are answered before any file search and take no reference. For files, a bundle is
// opened as a bundle whatever the flags say; LOAD_LIBRARY_AS_DATAFILE matters only for the rest.
HMODULE LoadLibraryExA(LPCSTR name, HANDLE, DWORD flags)
{
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (IsSystemLibraryName(name))
        return PlatformModule();
    ModuleFile file;
    if (!FindModuleFile(name, file))
        return nullptr;
    std::lock_guard lock(g_lock);
    if (file.bundle)
        return OpenBundle(file.hostPath);
    if (flags & LOAD_LIBRARY_AS_DATAFILE)
        return OpenDataFile(file.hostPath);
    return OpenCode(file.hostPath);
}

HMODULE LoadLibraryA(LPCSTR name) { return LoadLibraryExA(name, nullptr, 0); }

BOOL FreeLibrary(HMODULE module)
{
    if (module != nullptr && module == PlatformModule())
        return TRUE;  // the platform stays loaded
    std::lock_guard lock(g_lock);
    const auto it = Modules().find(module);
    if (it == Modules().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ModuleEntry& entry = *it->second;
    // Done on every call, not just the last, because OpenCode ran dlopen once per reference. A
    // bundle is opened once and so is closed only when the count reaches zero.
    if (entry.kind == ModuleEntry::Kind::Code)
        dlclose(entry.dl);
    if (--entry.references == 0) {
        if (entry.kind == ModuleEntry::Kind::Bundle)
            CloseBundleModule(entry.bundle);
        // Ends the life of entry, so nothing may use it after this.
        Modules().erase(it);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    void* symbol = nullptr;
    // An ordinal passed in place of a name is not looked up and ends as ERROR_PROC_NOT_FOUND.
    if (name != nullptr && !IS_INTRESOURCE(name)) {
        if (module == nullptr)
            module = MainProgramModule();
        symbol = module == PlatformModule() ? PlatformSymbol(name) : OwnSymbol(module, name);
    }
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Takes no reference, so the result must not be passed to FreeLibrary on its own account.
HMODULE GetModuleHandleA(LPCSTR name)
{
    if (name == nullptr)
        return MainProgramModule();
    if (IsSystemLibraryName(name))
        return PlatformModule();
    std::string text(name);
    // Keeps only the file name: "dir\a.dll" becomes "a.dll". Without a separator, npos + 1 is 0
    // and the whole text stays.
    text = text.substr(text.find_last_of("/\\") + 1);
    bool bundleOnly = false;
    for (const std::string& candidate : ModuleFileNames(text, bundleOnly)) {
        // Loaded objects are tried first for each candidate name. Bundles are unknown to the
        // system loader, so they are then sought in the table, ignoring case.
        if (HMODULE loaded = LoadedObjectByFileName(candidate))
            return loaded;
        std::lock_guard lock(g_lock);
        for (const auto& [handle, entry] : Modules()) {
            const std::string base = entry->hostPath.substr(entry->hostPath.find_last_of('/') + 1);
            if (entry->kind == ModuleEntry::Kind::Bundle && lstrcmpiA(base.c_str(), candidate.c_str()) == 0)
                return handle;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// On a short buffer: the path cut to size - 1 characters and a NUL, the
// return value `size` and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string hostPath;
    {
        // The path is copied so that the lock can be dropped before the lookups below.
        std::lock_guard lock(g_lock);
        const auto it = Modules().find(module);
        if (it != Modules().end())
            hostPath = it->second->hostPath;
    }
    // Modules that were not opened through the table, such as the main program, are found by
    // address instead.
    if (hostPath.empty())
        hostPath = LoadedObjectPath(module == nullptr ? MainProgramModule() : module);
    if (hostPath.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string path;
    if (!platform::SystemPath(hostPath, path))
        return 0;
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equal sizes count as short too, since the NUL needs a place: "abcde" with size 5 stores
    // "abcd" and returns 5.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    // The length leaves out the NUL, so a complete result is always smaller than size.
    return static_cast<DWORD>(path.size());
}

}  // extern "C"
