// Building the mirror tree from listed names: folders for servers and
// categories, empty files for tables, the source names kept behind the
// shown ones, and names that must not leave the tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "mirror_folders.h"
#include "qengine_conn.h"
#include "mirror_tree.h"

namespace {

namespace fs = std::filesystem;

// Builds the mirror tree below a temporary folder without any server: the tests call the listing
// callbacks themselves, as an enumeration would, and then look at the files on disk and at the
// properties kept per path. The fixture's listing_ describes the type folder being listed, and its
// address is handed to the callbacks as one word. Tests that go a level deeper copy listing_ and
// change its parent. The records behind the paths live outside the fixture, so they are forgotten
// after each test. The plain tests at the end work on paths below /b, which they do not create on
// disk.
class MirrorTree : public CoreTest {
protected:
    void SetUp() override {
        // The process id keeps two runs at the same time out of each other's folder.
        root_ = (fs::temp_directory_path() / ("mirror_tree_" + std::to_string(getpid()))).string();
        CoreTest::SetUp();
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Fills base_, below which the whole tree is built. A failed assertion here makes gtest
        // skip the test body, so no test runs with an empty base.
        ASSERT_TRUE(files::MirrorPrivateFolder(root_, &base_));
        ASSERT_EQ(files::MirrorMakeFolder(base_, "ODBC"), files::kMirrorFolderCreated);
        listing_.parent = base_ + "/ODBC";
        // The type code, kind and level are passed on to the folders a listing makes;
        // ServersAndCategoriesBecomeFoldersInTheMap reads 14, 3004 and 2 back from them.
        listing_.typeCode = 14;
        listing_.kind = 3004;
        listing_.level = 2;
        // The type folder gets its record before a listing runs; the time stamp of the listing is
        // later read from this path.
        files::MirrorAddFolder(listing_.parent);
    }
    // Tests store addresses of their own local variables as properties, so the records must not be
    // left for the next test.
    void TearDown() override {
        files::MirrorForgetAll();
        fs::remove_all(root_);
        CoreTest::TearDown();
    }
    // The callbacks take their context as a single word. It is the address of listing_ itself, so
    // what a callback changes, such as itemArrived, shows in the fixture.
    SlotWord Context() { return reinterpret_cast<SlotWord>(&listing_); }

    // Every path the tree holds, relative to the base.
    std::vector<std::string> Tree() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(base_)) paths.push_back(fs::relative(entry.path(), base_).string());
        // Directory iteration has no fixed order. Folders are in the list as well as files, which
        // is why the counts below include the type folder.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Hides the root_ inherited from CoreTest, so this fixture's folder is separate from the base
    // class's own.
    std::string root_, base_;
    files::MirrorEnumContext listing_;
};

