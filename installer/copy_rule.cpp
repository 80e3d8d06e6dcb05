/*
 * Decides for one file at a time whether the source replaces the target, and makes the swap
 * through a temporary file. InstallCopyIfNewer looks at existence first, then at the version
 * texts, and at modification times only when the versions are equal. A copy it decides on goes
 * through ReplaceFile, which fills the temporary file completely before the target's name is
 * touched.
 */
#include "copy_rule.h"

#include <sys/stat.h>

#include <string>

#include "file_version.h"
#include "install_state.h"
#include "platform/paths.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace install {
namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// A bare file name has no folder part, so "." stands in and the existence check and the temporary
// file both get a real folder.
std::string TargetFolder(const std::string& path)
{
    const std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

bool LastWrite(const char* path, FILETIME& time)
{
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    time = data.ftLastWriteTime;
    return true;
}

// False also when either time cannot be read, so files of equal version are then left alone.
bool ModifiedLater(const char* a, const char* b)
{
    FILETIME first{}, second{};
    return LastWrite(a, first) && LastWrite(b, second) && CompareFileTime(&first, &second) > 0;
}

// The file system keeps the bits the desktop has no name for (a program's
// execute bits): the new file takes the source's.
bool CopyPermissions(const char* source, const char* target)
{
    std::string from, to;
    struct stat st{};
    return platform::HostPath(source, from) && platform::HostPath(target, to) && ::stat(from.c_str(), &st) == 0 &&
           ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

}  // namespace

bool ReplaceFile(const char* source, const char* target)
{
    char temporary[MAX_PATH + 1] = {};
    // With 0 as the number, the call picks a free name and creates the file, which is why
    // CopyFileA below must be allowed to overwrite. Using the target's folder keeps the later
    // rename within one folder.
    if (!GetTempFileNameA(TargetFolder(target).c_str(), "vlx", 0, temporary))
        return false;
    // The permission bits go on before the rename, so the target's name does not show a program
    // without its execute bits.
    if (CopyFileA(source, temporary, FALSE) && CopyPermissions(source, temporary) &&
        MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING))
        return true;
    // Kept because the cleanup calls can change the last error, and the caller should see why the
    // copy failed.
    const DWORD error = GetLastError();
    // A copy of a read-only file can be read-only itself, and DeleteFileA refuses such files.
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
    SetLastError(error);
    return false;
}

bool InstallCopyIfNewer(const char* source, const char* target)
{
    const std::string sourceVersion = VersionString(source);
    const std::string targetVersion = VersionString(target);
    if (!Exists(source))
        return false;
    if (!Exists(target)) {
        if (!Exists(TargetFolder(target).c_str()))
            return true;  // nothing installed there: nothing to update
        return ReplaceFile(source, target);
    }
    // Without two versions there is nothing to order, so the source wins whatever the times say.
    if (sourceVersion.empty() || targetVersion.empty())
        return ReplaceFile(source, target);
    const int order = CompareVersions(sourceVersion, targetVersion);
    // A newer installed file counts as success: InstallAllFiles stops at the first false, and a
    // skipped file must not end the run.
    if (order < 0)
        return true;
    if (order == 0 && !ModifiedLater(source, target))
        return true;
    return ReplaceFile(source, target);
}

}  // namespace install
