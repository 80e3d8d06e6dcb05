// Test fixture: every test gets a fresh settings folder and temporary folder,
// and the C locale, so nothing depends on the machine's user configuration.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const std::string base = [] {
            const char* tmp = std::getenv("TMPDIR");
            return std::string(tmp && *tmp ? tmp : "/tmp");
        }();
        std::string pattern = base + "/settings-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ + "/config";
        setenv("VELLOMAR_CONFIG_DIR", folder_.c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
        setenv("LC_ALL", "C", 1);
    }

    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(folder_);
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // Runs `body` in a child process; its result is the child's exit status.
    static bool InChild(const std::function<bool()>& body)
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(body() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string root_;
    std::string folder_;
};
