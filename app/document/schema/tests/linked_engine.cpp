// main() of tests that call the engine through the libraries under test.
#include "linked_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace schema_test {
namespace {

constexpr char kFolderVariable[] = "SCHEMA_TEST_ENGINE_FOLDER";
// More plug-ins of the build's plug-in folder the installation gets, ':'
// between their file names (the dBASE plug-in is always there).
constexpr char kPluginsVariable[] = "SCHEMA_TEST_MORE_PLUGINS";

std::string& Folder() {
    static std::string folder;
    return folder;
}

std::string Joined(const char* variable, const std::string& first, char separator) {
    const char* old = getenv(variable);
    return old && *old ? first + separator + old : first;
}

// The plug-ins the installation holds: the dBASE plug-in and those named
// in kPluginsVariable.
std::vector<std::string> PluginNames() {
    std::vector<std::string> names{"lqdbf.so"};
    const char* more = getenv(kPluginsVariable);
    for (std::string rest = more ? more : ""; !rest.empty();) {
        const size_t end = rest.find(':');
        if (end != 0) names.push_back(rest.substr(0, end));
        rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
    }
    return names;
}

// Copies the engine and its plug-ins into a new folder; "" on failure.
std::string MakeInstallation() {
    const char* build = getenv("VLMR_BUILD_DIR");
    const std::string lib = std::string(build ? build : ".") + "/lib/";
    std::string tmpl = (fs::temp_directory_path() / "schema-engine-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "";
    std::error_code ec;
    fs::create_directories(tmpl + "/vellomar", ec);
    fs::create_directories(tmpl + "/config", ec);
    fs::create_directories(tmpl + "/tmp", ec);
    fs::copy_file(lib + "libqengine.so", tmpl + "/libqengine.so", ec);
    for (const std::string& plugin : PluginNames())
        if (!ec) fs::copy_file(lib + "vellomar/" + plugin, tmpl + "/vellomar/" + plugin, ec);
    if (ec) {
        fs::remove_all(tmpl, ec);
        return "";
    }
    return tmpl;
}

// The engine copy is preloaded into the test process only: the programs the
// tests start (the shell, python3, sqlite3) get the preload list they had
// before. Under a sanitizer whose runtime lives in programs only, a shell
// with our libraries preloaded cannot even start.
void DropEnginePreload(const std::string& folder) {
    const std::string engine = folder + "/libqengine.so";
    const char* list = getenv("LD_PRELOAD");
    if (!list) return;
    std::string rest = list;
    if (rest.compare(0, engine.size(), engine) != 0) return;
    rest.erase(0, engine.size());
    if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
    if (rest.empty())
        unsetenv("LD_PRELOAD");
    else
        setenv("LD_PRELOAD", rest.c_str(), 1);
}

int RunChild(char** argv, const std::string& folder) {
    const char* build = getenv("VLMR_BUILD_DIR");
    setenv(kFolderVariable, folder.c_str(), 1);
    setenv("LD_PRELOAD", Joined("LD_PRELOAD", folder + "/libqengine.so", ':').c_str(), 1);
    setenv("LD_LIBRARY_PATH", Joined("LD_LIBRARY_PATH", std::string(build ? build : ".") + "/lib", ':').c_str(), 1);
    // The preloaded engine comes before the sanitizer runtime.
    setenv("ASAN_OPTIONS", Joined("ASAN_OPTIONS", "verify_asan_link_order=0", ':').c_str(), 1);
    setenv("VELLOMAR_CONFIG_DIR", (folder + "/config").c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return 1;
    if (WIFSIGNALED(status)) {
        // Said aloud: the tests' own output stops short of the test that ended them.
        std::fprintf(stderr, "the tests ended on signal %d (%s)\n", WTERMSIG(status), strsignal(WTERMSIG(status)));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

const std::string& EngineFolder() { return Folder(); }

}  // namespace schema_test

int main(int argc, char** argv) {
    if (const char* folder = getenv(schema_test::kFolderVariable)) {
        schema_test::Folder() = folder;
        schema_test::DropEnginePreload(folder);
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    const std::string folder = schema_test::MakeInstallation();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot prepare the engine folder\n");
        return 1;
    }
    const int status = schema_test::RunChild(argv, folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
