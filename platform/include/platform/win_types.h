// Basic Windows-style types and constants shared by the whole platform layer.
// Layout rule: in-memory structs use natural 64-bit types; handles that must fit
// in 4-byte fields (memory handles) are 32-bit ids carried in a pointer-sized
// opaque type, converted with HandleToU32/U32ToHandle.
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps the symbol exported from a shared library even when the build hides symbols by default
// (GCC and Clang syntax).
#define PLATFORM_API __attribute__((visibility("default")))
#define WINAPI
#define CALLBACK
#define APIENTRY
#define FAR
#define NEAR
#define CONST const

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int;
using BOOLEAN = uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;
using LCID = uint32_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;
using PLONG = LONG*;
using LPINT = int*;
using LPUINT = UINT*;

#ifndef TRUE
// BOOL is a plain int and a function may report success with another nonzero value, so test for
// nonzero rather than for equality with TRUE.
#define TRUE 1
#define FALSE 0
#endif

#define MAX_PATH 260

// Gives each handle its own incomplete struct, so passing an HDC where an HWND is expected does
// not compile. A handle converts to HANDLE (void*) by itself; the way back needs a cast.
#define DECLARE_PLATFORM_HANDLE(name) \
    struct name##__;                  \
    using name = name##__*

using HANDLE = void*;
using LPHANDLE = HANDLE*;
DECLARE_PLATFORM_HANDLE(HGLOBAL__TAG);
using HGLOBAL = HGLOBAL__TAG;  // value is a 32-bit id
using HLOCAL = HGLOBAL;        // local and global memory share one handle table
DECLARE_PLATFORM_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
DECLARE_PLATFORM_HANDLE(HRSRC);
DECLARE_PLATFORM_HANDLE(HKEY);
using PHKEY = HKEY*;
DECLARE_PLATFORM_HANDLE(HWND);
DECLARE_PLATFORM_HANDLE(HDC);
DECLARE_PLATFORM_HANDLE(HMENU);
DECLARE_PLATFORM_HANDLE(HACCEL);
DECLARE_PLATFORM_HANDLE(HICON);
using HCURSOR = HICON;
DECLARE_PLATFORM_HANDLE(HBITMAP);
DECLARE_PLATFORM_HANDLE(HBRUSH);
DECLARE_PLATFORM_HANDLE(HPEN);
DECLARE_PLATFORM_HANDLE(HFONT);
DECLARE_PLATFORM_HANDLE(HRGN);
DECLARE_PLATFORM_HANDLE(HPALETTE);
// A type of its own, not a base of the drawing handles: an HPEN or HFONT needs a cast to become an
// HGDIOBJ.
DECLARE_PLATFORM_HANDLE(HGDIOBJ__TAG);
using HGDIOBJ = HGDIOBJ__TAG;
DECLARE_PLATFORM_HANDLE(HMETAFILE);

// All bits set, so a null check does not catch it; compare with this value where a function
// reports failure this way.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Memory handles travel through 4-byte fields (windows' extra words, stored
// layouts); these convert without losing the id.
inline uint32_t HandleToU32(HGLOBAL h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
// Widens through an unsigned type so that the upper half stays zero: id 0x80000001 becomes
// 0x0000000080000001, and HandleToU32 gives the same id back. Id 0 is the null handle.
inline HGLOBAL U32ToHandle(uint32_t id) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(id)); }

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// Both halves are cut to 16 bits first, so a negative `a` cannot spill into the high word:
// MAKELONG(-1, 2) is 0x0002FFFF. LOWORD and HIWORD return unsigned halves; cast to SHORT to get
// the -1 back.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b))) << 16))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b))) << 8))
// Only the low 16 bits survive: 70000 becomes 4464. The result is a number in pointer form and
// must not be read as text.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// Check this before reading a resource name or type as a string. A null pointer passes as well, as
// number 0.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// Needs only 4-byte alignment, so do not read it through a ULONGLONG pointer; copy the halves into
// a ULARGE_INTEGER and use QuadPart.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// 64-bit values in two halves; the halves are reachable directly and through .u.
union LARGE_INTEGER {
    // The low half comes first, which matches QuadPart only on a little-endian machine. The sign
    // is in HighPart alone: -1 is LowPart 0xFFFFFFFF and HighPart -1.
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

// By Win32 convention right and bottom lie just outside the area, so the width is right - left: 10
// to 15 covers 5 pixels.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

// Win32 error numbers the system maps (GetLastError).
#define ERROR_SUCCESS 0L
// The L suffix makes these a C++ long, which is 64 bits on 64-bit Linux while LONG and DWORD are
// 32. Cast them before passing them to a printf-style function.
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_PRINT_CANCELLED 63L
#define ERROR_NETWORK_ACCESS_DENIED 65L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_INVALID_LEVEL 124L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
// win_resources.h and win_registry.h define some of these numbers again under #ifndef. They
// include this header first, so the values here are the ones in force.
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_DISCARDED 157L
#define ERROR_NOT_LOCKED 158L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
