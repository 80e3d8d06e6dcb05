// Path helpers shared with the drivers and the main program: the file-name
// part of a path, a path with another extension, and fresh temporary names.
#include <cstdio>
#include <cstring>

#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine_sort.h"

namespace {

// Takes paths apart by letting Windows find the file name and then working on the caller's own
// string. A temporary name is made from the clock and claimed by creating an empty file, with up
// to 500 names tried while they turn out to be taken.
constexpr int kNameTries = 500;

uint32_t FirstNameNumber(const SYSTEMTIME& t) {
    // At 9:10:20 and 500 ms this is 56500 + 290 + 60 + 9 = 56859, written as DE1B; the modulus
    // keeps it to four hex digits.
    return (113u * t.wMilliseconds + 29u * t.wMinute + 3u * t.wSecond + t.wHour) % 65536u;
}

uint32_t NextNameNumber(uint32_t x, const SYSTEMTIME& t) {
    // Depends on x too, so it moves on even within one millisecond: 56859 at the same time gives
    // 67718 % 65536 = 2182, or 886 in hex.
    return (x + 3u * t.wSecond + 29u * t.wMinute + t.wHour + ((x % 113u) + 1u) * t.wMilliseconds) % 65536u;
}

// 0 made, 1 taken (try another name), else the error code.
int ClaimName(const char* path) {
    // CREATE_NEW checks and creates in one step, so two processes cannot both get the same name.
    // The empty file stays behind to hold it.
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return 1;
    case ERROR_TOO_MANY_OPEN_FILES: return -5015;
    case ERROR_NOT_ENOUGH_MEMORY: return -1000;
    case ERROR_WRITE_PROTECT: return -6;
    case ERROR_DISK_FULL: return -33;
    default: return kSortCannotMakeFile;  // e.g. a folder that does not exist: another name will not help
    }
}

int MakeTempName(char* path, const char* prefix, const char* extension) {
    char* name = dfind_fname(path);
    // The buffer behind path must have MAX_PATH bytes, since the new name overwrites the old file
    // part and may be longer.
    const size_t room = MAX_PATH - static_cast<size_t>(name - path);
    SYSTEMTIME t{};
    GetLocalTime(&t);
    uint32_t x = FirstNameNumber(t);
    for (int i = 0; i < kNameTries; ++i) {
        const int n = std::snprintf(name, room, "%s%X.%s", prefix, x, extension);
        if (n < 0 || static_cast<size_t>(n) >= room) return kSortCannotMakeFile;
        const int r = ClaimName(path);
        if (r != 1) return r;
        GetLocalTime(&t);
        x = NextNameNumber(x, t);
    }
    return -1010;
}

}  // namespace

VLMR_EXPORT int dtempName(char* path, const char* prefix, const char* extension) {
    // Keeps Windows from showing a dialog for a drive that is not ready; the caller's mode is put
    // back afterwards.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const int r = MakeTempName(path, prefix ? prefix : "", extension ? extension : "");
    SetErrorMode(oldMode);
    return r;
}

VLMR_EXPORT char* dfind_fname(char* path) {
    char full[MAX_PATH];
    char* filePart = nullptr;
    const DWORD n = GetFullPathNameA(path, MAX_PATH, full, &filePart);
    if (n == 0 || n >= MAX_PATH) return path;
    const size_t length = std::strlen(path);
    const size_t nameLength = filePart ? std::strlen(filePart) : 0;
    // The name found lies in the local buffer, so only its length is used: for C:\data\a.txt, 13 -
    // 5 gives offset 8. A path ending in a backslash yields its end, and a name longer than the
    // path, as "." can give, yields its start.
    return nameLength <= length ? path + (length - nameLength) : path;
}

VLMR_EXPORT int dname_full(char* out, const char* path, const char* extension) {
    if (out != path) std::memmove(out, path, std::strlen(path) + 1);
    char* name = dfind_fname(out);
    // Searching from the name on leaves dots in folder names alone: C:\a.b\file with .txt becomes
    // C:\a.b\file.txt. The extension brings its own dot, and null removes the old one.
    char* dot = std::strrchr(name, '.');
    std::strcpy(dot ? dot : name + std::strlen(name), extension ? extension : "");
    return 0;
}
