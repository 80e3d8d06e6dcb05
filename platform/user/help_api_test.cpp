// WinHelpA: which requests succeed, what the viewer is told, the secondary
// window after '>'.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win_help.h"
#include "user_test_support.h"

namespace {

// Calls WinHelpA with a real file in a temporary folder and compares its result, the last error
// and the recorded requests. The viewer and the request list outlive a single test, so SetUp
// empties the list and TearDown clears both before the folder is removed.
class HelpTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/helptestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        help_ = dir_ + "/VELLOMAR.HLP";
        std::FILE* f = std::fopen(help_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("help", f);
        std::fclose(f);
        platform::TakeHelpRequests();
    }
    void TearDown() override {
        // The viewer in the last test refers to a local vector of that test and must not stay
        // installed after it.
        platform::SetHelpViewer(nullptr);
        platform::TakeHelpRequests();
        std::filesystem::remove_all(dir_);
        WindowTest::TearDown();
    }
    std::string dir_, help_;
};

TEST_F(HelpTest, RequestsAreCheckedBeforeTheyAreRecorded) {
    HWND w = Top();
    static char key[] = "Tables";
    MULTIKEYHELPA multi{sizeof(MULTIKEYHELPA), 'K', {0}};
    // HELP_WM_HELP takes pairs of control id and help context, closed by a pair of zeros.
    DWORD ids[] = {100, 2000, 0, 0};
    std::string missing = dir_ + "/NONE.HLP";
    std::string folder = dir_;
    struct Case {
        const char* file;
        UINT command;
        ULONG_PTR data;
        BOOL ok;
        DWORD error;
    } cases[] = {
        {help_.c_str(), HELP_CONTEXT, 4711, TRUE, 0},
        {help_.c_str(), HELP_CONTENTS, 0, TRUE, 0},
        {help_.c_str(), HELP_FINDER, 0, TRUE, 0},
        {help_.c_str(), HELP_KEY, reinterpret_cast<ULONG_PTR>(key), TRUE, 0},
        {help_.c_str(), HELP_KEY, 0, FALSE, ERROR_INVALID_PARAMETER},
        {help_.c_str(), HELP_COMMAND, 0, FALSE, ERROR_INVALID_PARAMETER},
        {help_.c_str(), HELP_MULTIKEY, reinterpret_cast<ULONG_PTR>(&multi), TRUE, 0},
        {help_.c_str(), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids), TRUE, 0},
        {help_.c_str(), HELP_CONTEXT | HELP_TCARD, 7, TRUE, 0},
        {help_.c_str(), 0x0777, 0, FALSE, ERROR_INVALID_PARAMETER},
        {missing.c_str(), HELP_CONTEXT, 1, FALSE, ERROR_FILE_NOT_FOUND},
        {folder.c_str(), HELP_CONTEXT, 1, FALSE, ERROR_FILE_NOT_FOUND},
        {"", HELP_CONTEXT, 1, FALSE, ERROR_INVALID_PARAMETER},
        {nullptr, HELP_CONTEXT, 1, FALSE, ERROR_INVALID_PARAMETER},
        {nullptr, HELP_QUIT, 0, TRUE, 0},
        {missing.c_str(), HELP_QUIT, 0, TRUE, 0},
    };
    size_t valid = 0;
    for (const Case& c : cases) {
        // Clears the code left by the row before, which could otherwise satisfy the check.
        SetLastError(0);
        EXPECT_EQ(WinHelpA(w, c.file, c.command, c.data), c.ok) << (c.file ? c.file : "null") << " " << c.command;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.command;
        }
        // Only accepted rows are recorded, so indexes into `requests` skip the refused ones: the
        // HELP_MULTIKEY row is the seventh in the table but requests[4], and the training-card row
        // is requests[6].
        valid += c.ok ? 1 : 0;
    }
    auto requests = platform::TakeHelpRequests();
    ASSERT_EQ(requests.size(), valid);
    EXPECT_EQ(requests[0].file, help_);
    EXPECT_EQ(requests[0].data, 4711u);
    EXPECT_EQ(requests[3].key, "Tables");
    EXPECT_EQ(requests[4].command, static_cast<UINT>(HELP_MULTIKEY));
    EXPECT_EQ(requests[4].keyTable, 'K');
    EXPECT_EQ(requests[6].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_TRUE(requests[6].trainingCard);
    // The first HELP_QUIT row, which passed no file name.
    EXPECT_EQ(requests[7].file, "");
}

TEST_F(HelpTest, SecondaryWindowNameFollowsTheMark) {
    struct Case {
        std::string suffix;
        std::string window;
    } cases[] = {{">proc4", "proc4"}, {"", ""}, {">", ""}, {">Main Window", "Main Window"}};
    for (const Case& c : cases) {
        std::string name = help_ + c.suffix;
        ASSERT_TRUE(WinHelpA(nullptr, name.c_str(), HELP_CONTEXT, 2)) << name;
        auto requests = platform::TakeHelpRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].file, help_);
        EXPECT_EQ(requests[0].window, c.window);
    }
    std::string missingWithWindow = dir_ + "/NONE.HLP>proc4";
    // The part before the mark must exist by itself; a window name doesn't excuse a missing file.
    EXPECT_FALSE(WinHelpA(nullptr, missingWithWindow.c_str(), HELP_CONTEXT, 2));
}

TEST_F(HelpTest, TheViewerDecidesTheAnswer) {
    HWND w = Top();
    std::vector<ULONG_PTR> shown;
    // The answer depends on the data alone: 13 is refused, other values are accepted.
    platform::SetHelpViewer([&](const platform::HelpRequest& r) {
        shown.push_back(r.data);
        return r.data != 13 ? TRUE : FALSE;
    });
    EXPECT_TRUE(WinHelpA(w, help_.c_str(), HELP_CONTEXT, 12));
    EXPECT_FALSE(WinHelpA(w, help_.c_str(), HELP_CONTEXT, 13));
    EXPECT_FALSE(WinHelpA(w, (dir_ + "/x.hlp").c_str(), HELP_CONTEXT, 14));
    // 14 is absent because its file doesn't exist, and the call fails before the viewer is
    // reached; 13 is present, as the viewer saw it and said no.
    EXPECT_EQ(shown, (std::vector<ULONG_PTR>{12, 13}));

    HWND gone = Top();
    // The handle was valid once. The file exists, so the owner check is what refuses the call.
    DestroyWindow(gone);
    EXPECT_FALSE(WinHelpA(gone, help_.c_str(), HELP_CONTEXT, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
