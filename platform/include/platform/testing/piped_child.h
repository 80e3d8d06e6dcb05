// A helper program a test keeps running and talks to through pipes (the
// Python interpreter of python_session.h, the SQL tools of tool_session.h).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace piped_child {

struct Child {
    pid_t pid = -1;
    int to = -1;    // its standard input
    int from = -1;  // its standard output
};

// Starts `argv` (argv[0] looked up on PATH when it holds no slash) with its
// standard input and output on pipes whose ends stay out of any other child;
// its standard error is the test program's, or /dev/null with `quiet`.
// Writing to a child that ended then fails instead of ending the test
// program. False when it could not be started.
inline bool Start(const std::vector<char*>& argv, bool quiet, Child* child) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args(argv);
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]), close(out[1]);
    if (rc != 0) {
        close(in[1]), close(out[0]);
        return false;
    }
    *child = Child{pid, in[1], out[0]};
    return true;
}

}  // namespace piped_child
