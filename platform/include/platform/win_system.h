// Time, system information, synchronisation and threads.
#pragma once

#include "platform/win_files.h"  // LARGE_INTEGER, SECURITY_ATTRIBUTES
#include "platform/win_types.h"

// The amounts are SIZE_T, so a 64-bit build can report more than 4 GiB. The struct is then 56
// bytes (two DWORDs and six 8-byte fields), not the 32 bytes of 32-bit Win32.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // percent of physical memory in use
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

// Starts with the fields of OSVERSIONINFOA in the same order, so its pointer can be cast for
// GetVersionExA; keep that shared part identical. dwOSVersionInfoSize tells the two forms apart:
// 148 bytes for the short one (5 * 4 + 128), 156 for this one.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

#define VER_PLATFORM_WIN32_NT 2

// Storage for a recursive mutex; only the platform looks inside.
struct CRITICAL_SECTION {
    // Callers compile this size and alignment in, so a change means rebuilding them too. The mutex
    // lives in these bytes: pass the section by pointer, and do not copy or move it between
    // InitializeCriticalSection and DeleteCriticalSection.
    alignas(16) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
// Shares its value with ordinary exit codes: a thread whose start routine returns 259 looks as if
// it were still running. Wait on the handle to learn whether a thread has ended.
#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256
#define NO_ERROR 0L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_ENVVAR_NOT_FOUND 203L

#define MB_OK 0x00000000u
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
// Has the bits of both MB_ICONHAND and MB_ICONQUESTION (0x10 | 0x20), so compare the whole icon
// value instead of testing single bits.
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u

extern "C" {
// Milliseconds since the system started; the 32-bit form wraps after 49.7 days.
PLATFORM_API DWORD GetTickCount(void);
// For spans that may cross the wrap of the 32-bit count. With GetTickCount, subtract as DWORD:
// 0x00000010 - 0xFFFFFFF0 gives 0x20, the correct 32 ms.
PLATFORM_API ULONGLONG GetTickCount64(void);
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// a * b / c with a 64-bit product, rounded; -1 on overflow or c == 0.
PLATFORM_API int MulDiv(int number, int numerator, int denominator);

PLATFORM_API void GetLocalTime(LPSYSTEMTIME time);
PLATFORM_API void GetSystemTime(LPSYSTEMTIME time);
PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME time);
// No time-zone change in these two.
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// Shift by the current offset of local time from UTC, as the desktop does.
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
// Undoes FileTimeToLocalFileTime only while the offset stays the same. As both use today's offset
// and not that of the date converted, a summer time converted in winter comes out an hour off the
// clock time of that day where daylight saving applies.
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
PLATFORM_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

PLATFORM_API void GlobalMemoryStatus(LPMEMORYSTATUS status);
PLATFORM_API BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
// Returns an error number, so 0 (NO_ERROR) means success, the reverse of the BOOL functions around
// it.
PLATFORM_API DWORD WNetGetUserA(LPCSTR name, LPSTR userName, LPDWORD length);
PLATFORM_API BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
PLATFORM_API DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
PLATFORM_API BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
PLATFORM_API DWORD GetCurrentProcessId(void);
PLATFORM_API DWORD GetCurrentThreadId(void);

// Priorities: accepted and ignored (the program never runs above the
// ordinary priority); the getters answer normal.
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_TIME_CRITICAL 15
PLATFORM_API HANDLE GetCurrentProcess(void);
PLATFORM_API HANDLE GetCurrentThread(void);
PLATFORM_API BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
PLATFORM_API DWORD GetPriorityClass(HANDLE process);
PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
PLATFORM_API int GetThreadPriority(HANDLE thread);
PLATFORM_API DWORD GetVersion(void);
PLATFORM_API BOOL GetVersionExA(LPOSVERSIONINFOA info);
PLATFORM_API BOOL MessageBeep(UINT type);

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Events and threads are closed with CloseHandle.
PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);
// The result is not a BOOL: success is WAIT_OBJECT_0, which is 0, while a timeout and a failure
// are both nonzero.
PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId);
PLATFORM_API DWORD ResumeThread(HANDLE thread);
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
}

// These macros replace the bare word wherever it appears after this header, so a class method
// called GetUserName is renamed too, and differently in sources that do not include it.
#define GetUserName GetUserNameA
#define GetComputerName GetComputerNameA
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define GetVersionEx GetVersionExA
#define CreateEvent CreateEventA
#define WNetGetUser WNetGetUserA
using OSVERSIONINFO = OSVERSIONINFOA;
