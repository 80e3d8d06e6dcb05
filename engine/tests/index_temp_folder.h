// Points TMPDIR at a fresh folder for the whole test program (run files,
// sort files and index files land there) and removes it at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class FreshTempFolder : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlmr-sort-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static const std::string& Folder() { return folder_; }

private:
    static inline std::string folder_;
};

inline ::testing::Environment* const kFreshTempFolder = ::testing::AddGlobalTestEnvironment(new FreshTempFolder);
