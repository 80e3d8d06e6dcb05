// Removing the mirror folders an earlier run left in the temporary folder.
#include "mirror_folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "file_dialog_hook.h"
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

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether `path`, with ".." and "." resolved, lies strictly below `base`.
bool StrictlyBelow(const std::string& base, const std::string& path) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(Trimmed(base)), error);
    if (error || root.empty() || root == root.root_path()) return false;
    const fs::path target = fs::weakly_canonical(fs::path(Trimmed(path)), error);
    if (error) return false;
    const std::string rootText = Lower(root.string()), targetText = Lower(target.string());
    return targetText.size() > rootText.size() + 1 && targetText.compare(0, rootText.size(), rootText) == 0 &&
           IsSeparator(targetText[rootText.size()]);
}

}  // namespace

std::string MirrorTakeTypeFolder() {
    for (DWORD index = 0;; ++index) {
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
    }
    if (removeItself && fs::exists(folder, error) && !fs::remove(folder, error)) cleared = false;
    return cleared;
}

void FileDlgRemoveMirrorFolders() {
    if (!FileDlgUseNewShell()) return;
    char base[MAX_PATH + 1] = {};
    if (!TempFolder(base) && !DesktopFolder(base)) return;
    for (std::string name = MirrorTakeTypeFolder(); name != kNoMirrorFolder; name = MirrorTakeTypeFolder()) {
        char path[MAX_PATH + 1] = {};
        if (PathJoin(base, name.c_str(), path)) MirrorClearFolder(base, path, true);
    }
}

}  // namespace files
