// One marker byte per right and per denied right. An open holds a read lock on
// each of its markers; a conflict is another open description holding the
// opposite marker. Markers are taken before the check, so two racing opens
// that conflict can never both succeed.
#include "file_share.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/win_files.h"

namespace platform::detail {

namespace {

enum Marker : off_t { kHasRead, kHasWrite, kHasDelete, kDenyRead, kDenyWrite, kDenyDelete, kMarkerCount };

struct flock MarkerLock(short type, off_t marker, off_t count = 1)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareRangeBase + marker;
    fl.l_len = count;
    return fl;
}

bool HeldByOther(int fd, off_t marker)
{
    struct flock fl = MarkerLock(F_WRLCK, marker);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

void Hold(int fd, off_t marker)
{
    // A descriptor that cannot hold read locks (write-only on a file we may
    // not read) simply takes no part in share modes.
    struct flock fl = MarkerLock(F_RDLCK, marker);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

void ReleaseAll(int fd)
{
    struct flock fl = MarkerLock(F_UNLCK, 0, kMarkerCount);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

struct MarkerPair {
    bool wanted;
    off_t own;
    off_t opposite;
};

}  // namespace

DWORD EnterShareMode(int fd, AccessRights rights, DWORD shareMode)
{
    const MarkerPair pairs[] = {
        {rights.read, kHasRead, kDenyRead},
        {rights.write, kHasWrite, kDenyWrite},
        {rights.remove, kHasDelete, kDenyDelete},
        {!(shareMode & FILE_SHARE_READ), kDenyRead, kHasRead},
        {!(shareMode & FILE_SHARE_WRITE), kDenyWrite, kHasWrite},
        {!(shareMode & FILE_SHARE_DELETE), kDenyDelete, kHasDelete},
    };
    for (const auto& pair : pairs) {
        if (pair.wanted)
            Hold(fd, pair.own);
    }
    for (const auto& pair : pairs) {
        if (pair.wanted && HeldByOther(fd, pair.opposite)) {
            ReleaseAll(fd);
            return ERROR_SHARING_VIOLATION;
        }
    }
    return ERROR_SUCCESS;
}

bool DeleteForbiddenByOpenHandle(const std::string& hostPath)
{
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool forbidden = HeldByOther(fd, kDenyDelete);
    ::close(fd);
    return forbidden;
}

}  // namespace platform::detail
