// Running the CUPS command-line programs: searched on PATH, arguments passed
// as they are (never through a shell), with a time limit so that an
// unreachable print server cannot hang the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "printer_internal.h"

// Starts a program with posix_spawnp, its input and error output tied to /dev/null, and waits for
// it under a deadline. Spawn is shared by both entry points: RunForOutput drains a pipe from the
// child before reaping it, RunToCompletion only reaps. Reap takes an absolute deadline, so reading
// and waiting draw on one time limit. A child that was started has to be reaped, or it stays
// behind as a zombie.
extern char** environ;

namespace platform::gdi {
namespace {

constexpr int kTimeLimitMs = 10000;

struct Spawned {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard output
};

// The environment with the C locale, so that the programs' messages (the
// default destination line) come in English.
std::vector<char*> PlainEnvironment(std::vector<std::string>& storage) {
    storage.clear();
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "LANGUAGE=", 9) != 0) storage.push_back(*e);
    storage.push_back("LC_ALL=C");
    std::vector<char*> env;
    // Pointers are taken only once `storage` is complete, because a growing vector may move its
    // strings. The caller must keep `storage` alive and unchanged until the spawn call is over.
    for (std::string& s : storage) env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

Spawned Spawn(const std::vector<std::string>& argv, bool captureOutput) {
    Spawned s;
    if (argv.empty()) return s;
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 places on
    // standard output does not carry the flag and stays open.
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return s;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> storage;
    std::vector<char*> env = PlainEnvironment(storage);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read loop would never see end of file after
    // the child exits.
    if (captureOutput) close(pipeFds[1]);
    if (rc != 0) {
        if (captureOutput) close(pipeFds[0]);
        return s;
    }
    s.pid = pid;
    s.output = captureOutput ? pipeFds[0] : -1;
    return s;
}

// Waits for the child until the deadline; kills it when time runs out.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            // SIGKILL cannot be caught or ignored, so the blocking wait that follows is expected
            // to be short; it collects the killed child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
}

}  // namespace

std::optional<std::string> RunForOutput(const std::vector<std::string>& argv) {
    Spawned s = Spawn(argv, true);
    if (s.pid < 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeLimitMs);
    std::string out;
    char buffer[4096];
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        // The remaining time is worked out afresh on each pass, so a child that keeps trickling
        // output cannot extend the limit.
        if (left <= 0) break;
        pollfd p{s.output, POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = read(s.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    // Closed before reaping, so a child still writing after the loop gave up fails on the broken
    // pipe instead of blocking on a full one.
    close(s.output);
    // Output counts only with exit status 0; text from a failed or killed program is dropped.
    if (Reap(s.pid, deadline) != 0) return std::nullopt;
    return out;
}

int RunToCompletion(const std::vector<std::string>& argv) {
    Spawned s = Spawn(argv, false);
    if (s.pid < 0) return -1;
    return Reap(s.pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeLimitMs));
}

}  // namespace platform::gdi
