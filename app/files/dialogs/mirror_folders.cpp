// Removing the mirror folders an earlier run left in the temporary folder.
#include "mirror_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "file_dialog_hook.h"
#include "mirror_names.h"
#include "path_text.h"
#include "platform/win_types.h"
#include "preferences.h"

namespace files {
namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

// Whether `path`, with ".", ".." and links resolved, lies strictly below
// `base`, compared component by component as the file system does (a
// folder beside the base whose name only differs in case is not below it).
bool StrictlyBelow(const std::string& base, const std::string& path) {
    std::error_code error;
    const std::string baseText = Trimmed(base), pathText = Trimmed(path);
    if (baseText.empty() || pathText.empty()) return false;
    const fs::path root = fs::weakly_canonical(fs::path(baseText), error);
    if (error || root.empty() || root == root.root_path()) return false;
    const fs::path target = fs::weakly_canonical(fs::path(pathText), error);
    if (error) return false;
    auto inTarget = target.begin();
    for (const fs::path& part : root) {
        if (part.empty()) continue;  // a trailing separator
        if (inTarget == target.end() || *inTarget != part) return false;
        ++inTarget;
    }
    while (inTarget != target.end() && inTarget->empty()) ++inTarget;
    return inTarget != target.end();
}

// A remembered folder's name: one plain component, never "." or "..".
bool PlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string::npos;
}

}  // namespace

std::string MirrorTakeTypeFolder(DWORD* from) {
    for (DWORD index = from ? *from : 0;; ++index) {
        if (from) *from = index + 1;
        char name[MAX_PATH + 1] = {}, data[MAX_PATH + 1] = {};
        DWORD nameSize = sizeof name, dataSize = sizeof data;
        // -1 past the last value, 0 for a value that holds no text.
        const LONG read = app::RegEnumStringsById(kKeyMirrorFolders, index, name, &nameSize, data, &dataSize);
        if (read < 0) break;
        if (read == 0) continue;
        const std::string folder = data;
        if (!name[0] || folder.empty() || folder == kNoMirrorFolder) continue;
        // The settings store has no removal: a taken folder is marked as none.
        app::RegWriteStringById(kKeyMirrorFolders, name, kNoMirrorFolder);
        return folder;
    }
    return kNoMirrorFolder;
}

bool MirrorPrivateFolder(const std::string& parent, std::string* folder) {
    if (!folder || parent.empty()) return false;
    std::string path = parent;
    if (!IsSeparator(path.back())) path += '/';
    path += kMirrorBaseName + std::to_string(static_cast<unsigned long>(getuid()));
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Opened without following a link: a link planted under this name, a
    // file, or a folder of another user is refused.
    const int handle = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat info {};
    bool ours = fstat(handle, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
    if (ours && (info.st_mode & 077) != 0) ours = fchmod(handle, 0700) == 0;
    close(handle);
    if (!ours) return false;
    *folder = path;
    return true;
}

bool MirrorBaseFolder(std::string* folder) {
    char temp[MAX_PATH + 1] = {};
    if (!TempFolder(temp) && !DesktopFolder(temp)) return false;
    return MirrorPrivateFolder(temp, folder);
}

bool MirrorClearFolder(const std::string& base, const std::string& path, bool removeItself) {
    if (!StrictlyBelow(base, path)) return true;
    std::error_code error;
    const fs::path folder = fs::path(Trimmed(path));
    bool cleared = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code each;
        // Links are removed, never followed.
        if (entry.is_directory(each) && !entry.is_symlink(each)) cleared = MirrorClearFolder(base, entry.path().string(), true) && cleared;
        else if (!fs::remove(entry.path(), each)) cleared = false;
        // A deleted file's shown name would lead a later file of that name
        // to the deleted one's table.
        else MirrorRemoveShownName(entry.path().string());
    }
    if (removeItself && fs::exists(folder, error) && !fs::remove(folder, error)) cleared = false;
    return cleared;
}

void FileDlgRemoveMirrorFolders() {
    if (!FileDlgUseNewShell()) return;
    std::string base;
    const bool haveBase = MirrorBaseFolder(&base);
    // Each remembered value is visited once: taking it may fail to mark it.
    DWORD next = 0;
    for (std::string name = MirrorTakeTypeFolder(&next); name != kNoMirrorFolder; name = MirrorTakeTypeFolder(&next)) {
        char path[MAX_PATH + 1] = {};
        if (haveBase && PlainFolderName(name) && PathJoin(base.c_str(), name.c_str(), path))
            MirrorClearFolder(base, path, true);
    }
    // The base is this user's own: whatever a killed run left in it goes
    // too, remembered or not.
    if (haveBase) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(base, error))
            MirrorClearFolder(base, entry.path().string(), true);
    }
}

}  // namespace files
