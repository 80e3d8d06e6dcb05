// kldhost: the query host simulator, a test and demo fixture.
//   kldhost --socket PATH (--catalogue FILE | --script FILE) [--ready-fd N]
// Listens on the Unix-domain socket PATH (which must not exist yet) and
// serves each client connection with a session of its own. --ready-fd
// names a descriptor that gets one byte once the socket listens.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host_session.h"

namespace {

// A client beyond this number is accepted and closed at once, so it sees the connection end
// instead of waiting in the queue.
constexpr size_t kMaxClients = 32;

int Usage() {
    std::fprintf(stderr, "usage: kldhost --socket PATH (--catalogue FILE | --script FILE) [--ready-fd N]\n");
    return 2;
}

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison keeps one byte for the terminating zero, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath, cataloguePath, scriptPath;
    int readyFd = -1;
    // Options are taken in pairs. A lone last argument never enters the loop and is caught by the
    // argc check below, since the program name plus whole pairs makes an odd count.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--socket") socketPath = argv[i + 1];
        else if (option == "--catalogue") cataloguePath = argv[i + 1];
        else if (option == "--script") scriptPath = argv[i + 1];
        else if (option == "--ready-fd") readyFd = std::atoi(argv[i + 1]);
        else return Usage();
    }
    // The two empty tests are equal when both files or neither are given, so exactly one of them
    // is required.
    if (argc % 2 == 0 || socketPath.empty() || cataloguePath.empty() == scriptPath.empty()) return Usage();

    kld::Catalogue catalogue;
    kld::Script script;
    std::string error;
    if (!cataloguePath.empty() ? !catalogue.Open(cataloguePath, error) : !script.Load(scriptPath, error)) {
        std::fprintf(stderr, "kldhost: %s\n", error.c_str());
        return 1;
    }
    const int listener = Listen(socketPath);
    if (listener < 0) {
        std::fprintf(stderr, "kldhost: cannot listen on %s: %s\n", socketPath.c_str(), std::strerror(errno));
        return 1;
    }
    // Comes after listen, so whoever reads the byte can connect right away. If the host ends
    // earlier, the reader gets end of file instead.
    if (readyFd >= 0) {
        const char byte = 'R';
        (void)!::write(readyFd, &byte, 1);
        ::close(readyFd);
    }
    // All sessions share the one catalogue or the one script; the pointer to the other is null.
    // Requests are handled one after another in this single thread, so no lock is needed.
    kld::Script* scriptOrNull = scriptPath.empty() ? nullptr : &script;
    std::map<int, std::unique_ptr<kld::HostSession>> sessions;
    for (;;) {
        // Rebuilt each round because clients come and go; the listener stays at index 0 and the
        // clients start at 1.
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto& entry : sessions) fds.push_back({entry.first, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            // Hangups and errors count as well as data: the read then fails and the session is
            // removed below.
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            kld::WireMessage request;
            if (!kld::ReadMessage(fd, request) || !kld::WriteMessage(fd, sessions[fd]->Handle(request))) {
                ::close(fd);
                // The session must go with its descriptor, because a later accept may hand out the
                // same number.
                sessions.erase(fd);
            }
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && sessions.size() < kMaxClients)
                sessions[client] = std::make_unique<kld::HostSession>(cataloguePath.empty() ? nullptr : &catalogue,
                                                                      scriptOrNull);
            else if (client >= 0)
                ::close(client);
        }
    }
    ::close(listener);
    ::unlink(socketPath.c_str());
    return 0;
}
