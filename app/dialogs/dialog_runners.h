// The free functions every dialog run goes through: modal runs bracketed
// by the application's modal state, modeless creation from the language
// bundle, the common dialogs and the MDI cycling check.
#pragma once

#include "platform/win_commdlg.h"
#include "platform/win_dialog_indirect.h"

// What a file dialog's hook leaves in the file-name buffer when it cannot
// open the chosen file; the wrappers then report a cancel.
#define DLG_FILE_ERROR_SENTINEL "!ERROR OPENING FILE!"

INT_PTR DlgBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DlgBoxResource(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
INT_PTR DlgBoxIndirect(HINSTANCE instance, LPCDLGTEMPLATEA stored, HWND owner, DLGPROC proc);
// The template comes from the class library's resource module; null when
// it is missing (the system is not called).
HWND DlgCreateFromResource(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);

BOOL DlgGetOpenFileName(OPENFILENAMEA* ofn);
BOOL DlgGetSaveFileName(OPENFILENAMEA* ofn);
// A file dialog's request as the program's dialogs fill it: the filter
// (entries separated by NULs, the first chosen), the file buffer holding
// the name to start with, the title (none for an empty one) and the flags.
OPENFILENAMEA DlgFileRequest(HWND owner, const char* filter, char* file, DWORD fileSize, const char* title,
                             DWORD flags);
BOOL DlgPrintDlg(PRINTDLGA* pd);

// Whether the MDI client may cycle to the next document window: not while
// a super dialog or one of its pages owns the interface.
BOOL DlgAllowMdiNext();

// The run-time binding of the common-dialog library; a null entry answers
// 0 (the library could not be bound). Tests replace it.
struct CommonDialogBinding {
    BOOL (*getOpenFileName)(OPENFILENAMEA*) = nullptr;
    BOOL (*getSaveFileName)(OPENFILENAMEA*) = nullptr;
    BOOL (*printDlg)(PRINTDLGA*) = nullptr;
};
CommonDialogBinding& DlgCommonDialogs();
