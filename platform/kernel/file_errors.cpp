/*
 * Translates between Linux file results and their Win32 forms: errno values, paths, returned
 * strings, timestamps and mode bits. Failures are reported through SetLastError. SetFileError
 * looks at the file system again, because ENOENT alone does not tell a missing folder from a
 * missing file.
 */
#include "file_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "platform/win_files.h"
#include "time_civil.h"

namespace platform::detail {

namespace {

bool ParentIsFolder(const std::string& hostPath)
{
    std::string parent = hostPath;
    // Trailing slashes go first, so "/a/b/" has the parent "/a". For "/b" the single slash is kept
    // as the root.
    while (!parent.empty() && parent.back() == '/')
        parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash == std::string::npos)
        return true;  // relative name in the current folder
    parent.resize(slash == 0 ? 1 : slash);
    struct stat st;
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void SetFileError(int err, const std::string& hostPath)
{
    switch (err) {
    case ENOENT:
        SetLastError(ParentIsFolder(hostPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return;
    case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); return;
    case EXDEV: SetLastError(ERROR_NOT_SAME_DEVICE); return;
    case ELOOP: SetLastError(ERROR_INVALID_NAME); return;
    default: SetLastErrorFromErrno(err); return;
    }
}

bool ToHostPath(const char* systemPath, std::string& hostPath)
{
    if (systemPath == nullptr || *systemPath == '\0') {
        SetLastError(systemPath == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return false;
    }
    return HostPath(systemPath, hostPath);
}

// "abc" needs 4 bytes: a buffer of 3 stays untouched and the result is 4, while a buffer of 4 is
// filled and the result is 3.
DWORD CopyToBuffer(const std::string& text, DWORD bufferLength, char* buffer)
{
    if (buffer == nullptr || text.size() + 1 > bufferLength)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

FILETIME ToFileTime(const struct timespec& ts)
{
    // One tick is 100 ns, so 250 ns become 2 ticks and the rest is dropped. Times before tick zero
    // are clamped to 0.
    const int64_t ticks = kUnixEpochTicks + ts.tv_sec * kTicksPerSecond + ts.tv_nsec / 100;
    const auto value = static_cast<uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

struct timespec FromFileTime(const FILETIME& ft)
{
    const uint64_t ticks = TicksOf(ft);
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond) - kUnixEpochTicks / kTicksPerSecond;
    ts.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
    return ts;
}

DWORD AttributesOf(const struct stat& st, const std::string& name)
{
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((st.st_mode & 0222) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // The size test excludes "." and the last comparison excludes "..".
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it stands for an empty set.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace platform::detail
