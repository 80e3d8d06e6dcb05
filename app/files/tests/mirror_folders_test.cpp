// The mirror tree's base folder and its clearing: a private folder of the
// user, and nothing outside the base ever deleted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mirror_folders.h"

namespace {

namespace fs = std::filesystem;

// Builds a scratch tree under the temporary directory, runs the two mirror folder functions on it,
// and judges them mainly by what is on the disk afterwards. The first test passes
// MirrorClearFolder paths that must delete nothing, then paths inside the base that it may empty
// or remove. The second has MirrorPrivateFolder create the user's folder, take it again with wrong
// rights, and refuse a link or file in its place. Both share root_, which SetUp makes afresh.
class MirrorFolders : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side apart; the wipe removes what an
    // aborted run with the same id left.
    void SetUp() override {
        root_ = (fs::temp_directory_path() / ("mirror_folders_" + std::to_string(getpid()))).string();
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The parent folders come first because fopen creates none.
    static void Touch(const std::string& file) {
        fs::create_directories(fs::path(file).parent_path());
        std::fclose(std::fopen(file.c_str(), "w"));
    }

    std::string root_;
};

TEST_F(MirrorFolders, ClearingNeverReachesOutsideTheBase) {
    const std::string base = root_ + "/base";
    const std::string outside = root_ + "/outside";
    Touch(base + "/odbc/sales/orders");
    Touch(outside + "/keep.txt");
    Touch(root_ + "/BASE/odbc/keep.txt");            // beside the base, differs only in case
    Touch(root_ + "/base2/keep.txt");                // shares the base's text as a prefix
    fs::create_directory_symlink(outside, base + "/link");
    // This link lies inside a folder that is cleared further down, so a recursive delete has to
    // meet it.
    fs::create_directory_symlink(outside, base + "/odbc/inner_link");
    const std::string refused[] = {
        "", "/", base, base + "/", base + "/..", base + "/odbc/../..", root_ + "/BASE/odbc",
        root_ + "/base2", outside, base + "/link", "  " + base + "/../outside  ",
    };
    for (const std::string& path : refused) {
        // The call returns true for a refused path too, so only the disk checks below can show a
        // refusal.
        EXPECT_TRUE(files::MirrorClearFolder(base, path, true)) << path;
        EXPECT_TRUE(fs::exists(outside + "/keep.txt")) << path;
        EXPECT_TRUE(fs::exists(root_ + "/BASE/odbc/keep.txt")) << path;
        EXPECT_TRUE(fs::exists(root_ + "/base2/keep.txt")) << path;
        EXPECT_TRUE(fs::exists(base + "/odbc/sales/orders")) << path;
    }
    // Every absolute path lies below "/", so accepting it as a base would put the outside folder
    // in reach.
    EXPECT_TRUE(files::MirrorClearFolder("/", outside, true)) << "a root is no base";
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    // Inside the base: links are removed, never followed.
    EXPECT_TRUE(files::MirrorClearFolder(base, base + "/odbc", false));
    // With false as the last argument the folder is emptied but stays; with true, as below, it
    // goes too.
    EXPECT_TRUE(fs::exists(base + "/odbc"));
    EXPECT_TRUE(fs::is_empty(base + "/odbc"));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_TRUE(files::MirrorClearFolder(base, base + "/link", true));
    EXPECT_TRUE(fs::exists(base + "/link")) << "a link out of the base resolves outside it";
    EXPECT_TRUE(files::MirrorClearFolder(base + "/", base + "/odbc/", true));
    EXPECT_FALSE(fs::exists(base + "/odbc"));
}

TEST_F(MirrorFolders, TheBaseIsAPrivateFolderOfTheUser) {
    const std::string expected = root_ + "/" + files::kMirrorBaseName + std::to_string(getuid());
    std::string folder;
    ASSERT_TRUE(files::MirrorPrivateFolder(root_, &folder));
    EXPECT_EQ(folder, expected);
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A stale tree is kept as the base; looser rights are narrowed.
    Touch(folder + "/stale/x");
    chmod(folder.c_str(), 0755);
    folder.clear();
    // The trailing slash must not show up doubled in the result.
    ASSERT_TRUE(files::MirrorPrivateFolder(root_ + "/", &folder));
    EXPECT_EQ(folder, expected);
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A link or a file planted under the name is refused.
    fs::remove_all(expected);
    fs::create_directories(root_ + "/elsewhere");
    fs::create_directory_symlink(root_ + "/elsewhere", expected);
    // A marker value: the failing calls below must leave the output string alone.
    folder = "untouched";
    EXPECT_FALSE(files::MirrorPrivateFolder(root_, &folder));
    EXPECT_EQ(folder, "untouched");
    fs::remove(expected);
    Touch(expected);
    EXPECT_FALSE(files::MirrorPrivateFolder(root_, &folder));
    EXPECT_FALSE(files::MirrorPrivateFolder(root_ + "/missing/deeper", &folder));
    EXPECT_EQ(folder, "untouched");
}

}  // namespace
