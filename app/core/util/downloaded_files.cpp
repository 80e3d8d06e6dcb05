/*
 * Remembers files by device and inode for the life of the process, so a mark holds under another
 * spelling of the path or after a rename.
 */
#include "downloaded_files.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "platform/paths.h"

namespace app {
namespace {

using FileId = std::pair<dev_t, ino_t>;

std::set<FileId>& Marked() {
    static std::set<FileId> marked;
    return marked;
}

bool IdOf(const std::string& path, FileId* id) {
    std::string host;
    struct stat st {};
    // A path that cannot be mapped or found has no identity, so it is neither marked nor reported
    // as marked.
    if (!platform::HostPath(path.c_str(), host) || stat(host.c_str(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

void MarkDownloadedFile(const std::string& path) {
    FileId id;
    if (IdOf(path, &id)) Marked().insert(id);
}

bool IsDownloadedFile(const std::string& path) {
    FileId id;
    return IdOf(path, &id) && Marked().count(id) != 0;
}

void ForgetDownloadedFile(const std::string& path) {
    FileId id;
    if (IdOf(path, &id)) Marked().erase(id);
}

}  // namespace app
