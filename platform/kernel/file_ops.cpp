// Operations on files and folders by name: attributes, delete, move, copy,
// folders and the current folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "file_errors.h"
#include "file_handles.h"
#include "file_share.h"
#include "platform/file_fault.h"
#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_files.h"
#include "platform/win_openfile.h"

using namespace platform::detail;

namespace {


// Records the error for a host errno and always returns FALSE, so a caller can set the error and
// leave in one return statement.
BOOL FailFor(int err, const std::string& path)
{
    SetFileError(err, path);
    return FALSE;
}

// File numbers are unique only within one device, so both fields must match. Fed by lstat here, it
// sees a symbolic link as itself and not as the file it leads to.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Trailing separators go first, so "data\Sub\" gives "Sub" and not an empty name. A name without
// separators comes back whole, and one made only of separators comes back empty.
std::string LastComponent(const char* systemPath)
{
    std::string path(systemPath);
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The host name for a rename target. When the case-insensitive lookup lands
// on the source itself, the caller is changing only the case of the name, so
// the name is taken as written.
bool TargetPath(const char* systemTarget, const std::string& source, std::string& target)
{
    if (!ToHostPath(systemTarget, target))
        return false;
    struct stat sourceStat, targetStat;
    // Renaming b.dat to B.dat gets here: the lookup finds the existing b.dat, which is the source.
    // Left like that, the rename would go from b.dat to b.dat and change nothing.
    if (::lstat(source.c_str(), &sourceStat) == 0 && ::lstat(target.c_str(), &targetStat) == 0 &&
        SameFile(sourceStat, targetStat)) {
        // The folder part keeps the spelling found on the host; only the last component is taken
        // from the caller, converted to UTF-8 like other host names.
        const auto slash = target.rfind('/');
        target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                 platform::AnsiToUtf8(LastComponent(systemTarget));
    }
    return true;
}

// Copies contents, read-only attribute and last write time.
BOOL CopyContents(const char* source, const char* target, bool failIfExists)
{
    // Sharing only reading keeps writers out during the copy. It also makes a copy of a file onto
    // itself fail at the second open, before CREATE_ALWAYS can empty the source.
    HANDLE in = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return FALSE;
    HANDLE out = CreateFileA(target, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        // Taken before the close, which may set an error of its own.
        const DWORD error = GetLastError();
        CloseHandle(in);
        return Fail(error);
    }
    std::vector<char> buffer(1 << 16);
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = GetLastError();
            break;
        }
        // A successful read of 0 bytes is the end of the file.
        if (got == 0)
            break;
        if (!WriteFile(out, buffer.data(), got, &put, nullptr)) {
            error = GetLastError();
            break;
        }
    }
    // The times and mode are set through the descriptors behind the handles, so this has to happen
    // while both are still open.
    auto inFile = FindFile(in);
    auto outFile = FindFile(out);
    struct stat st;
    if (error == ERROR_SUCCESS && ::fstat(inFile->fd, &st) == 0) {
        // Set after the last write, since each write moves the modification time to the present.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(outFile->fd, times);
        // Only a source without any write bit passes on its mode: 0444 is copied as 0444, while
        // 0644 leaves the target with the mode it was created with.
        if ((st.st_mode & 0222) == 0)
            ::fchmod(outFile->fd, st.st_mode & 07777);
    }
    // The flag has to be set before the close below, because that is when it takes effect.
    if (error != ERROR_SUCCESS)
        outFile->deleteOnClose = true;  // never leave half a copy behind
    CloseHandle(in);
    CloseHandle(out);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

// Rename without replacing an existing target, atomically where the file
// system can.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    // The kernel tests for the target and renames in one step, so a file that appears in between
    // is not overwritten. The result is 0 or an errno value; the last error is left to the caller.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the file system or the kernel lacks the flag, and lead to the fallback.
    // Other errors are real answers, such as EEXIST, or EXDEV, which MoveFileExA needs for its
    // copy path.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    // With lstat, a symbolic link that leads nowhere still counts as an existing target.
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

extern "C" DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    std::string path;
    if (!ToHostPath(lpFileName, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    // Follows symbolic links, so the attributes are those of the file behind the link, while the
    // name passed on below is that of the link.
    if (::stat(path.c_str(), &st) != 0) {
        SetFileError(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    const auto slash = path.rfind('/');
    return AttributesOf(st, slash == std::string::npos ? path : path.substr(slash + 1));
}

// Only the read-only attribute has a host form (the write bits); hidden and
// the others are accepted and ignored. Folders keep their write bits, since a
// read-only folder on the desktop still takes new files.
extern "C" BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    std::string path;
    if (!ToHostPath(lpFileName, path))
        return FALSE;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return FailFor(errno, path);
    if (S_ISDIR(st.st_mode))
        return TRUE;
    mode_t mode = st.st_mode & 07777;
    // Setting clears all three write bits, 0664 to 0444. Clearing gives back only the owner's,
    // 0444 to 0644, and a mode that already has a write bit stays as it is.
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(0222);
    else if ((mode & 0222) == 0)
        mode |= S_IWUSR;
    // An unchanged mode skips chmod, which would fail for a user who does not own the file.
    if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0)
        return FailFor(errno, path);
    return TRUE;
}

extern "C" BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (platform::detail::FileOpFails())
        return Fail(ERROR_ACCESS_DENIED);
    std::string path;
    if (!ToHostPath(lpFileName, path))
        return FALSE;
    struct stat st;
    // Looks at a symbolic link itself, since unlink removes the link and not its target.
    if (::lstat(path.c_str(), &st) != 0)
        return FailFor(errno, path);
    // On the host, unlink depends on the rights of the folder and not on the file's write bits, so
    // the read-only attribute has to be enforced here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0))
        return Fail(ERROR_ACCESS_DENIED);
    // The host would unlink an open file without complaint, so the share modes of open handles
    // must be asked first.
    if (S_ISREG(st.st_mode) && DeleteForbiddenByOpenHandle(path))
        return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(path.c_str()) != 0)
        return FailFor(errno, path);
    return TRUE;
}

