// The clipboard: formats kept in the process, with text shared through the
// desktop clipboard of the display backend.
#pragma once

#include <string>

#include "platform/win_user.h"

// Standard formats.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PENDATA 10
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_DSPBITMAP 0x0082
#define CF_DSPMETAFILEPICT 0x0083
#define CF_DSPENHMETAFILE 0x008E
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307

#define ERROR_CLIPBOARD_NOT_OPEN 1418L

extern "C" {
PLATFORM_API BOOL OpenClipboard(HWND owner);
PLATFORM_API BOOL CloseClipboard(void);
PLATFORM_API BOOL EmptyClipboard(void);
PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
PLATFORM_API HANDLE GetClipboardData(UINT format);
PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
PLATFORM_API UINT EnumClipboardFormats(UINT format);
PLATFORM_API int CountClipboardFormats(void);
PLATFORM_API int GetPriorityClipboardFormat(UINT* formats, int count);
PLATFORM_API UINT RegisterClipboardFormatA(LPCSTR name);
PLATFORM_API int GetClipboardFormatNameA(UINT format, LPSTR name, int size);
PLATFORM_API HWND GetClipboardOwner(void);
PLATFORM_API HWND GetOpenClipboardWindow(void);
}

#define RegisterClipboardFormat RegisterClipboardFormatA
#define GetClipboardFormatName GetClipboardFormatNameA

namespace platform {
// Frees every format held and closes the clipboard (between tests); the
// desktop clipboard keeps its text.
PLATFORM_API void ResetClipboard();
// The CF_TEXT on the clipboard (opened for `owner` and closed again); empty
// when there is none or the clipboard is busy.
PLATFORM_API std::string ClipboardText(HWND owner);
// False when the desktop clipboard holds text with characters the code page
// has no form for (such text is refused whole, never pasted with stand-ins).
PLATFORM_API bool DesktopTextFitsCodePage();
}  // namespace platform
