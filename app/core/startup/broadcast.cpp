/*
 * Carries one 32-bit number between processes of the same user as decimal text in a single
 * datagram. Sender and listener derive the same path from BroadcastSocketPath, and an unusable
 * folder travels on as an empty path that MakeAddress refuses. The listener must Open before Poll
 * yields anything, and Close removes the socket file along with the descriptor.
 */
#include "broadcast.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// lstat does not follow links, so a symbolic link to a folder is refused. The mask 077 covers all
// group and other bits: mode 0700 passes, 0750 does not.
bool FolderIsPrivate(const std::string& folder) {
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero: with Linux's 108-byte field, 107 characters is the
    // longest that fits.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

// A runtime folder that is unset or not absolute is replaced by /tmp, which users share, so the
// user id is appended, as in /tmp/vellomar-1000.
std::string BroadcastFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && runtime[0] == '/' ? runtime : "/tmp";
    std::string folder = base + "/vellomar";
    if (!runtime || runtime[0] != '/') folder += "-" + std::to_string(getuid());
    // An existing folder is no failure here, but it may be someone else's, so the check below
    // decides.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return FolderIsPrivate(folder) ? folder : std::string();
}

std::string BroadcastSocketPath() {
    const std::string folder = BroadcastFolder();
    return folder.empty() ? folder : folder + "/broadcast";
}

std::optional<uint32_t> ParseBroadcastPayload(const char* data, size_t size) {
    // Ten digits cannot overflow the 64-bit sum, so one range test at the end is enough:
    // 4294967295 passes, 4294967296 does not.
    if (size == 0 || size > 10) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] < '0' || data[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(data[i] - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool SendBroadcast(uint32_t value) {
    sockaddr_un address;
    if (!MakeAddress(BroadcastSocketPath(), address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const std::string text = std::to_string(value);
    const bool sent = sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address),
                             sizeof address) == static_cast<ssize_t>(text.size());
    close(fd);
    return sent;
}

BroadcastListener::~BroadcastListener() { Close(); }

bool BroadcastListener::Open() {
    Close();
    const std::string path = BroadcastSocketPath();
    sockaddr_un address;
    if (!MakeAddress(path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Left behind or alive? A live copy takes a datagram; a stale socket refuses it.
        const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Saved at once, because close may overwrite errno.
        const int why = errno;
        if (probe >= 0) close(probe);
        // Only a refused connection proves that nobody listens; for any other reason the file is
        // left alone.
        if (alive || why != ECONNREFUSED || unlink(path.c_str()) != 0 ||
            bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return false;
        }
    }
    // Stored only after a successful bind, so Close never unlinks a path that this object did not
    // bind.
    fd_ = fd;
    path_ = path;
    return true;
}

std::optional<uint32_t> BroadcastListener::Poll() {
    if (fd_ < 0) return std::nullopt;
    for (;;) {
        char buffer[64];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // Covers an empty queue as well as a real error; the caller sees no difference.
        if (n < 0) return std::nullopt;
        // An empty datagram gives n = 0 and is skipped like other bad text. One over 64 bytes is
        // cut to 64, still too long to parse.
        if (auto value = ParseBroadcastPayload(buffer, static_cast<size_t>(n))) return value;
    }
}

void BroadcastListener::Close() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

}  // namespace app
