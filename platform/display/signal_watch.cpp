/*
 * Turns SIGTERM and SIGINT into calls on a separate thread by way of a pipe: the handler writes
 * the signal number as one byte, and the watch thread blocks on the other end and passes the
 * number to the callback. The write end sits in a process-wide atomic, which also lets only one
 * watch run at a time. Stop ends the thread through the same pipe, with a zero byte.
 */
#include "signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::display {

namespace {
constexpr int kSignals[2] = {SIGTERM, SIGINT};
// The handler runs in any thread at any time: it only writes one byte.
std::atomic<int> g_writeFd{-1};

void OnSignal(int signal) {
    // write may change errno while the interrupted code is about to test its own, so the old value
    // is put back.
    int saved = errno;
    unsigned char code = static_cast<unsigned char>(signal);
    int fd = g_writeFd.load();
    if (fd >= 0) (void)!write(fd, &code, 1);
    errno = saved;
}

bool AtDefault(int signal) {
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
}
}  // namespace

bool SignalWatch::Start(std::function<void(int)> onSignal) {
    int expected = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    if (!g_writeFd.compare_exchange_strong(expected, fds[1])) {  // another backend watches already
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    onSignal_ = std::move(onSignal);
    thread_ = std::thread([this] { Watch(); });
    // The handlers go in last, when the pipe and its reader are ready for a byte.
    for (int i = 0; i < 2; ++i) {
        if (!AtDefault(kSignals[i])) continue;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        taken_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
    return true;
}

void SignalWatch::Release() {
    for (int i = 0; i < 2; ++i)
        if (taken_[i]) {
            signal(kSignals[i], SIG_DFL);
            taken_[i] = false;
        }
}

void SignalWatch::Stop() {
    Release();
    if (writeFd_ < 0) return;
    unsigned char stop = 0;
    (void)!write(writeFd_, &stop, 1);
    // Waits for a callback still running, so the descriptors close only after the last read.
    if (thread_.joinable()) thread_.join();
    g_writeFd.store(-1);
    close(writeFd_);
    close(readFd_);
    writeFd_ = readFd_ = -1;
}

void SignalWatch::Watch() {
    for (;;) {
        unsigned char code = 0;
        ssize_t n = read(readFd_, &code, 1);
        if (n < 0 && errno == EINTR) continue;
        // No signal has the number 0, which leaves it free as the stop mark.
        if (n <= 0 || code == 0) return;
        onSignal_(code);
    }
}

}  // namespace platform::display
