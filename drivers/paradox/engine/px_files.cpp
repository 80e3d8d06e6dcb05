/*
 * Does the engine's file work over Win32-style calls: opening, positioned reads and writes,
 * moving, and building or splitting file names. System errors pass through PxErrnoFromSystem into
 * errno values, which each open or create function turns into its own status code. PxWriteAt lets
 * the rollback journal act before the file changes, and PxCloseFile makes the journal drop the
 * handle, so handles opened here should be closed here too. Two process-wide counters are kept,
 * one for temporary names and one for flushes.
 */
#include "px_files.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_locks.h"
#include "platform/win_error.h"
#include "platform/win_files.h"
#include "px_journal.h"
#include "px_memory.h"
#include "px_status.h"

namespace lqpdx {

namespace {

uint16_t g_tempCounter = 0;

char Base36(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

int DigitValue(char c, int limit) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
    return v >= 0 && v < limit ? v : -1;
}

// A drive colon also ends the directory part, so "C:ORDERS" splits after the colon; npos means a
// bare file name.
size_t LastSeparator(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t colon = path.find_last_of(':');
    if (slash == std::string::npos) return colon;
    if (colon == std::string::npos) return slash;
    return slash > colon ? slash : colon;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Sharing and lock violations count as access denied, so callers cannot tell a file in use
// elsewhere from a forbidden one.
int PxErrnoFromSystem(DWORD code) {
    switch (code) {
        case 2: case 3: return ENOENT;
        case 4: return EMFILE;
        case 5: case 12: case 15: case 19: case 21:
        case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return EACCES;
        case 39: case ERROR_DISK_FULL: return ENOSPC;
        case 80: case 96: return EEXIST;
        default: return static_cast<int>(code);
    }
}

// Mode 0 asks for reading and writing with no sharing. On failure `file` holds
// INVALID_HANDLE_VALUE, not null.
int PxOpenFile(const std::string& path, unsigned mode, HANDLE* file) {
    const DWORD share = (mode & kOpenShared) ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const DWORD access = (mode & kOpenForReading) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    *file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*file != INVALID_HANDLE_VALUE) {
        // Every program sharing the directory reads and writes a guarded
        // range only under its lock byte, and locks no byte it reads
        // otherwise: the locks are signals, and a read or write need not
        // test them first.
        if (share) platform::KeepLocksAsSignals(*file);
        return kPxOk;
    }
    switch (PxErrnoFromSystem(GetLastError())) {
        case ENOENT: return kPxNotFound;
        case EACCES: return kPxAccessDenied;
        case EMFILE: return kPxTooManyFiles;
        default: return kPxIoError;
    }
}

int PxCreateFile(const std::string& path, unsigned mode, HANDLE* file) {
    *file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        mode == kCreateTruncate ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*file != INVALID_HANDLE_VALUE) return kPxOk;
    switch (PxErrnoFromSystem(GetLastError())) {
        case EEXIST: return kPxFailed;
        case ENOENT: return kPxPathNotFound;
        case EACCES: return kPxAccessDenied;
        case EMFILE: return kPxTooManyFiles;
        case ENOSPC: return kPxDiskFull;
        default: return kPxIoError;
    }
}

int PxCloseFile(HANDLE file) {
    // The journal must drop the handle before it is closed, as the system may give the same value
    // to the next file opened.
    PxJournalForget(file);
    return CloseHandle(file) ? 0 : -1;
}
int PxDeleteFile(const std::string& path) { return DeleteFileA(path.c_str()) ? 0 : -1; }
// Looks the name up without opening the file, so one held exclusively by another program is found
// too.
bool PxFileExists(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

int64_t PxFileSize(HANDLE file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

namespace {
uint64_t g_commits = 0;
}  // namespace

int PxCommitFile(HANDLE file) {
    ++g_commits;
    return FlushFileBuffers(file) ? 0 : -1;
}
uint64_t PxCommitCount() { return g_commits; }

int64_t PxOwnFileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return static_cast<int64_t>(st.st_size);
    // For a plain absolute path the answer of stat is final; only paths with a backslash or
    // without a leading slash go on to the Win32 lookup.
    if (!path.empty() && path[0] == '/' && path.find('\\') == std::string::npos) return -1;
    // Another form of path: the file is found and measured through a handle
    // (a file that cannot be measured counts as large).
    if (!PxFileExists(path)) return -1;
    HANDLE f = nullptr;
    if (PxOpenFile(path, kOpenShared | kOpenForReading, &f) != kPxOk) return INT64_MAX;
    const int64_t size = PxFileSize(f);
    PxCloseFile(f);
    return size < 0 ? INT64_MAX : size;
}

// OPEN_ALWAYS keeps an existing file's contents and creates a missing one, so ENOENT here points
// to the path and not to the file.
int PxOpenSharedFile(const std::string& path, HANDLE* file) {
    *file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*file != INVALID_HANDLE_VALUE) return kPxOk;
    switch (PxErrnoFromSystem(GetLastError())) {
        case ENOENT: return kPxPathNotFound;
        case EACCES: return kPxAccessDenied;
        case EMFILE: return kPxTooManyFiles;
        case ENOSPC: return kPxDiskFull;
        default: return kPxIoError;
    }
}

bool PxTruncateFile(HANDLE file, int64_t size) {
    LARGE_INTEGER to;
    to.QuadPart = size;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Gives the creation time in whole seconds since 1970, or 0 when it cannot be read or is not after
// 1970.
uint32_t PxFileStamp(HANDLE file) {
    FILETIME created, accessed, written;
    if (!GetFileTime(file, &created, &accessed, &written)) return 0;
    const uint64_t ticks = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    constexpr uint64_t kUnixEpoch = 116444736000000000ULL;  // 1601 to 1970 in 100 ns ticks
    return ticks > kUnixEpoch ? static_cast<uint32_t>((ticks - kUnixEpoch) / 10000000ULL) : 0;
}

// Returns the bytes read, fewer than `size` when the file ends first and 0 at its end; -1 is a
// failure. Seek and read are two steps on one file pointer, so threads must not use a handle at
// the same time.
int64_t PxReadAt(HANDLE file, int64_t offset, void* buffer, uint32_t size) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return -1;
    DWORD done = 0;
    if (!ReadFile(file, buffer, size, &done, nullptr)) return -1;
    return done;
}

int64_t PxWriteAt(HANDLE file, int64_t offset, const void* buffer, uint32_t size) {
    // A file a rollback journal guards saves what it loses first.
    if (PxJournalBeforeWrite(file, offset, size) != 0) return -1;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD done = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !WriteFile(file, buffer, size, &done, nullptr) ||
        done != size) {
        // A short write counts as a failure too, and the journal is told because part of the range
        // may have changed.
        PxJournalWriteFailed(file);
        return -1;
    }
    return done;
}

