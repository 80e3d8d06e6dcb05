// Character sets and text: the system's ANSI code page 1252, the OEM code page
// (437 or 850), case mapping, character classes, a fixed case-insensitive
// order, conversions to and from UTF-16 and UTF-8, and wsprintf.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/win_types.h"

using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPCCH = const char*;
using LPCWCH = const WCHAR*;

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_INVARIANT 0x007F

// CompareStringA flags and results.
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define SORT_STRINGSORT 0x00001000
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// GetStringTypeA classes.
#define CT_CTYPE1 0x00000001
#define C1_UPPER 0x0001
#define C1_LOWER 0x0002
#define C1_DIGIT 0x0004
#define C1_SPACE 0x0008
#define C1_PUNCT 0x0010
#define C1_CNTRL 0x0020
#define C1_BLANK 0x0040
#define C1_XDIGIT 0x0080
#define C1_ALPHA 0x0100
#define C1_DEFINED 0x0200

#define ERROR_INVALID_FLAGS 1004L

extern "C" {
// ANSI <-> OEM. Source and destination may be the same buffer.
PLATFORM_API BOOL CharToOemA(LPCSTR src, LPSTR dst);
PLATFORM_API BOOL OemToCharA(LPCSTR src, LPSTR dst);
PLATFORM_API BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD length);
PLATFORM_API BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length);

// A pointer whose upper bits are zero is one character in its low byte.
PLATFORM_API LPSTR CharUpperA(LPSTR text);
PLATFORM_API LPSTR CharLowerA(LPSTR text);
PLATFORM_API DWORD CharUpperBuffA(LPSTR text, DWORD length);
PLATFORM_API DWORD CharLowerBuffA(LPSTR text, DWORD length);
PLATFORM_API BOOL IsCharAlphaA(CHAR c);
PLATFORM_API BOOL IsCharAlphaNumericA(CHAR c);
PLATFORM_API BOOL IsCharUpperA(CHAR c);
PLATFORM_API BOOL IsCharLowerA(CHAR c);
PLATFORM_API LPSTR CharNextA(LPCSTR current);
PLATFORM_API LPSTR CharPrevA(LPCSTR start, LPCSTR current);
PLATFORM_API BOOL IsDBCSLeadByte(BYTE c);

PLATFORM_API int lstrcmpA(LPCSTR a, LPCSTR b);
PLATFORM_API int lstrcmpiA(LPCSTR a, LPCSTR b);
PLATFORM_API int lstrlenA(LPCSTR text);
PLATFORM_API LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
PLATFORM_API LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength);
PLATFORM_API LPSTR lstrcatA(LPSTR dst, LPCSTR src);
// Counts of -1 mean NUL-terminated; a NUL also ends a counted string.
PLATFORM_API int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int countA, LPCSTR b, int countB);

PLATFORM_API BOOL GetStringTypeA(LCID locale, DWORD infoType, LPCSTR text, int count, LPWORD types);
PLATFORM_API BOOL GetStringTypeExA(LCID locale, DWORD infoType, LPCSTR text, int count, LPWORD types);

PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int count, LPWSTR wide, int wideCount);
PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR text, int count,
                                     LPCCH defaultChar, LPBOOL usedDefaultChar);

// Writes at most 1024 bytes with the NUL; returns the characters written.
PLATFORM_API int wsprintfA(LPSTR out, LPCSTR format, ...);
PLATFORM_API int wvsprintfA(LPSTR out, LPCSTR format, va_list args);
}

namespace platform {
// Chooses the OEM code page: 437 (the default) or 850. False for others.
PLATFORM_API bool SetOemCodePage(UINT codePage);
PLATFORM_API UINT GetOemCodePage();
// ANSI <-> one named OEM code page (437 or 850; any other page means the
// chosen one), whatever page is chosen. Best fit as CharToOemBuffA;
// source and destination may be the same buffer.
PLATFORM_API void AnsiToOemPage(const char* src, char* dst, size_t length, UINT codePage);
PLATFORM_API void OemPageToAnsi(const char* src, char* dst, size_t length, UINT codePage);
PLATFORM_API char AnsiUpper(char c);
PLATFORM_API char AnsiLower(char c);
// The weight lstrcmpiA gives a 1252 byte: equal for the two cases of a
// letter, increasing in the fixed order described in text_collate.cpp.
PLATFORM_API uint16_t AnsiCollationKey(unsigned char c);
}  // namespace platform

#define CharToOem CharToOemA
#define OemToChar OemToCharA
#define CharToOemBuff CharToOemBuffA
#define OemToCharBuff OemToCharBuffA
#define CharUpper CharUpperA
#define CharLower CharLowerA
#define CharUpperBuff CharUpperBuffA
#define CharLowerBuff CharLowerBuffA
#define IsCharAlpha IsCharAlphaA
#define IsCharAlphaNumeric IsCharAlphaNumericA
#define IsCharUpper IsCharUpperA
#define IsCharLower IsCharLowerA
#define CharNext CharNextA
#define CharPrev CharPrevA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define CompareString CompareStringA
#define GetStringType GetStringTypeA
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
