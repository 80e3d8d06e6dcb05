/*
 * Turns database paths into file paths of this system and reads the settings they depend on.
 * ResolveDatabasePath looks up the folder through ServerFolder or DataFolder, rejects a relative
 * path that could climb out of it, and joins the two. Both lookups go through ClientSetting at
 * every call, with no copy kept here. Client() holds the state shared by the whole process, and
 * ReleaseValueBlocks gives back the memory recorded in one of its documents.
 */
#include "client_state.h"

#include <cstdlib>

#include "platform/win_memory.h"
#include "platform/win_profile.h"

namespace vorlo {
namespace {

constexpr char kIniFile[] = "NVORLO.INI";
constexpr char kServerSeparator[] = "!!";

// Works on the text alone: "a/../b" counts as leaving although it would end up inside, while
// "a..b" does not. An empty path is refused too.
bool LeavesFolder(const std::string& relative) {
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return true;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// Database paths inside a folder may use the client's own "\" between
// folders; on this system they are "/".
std::string SystemSeparators(std::string relative) {
    for (char& ch : relative)
        if (ch == '\\') ch = '/';
    return relative;
}

std::string Join(std::string folder, const std::string& file) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string rest = file;
    for (char& c : rest)
        if (c == '\\') c = '/';
    return folder + rest;
}

}  // namespace

// Built on the first call. Only that construction is guarded by the language; use of the members
// needs ClientState::lock.
ClientState& Client() {
    static ClientState state;
    return state;
}

std::string SettingsFolder() {
    if (const char* dir = std::getenv("VELLOMAR_CONFIG_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/vellomar";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.config/vellomar";
}

// A missing entry gives an empty string, and a value is cut at 1,023 characters by the buffer.
std::string ClientSetting(const char* section, const char* name) {
    char buffer[1024] = {};
    GetPrivateProfileStringA(section, name, "", buffer, sizeof buffer, kIniFile);
    return buffer;
}

std::string DataFolder() {
    std::string folder = ClientSetting("Client", "DataFolder");
    if (folder.empty()) folder = SettingsFolder() + "/vorlo-data";
    return folder;
}

std::string ServerFolder(const std::string& server) { return ClientSetting("Servers", server.c_str()); }

std::string ResolveDatabasePath(const std::string& path, Status& status) {
    status = kStatusOk;
    // Tested before the leading "/", so a path with "!!" is a server path whatever it starts with.
    // With north=/srv/n, "north!!sub\a.vkb" gives "/srv/n/sub/a.vkb".
    const size_t mark = path.find(kServerSeparator);
    if (mark != std::string::npos) {
        const std::string folder = ServerFolder(path.substr(0, mark));
        const std::string file = path.substr(mark + 2);
        if (folder.empty()) {
            status = kStatusUnknownServer;
            return {};
        }
        if (file.empty()) return folder;  // the server's folder itself
        if (LeavesFolder(file)) {
            status = kStatusNoFile;
            return {};
        }
        return Join(folder, SystemSeparators(file));
    }
    if (!path.empty() && path[0] == '/') return path;
    if (LeavesFolder(path)) {
        status = kStatusNoFile;
        return {};
    }
    return Join(DataFolder(), SystemSeparators(path));
}

void ReleaseValueBlocks(OpenDocument& document) {
    for (auto& [item, block] : document.valueBlocks) GlobalFree(U32ToHandle(block));
    // Clearing the map makes a second call harmless: no block is freed twice.
    document.valueBlocks.clear();
}

}  // namespace vorlo
