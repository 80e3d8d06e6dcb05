// One Debian Python interpreter kept running for a test program's peer
// scripts: each run execs a script file with its arguments in the same
// process, so the interpreter and its modules (dbf, dbfread ...) start once
// instead of once a read. Scripts are read from disk at each run; what they
// print comes back whole, with the status `sys.exit` gave (1 for an
// exception, whose trace is part of the output).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"

extern char** environ;

namespace debian_python {

// A script's output, one entry a line.
inline std::vector<std::string> OutputLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PythonSession {
public:
    PythonSession() = default;
    PythonSession(const PythonSession&) = delete;
    PythonSession& operator=(const PythonSession&) = delete;
    ~PythonSession() { Stop(); }

    // Runs `argv[0]` (a script file) with the rest as sys.argv[1:]; what it
    // printed. *status is its exit status, -1 when the interpreter could not
    // be started or has gone.
    std::string Run(const std::vector<std::string>& argv, int* status) {
        *status = -1;
        if (argv.empty() || (!to_ && !Start())) return {};
        std::string request;
        for (const std::string& a : argv) request += (request.empty() ? "" : "\t") + a;
        if (fprintf(to_, "%s\n", request.c_str()) < 0 || fflush(to_) != 0) return {};
        std::string out;
        char* line = nullptr;
        size_t size = 0;
        for (ssize_t n; (n = getline(&line, &size, from_)) > 0;) {
            // The end mark follows the output at once, even output that did
            // not end its last line.
            const char* end = static_cast<const char*>(memchr(line, kEnd, static_cast<size_t>(n)));
            out.append(line, end ? static_cast<size_t>(end - line) : static_cast<size_t>(n));
            if (end) {
                *status = std::atoi(end + 1);
                break;
            }
        }
        free(line);
        return out;
    }

private:
    static constexpr char kEnd = '\x1e';
    static constexpr char kServer[] = R"(
import sys, traceback
for request in sys.stdin:
    sys.argv = request.rstrip('\n').split('\t')
    status = 0
    try:
        with open(sys.argv[0]) as f:
            code = compile(f.read(), sys.argv[0], 'exec')
        exec(code, {'__name__': '__main__'})
    except SystemExit as e:
        status = e.code if isinstance(e.code, int) else (0 if e.code is None else 1)
    except BaseException:
        traceback.print_exc(file=sys.stdout)
        status = 1
    sys.stdout.write('\x1e%d\n' % status)
    sys.stdout.flush()
)";

    bool Start() {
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
        char* args[] = {const_cast<char*>(kPython), const_cast<char*>("-c"), const_cast<char*>(kServer), nullptr};
        const int rc = posix_spawn(&pid_, kPython, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]), close(out[1]);
        if (rc != 0) {
            close(in[1]), close(out[0]);
            pid_ = -1;
            return false;
        }
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        return to_ && from_;
    }
    void Stop() {
        if (to_) fclose(to_);
        if (from_) fclose(from_);
        to_ = from_ = nullptr;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    pid_t pid_ = -1;
};

}  // namespace debian_python
