/*
 * Holds the run's shared folders and resource handle in file-level variables and derives paths and
 * texts from them. SetResources has to come before LoadText or FormatText, since both read strings
 * through that handle.
 */
#include "install_state.h"

#include <cstring>

#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace install {
namespace {

char installFolder[kFolderSize];
std::string patchFolderOverride;
HINSTANCE resources = nullptr;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string FolderOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Hands out the shared buffer itself, so writing through the pointer changes the installation
// folder for all callers.
char* InstallFolder() { return installFolder; }

bool SetInstallFolder(const std::string& folder)
{
    // The terminator needs a byte too: 259 characters fit, 260 do not.
    if (folder.size() >= kFolderSize)
        return false;
    std::memcpy(installFolder, folder.c_str(), folder.size() + 1);
    return true;
}

std::string WithSeparator(std::string folder)
{
    // An empty folder stays empty; a lone separator would turn it into the root.
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '/';
    return folder;
}

std::string PatchFolder()
{
    if (!patchFolderOverride.empty())
        return WithSeparator(patchFolderOverride);
    char program[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    // For "/p/bin/install" this gives "/p/bin/". Dropping the last separator leaves "/p/bin",
    // whose folder part is "/p/".
    std::string folder = FolderOf(program);
    if (!folder.empty())
        folder.pop_back();
    return FolderOf(folder);
}

void SetPatchFolder(const std::string& folder) { patchFolderOverride = folder; }

HINSTANCE Resources() { return resources; }

void SetResources(HINSTANCE bundle) { resources = bundle; }

std::string LoadText(UINT id)
{
    char text[1024] = {};
    LoadStringA(resources, id, text, sizeof text);
    return text;
}

std::string FormatText(UINT id, const std::string& argument)
{
    const std::string pattern = LoadText(id);
    const size_t at = pattern.find("%s");
    // Only the first %s is replaced, and the argument is pasted in as text, so percent signs in a
    // file name stay as they are.
    return at == std::string::npos ? pattern : pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

}  // namespace install
