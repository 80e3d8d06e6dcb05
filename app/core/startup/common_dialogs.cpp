/*
 * Reaches the system's common dialogs through function pointers looked up at run time. The first
 * wrapper called makes the shared CommDlgLibrary, whose constructor fills all the pointers or
 * throws, so the wrappers call through them without testing for null.
 */
#include "common_dialogs.h"

#include "library_binding.h"

namespace app {
namespace {

// Entry is deduced from the member, so each pointer keeps its function's exact type, and every
// missing entry is reported with the same generic cause.
template <class Entry>
void Bind(HMODULE module, const char* name, Entry* entry) {
    BindLibraryEntry(module, name, entry, CFileException::generic);
}

}  // namespace

CommDlgLibrary::CommDlgLibrary(const char* file) {
    module = LoadLibraryA(file);
    // This throws, so no binding is tried on a null module.
    if (!module) AfxThrowFileException(CFileException::generic, -1, file);
    Bind(module, "GetOpenFileNameA", &getOpenFileName);
    Bind(module, "GetSaveFileNameA", &getSaveFileName);
    Bind(module, "PrintDlgA", &printDlg);
    Bind(module, "ChooseFontA", &chooseFont);
    Bind(module, "FindTextA", &findText);
    Bind(module, "GetFileTitleA", &getFileTitle);
    Bind(module, "PageSetupDlgA", &pageSetupDlg);
    Bind(module, "ReplaceTextA", &replaceText);
    Bind(module, "CommDlgExtendedError", &extendedError);
}

CommDlgLibrary::~CommDlgLibrary() {
    if (module) FreeLibrary(module);
}

CommDlgLibrary& AppCommDlgLibrary() { return LibraryBoundOnFirstUse<CommDlgLibrary>(); }

// In this and the following wrappers a failed first binding arrives as an exception, not as a
// FALSE or null result.
BOOL CdlgGetOpenFileName(OPENFILENAMEA* ofn) { return AppCommDlgLibrary().getOpenFileName(ofn); }
BOOL CdlgGetSaveFileName(OPENFILENAMEA* ofn) { return AppCommDlgLibrary().getSaveFileName(ofn); }
BOOL CdlgPrintDlg(PRINTDLGA* pd) { return AppCommDlgLibrary().printDlg(pd); }
HWND CdlgFindText(FINDREPLACEA* fr) { return AppCommDlgLibrary().findText(fr); }
short CdlgGetFileTitle(const char* file, char* title, WORD size) {
    return AppCommDlgLibrary().getFileTitle(file, title, size);
}
BOOL CdlgPageSetupDlg(PAGESETUPDLGA* psd) { return AppCommDlgLibrary().pageSetupDlg(psd); }
HWND CdlgReplaceText(FINDREPLACEA* fr) { return AppCommDlgLibrary().replaceText(fr); }
// Tells a cancelled dialog, which gives zero, from one that failed. It must be asked before
// another dialog call replaces the code.
DWORD CdlgExtendedError() { return AppCommDlgLibrary().extendedError(); }

}  // namespace app
