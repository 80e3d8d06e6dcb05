// Property sheets in wizard mode: pages from dialog templates, created when
// first shown, moved through with Back and Next and closed with Finish or
// Cancel. A wizard runs modally; for tests it answers to the steps
// registered under its caption (platform::AnswerDialog(caption, ...)), and
// those steps reach the sheet's buttons and the current page's controls.
#pragma once

#include "platform/win_commctrl.h"
#include "platform/win_dialog_indirect.h"
#include "platform/win_dialogs.h"

struct PROPSHEETPAGEA;
using LPFNPSPCALLBACKA = UINT(CALLBACK*)(HWND, UINT, PROPSHEETPAGEA*);

#define PSP_DEFAULT 0x00000000u
#define PSP_DLGINDIRECT 0x00000001u
#define PSP_USETITLE 0x00000008u
#define PSP_USECALLBACK 0x00000080u
#define PSPCB_RELEASE 1u
#define PSPCB_CREATE 2u  // the callback answers 0 to keep the page from being made

struct PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCSTR pszTemplate;
        LPCDLGTEMPLATEA pResource;  // PSP_DLGINDIRECT
    };
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKA pfnCallback;
    UINT* pcRefParent;
};
using LPCPROPSHEETPAGEA = const PROPSHEETPAGEA*;

#define PSH_DEFAULT 0x00000000u
#define PSH_PROPSHEETPAGE 0x00000008u
#define PSH_WIZARDHASFINISH 0x00000010u
#define PSH_WIZARD 0x00000020u
#define PSH_USEPSTARTPAGE 0x00000040u
#define PSH_NOAPPLYNOW 0x00000080u
#define PSH_MODELESS 0x00000400u

struct PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCSTR pStartPage;
    };
    LPCPROPSHEETPAGEA ppsp;  // PSH_PROPSHEETPAGE: an array of nPages pages
    void* pfnCallback;
};
using LPCPROPSHEETHEADERA = const PROPSHEETHEADERA*;

// Notifications to the current page (WM_NOTIFY with a PSHNOTIFY); the page
// answers through DWLP_MSGRESULT.
#define PSN_FIRST (0u - 200u)
#define PSN_SETACTIVE (PSN_FIRST - 0u)    // 0 shows the page, -1 skips it
#define PSN_KILLACTIVE (PSN_FIRST - 1u)   // nonzero keeps the page
#define PSN_RESET (PSN_FIRST - 3u)        // the wizard was cancelled
#define PSN_WIZBACK (PSN_FIRST - 6u)      // 0, -1 to stay, or a page's template id
#define PSN_WIZNEXT (PSN_FIRST - 7u)      // 0, -1 to stay, or a page's template id
#define PSN_WIZFINISH (PSN_FIRST - 8u)    // nonzero keeps the wizard open
#define PSN_QUERYCANCEL (PSN_FIRST - 9u)  // nonzero keeps the wizard open

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)

#define PSWIZB_BACK 0x00000001u
#define PSWIZB_NEXT 0x00000002u
#define PSWIZB_FINISH 0x00000004u
#define PSWIZB_DISABLEDFINISH 0x00000008u

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_CANCEL 5

// The wizard's buttons (Cancel is IDCANCEL).
#define ID_PSBACK 0x3023
#define ID_PSNEXT 0x3024
#define ID_PSFINISH 0x3025

#define PropSheet_SetWizButtons(sheet, flags) PostMessageA((sheet), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags))
#define PropSheet_PressButton(sheet, button) PostMessageA((sheet), PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0)
#define PropSheet_GetCurrentPageHwnd(sheet) \
    reinterpret_cast<HWND>(SendMessageA((sheet), PSM_GETCURRENTPAGEHWND, 0, 0))
#define PropSheet_SetCurSel(sheet, page, index) \
    SendMessageA((sheet), PSM_SETCURSEL, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(page))

extern "C" {
// Wizard mode only (PSH_WIZARD with PSH_PROPSHEETPAGE): 1 when the user
// finished, 0 when cancelled, -1 when the wizard cannot be made (another
// mode gives -1 and ERROR_NOT_SUPPORTED).
PLATFORM_API INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
}

#define PropertySheet PropertySheetA