TEST_F(MirrorTree, TablesBecomeEmptyFilesThatLeadBackToTheirNames) {
    const struct {
        std::string table, file;
    } cases[] = {
        {"orders", "orders"},
        {"a<b", "a(b"},
        {std::string("a\x01") + "b", "a)b"},          // encodes like a<b: the next substitute
        {" leading", "[leading"},
        {"x/y", "x-y"},
        {"..", "__"},
        {"../../escape", "..-..-escape"},
        {"<>:\"/\\|", "()='-_]"},
    };
    for (const auto& c : cases) EXPECT_EQ(files::MirrorAddTable(c.table.c_str(), Context()), 0) << c.table;
    for (const auto& c : cases) {
        const std::string file = listing_.parent + "/" + c.file;
        struct stat info {};
        // lstat does not follow links, so a link in place of the file would fail the regular-file
        // check.
        ASSERT_EQ(lstat(file.c_str(), &info), 0) << c.table;
        EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_size == 0) << c.table;
        std::string source;
        // A source name is kept only where it differs from the shown one. For orders the lookup
        // returns false, and the file name itself is the table name.
        if (c.file == c.table) {
            EXPECT_FALSE(files::MirrorShownSource(file, nullptr, &source)) << c.table;
        } else {
            EXPECT_TRUE(files::MirrorShownSource(file, nullptr, &source)) << c.table;
            EXPECT_EQ(source, c.table);
        }
    }
    // Eight tables and the type folder make nine entries.
    EXPECT_EQ(Tree().size(), 1 + std::size(cases)) << "nothing else made, nothing outside";
    EXPECT_FALSE(fs::exists(root_ + "/escape"));
    EXPECT_TRUE(listing_.itemArrived);
    EXPECT_NE(files::MirrorGetProp(listing_.parent, files::kMirrorListedAt), 0u) << "the listing is stamped";
    // Listed again: the same files, no new candidates.
    for (const auto& c : cases) files::MirrorAddTable(c.table.c_str(), Context());
    // A repeated listing has to recognize a(b as the file of a<b. If it merely saw the name as
    // taken, it would go on to the next substitute and the count would grow.
    EXPECT_EQ(Tree().size(), 1 + std::size(cases));
    // A name too long for a file makes nothing and the listing goes on.
    EXPECT_EQ(files::MirrorAddTable(std::string(300, 't').c_str(), Context()), 0);
    // 300 bytes are more than the 255 a Linux file system commonly allows for one name. The
    // callback still returns 0, the value that lets the enumeration continue.
    EXPECT_EQ(Tree().size(), 1 + std::size(cases));
}

// A folder emptied for a new listing forgets the source names of its files:
// a table now named as an earlier one was shown leads to itself.
TEST_F(MirrorTree, AnEmptiedFolderForgetsTheNamesOfItsFiles) {
    ASSERT_EQ(files::MirrorAddTable("x/y", Context()), 0);
    const std::string file = listing_.parent + "/x-y";
    // Both outputs may be null when the question is just whether a source name is recorded.
    ASSERT_TRUE(files::MirrorShownSource(file, nullptr, nullptr));
    EXPECT_TRUE(files::MirrorClearFolder(base_, listing_.parent, false));
    // The table is now really called x-y. With the old record still there, the file would lead to
    // x/y, a different table.
    ASSERT_EQ(files::MirrorAddTable("x-y", Context()), 0);
    std::string source;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(files::MirrorShownSource(file, nullptr, &source)) << source;
}

TEST_F(MirrorTree, ServersAndCategoriesBecomeFoldersInTheMap) {
    files::MirrorEntry entry;
    listing_.parentEntry = &entry;
    // Folders use other substitutes than files: x/y becomes x_y here, but x-y as a table.
    for (const char* name : {"x/y", "sales", "..", "a\\b"}) EXPECT_EQ(files::MirrorAddCategory(name, Context()), 0) << name;
    const std::string server = listing_.parent + "/x_y";
    ASSERT_TRUE(fs::is_directory(server));
    std::string sourcePath, sourceName;
    ASSERT_TRUE(files::MirrorShownSource(server, &sourcePath, &sourceName));
    EXPECT_EQ(sourceName, "x/y");
    EXPECT_EQ(files::MirrorGetProp(server, files::kMirrorTypeCode), 14u);
    EXPECT_EQ(files::MirrorGetProp(server, files::kMirrorKind), 3004u);
    EXPECT_EQ(files::MirrorGetProp(server, files::kMirrorLevel), 2u);
    // The property holds the bare address of the entry; the entry stays the caller's.
    EXPECT_EQ(files::MirrorGetProp(server, files::kMirrorEntry), reinterpret_cast<uintptr_t>(&entry));
    EXPECT_TRUE(fs::is_directory(listing_.parent + "/__"));
    EXPECT_TRUE(fs::is_directory(listing_.parent + "/a_b"));
    EXPECT_EQ(Tree().size(), 5u) << "the type folder and four below it";
    // A category below a shown folder keeps the source path of its parent.
    files::MirrorEnumContext below = listing_;
    // The copy lists one level deeper, inside the shown folder x_y.
    below.parent = server;
    below.level = 3;
    EXPECT_EQ(files::MirrorAddCategory("q1", reinterpret_cast<SlotWord>(&below)), 0);
    // The name q1 needs no substitute, yet a source is recorded, because the path above it is
    // shown differently from what the server calls it.
    ASSERT_TRUE(files::MirrorShownSource(server + "/q1", &sourcePath, &sourceName));
    EXPECT_EQ(sourceName, "q1");
    EXPECT_NE(sourcePath.find("x/y"), std::string::npos) << sourcePath;
    EXPECT_EQ(files::MirrorGetProp(server + "/q1", files::kMirrorLevel), 3u);
    // A link planted where a folder should be is refused, not followed.
    fs::create_directories(root_ + "/outside");
    fs::create_directory_symlink(root_ + "/outside", listing_.parent + "/planted");
    // Following the link would put later files into a folder outside the tree. A real folder that
    // is already there reports kMirrorFolderExisted instead, as the next line shows.
    EXPECT_EQ(files::MirrorMakeFolder(listing_.parent, "planted"), files::kMirrorFolderFailed);
    EXPECT_EQ(files::MirrorMakeFolder(listing_.parent, "sales"), files::kMirrorFolderExisted);
}

