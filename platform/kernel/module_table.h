// Internal: the modules LoadLibrary opened, and finding module files by name.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform::detail {

struct BundleModule;

// From the resource loader (platform/resources/bundle_module.h, whose own
// includes are not on this folder's path): open a bundle file (nullptr with
// the last error set) and close it at the last reference.
BundleModule* OpenBundleModule(const std::string& hostPath);
void CloseBundleModule(BundleModule* module);

// The bundle of a module handle that LoadLibrary opened as a resource
// bundle; nullptr for a code module or a bad handle.
BundleModule* BundleOf(HMODULE module);

struct ModuleFile {
    std::string hostPath;
    bool bundle = false;
};

// True for the system library names that stand for the platform itself.
bool IsSystemLibraryName(const char* name);
// Finds the file a library name stands for (see win_module.h for the rule).
// False with ERROR_MOD_NOT_FOUND (or ERROR_INVALID_NAME) otherwise.
bool FindModuleFile(const char* name, ModuleFile& file);
// The host file names a library name may stand for, code libraries first.
std::vector<std::string> ModuleFileNames(const std::string& fileName, bool& bundleOnly);

// Loaded ELF objects (the program and its shared libraries).
HMODULE PlatformModule();
HMODULE MainProgramModule();
// Host path of the loaded object whose base address is `module`; empty when none.
std::string LoadedObjectPath(HMODULE module);
// Base of the loaded object whose file name is `fileName` (host form, any case).
HMODULE LoadedObjectByFileName(const std::string& fileName);

}  // namespace platform::detail
