/*
 * Joins, cuts and tests paths, and finds the temporary and desktop folders from the environment.
 * Functions that fill a separate output buffer finish in Put, which enforces the kPathBuffer
 * limit, while PathAddComponent and PathSplitLast edit the caller's path in place. The desktop
 * lookup runs from XdgDesktop through DesktopFolder to DesktopFolderName.
 */
#include "path_text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace files {
namespace {


// Text that does not fit is refused, not truncated, since a shortened path could name something
// else. The limit of 260 characters leaves room for the terminator.
bool Put(char* buffer, const std::string& text) {
    if (text.empty() || text.size() >= kPathBuffer) {
        buffer[0] = '\0';
        return false;
    }
    std::snprintf(buffer, kPathBuffer, "%s", text.c_str());
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_DESKTOP_DIR from the user's user-dirs.dirs ("$HOME/..." or absolute).
std::string XdgDesktop(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // The quotes must go first, or the "$HOME" test at position 0 would not match. With home
        // "/home/u", the value "$HOME/Desktop" in quotes becomes "/home/u/Desktop".
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        return value;
    }
    return {};
}

}  // namespace

char* PathAddComponent(char* path, const char* name) {
    if (!path || !name) return nullptr;
    // Building the result in a separate string keeps the caller's path intact when the length test
    // fails.
    std::string joined = path;
    if (joined.empty() || !IsSeparator(joined.back())) joined += '/';
    joined += name;
    if (joined.size() >= kPathBuffer) return nullptr;
    std::memcpy(path, joined.c_str(), joined.size() + 1);
    return path;
}

bool PathJoin(const char* folder, const char* name, char* output) {
    if (!output) return false;
    // The output is emptied before the inputs are read, so it must not be the same buffer as
    // folder or name; PathAddComponent is the one that extends a path in place.
    output[0] = '\0';
    if (!folder || !name) return false;
    std::string joined = folder;
    if (joined.empty() || !IsSeparator(joined.back())) joined += '/';
    joined += name;
    return Put(output, joined);
}

char* PathSplitLast(char* path, char** name) {
    if (!path) return nullptr;
    char* cut = nullptr;
    for (char* p = path; *p; ++p)
        if (IsSeparator(*p)) cut = p;
    if (!cut) return nullptr;
    *cut = '\0';
    // Both parts stay in the caller's buffer, so name is valid only as long as path is. "/a/b"
    // becomes "/a" and "b".
    if (name) *name = cut + 1;
    return cut;
}

bool PathCutToExisting(const char* path, char* output) {
    if (!output) return false;
    output[0] = '\0';
    if (!path || std::strlen(path) >= kPathBuffer) return false;
    std::string rest = path;
    // If only "/data" exists, "/data/x/y.txt" is cut to "/data/x" and then to "/data", which ends
    // the loop.
    while (!rest.empty() && !IsFolder(rest)) {
        const size_t cut = rest.find_last_of("\\/");
        if (cut == std::string::npos) rest.clear();
        else rest.erase(cut == 0 ? 1 : cut);  // the root stays a folder
        if (rest == "/" && !IsFolder(rest)) rest.clear();
    }
    return Put(output, rest);
}

bool FileExistsAsFile(const char* path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const char* path) { return path && IsFolder(path); }

bool FolderHasEntries(const char* folder) {
    // A folder that cannot be opened gives the same false as an empty one.
    DIR* dir = folder ? opendir(folder) : nullptr;
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

const char* NameLastDot(const char* name) { return name ? std::strrchr(name, '.') : nullptr; }

bool TempFolder(char* buffer) {
    if (!buffer) return false;
    const char* tmp = std::getenv("TMPDIR");
    // The default keeps the string non-empty, which the call to back() below needs.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (!IsSeparator(folder.back())) folder += '/';
    return Put(buffer, folder);
}

bool DesktopFolder(char* buffer) {
    if (!buffer) return false;
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home && *home ? home : "";
    const std::string desktop = XdgDesktop(homeFolder);
    // XdgDesktop's result may be empty or name a folder that does not exist; either way the home
    // folder is used. Without HOME that is empty too, and Put reports false.
    if (IsFolder(desktop)) return Put(buffer, desktop);
    return Put(buffer, homeFolder);
}

bool DesktopFolderName(char* buffer) {
    if (!buffer) return false;
    char desktop[kPathBuffer] = {};
    if (!DesktopFolder(desktop)) {
        buffer[0] = '\0';
        return false;
    }
    // Trailing separators are stripped so that "/home/u/Desktop/" yields "Desktop" and not an
    // empty component. For "/" nothing follows the separator, so the result is false.
    std::string path = desktop;
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    const size_t cut = path.find_last_of("\\/");
    return Put(buffer, cut == std::string::npos ? path : path.substr(cut + 1));
}

size_t TempFolderCopy(char* buffer) { return TempFolder(buffer) ? std::strlen(buffer) : 0; }

}  // namespace files
