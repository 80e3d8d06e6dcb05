// Menus and keyboard accelerators: menu bars and pop-up menus built in code
// or loaded from resource bundles, item states, and accelerator tables.
#pragma once

#include "platform/resource_templates.h"
#include "platform/win_user.h"

#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
#define MFT_RADIOCHECK 0x00000200u
#define MENU_POPUP_CLASS_NAME "#32768"

// The bar's own pictures for MF_BITMAP items (a maximised document's
// system-menu icon and its minimise, restore and close buttons).
#define HBMMENU_SYSTEM 1
#define HBMMENU_MBAR_RESTORE 2
#define HBMMENU_MBAR_MINIMIZE 3
#define HBMMENU_MBAR_CLOSE 5
#define HBMMENU_MBAR_CLOSE_D 6
#define HBMMENU_MBAR_MINIMIZE_D 7

// Menu-bar activation goes through WM_SYSCOMMAND (SC_KEYMENU, SC_MOUSEMENU);
// lParam of SC_KEYMENU is the mnemonic character (0: the bar is only selected).

// wParam of WM_ENTERIDLE while a menu loop waits for input.
#ifndef MSGF_MENU
#define MSGF_MENU 2
#endif

// WM_MENUCHAR answers, in the high word of the result.
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_INVALID_ACCEL_HANDLE 1403L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

extern "C" {
PLATFORM_API HMENU CreateMenu(void);
PLATFORM_API HMENU CreatePopupMenu(void);
// Destroys the menu and the pop-ups it holds.
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL IsMenu(HMENU menu);
PLATFORM_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR item);
PLATFORM_API BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item);
PLATFORM_API BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item);
// RemoveMenu keeps a removed pop-up alive; DeleteMenu destroys it.
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// These two return the previous state bits, or -1 when there is no such item.
PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
PLATFORM_API BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
PLATFORM_API int GetMenuItemCount(HMENU menu);
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
PLATFORM_API int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
PLATFORM_API HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
PLATFORM_API BOOL SetMenu(HWND window, HMENU menu);
PLATFORM_API HMENU GetMenu(HWND window);
PLATFORM_API BOOL DrawMenuBar(HWND window);
// Width in the low word and height in the high word of the check mark.
PLATFORM_API LONG GetMenuCheckMarkDimensions(void);
// Ends the running menu loop (WM_CANCELMODE does the same).
PLATFORM_API BOOL EndMenu(void);
// Screen rectangle of an item of `window`'s bar or of an open pop-up.
PLATFORM_API BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect);
// Runs the pop-up until an item is chosen or the menu is dismissed. With
// TPM_RETURNCMD the chosen command (0 for none) is returned; otherwise it is
// posted to `owner` as WM_COMMAND.
PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

PLATFORM_API HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
PLATFORM_API BOOL DestroyAcceleratorTable(HACCEL table);
PLATFORM_API int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
PLATFORM_API HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
// A key message matching an entry becomes WM_COMMAND (high word 1) to
// `window`; TRUE when the message was an accelerator.
PLATFORM_API int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);
}

#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define LoadMenu LoadMenuA
#define CreateAcceleratorTable CreateAcceleratorTableA
#define CopyAcceleratorTable CopyAcceleratorTableA
#define LoadAccelerators LoadAcceleratorsA
#define TranslateAccelerator TranslateAcceleratorA

namespace platform {
PLATFORM_API HMENU CreateMenuFromTemplate(const MenuTemplate& menu);
PLATFORM_API HACCEL CreateAcceleratorsFromTable(const AcceleratorTable& table);
}  // namespace platform