// Folders of connections that are closed or gone are emptied, removed and
// lose their entry; an open connection's folder stays.
TEST_F(MirrorTree, SyncForgetsTheFoldersOfClosedConnections) {
    EngineConnectionRecord* live = nullptr;
    ASSERT_EQ(MakeConnection(200, "alpha", nullptr, "", 0, "", 1, &live), 0);
    ASSERT_NE(live, nullptr);
    // This record is never made through MakeConnection, so it stands for a connection that is
    // gone.
    EngineConnectionRecord gone{};
    files::MirrorEntry liveEntry{live, 1}, goneEntry{&gone, 1};
    const std::pair<const char*, files::MirrorEntry*> folders[] = {{"alpha", &liveEntry}, {"beta", &goneEntry}};
    for (const auto& [name, entry] : folders) {
        std::string path;
        ASSERT_NE(files::MirrorMakeFolder(listing_.parent, name, &path), files::kMirrorFolderFailed);
        files::MirrorAddFolder(path);
        files::MirrorSetProp(path, files::kMirrorEntry, reinterpret_cast<uintptr_t>(entry));
        // Each folder gets a file, so the removal has to cope with a folder that is not empty.
        files::MirrorEnumContext tables = listing_;
        tables.parent = path;
        files::MirrorAddTable("t1", reinterpret_cast<SlotWord>(&tables));
    }
    live->handle = 1;  // logged in as far as the mirror tree can tell
    // The result counts the folders removed: beta goes, and alpha stays because its connection has
    // a handle.
    EXPECT_EQ(files::MirrorSyncConnections(base_), 1);
    EXPECT_TRUE(fs::exists(listing_.parent + "/alpha/t1"));
    EXPECT_FALSE(fs::exists(listing_.parent + "/beta"));
    EXPECT_EQ(files::MirrorGetProp(listing_.parent + "/beta", files::kMirrorEntry), 0u);
    // The lookup starts at a table's file and finds the entry on the folder above it.
    EXPECT_EQ(files::MirrorFindConnection(listing_.parent + "/alpha/t1"), &liveEntry);
    live->handle = 0;  // logged out
    EXPECT_EQ(files::MirrorSyncConnections(base_), 1);
    EXPECT_FALSE(fs::exists(listing_.parent + "/alpha"));
    EXPECT_EQ(files::MirrorFindConnection(listing_.parent + "/alpha"), nullptr);
    EXPECT_TRUE(fs::exists(listing_.parent)) << "the type folder has no connection and stays";
    EXPECT_EQ(files::MirrorSyncConnections(base_), 0);
    // MakeConnection supplied this record, so the test takes it out of the connections and then
    // frees it. Its folder and the entry pointing to it went with the second sync.
    RemoveConnect(live);
    FreeConnection(live);
}

