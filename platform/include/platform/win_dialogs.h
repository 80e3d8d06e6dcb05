// Dialog boxes built from the dialog templates of resource bundles: the
// dialog class, the default dialog procedure, the modal loop, keyboard
// navigation between controls, the item helpers, and the scripted answers
// tests register for dialogs (platform::AnswerDialog).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/resource_templates.h"
#include "platform/win_controls.h"
#include "platform/win_system.h"
#include "platform/win_user.h"

using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L

// Window bytes of the dialog class: the message result, the dialog
// procedure and a word for the program, each pointer-sized.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DWL_DLGPROC DWLP_DLGPROC
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 24

#define DIALOG_CLASS_NAME "#32770"

// Dialog messages and results.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B
#define WM_NEXTDLGCTL 0x0028

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDC_STATIC (-1)

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif

// Message boxes (MB_OK and the icons are in win_system.h).
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
// The answer key scripted answers use for message boxes.
#define MESSAGE_BOX_ANSWER_KEY "MESSAGEBOX"

extern "C" {
// The button pressed (IDOK, IDYES ...); 0 when the box cannot be shown.
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
PLATFORM_API HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                                     LPARAM param);
// -1 when the dialog cannot be created.
PLATFORM_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                                     LPARAM param);
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
PLATFORM_API LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
PLATFORM_API LONG GetDialogBaseUnits(void);

PLATFORM_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
PLATFORM_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);
PLATFORM_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
PLATFORM_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
}

#define MessageBox MessageBoxA
#define CreateDialogParam CreateDialogParamA
#define CreateDialogA(inst, name, parent, proc) CreateDialogParamA(inst, name, parent, proc, 0)
#define CreateDialog CreateDialogA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxA(inst, name, owner, proc) DialogBoxParamA(inst, name, owner, proc, 0)
#define DialogBox DialogBoxA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA

namespace platform {

// Creates a dialog from a decoded template; modeless (the caller owns it).
PLATFORM_API HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND parent,
                                           DLGPROC proc, LPARAM param);
// Runs a decoded template as a modal dialog; `answerKey` names the scripted
// answer to use ("#<id>" or a template name; empty: none).
PLATFORM_API INT_PTR RunDialogFromTemplate(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND owner,
                                           DLGPROC proc, LPARAM param, const std::string& answerKey);

// Scripted answers for tests: once registered for a template, every modal
// dialog of that template runs for real and then gets these steps, in
// order, through its controls as a user would give them. A dialog the steps
// leave open ends with -1 and ERROR_CANCELLED, so a test cannot hang on it.
struct PLATFORM_API DialogStep {
    std::function<void(HWND dialog)> apply;
    static DialogStep SetText(int id, std::string text);       // typed text, EN_CHANGE
    static DialogStep Check(int id, UINT state);               // BM_SETCHECK, BN_CLICKED
    static DialogStep Select(int id, int index);               // list or combo choice, selection change
    static DialogStep Press(int id);                           // a click on a button
    static DialogStep Key(int virtualKey);                     // a key pressed and released through the dialog manager
    static DialogStep Run(std::function<void(HWND)> action);   // anything else
};
PLATFORM_API void AnswerDialog(int templateId, std::vector<DialogStep> steps);
PLATFORM_API void AnswerDialog(const char* templateName, std::vector<DialogStep> steps);
// The dialog cannot be shown: DialogBoxParam returns -1 without creating it.
PLATFORM_API void RefuseDialog(int templateId);
PLATFORM_API void ClearDialogAnswers();
// Template keys of the modal dialogs run since the last ClearDialogAnswers.
PLATFORM_API std::vector<std::string> DialogsShown();

}  // namespace platform
