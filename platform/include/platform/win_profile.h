// INI profile functions and the international settings. A bare file name
// ("QUARN.INI") names a file of the settings folder; WIN.INI and SYSTEM.INI
// live there too. A missing WIN.INI [intl] entry is answered from the Linux
// locale, with US English as the final default.
#pragma once

#include "platform/win_types.h"

using LANGID = WORD;
using LCTYPE = DWORD;

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#define LOCALE_NOUSEROVERRIDE 0x80000000u

#define LOCALE_ILANGUAGE 0x0001
#define LOCALE_SLANGUAGE 0x0002
#define LOCALE_SABBREVLANGNAME 0x0003
#define LOCALE_ICOUNTRY 0x0005
#define LOCALE_SCOUNTRY 0x0006
#define LOCALE_IDEFAULTCODEPAGE 0x000B
#define LOCALE_SLIST 0x000C
#define LOCALE_IMEASURE 0x000D
#define LOCALE_SDECIMAL 0x000E
#define LOCALE_STHOUSAND 0x000F
#define LOCALE_IDIGITS 0x0011
#define LOCALE_ILZERO 0x0012
#define LOCALE_SCURRENCY 0x0014
#define LOCALE_ICURRDIGITS 0x0019
#define LOCALE_ICURRENCY 0x001B
#define LOCALE_INEGCURR 0x001C
#define LOCALE_SDATE 0x001D
#define LOCALE_STIME 0x001E
#define LOCALE_SSHORTDATE 0x001F
#define LOCALE_SLONGDATE 0x0020
#define LOCALE_IDATE 0x0021
#define LOCALE_ITIME 0x0023
#define LOCALE_ITLZERO 0x0025
#define LOCALE_S1159 0x0028
#define LOCALE_S2359 0x0029
#define LOCALE_SENGLANGUAGE 0x1001
#define LOCALE_SENGCOUNTRY 0x1002
#define LOCALE_STIMEFORMAT 0x1003
#define LOCALE_IDEFAULTANSICODEPAGE 0x1004

extern "C" {
PLATFORM_API DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size);
PLATFORM_API UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
PLATFORM_API BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text);

PLATFORM_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                            DWORD size, LPCSTR fileName);
PLATFORM_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
PLATFORM_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR fileName);
PLATFORM_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
PLATFORM_API DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);

// Locale information for LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, 0 and the
// user's language id comes from the WIN.INI [intl] values; 1033 (US English)
// always gives the US values. Returns the characters written with the NUL, or
// the size needed when `size` is 0; 0 on failure.
PLATFORM_API int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int size);
PLATFORM_API LANGID GetUserDefaultLangID(void);
PLATFORM_API LANGID GetSystemDefaultLangID(void);
PLATFORM_API LCID GetUserDefaultLCID(void);
PLATFORM_API LCID GetSystemDefaultLCID(void);
}
