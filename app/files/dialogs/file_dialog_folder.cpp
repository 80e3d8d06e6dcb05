// The starting folder of the file dialogs.
#include "file_dialog_folder.h"

#include "file_dialog_hook.h"
#include "mirror_names.h"
#include "platform/win_files.h"
#include "path_text.h"
#include "preferences.h"
#include "str_helpers.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

// Moves a dialog's start out of the mirror folders. The folder the dialog would start in is tested
// first, and only a mirror folder is replaced, by the first fallback that is not empty. The
// replacement goes back to where the tested folder came from: the record or the process's current
// directory.
constexpr DWORD kStartFolderChars = 261;

std::string StartCurrentFolder() {
    char folder[kStartFolderChars] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // A buffer too small makes the call answer the size it needs, so a path of 261 characters
    // gives 262 and is dropped, while 260 still fits.
    return length > 0 && length < sizeof folder ? folder : "";
}

}  // namespace

std::string FileDlgFolderPrefGet() {
    char folder[kStartFolderChars] = {};
    app::PrefGetString(IDS_PREF_DIALOG_FOLDER, "", folder, sizeof folder);
    return folder;
}

void FileDlgFolderPrefSet(const std::string& folder) { app::PrefSetString(IDS_PREF_DIALOG_FOLDER, folder.c_str()); }

int FileDlgInitFolder(FileDlgRecord& record) {
    if (!FileDlgUseNewShell()) return 1;
    const bool given = record.ofn.lpstrInitialDir && *record.ofn.lpstrInitialDir;
    const std::string candidate = given ? std::string(record.ofn.lpstrInitialDir) : StartCurrentFolder();
    if (!MirrorIsFolder(candidate)) return 0;
    std::string folder = FileDlgFolderPrefGet();
    if (folder.empty()) {
        char program[kStartFolderChars] = {};
        if (app::AppGetProgramFolder(program)) folder = program;
    }
    if (folder.empty()) {
        // The system has no Windows folder: the desktop stands in for it.
        char desktop[kStartFolderChars] = {};
        if (DesktopFolder(desktop)) folder = desktop;
    }
    if (given) {
        // The dialog structure only points at this string, so the record must outlive the dialog
        // and initialFolder must not change meanwhile.
        record.initialFolder = folder;
        record.ofn.lpstrInitialDir = record.initialFolder.c_str();
    } else {
        SetCurrentDirectoryA(folder.c_str());
    }
    return 1;
}

}  // namespace files
