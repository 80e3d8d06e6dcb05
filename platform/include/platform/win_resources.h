// Resources of language bundles: strings, RCDATA and custom types, templates,
// images. A bundle is opened with LoadLibrary ("EXPSTREN.DLL" finds
// expstren.vrb) or platform::LoadLanguageBundle, and read with these calls.
//
// Resource names and types are a number (MAKEINTRESOURCE(n) or the text
// "#n") or a name, compared without regard to case. Handles that
// LoadResource returns are resource handles: LockResource reads them and
// they stay valid until the bundle is freed; they are not memory handles for
// GlobalLock. FreeResource does nothing and returns FALSE, as in Win32.
#pragma once

#include "platform/win_types.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

extern "C" {
// Copies string `id` into `buffer`: at most size-1 characters, always
// NUL-terminated; returns the number copied. A missing string gives 0 and an
// empty buffer; size 0 (or less) gives 0 and leaves the buffer untouched.
PLATFORM_API int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
PLATFORM_API HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
PLATFORM_API HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
PLATFORM_API LPVOID LockResource(HGLOBAL resource);
PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
PLATFORM_API BOOL FreeResource(HGLOBAL resource);
}

#define LoadString LoadStringA
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA

namespace platform {
// Opens <stem><languageCode>.DLL through LoadLibraryA (folder empty or NULL:
// the program's library folders), falling back to <stem>EN.DLL; NULL with
// the last error of the English attempt when neither exists.
PLATFORM_API HMODULE LoadLanguageBundle(const char* folder, const char* stem, const char* languageCode);
}  // namespace platform
