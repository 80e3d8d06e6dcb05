// What a shell command writes to its standard output, for tests that read
// another program's answer (an empty text when it cannot be started).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace test_pictures {

inline std::string CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) out.append(chunk, n);
    return out;
}

}  // namespace test_pictures
