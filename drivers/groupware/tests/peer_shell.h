// What the groupware tests ask of other programs (sqlite3 over a stand-in
// file): a command's output without its last line ends, and bytes as
// upper-case hexadecimal digits to compare with sqlite3's hex().
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell_output.h"

namespace lqvorlo_test {

inline std::string Shell(const std::string& command) {
    std::string out = ShellOutput(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

}  // namespace lqvorlo_test
