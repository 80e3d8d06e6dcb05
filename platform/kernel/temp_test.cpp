/*
 * Checks the temporary folder and file names against a folder supplied by the fixture. Single
 * calls test the exact spelling and whether a file is created; then threads and forked processes
 * claim names in one folder together, and the names and files are counted to show that none was
 * shared.
 */
#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "file_test_support.h"
#include "platform/paths.h"

namespace {

class TempTest : public TempFolderTest {};

// Folds case, so that two names differing only in case would count as the same one.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

TEST_F(TempTest, TempPathFollowsTmpdir)
{
    char buf[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    EXPECT_EQ(std::string(buf, n), dir_ + "/");
    // Two bytes are too few, so the result is the size needed: the length plus the NUL.
    EXPECT_EQ(GetTempPathA(2, buf), n + 1);
}

TEST_F(TempTest, NamesAndCreation)
{
    char name[MAX_PATH];
    // The prefix is cut to three characters, and number 0 asks for a free name whose file is
    // created.
    const UINT unique = GetTempFileNameA(dir_.c_str(), "INTERNET", 0, name);
    ASSERT_NE(unique, 0u);
    char expected[MAX_PATH];
    std::snprintf(expected, sizeof expected, "%s/INT%X.TMP", dir_.c_str(), unique);
    EXPECT_STREQ(name, expected);
    EXPECT_TRUE(std::filesystem::exists(name));

    // A given number only builds the name.
    ASSERT_EQ(GetTempFileNameA((dir_ + "\\").c_str(), "vl", 0x1A2B, name), 0x1A2Bu);
    // The folder's own trailing backslash is kept and no second separator is added.
    EXPECT_EQ(std::string(name), dir_ + "\\vl1A2B.TMP");
    EXPECT_FALSE(std::filesystem::exists(Path("vl1A2B.TMP")));

    EXPECT_EQ(GetTempFileNameA(Path("none").c_str(), "VLD", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(TempTest, ConcurrentCallersNeverShareAName)
{
    constexpr int kThreads = 8, kNamesEach = 250, kProcesses = 2;
    std::mutex mutex;
    std::vector<std::string> names;
    auto makeNames = [&](int count, std::vector<std::string>& out) {
        for (int i = 0; i < count; ++i) {
            char name[MAX_PATH];
            if (GetTempFileNameA(dir_.c_str(), "VLM", 0, name) == 0)
                return false;
            out.push_back(name);
        }
        return true;
    };
    // Other processes make names in the same folder at the same time.
    std::vector<pid_t> children;
    // Forked before the threads start, so each child copies a process without them. A name counter
    // already in use is copied as well; creating the file exclusively still keeps names apart.
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        // The child leaves through _exit, so it never runs the rest of the test or the parent's
        // exit handlers.
        if (pid == 0) {
            std::vector<std::string> mine;
            ::_exit(makeNames(kNamesEach, mine) ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Names are gathered per thread and merged under the lock at the end, so the lock does
            // not slow the race for names.
            std::vector<std::string> mine;
            EXPECT_TRUE(makeNames(kNamesEach, mine));
            std::lock_guard lock(mutex);
            names.insert(names.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads)
        t.join();
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> distinct;
    for (const auto& n : names)
        distinct.insert(Upper(n));
    // 8 threads with 250 names each: 2000 distinct names.
    EXPECT_EQ(distinct.size(), size_t(kThreads * kNamesEach));
    // Every name is a file of its own: the children's ones too.
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir_))
        files += entry.path().filename().string().starts_with("VLM");
    // With the 2 children it is 10 times 250, so 2500 files.
    EXPECT_EQ(files, size_t((kThreads + kProcesses) * kNamesEach));
}

}  // namespace
