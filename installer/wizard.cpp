/*
 * Runs the three wizard pages that find an installation, check it and patch it. The pages share
 * one piece of state, the installation folder: it is first read from the registry, can be replaced
 * by typing or browsing, and is used by the copy at the end. Next on the location page is the
 * gate, since the finish page is reached only with a folder whose main program has an accepted
 * version. The refusal message names the stored folder, so the folder is stored before the version
 * is checked.
 */
#include "wizard.h"

#include <cstring>
#include <string>

#include "INSTALL_ids.h"
#include "file_version.h"
#include "install_all.h"
#include "install_layout.h"
#include "install_state.h"
#include "launcher.h"
#include "platform/win_commdlg.h"
#include "platform/paths.h"
#include "platform/win_files.h"
#include "platform/win_prsht.h"
#include "platform/win_registry.h"

namespace install {
namespace {

constexpr const char* kDestinationKey = "Software\\MyCompany\\MyProduct\\UserInfo\\";
// This value is read when the location page is created; if it names an existing folder, it
// replaces the one read from kDestinationKey.
constexpr const char* kProductKey = "Software\\Quarn\\Vellomar\\99.0";

// A REG_SZ value of HKLM, at most `size` bytes; empty when it cannot be read.
std::string MachineText(const char* keyName, const char* valueName, DWORD size)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    // One zero byte more than the query may fill, so a value stored without its NUL still ends.
    std::string data(size + 1, '\0');
    DWORD type = 0, got = size;
    const LONG status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &got);
    RegCloseKey(key);
    // A value longer than the buffer makes the query fail as well, so it counts as absent and is
    // never used cut short.
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return {};
    data.resize(got < size ? got : size);
    return std::string(data.c_str());  // a terminating NUL after the data read
}

bool FolderExists(const std::string& folder)
{
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Tell(HWND owner, UINT text, const std::string& argument)
{
    MessageBoxA(owner, FormatText(text, argument).c_str(), LoadText(IDS_INSTALL_ERROR).c_str(), MB_ICONERROR);
}

// Nothing is put between the two parts, so the folder has to end in a separator: "/opt/v/" gives
// "/opt/v/bin/vellomar".
std::string MainProgramOf(const std::string& folder) { return folder + kMainProgram; }

HWND SheetOf(HWND page) { return GetParent(page); }

// A page cannot return its answer directly: the sheet reads it from DWLP_MSGRESULT, and TRUE says
// that it is there. For PSN_WIZNEXT, 0 moves on and -1 stays on the page.
INT_PTR Answer(HWND page, LONG_PTR result)
{
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

// The folder a picked main program belongs to: the one above its bin/.
std::string InstallationOfProgram(const std::string& program)
{
    std::string folder = FolderOf(program);
    const std::string bin = "bin/";
    // A folder that is nothing but "bin/" is kept, as cutting it would leave an empty name.
    // "/opt/v/bin/vellomar" ends up as "/opt/v/".
    if (folder.size() > bin.size()) {
        std::string last = folder.substr(folder.size() - bin.size());
        last.back() = '/';
        if (platform::NamesEqualNoCase(last, bin))
            folder.resize(folder.size() - bin.size());
    }
    return folder;
}

INT_PTR CALLBACK WelcomeProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return message == WM_INITDIALOG;
    // The buttons belong to the sheet and keep the state of the page before, so each page sets its
    // own whenever it becomes active.
    if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE)
        PropSheet_SetWizButtons(SheetOf(page), PSWIZB_NEXT);
    return Answer(page, 0);
}

// Next on the location page: the typed folder becomes the installation
// folder when it fits and holds an accepted main program.
bool TakeLocation(HWND page)
{
    HWND edit = GetDlgItem(page, IDC_INSTALL_FOLDER);
    // The length leaves out the NUL that GetWindowTextA writes, hence one more; the string is cut
    // back to the text afterwards.
    std::string typed(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    GetWindowTextA(edit, typed.data(), static_cast<int>(typed.size()));
    typed.resize(std::char_traits<char>::length(typed.c_str()));
    const std::string folder = WithSeparator(typed);
    // A folder that does not fit is not stored and the earlier one stays. The message shows the
    // text as typed, without an added separator.
    if (!SetInstallFolder(folder)) {
        Tell(SheetOf(page), IDS_INSTALL_FOLDER_TOO_LONG, typed);
        return false;
    }
    if (!InstallCheckVersion(SheetOf(page), MainProgramOf(folder).c_str()))
        return false;
    // The launcher is closed only for an accepted folder, and before the finish page can start to
    // copy files.
    CloseLauncher();
    return true;
}

INT_PTR CALLBACK LocationProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const std::string proposed = MachineText(kProductKey, "Path", kFolderSize);
        // Only the existence of the folder counts here; its version is checked on Next. The field
        // is filled later, when the page becomes active.
        if (!proposed.empty() && FolderExists(proposed))
            SetInstallFolder(proposed);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_INSTALL_CHANGE && HIWORD(wParam) == BN_CLICKED && InstallBrowseFolder(SheetOf(page)))
            SetDlgItemTextA(page, IDC_INSTALL_FOLDER, InstallFolder());
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
            PropSheet_SetWizButtons(SheetOf(page), PSWIZB_BACK | PSWIZB_NEXT);
            // The field is filled from the stored folder on each activation, so coming Back from
            // the finish page shows what was accepted.
            SetDlgItemTextA(page, IDC_INSTALL_FOLDER, InstallFolder());
            return Answer(page, 0);
        case PSN_WIZNEXT: return Answer(page, TakeLocation(page) ? 0 : -1);
        default: return Answer(page, 0);
        }
    default: return FALSE;
    }
}

