// Running other programs from peer tests: their output and exit status.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

constexpr char kPeerPython[] = "/usr/bin/python3";

// Runs a shell command; stdout and stderr together.
inline std::string RunPeer(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return *status = -1, out;
    std::array<char, 512> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    *status = pclose(pipe);
    return out;
}

inline bool PeerPythonHas(const char* module) {
    int status = 0;
    return std::filesystem::exists(kPeerPython) &&
           (RunPeer(std::string(kPeerPython) + " -c 'import " + module + "'", &status), status == 0);
}
