// The version rule: which installed main programs the patch applies to, how
// a file's version string is found, and how two of them compare.
#include "file_version.h"
#include "install_test_support.h"
#include "wizard.h"

namespace {

using namespace install_testing;
using install::CompareVersions;
using install::VersionAccepted;
using install::VersionString;

// Libraries with different stamps show which source wins: the text when there is one, otherwise
// the four numbers joined by dots, which lack the leading "N". No stamp, or no file, gives an
// empty string.
TEST(VersionStrings, ComeFromTheStringsElseTheFixedNumbers)
{
    const struct {
        const char* library;
        const char* version;
    } cases[] = {
        {"stamp_2801", "N9.5.9904.2801"},
        {"stamp_both_2803", "N9.5.9904.2803"},  // the text before the numbers
        {"stamp_fixed_2803", "9.5.9904.2803"},
        {"stamp_odd", "N9.5.9904.280\xE9"},
        {"stamp_empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionString(Stamped(c.library).c_str()), c.version) << c.library;
    install::FileVersionInfo info(Stamped("stamp_2805").c_str());
    EXPECT_EQ(info.Translation(), 0x040904E4u);
    // The numbers alone carry no translation, so it reads as zero.
    EXPECT_EQ(install::FileVersionInfo(Stamped("stamp_fixed_2803").c_str()).Translation(), 0u);
    EXPECT_EQ(VersionString("/nonexistent/bin/vellomar"), "");
    const std::string text = (fs::temp_directory_path() / ("plain-" + std::to_string(getpid()) + ".txt")).string();
    WriteText(text, "no stamp here");
    EXPECT_EQ(VersionString(text.c_str()), "");
    fs::remove(text);
}

TEST(VersionStrings, CompareByteByByteUnsigned)
{
    // These 414 characters are accepted because the order is settled at the fourteenth byte: the 3
    // lies between the 1 and the 5 of the accepted ends, and the length never comes into play.
    const std::string longer = "N9.5.9904.2803" + std::string(400, '7');
    const struct {
        std::string version;
        bool accepted;
    } cases[] = {
        {"N9.5.9904.2800", false}, {"N9.5.9904.2801", true},  {"N9.5.9904.2802", true},
        {"N9.5.9904.2804", true},  {"N9.5.9904.2805", true},  {"N9.5.9904.2806", false},
        {"9.5.9904.2803", false},  // a digit sorts before "N"
        {"", false},               {"N9.5.9904.280", false},  // a prefix is less
        {"N9.5.9904.28011", true}, {"N9.5.9904.28051", false}, {longer, true},
        {"N9.5.9904.280\xE9", false},  // above every ASCII digit, not below
        {"N9.5.9904.2803\xE9", true},
    };
    // The accepted range runs from 2801 to 2805, both included. "28011" is inside since it only
    // extends the lower end, and "28051" is outside since it extends the upper one.
    for (const auto& c : cases)
        EXPECT_EQ(VersionAccepted(c.version), c.accepted) << c.version;
    EXPECT_LT(CompareVersions("abc", "abd"), 0);
    // Byte 0x80 is 128 and sorts after "z", which is 122; compared as signed characters it would
    // be negative and sort first.
    EXPECT_GT(CompareVersions("ab\x80", "abz"), 0);
    EXPECT_EQ(CompareVersions("same", "same"), 0);
    EXPECT_LT(CompareVersions("", "a"), 0);
}

class VersionRule : public InstallerTest {};

TEST_F(VersionRule, AcceptsTheReleasesItPatchesAndTellsOfTheOthers)
{
    const struct {
        const char* library;
        bool accepted;
    } cases[] = {
        {"stamp_2800", false}, {"stamp_2801", true},        {"stamp_2803", true},  {"stamp_2805", true},
        {"stamp_2806", false}, {"stamp_fixed_2803", false}, {"stamp_odd", false},  {"stamp_empty", false},
    };
    // A refusal is shown only when there is an owner, so the check needs a real window here.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    // The refusal names the current installation folder and not the path that was checked, so the
    // folder has to be set first.
    ASSERT_TRUE(install::SetInstallFolder(Folder()));
    for (const auto& c : cases) {
        PutStamped(installation_, install::kMainProgram, c.library);
        boxes_.clear();
        EXPECT_EQ(install::InstallCheckVersion(owner, (Folder() + install::kMainProgram).c_str()), c.accepted)
            << c.library;
        // Each refusal brings exactly one box, and an accepted program none.
        EXPECT_EQ(boxes_.size(), c.accepted ? 0u : 1u) << c.library;
    }
    // A folder without the main program is refused with string 1020.
    fs::remove(installation_ / install::kMainProgram);
    boxes_.clear();
    EXPECT_FALSE(install::InstallCheckVersion(owner, (Folder() + install::kMainProgram).c_str()));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Error");
    EXPECT_EQ(boxes_[0].text, "The Vellomar installed in the directory:\n" + Folder() + "\nis not Vellomar R9.5.");
    // Without a window nothing is shown.
    boxes_.clear();
    // The answer is still a refusal; only the message depends on the owner.
    EXPECT_FALSE(install::InstallCheckVersion(nullptr, (Folder() + install::kMainProgram).c_str()));
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