void Finish(HWND page)
{
    HWND sheet = SheetOf(page);
    // The copy runs inside the notification, and the wizard is answered only when it is over. A
    // failure is told, and the list of fixes is then left out.
    if (!InstallAllFiles(page)) {
        MessageBoxA(sheet, LoadText(IDS_INSTALL_FAILED).c_str(), LoadText(IDS_INSTALL_ERROR).c_str(), MB_ICONERROR);
        return;
    }
    MessageBoxA(sheet, LoadText(IDS_INSTALL_DONE).c_str(), LoadText(IDS_INSTALL_DONE_CAPTION).c_str(), MB_OK);
    // The page still exists here, so the check box can be read after the message box has closed.
    if (IsDlgButtonChecked(page, IDC_INSTALL_SHOW_FIXES) == BST_CHECKED)
        ShowFixesList(InstallFolder());
}

INT_PTR CALLBACK FinishProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return message == WM_INITDIALOG;
    switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
    case PSN_SETACTIVE: PropSheet_SetWizButtons(SheetOf(page), PSWIZB_BACK | PSWIZB_FINISH); break;
    case PSN_WIZFINISH: Finish(page); break;
    default: break;
    }
    // Finish gets 0 whether the copy worked or not, so the wizard closes in both cases.
    return Answer(page, 0);
}

}  // namespace

void ReadDestinationPath()
{
    const std::string folder = MachineText(kDestinationKey, "DestinationPath", kFolderSize - 1);
    // Without a readable value the folder stays as it was.
    if (!folder.empty())
        SetInstallFolder(folder);
}

bool InstallCheckVersion(HWND owner, const char* programPath)
{
    // A missing or unstamped program has an empty version string, which is refused like a wrong
    // release.
    if (VersionAccepted(VersionString(programPath)))
        return true;
    if (owner)
        Tell(owner, IDS_INSTALL_NOT_RELEASE, InstallFolder());
    return false;
}

int InstallBrowseFolder(HWND owner)
{
    // The dialog is given a bare file name, so the current directory decides where it starts.
    SetCurrentDirectoryA(InstallFolder());
    char file[260] = {};
    std::strcpy(file, kMainProgramName);
    char title[512] = {};
    // Pairs of label and pattern, each ended by a NUL; the NUL the compiler adds to the literal is
    // the second one that closes the list.
    static const char kFilter[] = "Vellomar Directory\0vellomar\0";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // The dialog comes back after each refusal, with the last pick still in the buffer, until a
    // program is accepted or the user cancels.
    for (;;) {
        if (!GetOpenFileNameA(&ofn))
            return 0;
        const std::string folder = InstallationOfProgram(file);
        if (!SetInstallFolder(folder)) {
            Tell(owner, IDS_INSTALL_FOLDER_TOO_LONG, folder);
            continue;
        }
        if (InstallCheckVersion(owner, MainProgramOf(folder).c_str()))
            return 1;
    }
}

INT_PTR RunWizard(HWND owner)
{
    struct PageOf {
        int id;
        DLGPROC proc;
    };
    // The order of this table is the order of the pages; its length has to agree with the array,
    // the loop and nPages below.
    static const PageOf kPages[] = {
        {IDD_INSTALL_WELCOME, WelcomeProc}, {IDD_INSTALL_LOCATION, LocationProc}, {IDD_INSTALL_FINISH, FinishProc}};
    PROPSHEETPAGEA pages[3]{};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEA);
        pages[i].hInstance = Resources();
        pages[i].pszTemplate = MAKEINTRESOURCE(kPages[i].id);
        pages[i].pfnDlgProc = kPages[i].proc;
    }
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE makes the sheet read ppsp as an array of page structures instead of
    // handles.
    header.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = Resources();
    header.pszCaption = kWizardCaption;
    header.nPages = 3;
    header.nStartPage = 0;
    header.ppsp = pages;
    // The call returns only after the wizard has closed, so the page array may live on the stack.
    return PropertySheetA(&header);
}

}  // namespace install
