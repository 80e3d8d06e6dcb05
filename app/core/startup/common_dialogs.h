// The system's common dialogs ("comdlg32.dll"), bound by entry name when
// the program first needs one of them.
#pragma once

#include "platform/win_commdlg.h"
#include "platform/win_module.h"

namespace app {

class CommDlgLibrary {
public:
    // Loads the library and binds its nine entries; throws the class
    // library's file exception (generic cause) when the library or one of
    // its entries is missing.
    explicit CommDlgLibrary(const char* file = "comdlg32.dll");
    ~CommDlgLibrary();
    CommDlgLibrary(const CommDlgLibrary&) = delete;
    CommDlgLibrary& operator=(const CommDlgLibrary&) = delete;

    HMODULE module = nullptr;
    decltype(&GetOpenFileNameA) getOpenFileName = nullptr;
    decltype(&GetSaveFileNameA) getSaveFileName = nullptr;
    decltype(&PrintDlgA) printDlg = nullptr;
    decltype(&ChooseFontA) chooseFont = nullptr;
    decltype(&FindTextA) findText = nullptr;
    decltype(&GetFileTitleA) getFileTitle = nullptr;
    decltype(&PageSetupDlgA) pageSetupDlg = nullptr;
    decltype(&ReplaceTextA) replaceText = nullptr;
    decltype(&CommDlgExtendedError) extendedError = nullptr;
};

// The program's binding, made on first use (may throw as above) and kept
// until exit.
CommDlgLibrary& AppCommDlgLibrary();

// Each binds the library when it is not bound yet and returns the entry's
// result for the caller's arguments.
BOOL CdlgGetOpenFileName(OPENFILENAMEA* ofn);
BOOL CdlgGetSaveFileName(OPENFILENAMEA* ofn);
BOOL CdlgPrintDlg(PRINTDLGA* pd);
HWND CdlgFindText(FINDREPLACEA* fr);
short CdlgGetFileTitle(const char* file, char* title, WORD size);
BOOL CdlgPageSetupDlg(PAGESETUPDLGA* psd);
HWND CdlgReplaceText(FINDREPLACEA* fr);
DWORD CdlgExtendedError();

}  // namespace app
