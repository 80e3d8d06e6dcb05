// Process and thread priorities: accepted and ignored. Pseudo handles stand
// for the current process and thread, as on the system the program was
// written for.
#include "platform/win_system.h"

PLATFORM_API HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
PLATFORM_API HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
PLATFORM_API BOOL SetPriorityClass(HANDLE, DWORD) { return TRUE; }
PLATFORM_API DWORD GetPriorityClass(HANDLE) { return NORMAL_PRIORITY_CLASS; }
PLATFORM_API BOOL SetThreadPriority(HANDLE, int) { return TRUE; }
PLATFORM_API int GetThreadPriority(HANDLE) { return THREAD_PRIORITY_NORMAL; }
