// Starting programs: CreateProcessA, WinExec and the shell's ShellExecuteExA.
// No shell ever runs: a command line is split into an argument vector by the
// Windows quoting rules, and documents are opened by `xdg-open` with the
// document as its one argument.
#pragma once

#include <string>
#include <vector>

#include "platform/win_files.h"  // SECURITY_ATTRIBUTES
#include "platform/win_system.h"  // STILL_ACTIVE
#include "platform/win_types.h"

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;  // waitable; signalled when the program ends
    HANDLE hThread;   // a second handle of the same process
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// ShellExecuteExA.
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31
#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;        // null or "open"
    LPCSTR lpFile;
    LPCSTR lpParameters;  // given: lpFile is a program run with these
    LPCSTR lpDirectory;   // the program's working folder; null: ours
    int nShow;
    HINSTANCE hInstApp;   // > 32 on success, else an SE_ERR_ code
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;      // with SEE_MASK_NOCLOSEPROCESS
};
using LPSHELLEXECUTEINFOA = SHELLEXECUTEINFOA*;

extern "C" {
// The program is `applicationName` when given, else the first argument of
// the command line; a name without a folder is looked for on PATH, and a
// ".exe" ending is dropped when the name as written is not found. The
// environment is inherited; `currentDirectory` is the working folder.
PLATFORM_API BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                 LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                                 LPPROCESS_INFORMATION processInformation);
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Greater than 31 when the program started; 2 (file not found), 0 (no
// memory) or 11 (bad command line) when not.
PLATFORM_API UINT WinExec(LPCSTR commandLine, UINT showCommand);
PLATFORM_API BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
}

#define CreateProcess CreateProcessA
#define ShellExecuteEx ShellExecuteExA

namespace platform {
// A command line split by the Windows rules: the program name up to the
// first blank or inside quotes; then blank-separated arguments where "..."
// quotes, "" inside quotes is one quote, 2n backslashes before a quote are n
// backslashes, 2n+1 are n and a literal quote, and other backslashes stand.
PLATFORM_API std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// One argument quoted so that SplitCommandLine gives it back unchanged.
PLATFORM_API std::string QuoteCommandArgument(const std::string& argument);
// An argument vector as one command line (each part quoted when needed).
PLATFORM_API std::string JoinCommandLine(const std::vector<std::string>& arguments);
}  // namespace platform
