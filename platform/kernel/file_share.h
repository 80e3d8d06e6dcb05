// Internal: share modes between handles, in this process and across
// processes, kept as OFD read locks on a reserved byte range far beyond any
// data (and beyond any byte-range lock, which stay below it).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/win_types.h"

namespace platform::detail {

// First byte of the reserved range; LockFile ranges are kept below it.
constexpr off_t kShareRangeBase = off_t(1) << 62;

struct AccessRights {
    bool read = false;
    bool write = false;
    bool remove = false;
};

// Places the markers of an open with these rights and share mode on `fd`.
// ERROR_SUCCESS, or ERROR_SHARING_VIOLATION (markers removed again) when an
// earlier open's share mode forbids these rights or this share mode forbids
// an earlier open's rights.
DWORD EnterShareMode(int fd, AccessRights rights, DWORD shareMode);

// True when an open handle of the file at `hostPath` forbids deleting or
// renaming it (opened without FILE_SHARE_DELETE).
bool DeleteForbiddenByOpenHandle(const std::string& hostPath);

}  // namespace platform::detail