int PxMemberFileName(const std::string& table, const std::string& ext, int index, std::string* name,
                     unsigned mode) {
    if (table.size() > static_cast<size_t>(kMaxTablePath)) return kPxBadName;
    std::string base = table;
    const size_t sep = LastSeparator(table);
    const size_t dot = table.find_last_of('.');
    // A dot starts an extension only after the last separator, so "/data.v1/ORDERS" has none. An
    // extension is dropped under kCreateTruncate and refused otherwise.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        if (mode != kCreateTruncate) return kPxBadName;
        base = table.substr(0, dot);
    }
    std::string suffix = Upper(ext);
    if (suffix == "X" || suffix == "Y") {
        // Sixteen indexes share a first digit: 26 gives "X1A", and the limit 336 gives 21 and 0,
        // so "XL0". For other extensions `index` is ignored.
        if (index < 1 || index > 336) return kPxBadArgument;
        suffix += Base36(index / 16);
        suffix += Base36(index % 16);
    }
    *name = base + "." + suffix;
    return kPxOk;
}

// Reverses the numbering of PxMemberFileName: "1A" gives 1 * 16 + 10 = 26. A one-character text
// fails because its terminator is no digit.
int PxIndexNumberFromExt(const char* two) {
    if (two == nullptr || two[0] == 0) return -1;
    const int high = DigitValue(two[0], 36), low = DigitValue(two[1], 16);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void PxReplaceFileName(std::string* path, const std::string& name) {
    const size_t sep = LastSeparator(*path);
    *path = sep == std::string::npos ? name : path->substr(0, sep + 1) + name;
}

// "/data/orders.db" gives "/DATA", "ORDERS" and ".DB". Unlike in LastSeparator, a colon does not
// separate here. `dir` must not be the same string as `path`, which is read again after `dir` is
// set.
void PxSplitPath(const std::string& path, std::string* dir, std::string* base, std::string* ext) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = path;
    if (slash == std::string::npos) {
        char cwd[MAX_PATH];
        *dir = GetCurrentDirectoryA(sizeof cwd, cwd) ? cwd : ".";
    } else {
        *dir = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    const size_t dot = name.find_last_of('.');
    *base = Upper(name.substr(0, dot));
    *ext = dot == std::string::npos ? "" : Upper(name.substr(dot));
    *dir = Upper(*dir);
}

std::string PxDirLockPath(const std::string& filePath) {
    std::string path = filePath;
    PxReplaceFileName(&path, "PARADOX.LCK");
    return path;
}

// Relies on MoveFileA refusing an existing target: kPxFailed tells the caller that the name is
// taken and nothing was replaced.
int PxPublishFile(const std::string& from, const std::string& to) {
    if (MoveFileA(from.c_str(), to.c_str())) return kPxOk;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kPxFailed : kPxIoError;
}

int PxMoveFile(const std::string& from, const std::string& to) {
    if (MoveFileA(from.c_str(), to.c_str())) return kPxOk;
    // Only a move across devices falls back to copying; after any other failure the source stays
    // where it is.
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) return kPxIoError;
    // The buffer is halved from 4096 down to 256 bytes until an allocation succeeds.
    size_t size = 4096;
    uint8_t* buffer = nullptr;
    while (size >= 256 && (buffer = PxAlloc(size)) == nullptr) size /= 2;
    if (buffer == nullptr) return kPxNoMemory;
    HANDLE in, out;
    int status = PxOpenFile(from, 0, &in);
    if (status == kPxOk) {
        status = PxCreateFile(to, 0, &out);
        if (status == kPxOk) {
            for (int64_t at = 0;; at += static_cast<int64_t>(size)) {
                const int64_t got = PxReadAt(in, at, buffer, static_cast<uint32_t>(size));
                if (got < 0) { status = kPxIoError; break; }
                if (got == 0) break;
                if (PxWriteAt(out, at, buffer, static_cast<uint32_t>(got)) != got) { status = kPxIoError; break; }
            }
            PxCloseFile(out);
        }
        PxCloseFile(in);
        // The source goes only after the whole copy has succeeded, and after its handle is closed,
        // since it was opened without sharing.
        if (status == kPxOk) PxDeleteFile(from);
    }
    PxFree(buffer);
    return status;
}

