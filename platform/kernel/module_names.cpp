// From a library name to its file: the name rule and the allowed folders.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "module_table.h"
#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_text.h"

namespace platform::detail {
namespace {

// Turns a Windows-style library name into an existing host file. FindModuleFile picks the folders,
// from DefaultFolders for a bare name or from the name's own absolute folder, then tries each
// candidate from ModuleFileNames in all of them before moving to the next candidate. FindInFolder
// does the disk check and tolerates a difference in case. IsSystemLibraryName is a separate test
// against the table below, which FindModuleFile does not consult.
constexpr const char* kSystemLibraries[] = {"VERSION",  "KERNEL32", "USER32",   "GDI32", "ADVAPI32",
                                            "SHELL32",  "COMDLG32", "WINMM",    "MPR",   "WINSPOOL"};

std::string Lower(std::string s)
{
    CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const std::string tail(suffix);
    // The size test must come first: for "AB" and ".DLL" the offset 2 - 4 would wrap around and
    // point outside the string.
    return s.size() >= tail.size() && lstrcmpiA(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

bool IsRegularFile(const std::string& hostPath)
{
    struct stat st{};
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file of a host folder by its 1252 name, falling back to a case-insensitive match.
bool FindInFolder(const std::string& folder, const std::string& name, std::string& hostPath)
{
    const std::string exact = folder + "/" + AnsiToUtf8(name);
    if (IsRegularFile(exact)) {
        hostPath = exact;
        return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string entryName;
        // Names that do not convert to the ANSI code page are passed over. If several entries
        // differ only by case, the first in directory order wins.
        if (Utf8ToAnsi(entry->d_name, entryName) && NamesEqualNoCase(entryName, name) &&
            IsRegularFile(folder + "/" + entry->d_name)) {
            hostPath = folder + "/" + entry->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

void AddFolder(std::vector<std::string>& folders, const std::string& folder)
{
    std::error_code ec;
    // Folding "bin/../lib" into "lib" lets the search below spot duplicates. The folder need not
    // exist; on an error it is kept as given.
    const std::string normal = std::filesystem::weakly_canonical(folder, ec).string();
    const std::string& chosen = ec ? folder : normal;
    if (std::find(folders.begin(), folders.end(), chosen) == folders.end())
        folders.push_back(chosen);
}

// For a bare name: the platform's own folder (the build tree's and install's
// lib/) and the program's ../lib, each with its vellomar/ subfolder.
std::vector<std::string> DefaultFolders()
{
    std::vector<std::string> folders;
    Dl_info info{};
    // Looking up a function of this file yields the path of whichever object contains this code.
    if (dladdr(reinterpret_cast<void*>(&DefaultFolders), &info) && info.dli_fname) {
        AddFolder(folders, FolderOf(info.dli_fname));
        AddFolder(folders, FolderOf(info.dli_fname) + "/vellomar");
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        AddFolder(folders, exe.parent_path().string() + "/../lib");
        AddFolder(folders, exe.parent_path().string() + "/../lib/vellomar");
    }
    return folders;
}

}  // namespace

// Compares the whole name, so "kernel32.dll" and "KERNEL32" match but a name with a folder does
// not. The name must not be null.
bool IsSystemLibraryName(const char* name)
{
    std::string stem(name);
    // The spooler keeps its desktop name "winspool.drv".
    if (EndsWithNoCase(stem, ".DLL") || EndsWithNoCase(stem, ".DRV"))
        stem.resize(stem.size() - 4);
    return std::any_of(std::begin(kSystemLibraries), std::end(kSystemLibraries),
                       [&](const char* s) { return lstrcmpiA(s, stem.c_str()) == 0; });
}

std::vector<std::string> ModuleFileNames(const std::string& fileName, bool& bundleOnly)
{
    bundleOnly = false;
    // Examples: "LQTEST" and "LQTEST.DLL" both give "lqtest.so", "liblqtest.so", "lqtest.vrb";
    // "foo." gives just "foo"; "lqtest.so.1" stays as it is.
    std::string file = fileName;
    if (file.find('.') == std::string::npos)
        file += ".dll";  // the desktop's default extension
    else if (file.back() == '.')
        file.pop_back();  // a trailing dot means "no extension"
    if (EndsWithNoCase(file, ".dll")) {
        const std::string stem = Lower(file.substr(0, file.size() - 4));
        return {stem + ".so", "lib" + stem + ".so", stem + ".vrb"};
    }
    // Script extension modules ship as "name.qsx": the plug-in "name.so".
    if (EndsWithNoCase(file, ".qsx"))
        return {Lower(file.substr(0, file.size() - 4)) + ".so", file};
    bundleOnly = EndsWithNoCase(file, ".vrb");
    return {file};
}

bool FindModuleFile(const char* name, ModuleFile& file)
{
    const std::string text(name);
    const size_t sep = LastSeparator(text);
    std::vector<std::string> folders;
    if (sep == std::string::npos) {
        folders = DefaultFolders();
    } else {
        // A drive-letter path such as "C:\x.dll" does not start with a separator, so it is refused
        // here too.
        if (text[0] != '/' && text[0] != '\\') {
            SetLastError(ERROR_MOD_NOT_FOUND);  // relative folders are never searched
            return false;
        }
        std::string hostFolder;
        // The separator is kept, so "/x.dll" asks for "/" and not for an empty path.
        if (!HostPath(text.substr(0, sep + 1).c_str(), hostFolder))
            return false;
        // Stops at one character so that the root folder stays "/".
        while (hostFolder.size() > 1 && hostFolder.back() == '/')
            hostFolder.pop_back();
        folders = {hostFolder, hostFolder + "/vellomar"};
    }
    bool bundleOnly = false;
    // For a bare name sep is npos, and npos + 1 wraps to 0, which selects the whole text. The call
    // finishes before the first pass, so bundleOnly is already set inside the loop.
    for (const std::string& candidate : ModuleFileNames(text.substr(sep + 1), bundleOnly)) {
        const bool bundle = bundleOnly || EndsWithNoCase(candidate, ".vrb");
        // With folders as the inner loop, a code library in the last folder still beats a bundle
        // in the first.
        for (const std::string& folder : folders) {
            if (FindInFolder(folder, candidate, file.hostPath)) {
                file.bundle = bundle;
                return true;
            }
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
}

}  // namespace platform::detail
