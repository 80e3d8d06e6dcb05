// Running other programs from peer tests: their output and exit status.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/testing/debian_python.h"

constexpr const char* kPeerPython = debian_python::kPython;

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
    return std::filesystem::exists(kPeerPython) && debian_python::PythonModuleAvailable(module);
}