// The 16-bit counter wraps, so 65536 tries go through every value once. Nothing is created: the
// name is known to be free only at the moment of the check.
bool PxTempFileName(const std::string& reference, std::string* name) {
    for (int tries = 0; tries < 65536; ++tries) {
        ++g_tempCounter;
        std::string candidate = reference;
        PxReplaceFileName(&candidate, std::to_string(g_tempCounter));
        if (!PxFileExists(candidate)) {
            *name = candidate;
            return true;
        }
    }
    return false;
}

// Only the first 30 characters are examined; a null pointer or an empty text counts as blank.
bool PxIsBlankName(const char* text) {
    if (text == nullptr) return true;
    for (int i = 0; i < 30 && text[i] != 0; ++i)
        if (text[i] != ' ' && text[i] != '\t') return false;
    return true;
}

// Skips leading spaces and stops at the first character that is no digit: " 40x" gives 40, "x"
// gives 0. Too large a number wraps around, and `text` must not be null.
unsigned PxParseUnsigned(const char* text) {
    while (*text == ' ') ++text;
    unsigned v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + static_cast<unsigned>(*text - '0');
    return v;
}

std::string PxFormatNumber(long value, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    const bool negative = value < 0 && radix == 10;
    // Negating as unsigned keeps the smallest long from overflowing. In other radixes a negative
    // value shows as its unsigned bit pattern, without a sign.
    unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::string out;
    do {
        out.insert(out.begin(), Base36(static_cast<int>(v % static_cast<unsigned long>(radix))));
        v /= static_cast<unsigned long>(radix);
    } while (v != 0);
    return negative ? "-" + out : out;
}

}  // namespace lqpdx
