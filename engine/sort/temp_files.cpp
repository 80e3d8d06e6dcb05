/*
 * Creates, names, reads and deletes temporary files. A TempFile holds a handle and a number but no
 * path, so DropTempFile rebuilds the path through TempFilePath and needs the prefix the file was
 * made with. ReadAt and WriteAt take an explicit offset for each transfer.
 */
#include "sort/temp_files.h"

#include "platform/overlapped_at.h"
#include "platform/win_files.h"

namespace qengine {
namespace {

constexpr int kTries = 100;

std::string TempFolder() {
    char folder[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string(".");
}

}  // namespace

std::string TempFilePath(uint32_t number, const char* prefix) {
    char name[MAX_PATH];
    // With a nonzero number the service only composes the name; it neither creates a file nor
    // checks for one.
    if (GetTempFileNameA(TempFolder().c_str(), prefix, number, name) == 0) return {};
    return name;
}

int MakeTempFile(TempFile& file, const char* prefix) {
    char name[MAX_PATH];
    UINT number = 0;
    // Passing 0 makes the service pick a free number and create the file, hence OPEN_EXISTING
    // below.
    for (int i = 0; i < kTries && number == 0; ++i) number = GetTempFileNameA(TempFolder().c_str(), prefix, 0, name);
    if (number == 0) return -1016;
    const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read before DeleteFileA, which may replace the last error.
        const DWORD error = GetLastError();
        DeleteFileA(name);
        if (error == ERROR_TOO_MANY_OPEN_FILES) return -5015;
        if (error == ERROR_ACCESS_DENIED) return -6;
        return -1016;
    }
    file.handle = h;
    file.number = number;
    return 0;
}

void DropTempFile(HANDLE handle, uint32_t number, const char* prefix) {
    // Closed first, because a file opened unshared cannot be deleted while its handle is open.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (number != 0xFFFFFFFFu) DeleteFileA(TempFilePath(number, prefix).c_str());
}

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t length) {
    OVERLAPPED o = platform::OverlappedAt(offset);
    DWORD done = 0;
    // A short transfer counts as failure, so a read that runs past the end of the file returns
    // false.
    return ReadFile(file, buffer, length, &done, &o) && done == length;
}

bool WriteAt(HANDLE file, uint64_t offset, const void* buffer, uint32_t length) {
    OVERLAPPED o = platform::OverlappedAt(offset);
    DWORD done = 0;
    return WriteFile(file, buffer, length, &done, &o) && done == length;
}

}  // namespace qengine
