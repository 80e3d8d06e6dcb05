// What a shell command (a peer tool such as sqlite3) writes to its output.
#pragma once

#include <cstdio>
#include <string>

inline std::string ShellOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, p)) out.append(chunk, n);
    pclose(p);
    return out;
}
