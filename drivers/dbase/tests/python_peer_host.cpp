/*
 * Runs Python scripts for the tests in one child interpreter that stays alive between calls,
 * joined to this process by a pair of pipes. The first call of RunPeerPython starts the child;
 * each call then writes one length-prefixed request and waits for its answer, so the two sides
 * stay in step only while calls come one at a time. When the test program exits, closing the
 * request pipe ends the child's loop, and the child is reaped.
 */
#include "python_peer_host.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/testing/debian_python.h"

extern char** environ;

namespace {

// Reads "<length>\n<command>" requests; answers "<status> <length>\n<output>".
// The command is split as the shell would; the script runs as __main__ with
// its arguments in sys.argv, both of its output streams into one buffer.
constexpr char kHost[] = R"(
import contextlib, io, runpy, shlex, sys, traceback
requests, answers = sys.stdin.buffer, sys.stdout.buffer
encoding, errors = sys.stdout.encoding, sys.stdout.errors
while True:
    head = requests.readline()
    if not head:
        break
    script, *arguments = shlex.split(requests.read(int(head)).decode('utf-8', 'surrogateescape'))
    raw = io.BytesIO()
    text = io.TextIOWrapper(raw, encoding=encoding, errors=errors, write_through=True)
    status = 0
    saved_argv = sys.argv
    sys.argv = [script] + arguments
    with contextlib.redirect_stdout(text), contextlib.redirect_stderr(text):
        try:
            runpy.run_path(script, run_name='__main__')
        except SystemExit as e:
            if e.code is None: status = 0
            elif isinstance(e.code, int): status = e.code & 0xFF
            else: print(e.code, file=sys.stderr); status = 1
        except BaseException:
            traceback.print_exc()
            status = 1
    sys.argv = saved_argv
    text.flush()
    answers.write(b'%d %d\n' % (status, len(raw.getvalue())) + raw.getvalue())
    answers.flush()
)";

class Host {
public:
    Host() {
        int toHost[2], fromHost[2];
        if (pipe(toHost) != 0) return;
        if (pipe(fromHost) != 0) {
            close(toHost[0]);
            close(toHost[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions run in the order added, so both ends are copied onto the child's
        // standard input and output before the original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, toHost[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromHost[1], 1);
        // The child must not keep its copy of toHost[1]: while it held a writing end of its own
        // input, it would never see the end of input.
        for (int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        char* argv[] = {const_cast<char*>(debian_python::kPython), const_cast<char*>("-c"), const_cast<char*>(kHost),
                        nullptr};
        const bool started = posix_spawn(&pid_, debian_python::kPython, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // With these ends still open here, a dead host would show up neither as end of file on
        // reading nor as an error on writing.
        close(toHost[0]);
        close(fromHost[1]);
        if (!started) {
            close(toHost[1]);
            close(fromHost[0]);
            pid_ = -1;
            return;
        }
        requests_ = fdopen(toHost[1], "w");
        answers_ = fdopen(fromHost[0], "r");
    }
    ~Host() {
        if (requests_) std::fclose(requests_);  // end of input: the host returns
        if (answers_) std::fclose(answers_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    std::string Run(const std::string& arguments, int* status) {
        *status = -1;
        std::string out;
        if (!requests_ || !answers_) return out;
        std::fprintf(requests_, "%zu\n", arguments.size());
        std::fwrite(arguments.data(), 1, arguments.size(), requests_);
        // Without the flush the request could stay in the stdio buffer while both sides wait for
        // each other.
        if (std::fflush(requests_) != 0) return out;
        int exitCode = 0;
        size_t length = 0;
        // Takes exactly one newline after the length, since the output itself may begin with white
        // space. A script that writes the two bytes "hi" and exits with 3 is answered "3 2",
        // newline, "hi", and *status becomes 768.
        if (std::fscanf(answers_, "%d %zu", &exitCode, &length) != 2 || std::fgetc(answers_) != '\n') return out;
        out.resize(length);
        if (std::fread(out.data(), 1, length, answers_) != length) return out;
        *status = exitCode << 8;
        return out;
    }

private:
    pid_t pid_ = -1;
    FILE* requests_ = nullptr;
    FILE* answers_ = nullptr;
};

}  // namespace

std::string RunPeerPython(const std::string& arguments, int* status) {
    // A host that died leaves a closed pipe: writing to it must fail, not end the test program.
    static const bool ignorePipe = (signal(SIGPIPE, SIG_IGN), true);
    (void)ignorePipe;
    static Host host;
    return host.Run(arguments, status);
}
