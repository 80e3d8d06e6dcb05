// The shared dialog library (component 2, qrdlgn03): gives the program's
// dialogs one font and one way to reach help. Before it sets its font on a
// control, or subclasses a control, it asks the dialog with the registered
// messages "QRNDLG_SETFONT" / "QRNDLG_SUBCLASSWND" (wParam the control,
// lParam a pointer to a 32-bit flag the dialog clears to refuse). A
// subclassed control sends "QRNDLG_HELP" (wParam the control's id, lParam
// the control) to its dialog when F1 is pressed in it.
//
// The program binds the entries by ordinal; this platform resolves entries
// by name only, so each ordinal has one exported name (QrDlgEntryName).
#pragma once

#include <cstdint>

#include "platform/win_gdi.h"
#include "platform/win_user.h"

#define QRNDLG_MSG_HELP "QRNDLG_HELP"
#define QRNDLG_MSG_SUBCLASSWND "QRNDLG_SUBCLASSWND"
#define QRNDLG_MSG_SETFONT "QRNDLG_SETFONT"

// Option bits (entry 103).
#define QRDLG_OPT_SETFONT 0x1u    // set the default font on the controls
#define QRDLG_OPT_SUBCLASS 0x2u   // subclass controls (F1 → QRNDLG_HELP)
#define QRDLG_OPT_CENTER 0x4u     // centre a dialog on its owner when it is prepared
#define QRDLG_OPT_AUTO 0x8u       // prepare each dialog when it is first activated
#define QRDLG_OPT_ALL 0xFu

// A control class the library treats as its own kind (entry 109).
#define QRDLG_KIND_LIST 1
#define QRDLG_KIND_COMBO 3
struct QrDlgClassRecord {
    const char* className;
    int kind;
};

// Entry types, by ordinal.
using QrDlgStartFn = BOOL (*)(HINSTANCE program);                          // 100
using QrDlgEndFn = void (*)();                                              // 101
using QrDlgPrepareDialogFn = int (*)(HWND dialog);                          // 102: controls touched, -1 not a window
using QrDlgSetOptionsFn = DWORD (*)(DWORD reserved, DWORD bits);            // 103: previous bits
using QrDlgGetOptionsFn = DWORD (*)();                                      // 104
using QrDlgSetOwnerFn = HWND (*)(HWND frame);                               // 105: previous owner
using QrDlgIsPreparedFn = BOOL (*)(HWND dialog);                            // 106
using QrDlgGetFontFn = HFONT (*)();                                         // 107
using QrDlgRegisterClassesFn = int (*)(const QrDlgClassRecord* records, int count);  // 109: classes kept
using QrDlgClassKindFn = int (*)(LPCSTR className);                         // 110: 0 unknown
using QrDlgUnprepareDialogFn = int (*)(HWND dialog);                        // 111: controls released
using QrDlgSetDefaultFontFn = BOOL (*)(const LOGFONTA* font);               // 112

// The exported name standing for an ordinal, or null for one the library
// does not have.
inline const char* QrDlgEntryName(int ordinal) {
    switch (ordinal) {
    case 100: return "QrDlgStart";
    case 101: return "QrDlgEnd";
    case 102: return "QrDlgPrepareDialog";
    case 103: return "QrDlgSetOptions";
    case 104: return "QrDlgGetOptions";
    case 105: return "QrDlgSetOwner";
    case 106: return "QrDlgIsPrepared";
    case 107: return "QrDlgGetFont";
    case 109: return "QrDlgRegisterClasses";
    case 110: return "QrDlgClassKind";
    case 111: return "QrDlgUnprepareDialog";
    case 112: return "QrDlgSetDefaultFont";
    default: return nullptr;
    }
}
