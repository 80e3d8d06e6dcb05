// Paths a test takes from its CTest environment (vlmr_test_environment in
// CMake): the programs and data it needs from the build tree and files of
// the source tree. They come at run time rather than as compiled-in
// definitions, so a test compiles the same in every checkout and the
// compiler cache serves a fresh clone wherever it lies.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_paths {

// The value of the environment entry `name`. Without it (the test was not
// started by ctest) the test program stops, naming the entry it lacks.
inline std::string Path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "%s is not set: run this test through ctest\n", name);
        std::abort();
    }
    return value;
}

}  // namespace test_paths
