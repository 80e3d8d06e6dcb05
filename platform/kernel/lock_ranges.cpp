// LockFile and UnlockFile as open-file-description locks: each handle has its
// own description, so two handles of one process conflict like two processes,
// and closing the handle releases what it holds.
#include "lock_ranges.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "file_errors.h"
#include "file_handles.h"
#include "file_share.h"
#include "platform/file_locks.h"
#include "platform/win_files.h"

using namespace platform::detail;

namespace {

uint64_t Join(DWORD low, DWORD high) { return (uint64_t(high) << 32) | low; }

// The part of a range that is really locked: everything below the reserved
// share-mode range ("lock the whole file" requests reach far beyond it).
struct flock HostLock(short type, uint64_t offset, uint64_t length)
{
    const auto limit = static_cast<uint64_t>(kShareRangeBase);
    const uint64_t end = (length > limit - offset) ? limit : offset + length;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(end - offset);
    return fl;
}

bool Overlaps(const LockedRange& a, uint64_t offset, uint64_t length)
{
    if (a.length == 0 || length == 0)
        return false;
    const uint64_t aLast = a.offset + std::min(a.length - 1, UINT64_MAX - a.offset);
    const uint64_t last = offset + std::min(length - 1, UINT64_MAX - offset);
    return a.offset <= last && offset <= aLast;
}


}  // namespace

namespace platform::detail {

bool RangeLockedByOther(int fd, uint64_t offset, uint64_t length)
{
    if (length == 0 || offset >= static_cast<uint64_t>(kShareRangeBase))
        return false;
    struct flock fl = HostLock(F_WRLCK, offset, length);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

}  // namespace platform::detail

extern "C" BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToLockLow,
                         DWORD nNumberOfBytesToLockHigh)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    const uint64_t offset = Join(dwFileOffsetLow, dwFileOffsetHigh);
    const uint64_t length = Join(nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh);
    if (offset >= static_cast<uint64_t>(kShareRangeBase))
        return Fail(ERROR_INVALID_PARAMETER);

    std::lock_guard guard(file->mutex);
    // Locks are exclusive, also against the same handle's other locks.
    for (const auto& held : file->locks) {
        if (Overlaps(held, offset, length))
            return Fail(ERROR_LOCK_VIOLATION);
    }
    if (length != 0) {
        // A descriptor the file does not let us write can only hold read locks.
        struct flock fl = HostLock(file->lockableForWrite ? F_WRLCK : F_RDLCK, offset, length);
        if (::fcntl(file->fd, F_OFD_SETLK, &fl) != 0)
            return Fail(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : platform::Win32ErrorFromErrno(errno));
    }
    file->locks.push_back(LockedRange{offset, length});
    return TRUE;
}

extern "C" BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                           DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    const uint64_t offset = Join(dwFileOffsetLow, dwFileOffsetHigh);
    const uint64_t length = Join(nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh);

    std::lock_guard guard(file->mutex);
    auto it = std::find_if(file->locks.begin(), file->locks.end(), [&](const LockedRange& held) {
        return held.offset == offset && held.length == length;
    });
    if (it == file->locks.end())
        return Fail(ERROR_NOT_LOCKED);
    if (length != 0) {
        struct flock fl = HostLock(F_UNLCK, offset, length);
        if (::fcntl(file->fd, F_OFD_SETLK, &fl) != 0)
            return Fail(platform::Win32ErrorFromErrno(errno));
    }
    file->locks.erase(it);
    return TRUE;
}

BOOL platform::KeepLocksAsSignals(HANDLE hFile)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    std::lock_guard guard(file->mutex);
    file->locksAsSignals = true;
    return TRUE;
}
