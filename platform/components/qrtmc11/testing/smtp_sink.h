// The SMTP sink of the mail tests (smtp_sink.py, python3-aiosmtpd) run on
// 127.0.0.1 for the length of a test: what it takes lands in a Maildir.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mail_testing {

class SmtpSink {
public:
    // Starts the sink with `script`; Port() is 0 when it did not come up.
    SmtpSink(const std::string& script, const std::filesystem::path& maildir, const std::string& password = "") {
        const std::filesystem::path portFile = maildir.string() + ".port";
        int input[2];
        if (pipe(input) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            std::vector<const char*> args = {"/usr/bin/python3", script.c_str(), maildir.c_str(), portFile.c_str()};
            if (!password.empty()) args.push_back(password.c_str());
            args.push_back(nullptr);
            execv(args[0], const_cast<char* const*>(args.data()));
            _exit(127);
        }
        close(input[0]);
        stdin_ = input[1];
        for (int i = 0; i < 600 && pid_ > 0 && !port_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream(portFile) >> port_;
        }
    }
    ~SmtpSink() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// The files of the Maildir's new/ (the messages the sink took).
inline std::vector<std::filesystem::path> Received(const std::filesystem::path& maildir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(maildir / "new", error), end; !error && it != end; it.increment(error))
        files.push_back(it->path());
    return files;
}

}  // namespace mail_testing
