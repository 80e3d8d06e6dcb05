// Whether two system paths lead to one file: compared by device and file
// number, so that a folder reached under two names counts once.
#include <sys/stat.h>

#include <string>

#include "platform/file_identity.h"
#include "platform/paths.h"

namespace platform {

bool SameFileIdentity(const char* pathA, const char* pathB) {
    if (!pathA || !pathB) return false;
    std::string hostA, hostB;
    if (!HostPath(pathA, hostA) || !HostPath(pathB, hostB)) return false;
    struct stat a {}, b {};
    if (::stat(hostA.c_str(), &a) != 0 || ::stat(hostB.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
