// The copy rule: which patch files replace installed ones, and a
// replacement that leaves either the old file or the new one, never part of
// one and never a stray file.
#include "copy_rule.h"
#include "file_version.h"
#include "install_test_support.h"
#include "platform/file_fault.h"

namespace {

using namespace install_testing;

class CopyRule : public InstallerTest {
protected:
    bool Copy(const fs::path& source, const fs::path& target)
    {
        return install::InstallCopyIfNewer(source.c_str(), target.c_str());
    }
    // The names in a folder, so a test sees any file left behind.
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void Age(const fs::path& file, int seconds)
    {
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
    }
};

TEST_F(CopyRule, ReplacesByVersionThenByTime)
{
    const struct {
        const char* source;
        const char* target;
        int sourceLater;  // seconds the source was modified after the target
        bool copied;
    } cases[] = {
        {"stamp_2801", "stamp_2803", 60, false},       // older: skipped, and that is success
        {"stamp_2805", "stamp_2803", -60, true},       // newer
        {"stamp_both_2803", "stamp_2803", -60, false},  // equal, not modified later
        {"stamp_both_2803", "stamp_2803", 60, true},    // equal, modified later
        {"stamp_empty", "stamp_2805", -60, true},       // no version on one side
        {"stamp_2801", "stamp_fixed_2803", -60, true},  // a digit sorts before "N"
    };
    fs::create_directories(patch_);
    fs::create_directories(installation_);
    for (const auto& c : cases) {
        const fs::path source = patch_ / "lib.so", target = installation_ / "lib.so";
        PutStamped(patch_, "lib.so", c.source);
        PutStamped(installation_, "lib.so", c.target);
        Age(source, c.sourceLater);
        EXPECT_TRUE(Copy(source, target)) << c.source << " over " << c.target;
        EXPECT_EQ(ReadText(target) == ReadText(Stamped(c.source)), c.copied) << c.source << " over " << c.target;
        EXPECT_EQ(Names(installation_), std::vector<std::string>{"lib.so"});
    }
}

TEST_F(CopyRule, TextsWithoutVersionsAreAlwaysCopiedWithThePermissionBits)
{
    WriteText(patch_ / "VlxFixes.txt", "new");
    WriteText(installation_ / "VlxFixes.txt", "old but recent");
    Age(installation_ / "VlxFixes.txt", 3600);
    EXPECT_TRUE(Copy(patch_ / "VlxFixes.txt", installation_ / "VlxFixes.txt"));
    EXPECT_EQ(ReadText(installation_ / "VlxFixes.txt"), "new");

    PutStamped(patch_, "bin/vellomar", "stamp_2805");
    PutStamped(installation_, "bin/vellomar", "stamp_2803");
    fs::permissions(patch_ / "bin/vellomar", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::permissions(installation_ / "bin/vellomar", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(Copy(patch_ / "bin/vellomar", installation_ / "bin/vellomar"));
    EXPECT_EQ(install::VersionString((installation_ / "bin/vellomar").c_str()), "N9.5.9904.2805");
    EXPECT_EQ(fs::status(installation_ / "bin/vellomar").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(CopyRule, MissingFilesAndFolders)
{
    PutStamped(patch_, "lib/vellomar/lqkld.so", "stamp_2805");
    // No folder to update: success, and nothing is made.
    EXPECT_TRUE(Copy(patch_ / "lib/vellomar/lqkld.so", installation_ / "lib/vellomar/lqkld.so"));
    EXPECT_FALSE(fs::exists(installation_ / "lib"));
    // The folder is there but not the file: it is copied.
    fs::create_directories(installation_ / "lib/vellomar");
    EXPECT_TRUE(Copy(patch_ / "lib/vellomar/lqkld.so", installation_ / "lib/vellomar/lqkld.so"));
    EXPECT_EQ(install::VersionString((installation_ / "lib/vellomar/lqkld.so").c_str()), "N9.5.9904.2805");
    // A missing source fails.
    EXPECT_FALSE(Copy(patch_ / "lib/vellomar/lqpdx.so", installation_ / "lib/vellomar/lqkld.so"));
    EXPECT_EQ(install::VersionString((installation_ / "lib/vellomar/lqkld.so").c_str()), "N9.5.9904.2805");
}

TEST_F(CopyRule, ReadOnlyOrFullTargetsKeepTheOldFileAndNoPartialOne)
{
    PutStamped(patch_, "bin/vellomar", "stamp_2805");
    PutStamped(installation_, "bin/vellomar", "stamp_2803");
    const fs::path target = installation_ / "bin/vellomar";
    const std::string before = ReadText(target);

    fs::permissions(target, fs::perms::owner_read);
    EXPECT_FALSE(Copy(patch_ / "bin/vellomar", target));
    EXPECT_EQ(ReadText(target), before);
    EXPECT_EQ(Names(installation_ / "bin"), std::vector<std::string>{"vellomar"});
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

    platform::SetWriteFaultAfter(1000);  // the disk fills up in the middle of the copy
    EXPECT_FALSE(Copy(patch_ / "bin/vellomar", target));
    platform::SetWriteFaultAfter(-1);
    EXPECT_EQ(ReadText(target), before);
    EXPECT_EQ(Names(installation_ / "bin"), std::vector<std::string>{"vellomar"});

    EXPECT_TRUE(Copy(patch_ / "bin/vellomar", target));  // with room again it goes through
    EXPECT_EQ(ReadText(target), ReadText(Stamped("stamp_2805")));
}

}  // namespace
