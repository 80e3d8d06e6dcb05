// One SQL tool (sqlite3, psql ...) kept running for a test program's peer
// scripts: a peer test asks its tool dozens to hundreds of times, and
// starting the tool (with a shell around it) cost more than the question.
// The tool reads each script on its standard input; after the script come
// the statements that put the session back as a new one would be (end an
// open transaction, forget settings) and `SELECT '<marker>';`, whose answer,
// a line of its own, tells where the script's output ends. What the script
// printed comes back whole; what the tool says on its standard error is
// dropped, as `tool 2>/dev/null` would. Scripts are SQL: a tool's own
// commands (psql's backslash, sqlite3's dot commands) would outlive the
// script.
//
// A tool that gives no answer within the patience given (a script waiting on
// a lock, an unterminated quote) or that has ended is stopped, the answer
// says why, and the next script starts the tool anew.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/piped_child.h"

namespace peer_tools {

class ToolSession {
public:
    struct Answer {
        std::string output;   // what the script printed (up to the failure, if one)
        bool complete = false;
        std::string failure;  // why the answer is not complete
    };

    // `argv` starts the tool (argv[0] is looked up on PATH when it holds no
    // slash); `reset` follows every script.
    ToolSession(std::vector<std::string> argv, std::string reset,
                std::chrono::milliseconds patience = std::chrono::seconds(60))
        : argv_(std::move(argv)), reset_(std::move(reset)), patience_(patience) {}
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;
    ~ToolSession() { Stop(); }

    Answer Run(const std::string& script) { return Run(script, patience_); }
    // With a patience of its own for this script.
    Answer Run(const std::string& script, std::chrono::milliseconds patience) {
        const std::lock_guard<std::mutex> lock(mutex_);
        Answer answer;
        if (pid_ <= 0 && !Start()) {
            answer.failure = argv_.front() + " could not be started";
            return answer;
        }
        const std::string marker = "end-of-script-" + std::to_string(getpid()) + "-" + std::to_string(++scripts_);
        // The lone semicolon ends a last statement the script left open.
        const std::string request = script + "\n;\n" + reset_ + "SELECT '" + marker + "';\n";
        const std::string ending = marker + "\n";
        answer.failure = Exchange(request, ending, patience, &answer.output);
        answer.complete = answer.failure.empty();
        if (answer.complete) answer.output.resize(answer.output.size() - ending.size());
        else Stop(true);
        return answer;
    }

private:
    // Writes `request` while reading the answer (a long script and a long
    // answer would otherwise each wait on the other's pipe) until the output
    // ends with `ending` (after a last line the script left open, too); the
    // reason when it does not.
    std::string Exchange(const std::string& request, const std::string& ending, std::chrono::milliseconds patience,
                         std::string* output) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        size_t sent = 0;
        char buffer[8192];
        while (!EndsWith(*output, ending)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Name() + " gave no answer within " + std::to_string(patience.count()) + " ms";
            pollfd fds[2] = {{from_, POLLIN, 0}, {to_, POLLOUT, 0}};
            const int ready = poll(fds, sent < request.size() ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
            if (ready < 0 && errno != EINTR) return "poll failed";
            if (ready <= 0) continue;
            if (sent < request.size() && fds[1].revents) {
                const ssize_t n = write(to_, request.data() + sent, request.size() - sent);
                if (n > 0) sent += static_cast<size_t>(n);
                else if (errno != EAGAIN && errno != EINTR) return Name() + " stopped reading its input";
            }
            if (fds[0].revents) {
                const ssize_t n = read(from_, buffer, sizeof buffer);
                if (n > 0) output->append(buffer, static_cast<size_t>(n));
                else if (n == 0) return Name() + " ended before it answered";
                else if (errno != EAGAIN && errno != EINTR) return Name() + "'s output could not be read";
            }
        }
        return {};
    }

    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    std::string Name() const { return argv_.front().substr(argv_.front().rfind('/') + 1); }

    bool Start() {
        std::vector<char*> args;
        for (std::string& a : argv_) args.push_back(a.data());
        piped_child::Child child;
        if (!piped_child::Start(args, true, &child)) return false;
        pid_ = child.pid;
        to_ = child.to;
        from_ = child.from;
        fcntl(to_, F_SETFL, fcntl(to_, F_GETFL) | O_NONBLOCK);
        fcntl(from_, F_SETFL, fcntl(from_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // The end of its input ends a tool that is waiting for a script; one
    // that failed to answer is killed.
    void Stop(bool kill = false) {
        if (to_ >= 0) close(to_);
        to_ = -1;
        if (pid_ > 0) {
            if (kill || !AwaitEndOfOutput()) ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) close(from_);
        from_ = -1;
        pid_ = -1;
    }

    // True when the tool closed its output (it ends) within the patience.
    bool AwaitEndOfOutput() {
        const auto deadline = std::chrono::steady_clock::now() + patience_;
        char buffer[512];
        for (;;) {
            const ssize_t n = read(from_, buffer, sizeof buffer);
            if (n == 0) return true;
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd = {from_, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        }
    }

    std::vector<std::string> argv_;
    const std::string reset_;
    const std::chrono::milliseconds patience_;
    std::mutex mutex_;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    unsigned long scripts_ = 0;
};

}  // namespace peer_tools
