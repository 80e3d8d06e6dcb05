/*
 * Finds the settings files and gives shared, cached access to their parsed form. Reads and changes
 * both go through Refresh, which compares the file's stamp with the cached one and parses again
 * when they differ, so edits by other processes are picked up. A change runs on a copy under a
 * lock on the folder and reaches the disk by renaming a finished temporary file. One mutex guards
 * the cache and is held while the callbacks run, so a callback must not call back into these
 * functions.
 */
#include "settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_error.h"

namespace platform::settings {

namespace {

// Identifies one state of a file. The inode is part of it because a replacement by rename brings a
// new one, even if size and times happen to match. The default size of -1 equals no real file, so
// a file that appears later is noticed.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp StampOf(const struct stat& st)
{
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CachedFile {
    bool loaded = false;
    FileStamp stamp;  // size -1: the file was missing
    IniDocument document;
};

std::mutex g_filesMutex;
std::map<std::string, CachedFile> g_cache;

// Owns a descriptor and closes it on leaving the scope, which also releases a flock held through
// it. A negative value from a failed open is kept but not closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAll(int fd, std::string& out)
{
    char buffer[8192];
    for (;;) {
        const auto n = read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before data arrives; that is a retry, not an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const auto n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may accept fewer bytes than asked, so the loop carries on with the rest.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Brings the cache entry up to date with the file on disk.
CachedFile& Refresh(const std::string& hostPath)
{
    // The caller must hold g_filesMutex. References into a std::map stay valid when entries are
    // added, so the returned entry can be used across further calls.
    auto& entry = g_cache[hostPath];
    Fd fd(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A file that is missing, cannot be opened or is not a regular file counts as an empty
        // document.
        entry = CachedFile{true, FileStamp{}, IniDocument::Parse("")};
        return entry;
    }
    // The stamp is taken before reading. If the file is written in between, its next stamp differs
    // and the content is read again.
    const auto stamp = StampOf(st);
    if (entry.loaded && entry.stamp == stamp)
        return entry;
    std::string bytes;
    if (!ReadAll(fd.get(), bytes))
        bytes.clear();
    entry = CachedFile{true, stamp, IniDocument::Parse(bytes)};
    return entry;
}

// "/a/b.ini" gives "/a", "/b.ini" gives "/" and "b.ini" gives ".".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool MakeFolders(const std::string& folder)
{
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto parent = FolderOf(folder);
    // The recursion ends at "/" or ".", which are their own parents.
    if (parent != folder && !MakeFolders(parent))
        return false;
    // EEXIST is accepted because another process may have made the folder since the stat above.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes `bytes` to a new file beside `hostPath` and renames it over it.
bool ReplaceFile(const std::string& hostPath, const std::string& bytes, mode_t mode)
{
    const auto folder = FolderOf(hostPath);
    // The temporary file lies in the same folder because rename cannot cross file systems.
    // mkostemp replaces the X characters in place, so `temp` then holds the real name.
    std::string temp = hostPath + ".XXXXXX";
    Fd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // The order matters: the data is synced before the rename, so the final name does not come to
    // point at unfinished content.
    const bool written = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) && fsync(fd.get()) == 0 &&
                         rename(temp.c_str(), hostPath.c_str()) == 0;
    if (!written) {
        // unlink may change errno, and the caller reports the original error from it.
        const int err = errno;
        unlink(temp.c_str());
        errno = err;
        return false;
    }
    // Syncing the folder makes the rename itself durable. The file is already in place by then, so
    // a failure here is not reported.
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        fsync(dir.get());
    return true;
}

}  // namespace

// The first variable that is set and not empty decides. The environment is read on each call, so a
// change of it takes effect at once.
std::string SettingsFolder()
{
    if (const char* dir = std::getenv("VELLOMAR_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/vellomar";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/vellomar";
}

// A null name means WIN.INI and an empty one is an error. A bare name belongs to the settings
// folder, while a name with a slash or backslash is resolved as a path by HostPath.
bool ProfileFilePath(const char* fileName, std::string& hostPath)
{
    if (!fileName)
        fileName = "WIN.INI";
    if (!*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string_view name(fileName);
    if (name.find_first_of("\\/") == std::string_view::npos) {
        // A file of the settings folder, matched there ignoring case too.
        const auto folder = SettingsFolder();
        std::string systemFolder;
        if (SystemPath(folder, systemFolder))
            return HostPath((systemFolder + "/" + fileName).c_str(), hostPath);
        hostPath = folder + "/" + AnsiToUtf8(name);
        return true;
    }
    return HostPath(fileName, hostPath);
}

void ReadSettingsFile(const std::string& hostPath, const std::function<void(const IniDocument&)>& reader)
{
    std::lock_guard lock(g_filesMutex);
    // The document belongs to the cache, so the reader must copy out what it wants to keep.
    reader(Refresh(hostPath).document);
}

bool ChangeSettingsFile(const std::string& hostPath, const std::function<bool(IniDocument&)>& change)
{
    std::lock_guard lock(g_filesMutex);
    // Only the settings folder is made on demand; other folders must exist.
    const auto folder = FolderOf(hostPath);
    const bool ours = folder == SettingsFolder();
    if (ours ? !MakeFolders(folder) : access(folder.c_str(), F_OK) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // The lock is on the folder because each write replaces the file, and a lock on the old inode
    // would not stop a process that opens the new one. It is taken before Refresh, so the change
    // starts from the last writer's result.
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || flock(dir.get(), LOCK_EX) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    auto& entry = Refresh(hostPath);
    // Working on a copy leaves the cached document as it was if the write fails.
    IniDocument working = entry.document;
    if (!change(working))
        return true;
    struct stat st {};
    // An existing file keeps its permission bits; a new one is readable and writable by its owner
    // alone.
    const mode_t mode = stat(hostPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    if (!ReplaceFile(hostPath, working.Serialize(), mode)) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    entry.loaded = false;  // the next access reads what is on disk now
    Refresh(hostPath);
    return true;
}

}  // namespace platform::settings