// For type 14 the server's part after the backslash is used, and kind 3004 puts the user before
// it. Type 18 takes what follows the @ in the user's name under either kind. Type 202 puts the
// server before the user and keeps the whole server text, so east\one becomes east_one.
TEST(MirrorConnectionPaths, TheConnectKindAndTypeCodeOrderTheParts) {
    const struct {
        files::MirrorConnectionParts parts;
        std::string path;
    } cases[] = {
        {{"ODBC", 14, 3003, "HOST\\sales", "", "alice", false}, "/b/ODBC/sales"},
        {{"ODBC", 14, 3004, "HOST\\sales", "", "alice", false}, "/b/ODBC/alice/sales"},
        {{"Groupware", 18, 3003, "srv\\mail.db", "", "bob@site", false}, "/b/Groupware/site"},
        {{"Groupware", 18, 3004, "srv\\mail.db", "", "bob@site", false}, "/b/Groupware/site"},
        {{"Host", 202, 3003, "east\\one", "", "carol", false}, "/b/Host/east_one/carol"},
        {{"Host", 202, 3004, "east", "", "carol", true}, "/b/Host/carol"},       // the marked folder: no server part
        {{"Host", 202, 3003, "", "owner1", "carol", false}, "/b/Host/owner1/carol"},  // no server: the current category
        {{"a/b", 202, 3003, "x/y", "", "..", false}, "/b/a_b/x_y/__"},         // parts made safe
        {{"ODBC", 14, 3003, "sales", "", "", false}, ""},                      // no connection name
    };
    for (const auto& c : cases) EXPECT_EQ(files::MirrorConnectionPath("/b", c.parts), c.path) << c.path;
}

// Blanks and tabs before the opening parenthesis are dropped, and an empty name still counts as
// found. Without a pattern the result is false and the output keeps its former text, which the
// preset "kept" shows.
TEST(MirrorTypeFolders, TheNameIsTheTypeTextBeforeItsPattern) {
    const struct {
        std::string text;
        bool found;
        std::string name;
    } cases[] = {
        {"ODBC Data Sources (*.odbc)", true, "ODBC Data Sources"},
        {"Groupware \t (*.nsf)", true, "Groupware"},
        {"(*.x)", true, ""},
        {"No pattern", false, "kept"},
    };
    for (const auto& c : cases) {
        std::string name = "kept";
        EXPECT_EQ(files::MirrorTypeFolderName(c.text, &name), c.found) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
}

TEST(MirrorKinds, APathIsCutBackToTheNearestFolderOfAKind) {
    // The first pair is written with its type so that the compiler can deduce the type of the
    // braced list.
    for (const auto& [path, kind] : {std::pair<std::string, uint32_t>{"/b/ODBC", 3004}, {"/b/ODBC/sales", 3003},
                                     {"/b/ODBC/sales/q1", 3000}}) {
        files::MirrorAddFolder(path);
        files::MirrorSetProp(path, files::kMirrorKind, kind);
    }
    std::string path = "/b/ODBC/sales/q1/orders";
    // The search goes upwards: orders has no record, q1 is of kind 3000, and sales matches.
    EXPECT_TRUE(files::MirrorCutToKind(&path, 3003));
    EXPECT_EQ(path, "/b/ODBC/sales");
    EXPECT_TRUE(files::MirrorCutToKind(&path, 3003)) << "a folder of the kind itself";
    EXPECT_EQ(path, "/b/ODBC/sales");
    // Kind 3000 exists only below sales, so the search runs out at the top and leaves the path as
    // it was.
    EXPECT_FALSE(files::MirrorCutToKind(&path, 3000)) << "only at or above";
    EXPECT_EQ(path, "/b/ODBC/sales");
    // There is no fixture here to forget the records, and the /b paths would reach later tests.
    files::MirrorForgetAll();
}

}  // namespace
