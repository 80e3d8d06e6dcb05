// Python's http.server with a PUT handler (net_test_server.py, named by the
// test's NET_TEST_SERVER entry), or pyftpdlib (net_ftp_server.py, entry
// NET_FTP_SERVER), serving a folder on 127.0.0.1 for the Internet tests;
// stopped when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "platform/testing/piped_child.h"
#include "platform/testing/test_paths.h"

namespace net_test {

class Server {
public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() { Stop(); }

    // "<scheme>://127.0.0.1:<port>" serving `folder`; empty when it did not
    // start.
    std::string Start(const std::string& folder, const char* scriptEntry = "NET_TEST_SERVER",
                      const char* scheme = "http") {
        const std::string script = test_paths::Path(scriptEntry);
        std::vector<char*> argv = {const_cast<char*>(debian_python::kPython), const_cast<char*>(script.c_str()),
                                   const_cast<char*>(folder.c_str())};
        if (!piped_child::Start(argv, true, &child_)) return {};
        std::string port;
        char ch;
        while (read(child_.from, &ch, 1) == 1 && ch != '\n') port += ch;
        return port.empty() ? std::string() : std::string(scheme) + "://127.0.0.1:" + port;
    }

    void Stop() {
        if (child_.pid <= 0) return;
        close(child_.to);
        close(child_.from);
        kill(child_.pid, SIGTERM);
        waitpid(child_.pid, nullptr, 0);
        child_.pid = -1;
    }

private:
    piped_child::Child child_;
};

}  // namespace net_test
