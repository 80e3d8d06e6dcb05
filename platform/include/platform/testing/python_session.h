// One Debian Python interpreter kept running for a test program's peer
// scripts: starting the interpreter and importing its modules (dbf, dbfread
// ...) costs about as much as a script's whole work, and a peer test runs
// dozens of scripts. Each script still runs as its own __main__ with its own
// sys.argv and is read from disk at each run; what it printed comes back
// whole, with the status `sys.exit` gave (1 for an exception, whose trace is
// part of the output).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "platform/testing/piped_child.h"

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
    // wrote to its standard output (and to its standard error too with
    // `errorsToo`; otherwise that goes where the test program's goes).
    // *status is its exit status, -1 when the interpreter could not be
    // started or has gone.
    std::string Run(const std::vector<std::string>& argv, int* status, bool errorsToo = false) {
        *status = -1;
        if (argv.empty() || (!to_ && !Start())) return {};
        std::string request;
        for (const std::string& a : argv) request += a + '\0';
        if (fprintf(to_, "%c %zu\n", errorsToo ? 'e' : 'o', request.size()) < 0 ||
            fwrite(request.data(), 1, request.size(), to_) != request.size() || fflush(to_) != 0)
            return {};
        int code = 0;
        size_t length = 0;
        if (fscanf(from_, "%d %zu", &code, &length) != 2 || fgetc(from_) != '\n') return {};
        std::string out(length, '\0');
        if (fread(out.data(), 1, length, from_) != length) return {};
        *status = code;
        return out;
    }

private:
    // Reads "<o|e> <length>\n<argv, each ended by NUL>"; answers
    // "<status> <length>\n<output>".
    static constexpr char kServer[] = R"(
import contextlib, io, runpy, sys, traceback
requests, answers = sys.stdin.buffer, sys.stdout.buffer
while True:
    head = requests.readline().split()
    if len(head) != 2:
        break
    argv = [a.decode('utf-8', 'surrogateescape') for a in requests.read(int(head[1])).split(b'\0')[:-1]]
    raw = io.BytesIO()
    text = io.TextIOWrapper(raw, encoding=sys.stdout.encoding, errors=sys.stdout.errors, write_through=True)
    errors = text if head[0] == b'e' else sys.stderr
    status = 0
    with contextlib.redirect_stdout(text), contextlib.redirect_stderr(errors):
        sys.argv = argv
        try:
            runpy.run_path(argv[0], run_name='__main__')
        except SystemExit as e:
            if e.code is None: status = 0
            elif isinstance(e.code, int): status = e.code & 0xFF
            else: print(e.code, file=sys.stderr); status = 1
        except BaseException:
            traceback.print_exc(file=text)
            status = 1
    text.flush()
    answers.write(b'%d %d\n' % (status, len(raw.getvalue())) + raw.getvalue())
    answers.flush()
)";

    bool Start() {
        piped_child::Child child;
        if (!piped_child::Start({const_cast<char*>(kPython), const_cast<char*>("-c"), const_cast<char*>(kServer)},
                                false, &child))
            return false;
        pid_ = child.pid;
        to_ = fdopen(child.to, "w");
        from_ = fdopen(child.from, "r");
        return to_ && from_;
    }
    void Stop() {
        if (to_) fclose(to_);  // end of input: the interpreter returns
        if (from_) fclose(from_);
        to_ = from_ = nullptr;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    pid_t pid_ = -1;
};

// Runs one checker script in `session` and answers what it printed, its
// errors and trace included so a failed check shows why, one entry a line.
// *status as PythonSession::Run gives it.
inline std::vector<std::string> CheckerLines(PythonSession& session, const std::vector<std::string>& argv,
                                             int* status) {
    return OutputLines(session.Run(argv, status, true));
}

}  // namespace debian_python
