/*
 * Runs the copy rule over the patch's file table while driving the finish page's bar and status
 * text, and opens the list of fixes on request. Source and target share one relative path, joined
 * to the patch folder and the installation folder. The installation folder must therefore be set,
 * with its closing separator, before InstallAllFiles is called.
 */
#include "install_all.h"

#include <string>

#include "INSTALL_ids.h"
#include "copy_rule.h"
#include "install_layout.h"
#include "install_state.h"
#include "platform/win_commctrl.h"
#include "platform/win_dialogs.h"
#include "platform/win_process.h"
#include "platform/win_registry.h"

namespace install {
namespace {

// Thirteen files and one closing step make 14 steps, and at the progress bar's default step of 10
// that is 140.
constexpr int kProgressEnd = 140;
constexpr const char* kTextEditor = "xdg-open";

bool InstallUpdateFile(const std::string& patchFolder, const PatchFile& file)
{
    const std::string source = patchFolder + file.path;
    const std::string target = std::string(InstallFolder()) + file.path;
    return InstallCopyIfNewer(source.c_str(), target.c_str());
}

// Only the key's presence is tested; its value is not read.
bool HtmlHasAssociation()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

bool InstallAllFiles(HWND page)
{
    HWND progress = GetDlgItem(page, IDC_INSTALL_PROGRESS), status = GetDlgItem(page, IDC_INSTALL_STATUS);
    ShowWindow(GetDlgItem(page, IDC_INSTALL_SHOW_FIXES), SW_HIDE);
    ShowWindow(progress, SW_SHOW);
    // Painted at once, because the copying loop below does not return to the message loop between
    // files.
    UpdateWindow(progress);
    ShowWindow(status, SW_SHOW);
    const std::string patchFolder = PatchFolder();
    SendMessageA(progress, PBM_SETRANGE, 0, MAKELPARAM(0, kProgressEnd));
    for (const PatchFile& file : kPatchFiles) {
        SetWindowTextA(status, FormatText(IDS_INSTALL_UPDATING, file.path).c_str());
        UpdateWindow(status);
        // Files replaced before the failure stay replaced, and the bar stays where it was.
        if (!InstallUpdateFile(patchFolder, file))
            return false;
        SendMessageA(progress, PBM_STEPIT, 0, 0);
    }
    SendMessageA(progress, PBM_STEPIT, 0, 0);
    return true;
}

// The folder is joined to the file name as it stands, so it must end in a separator.
void ShowFixesList(const char* folder)
{
    const std::string base = std::string(folder) + kFixesList;
    if (HtmlHasAssociation()) {
        const std::string page = base + ".htm";
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        // Keeps the shell from showing its own error box if the page cannot be opened.
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpFile = page.c_str();
        info.lpDirectory = folder;
        info.nShow = SW_SHOWNORMAL;
        ShellExecuteExA(&info);
        return;
    }
    // The editor and the file as an argument vector: a folder with blanks
    // stays one argument.
    WinExec(platform::JoinCommandLine({kTextEditor, base + ".txt"}).c_str(), SW_SHOWNORMAL);
}

}  // namespace install