// Supports exactly two styles, OF_EXIST and OF_DELETE; a combination with other flags is refused
// too. Success is the value 1, not a handle to read from or close.
extern "C" HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle)
{
    if (!lpFileName || !lpReOpenBuff) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    OFSTRUCT& of = *lpReOpenBuff;
    // Clears what an earlier call left, so nErrCode is 0 after a success.
    of = OFSTRUCT{};
    of.cBytes = static_cast<BYTE>(sizeof of);
    of.fFixedDisk = 1;
    const DWORD n = GetFullPathNameA(lpFileName, sizeof of.szPathName, of.szPathName, nullptr);
    // A result as large as the buffer means the path did not fit. The field is then left empty,
    // and the call goes on with the name as given.
    if (n == 0 || n >= sizeof of.szPathName)
        of.szPathName[0] = '\0';
    // Reads the last error, so it must run before another call can change it.
    const auto fail = [&of]() {
        of.nErrCode = static_cast<WORD>(GetLastError());
        return HFILE_ERROR;
    };
    if (uStyle == OF_EXIST) {
        HANDLE h = CreateFileA(lpFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return fail();
        CloseHandle(h);
        return 1;
    }
    if (uStyle == OF_DELETE)
        return DeleteFileA(lpFileName) ? 1 : fail();
    SetLastError(ERROR_INVALID_PARAMETER);
    return fail();
}

extern "C" BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (platform::detail::FileOpFails())
        return Fail(ERROR_ACCESS_DENIED);
    std::string from, to;
    // The source has to be resolved first, because TargetPath compares the target with it.
    if (!ToHostPath(lpExistingFileName, from) || !TargetPath(lpNewFileName, from, to))
        return FALSE;
    struct stat fromStat;
    if (::lstat(from.c_str(), &fromStat) != 0)
        return FailFor(errno, from);
    // A rename takes the name away as a delete does, so it needs the same sharing.
    if (S_ISREG(fromStat.st_mode) && DeleteForbiddenByOpenHandle(from))
        return Fail(ERROR_SHARING_VIOLATION);

    struct stat toStat;
    // A target that is the source itself does not count as existing, or a change of case could be
    // refused as a clash.
    const bool targetExists = ::lstat(to.c_str(), &toStat) == 0 && !SameFile(fromStat, toStat);
    int err = 0;
    if (targetExists) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(toStat.st_mode) || (toStat.st_mode & 0222) == 0 || DeleteForbiddenByOpenHandle(to))
            return Fail(ERROR_ACCESS_DENIED);
        err = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    } else {
        err = RenameNoReplace(from, to);
    }
    // A rename cannot cross file systems. Only regular files are copied instead; a folder ends
    // with the error below.
    if (err == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && S_ISREG(fromStat.st_mode)) {
        if (!CopyContents(lpExistingFileName, lpNewFileName, !(dwFlags & MOVEFILE_REPLACE_EXISTING)))
            return FALSE;
        // Removes the source only once the copy has succeeded, and its result becomes that of the
        // move.
        return DeleteFileA(lpExistingFileName);
    }
    if (err == EEXIST)
        return Fail(ERROR_ALREADY_EXISTS);
    // The source was found above, so ENOENT points to the target's folder, and the error is worked
    // out for that path.
    if (err != 0)
        return FailFor(err, err == ENOENT ? to : from);
    if (dwFlags & MOVEFILE_WRITE_THROUGH)
        ::sync();
    return TRUE;
}

