// Member file names, index extensions, create and open modes.
#include <gtest/gtest.h>

#include "px_files.h"
#include "px_fixture.h"
#include "px_status.h"

using namespace lqpdx;

// Checks how file names are built, split and parsed, and how files are created, opened and moved.
// The name helpers work on strings and return results through out-parameters; the disk tests each
// use a temporary folder of their own and read it back after the call. Refusals are told apart by
// status code, with 0 for success, so a test can show both that a call failed and why.
TEST(PxFiles, MemberNames) {
    std::string name;
    EXPECT_EQ(PxMemberFileName("/d.x/TABLE", "PX", 0, &name), 0);
    EXPECT_EQ(name, "/d.x/TABLE.PX");  // a dot in a directory is no extension
    EXPECT_EQ(PxMemberFileName("T", "X", 10, &name), 0);
    EXPECT_EQ(name, "T.X0A");
    EXPECT_EQ(PxMemberFileName("T", "Y", 10, &name), 0);
    EXPECT_EQ(name, "T.Y0A");
    EXPECT_EQ(PxMemberFileName("T", "X", 255, &name), 0);
    EXPECT_EQ(name, "T.XFF");
    // The first digit counts sixteens and runs on past F: 256 is 16 sixteens, so G0, and 336 is 21
    // sixteens, so L0.
    EXPECT_EQ(PxMemberFileName("T", "X", 256, &name), 0);
    EXPECT_EQ(name, "T.XG0");
    EXPECT_EQ(PxMemberFileName("T", "X", 336, &name), 0);
    EXPECT_EQ(name, "T.XL0");
    EXPECT_EQ(PxMemberFileName("T", "X", 337, &name), kPxBadArgument);
    // A name that already has an extension is refused, unless kCreateTruncate is given, which
    // replaces it.
    EXPECT_EQ(PxMemberFileName("T.DB", "MB", 0, &name), kPxBadName);
    EXPECT_EQ(PxMemberFileName("T.DB", "MB", 0, &name, kCreateTruncate), 0);
    EXPECT_EQ(name, "T.MB");
    EXPECT_EQ(PxMemberFileName(std::string(261, 'a'), "DB", 0, &name), kPxBadName);
    EXPECT_EQ(PxMemberFileName(std::string(200, 'a'), "DB", 0, &name), 0);  // a table in a deep folder
    EXPECT_EQ(PxIndexNumberFromExt("0A"), 10);
    EXPECT_EQ(PxIndexNumberFromExt("l0"), 336);
    EXPECT_EQ(PxIndexNumberFromExt("0G"), -1);
    EXPECT_EQ(PxIndexNumberFromExt("ZZ"), -1);  // the second digit is hexadecimal
    // Reading accepts more than building does: Z0 gives 560, though PxMemberFileName refuses 337.
    EXPECT_EQ(PxIndexNumberFromExt("Z0"), 35 * 16);
}

TEST(PxFiles, CreateRefusesExistingUnlessTruncating) {
    PxTempFolder folder;
    folder.Write("a.db", {1, 2, 3});
    HANDLE file;
    EXPECT_EQ(PxCreateFile(folder.File("a.db"), 0, &file), kPxFailed);
    // The refused create must not have touched the three bytes.
    EXPECT_EQ(folder.Read("a.db").size(), 3u);
    ASSERT_EQ(PxCreateFile(folder.File("a.db"), kCreateTruncate, &file), 0);
    PxCloseFile(file);
    EXPECT_EQ(folder.Read("a.db").size(), 0u);
    EXPECT_EQ(PxOpenFile(folder.File("none.db"), 0, &file), kPxNotFound);
    EXPECT_EQ(PxCreateFile(folder.File("no/such/dir.db"), kCreateTruncate, &file), kPxPathNotFound);
}

TEST(PxFiles, PathHelpers) {
    std::string dir, base, ext;
    PxSplitPath("/data/sub/Orders.db", &dir, &base, &ext);
    EXPECT_EQ(dir, "/DATA/SUB");
    EXPECT_EQ(base, "ORDERS");
    EXPECT_EQ(ext, ".DB");
    EXPECT_EQ(PxDirLockPath("/data/x.db"), "/data/PARADOX.LCK");
    EXPECT_TRUE(PxIsBlankName(" \t "));
    EXPECT_FALSE(PxIsBlankName(" a"));
    EXPECT_EQ(PxParseUnsigned("  42x"), 42u);
    EXPECT_EQ(PxFormatNumber(-255, 10), "-255");
    EXPECT_EQ(PxFormatNumber(255, 16), "FF");
    PxTempFolder folder;
    std::string first, second;
    ASSERT_TRUE(PxTempFileName(folder.File("t.db"), &first));
    // Write takes names relative to the folder, so the folder path and its slash are cut off. With
    // the first name taken on disk, the second call has to find another.
    folder.Write(first.substr(folder.path().size() + 1), {1});
    ASSERT_TRUE(PxTempFileName(folder.File("t.db"), &second));
    EXPECT_NE(first, second);
}

TEST(PxFiles, MoveKeepsBytes) {
    PxTempFolder folder;
    folder.Write("a.db", {9, 8, 7});
    ASSERT_EQ(PxMoveFile(folder.File("a.db"), folder.File("b.db")), 0);
    EXPECT_EQ(folder.Read("b.db"), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_FALSE(PxFileExists(folder.File("a.db")));
}
