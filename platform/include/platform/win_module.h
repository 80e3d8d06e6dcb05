// Loading code libraries and resource bundles by their desktop names, and
// reading file version stamps.
//
// Name rule: "X.DLL" (any case, with or without a folder) is the code library
// x.so (or libx.so), else the resource bundle x.vrb. A name with a folder
// must be absolute and is looked up in that folder, then in its vellomar/
// subfolder; a bare name only in the platform's own lib/ and lib/vellomar/
// folders (and the program's ../lib and ../lib/vellomar), never along a
// search path. KERNEL32.DLL, USER32.DLL, VERSION.DLL and the other system
// names give the platform itself.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// A generic function pointer; cast it to the entry's real type.
using FARPROC = void (*)();
using PUINT = UINT*;

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;  // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_DLL 0x00000002u

extern "C" {
PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
PLATFORM_API HMODULE LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags);
// Reference counted: the library is unloaded at the last FreeLibrary.
PLATFORM_API BOOL FreeLibrary(HMODULE module);
// By name only; an ordinal (MAKEINTRESOURCE) fails with ERROR_PROC_NOT_FOUND.
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// NULL gives the main program. Does not add a reference.
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// NULL gives the main program's file; the path is in code page 1252.
PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The version information of a file, read from its version stamp without
// running its code. "\\" in VerQueryValueA gives the VS_FIXEDFILEINFO.
PLATFORM_API DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
PLATFORM_API BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
PLATFORM_API BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);
}

namespace platform {
// The module (code library or program) that contains an address, or nullptr.
PLATFORM_API HMODULE ModuleOfAddress(const void* address);
// Reads the version stamp (VELLOMAR_VERSION_STAMP) of a library file.
PLATFORM_API bool FileVersionOf(const char* path, WORD* major, WORD* minor, WORD* build, WORD* revision);
}  // namespace platform

#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