// Like the desktop's MoveFile, a file moves to another device by copy and delete.
extern "C" BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName)
{
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

extern "C" BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    return CopyContents(lpExistingFileName, lpNewFileName, bFailIfExists != FALSE);
}

extern "C" BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    std::string path;
    if (!ToHostPath(lpPathName, path))
        return FALSE;
    // ENOENT from mkdir means a parent folder is missing. Passing it on as ENOTDIR makes the
    // caller see ERROR_PATH_NOT_FOUND and not a missing file.
    if (::mkdir(path.c_str(), 0777) != 0)
        return errno == EEXIST ? Fail(ERROR_ALREADY_EXISTS) : FailFor(errno == ENOENT ? ENOTDIR : errno, path);
    return TRUE;
}

extern "C" BOOL RemoveDirectoryA(LPCSTR lpPathName)
{
    std::string path;
    if (!ToHostPath(lpPathName, path))
        return FALSE;
    if (::rmdir(path.c_str()) != 0) {
        if (errno == ENOTDIR)
            return Fail(ERROR_DIRECTORY);
        // POSIX allows either code for a folder that still has entries, so both are reported as
        // one.
        return FailFor(errno == EEXIST ? ENOTEMPTY : errno, path);
    }
    return TRUE;
}

extern "C" DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    char host[PATH_MAX];
    std::string current;
    if (::getcwd(host, sizeof host) == nullptr) {
        SetLastError(platform::Win32ErrorFromErrno(errno));
        return 0;
    }
    if (!platform::SystemPath(host, current))
        return 0;
    // Gives the length without the terminator when the path fits, and the size needed including it
    // when it does not.
    return CopyToBuffer(current, nBufferLength, lpBuffer);
}

extern "C" BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    std::string path;
    if (!ToHostPath(lpPathName, path))
        return FALSE;
    // The current folder belongs to the whole process, so the change affects relative names in
    // every thread.
    if (::chdir(path.c_str()) != 0)
        return errno == ENOTDIR ? Fail(ERROR_DIRECTORY) : FailFor(errno, path);
    return TRUE;
}
