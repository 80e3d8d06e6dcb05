/*
 * Claims a temporary file's name first and opens it second, then removes it through the same
 * handle and path.
 */
#include "temp_files.h"

#include "platform/win_files.h"

namespace app {

HANDLE TempFileCreate(const char* prefix, char (&path)[260]) {
    char folder[MAX_PATH] = {};
    path[0] = '\0';
    if (!GetTempPathA(sizeof folder, folder)) return nullptr;
    // The name is made with O_CREAT | O_EXCL and mode 0600.
    if (!GetTempFileNameA(folder, prefix, 0, path)) return nullptr;
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // GetTempFileNameA, given 0, has already created the file, so a failed open must delete it
        // here.
        DeleteFileA(path);
        path[0] = '\0';
        return nullptr;
    }
    return file;
}

void TempFileRemove(HANDLE file, char (&path)[260]) {
    if (file) CloseHandle(file);
    if (path[0]) DeleteFileA(path);
    path[0] = '\0';
}

}  // namespace app
