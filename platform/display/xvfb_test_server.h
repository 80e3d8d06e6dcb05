// A private Xvfb server for tests that run the sdl backend against a real X
// display: the first free display number from `first` on, stopped with the
// object. Several test runs may start servers at once (worktrees, ctest -j):
// a display counts as ours only when its lock file names our server.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace platform::testing {

inline bool XvfbInstalled() { return access("/usr/bin/Xvfb", X_OK) == 0; }

class XvfbServer {
public:
    ~XvfbServer() { Stop(); }

    // Starts Xvfb on the first display from `first` whose lock files and
    // socket are free; false when none could be started. The server's own
    // temporary lock (".tX<n>-lock") counts too: one left by a killed server
    // makes Xvfb wait on it for longer than we wait for the socket. A machine that
    // hands out display numbers names the first one in
    // VLMR_XVFB_FIRST_DISPLAY, which wins over `first`.
    bool Start(int first, const std::string& screen) {
        if (const char* given = std::getenv("VLMR_XVFB_FIRST_DISPLAY"); given && *given) first = std::atoi(given);
        for (int n = first; n < first + 60; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st;
            if (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0 ||
                stat(("/tmp/.tX" + std::to_string(n) + "-lock").c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0)
                continue;
            display_ = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            if (WaitForSocket(socket) && LockHeldByServer(n)) return true;
            Stop();  // another test took the number first, or Xvfb failed: try the next one
        }
        return false;
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const std::string& Display() const { return display_; }

private:
    // Two runs that chose the same free number both see the winner's socket;
    // the lock file (written before the socket) holds the winner's pid.
    bool LockHeldByServer(int n) const {
        std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
        long owner = 0;
        return pid_ > 0 && (lock >> owner) && owner == pid_;
    }

    bool WaitForSocket(const std::string& socket) {
        for (int i = 0; i < 100; ++i) {
            struct stat st;
            if (stat(socket.c_str(), &st) == 0) return true;
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace platform::testing
