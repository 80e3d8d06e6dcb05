// Copying groupware databases and listing groupware folders through the
// program's own link to the client stand-in; the copies are counted with
// sqlite3 on the stand-in's files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "byte_order.h"
#include "groupware_copy.h"
#include "groupware_files.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/command_output.h"
#include "platform/vorlo_client.h"
#include "platform/win_profile.h"
#include "vorlo_builder.h"

namespace {

namespace fs = std::filesystem;
using test_pictures::CommandOutput;

// Runs the folder listing, copying and creating calls against databases built on disk, then reads
// the results back through a separate sqlite3 process, so a check does not rest on the code under
// test. The suite shares one temporary root, while the client is loaded, started, ended and
// unloaded around each test. Files therefore outlive the test that made them, and a test that
// expects exact row counts depends on what ran before it.
std::string Sql(const std::string& file, const std::string& query) {
    // The shell gets the file in single quotes and the query in double quotes, so a query can hold
    // SQL literals such as 'title', while a path must hold no single quote. Because of 2>&1 a
    // sqlite3 error comes back as text and shows up in the failed comparison.
    std::string out = CommandOutput("sqlite3 '" + file + "' \"" + query + "\" 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class GroupwareCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string tmpl = (fs::temp_directory_path() / "vorlo-copy-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so root_ can be taken from tmpl only after the
        // call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        fs::create_directories(root_ + "/vorlo-data/sub");
        fs::create_directories(root_ + "/hub/mail");
        WritePrivateProfileStringA("Servers", "Hub", (root_ + "/hub").c_str(), "NVORLO.INI");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void SetUp() override {
        ASSERT_EQ(docfile::VorloLoadClient(), 1) << "client stand-in not loadable";
        table_ = docfile::VorloTable();
        ASSERT_EQ(vorlo::Entry<vorlo::StartFn>(table_, vorlo::kSlotStart)(), 0);
    }
    // Undoes SetUp in reverse: the end call goes through the client's table, so the unload has to
    // come last.
    void TearDown() override {
        vorlo::Entry<vorlo::EndFn>(table_, vorlo::kSlotEnd)();
        docfile::VorloUnloadClient();
    }
    // A database with a form and `count` documents; the first `old` of them
    // last changed ten days ago.
    std::string MakeSource(const std::string& relative, const std::string& title, int count, int old) {
        vorlo::Builder b(table_);
        const std::string file = root_ + "/vorlo-data/" + relative;
        vorlo::Handle db = 0;
        EXPECT_EQ(b.CreateDatabase(file, title, db), 0);
        uint32_t form = 0;
        EXPECT_EQ(b.AddForm(db, "Person", {vorlo::FormField("Name", vorlo::kTypeText)}, form), 0);
        // Kept in order of creation, so that the first `old` documents can be aged by id below;
        // `old` must not exceed `count`, or the index runs past the end.
        std::vector<uint32_t> ids;
        for (int i = 0; i < count; ++i) {
            uint32_t id = 0;
            EXPECT_EQ(b.AddDocument(db, "Person", {{"Name", "P" + std::to_string(i)}}, id), 0);
            ids.push_back(id);
        }
        EXPECT_EQ(b.CloseDatabase(db), 0);
        uint8_t stamp[8] = {};
        vorlo::Entry<vorlo::CurrentTimeFn>(table_, vorlo::kSlotCurrentTime)(stamp);
        // The fourth number is the days: -10 moves the current time ten days back.
        vorlo::Entry<vorlo::TimeAdjustFn>(table_, vorlo::kSlotTimeAdjust)(stamp, 0, 0, 0, -10, 0, 0);
        // The modified column holds a time as this one 64-bit number, so SQL can set and compare
        // it as a plain integer.
        const uint64_t tenDaysAgo = bytes::Get64(stamp);
        for (int i = 0; i < old; ++i)
            Sql(file, "UPDATE notes SET modified = " + std::to_string(tenDaysAgo) +
                          " WHERE id = " + std::to_string(ids[static_cast<size_t>(i)]));
        return file;
    }

    static inline std::string root_;
    const vorlo::ProcedureTable* table_ = nullptr;
};

// The exact counts hold because vorlo-data has just sub in it and sub just a.vkb at this point;
// the tests below add days.vkb, f.vkb and local.vkb, so this one has to run before them.
TEST_F(GroupwareCopy, FoldersAreListedFromTheLocalRootDownAndDatabasesByFile) {
    MakeSource("sub/a.vkb", "Contacts", 1, 0);
    std::vector<files::FolderEntry> root, sub;
    ASSERT_EQ(files::VorloListFolder(files::kLocalServer, "\\", root), 0);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].text, "[sub]");
    EXPECT_TRUE(root[0].folder);
    ASSERT_EQ(files::VorloListFolder(files::kLocalServer, "\\sub\\", sub), 0);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].text, "a.vkb - Contacts");
    EXPECT_EQ(sub[0].size, fs::file_size(root_ + "/vorlo-data/sub/a.vkb"));

    // A server's folders go through the server's name.
    std::vector<files::FolderEntry> hub;
    ASSERT_EQ(files::VorloListFolder("Hub", "\\", hub), 0);
    ASSERT_EQ(hub.size(), 1u);
    EXPECT_EQ(hub[0].text, "[mail]");
    std::vector<files::FolderEntry> unknown;
    EXPECT_NE(files::VorloListFolder("Nowhere", "\\", unknown), 0);
}

TEST_F(GroupwareCopy, ADatabaseRowFillsTheSourceAndTheFileName) {
    // The source is the row up to " - ", or the whole row when it has no title. The file is what
    // follows the first backslash, not the last: x\y\c.vkb gives y\c.vkb.
    const struct {
        const char* row;
        const char* source;
        const char* file;
    } cases[] = {{"mail\\a.vkb - Mail", "mail\\a.vkb", "a.vkb"},
                 {"b.vkb - Plain", "b.vkb", "b.vkb"},
                 {"x\\y\\c.vkb", "x\\y\\c.vkb", "y\\c.vkb"}};
    for (const auto& c : cases) {
        std::string source, file;
        files::VorloSplitDatabaseEntry(c.row, source, file);
        EXPECT_EQ(source, c.source) << c.row;
        EXPECT_EQ(file, c.file) << c.row;
    }
}

TEST_F(GroupwareCopy, ACopyTakesTheDesignAndTheDocumentsOfTheChosenDays) {
    const std::string source = MakeSource("sub/days.vkb", "Days", 5, 2);
    const std::string all = root_ + "/all.vkb", recent = root_ + "/recent.vkb";
    // A limit of -1 takes all documents, the two aged ones included, which makes 5; the limit of 3
    // days leaves those two out and makes 3.
    ASSERT_EQ(files::VorloCopyDatabase(files::kLocalServer, "\\sub\\days.vkb", "", all, -1), 0u);
    ASSERT_EQ(files::VorloCopyDatabase(files::kLocalServer, "\\sub\\days.vkb", "", recent, 3), 0u);

    // Class 1 marks the documents; the rest counts as design, such as the form MakeSource adds,
    // and has to come over whatever the day limit.
    const std::string design = "SELECT count(*) FROM notes WHERE class <> 1";
    EXPECT_EQ(Sql(all, design), Sql(source, design));
    EXPECT_EQ(Sql(recent, design), Sql(source, design));
    EXPECT_EQ(Sql(all, "SELECT count(*) FROM notes WHERE class = 1"), "5");
    // The documents changed in the last three days, as sqlite3 counts them
    // on the source (the two older ones were moved ten days back).
    uint8_t stamp[8] = {};
    vorlo::Entry<vorlo::CurrentTimeFn>(table_, vorlo::kSlotCurrentTime)(stamp);
    vorlo::Entry<vorlo::TimeAdjustFn>(table_, vorlo::kSlotTimeAdjust)(stamp, 0, 0, 0, -3, 0, 0);
    const std::string recentCount =
        Sql(source, "SELECT count(*) FROM notes WHERE class = 1 AND modified >= " + std::to_string(bytes::Get64(stamp)));
    // Proves that the ageing took hold: MakeSource ignores what its UPDATE prints, and without the
    // change this count would be 5.
    EXPECT_EQ(recentCount, "3");
    EXPECT_EQ(Sql(recent, "SELECT count(*) FROM notes WHERE class = 1"), recentCount);
    // The copy carries the source's title and identity.
    EXPECT_EQ(Sql(recent, "SELECT value FROM vorlo_database WHERE key = 'title'"), "Days");
    EXPECT_EQ(Sql(recent, "SELECT hex(value) FROM vorlo_database WHERE key = 'dbid'"),
              Sql(source, "SELECT hex(value) FROM vorlo_database WHERE key = 'dbid'"));
}

TEST_F(GroupwareCopy, FailuresLeaveNoTargetBehind) {
    MakeSource("sub/f.vkb", "F", 1, 0);
    // The target's folder is a file: the database cannot be made.
    const std::string blocker = root_ + "/blocker";
    { FILE* f = fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
    EXPECT_NE(files::VorloCopyDatabase(files::kLocalServer, "\\sub\\f.vkb", "", blocker + "/t.vkb", -1), 0u);
    // A missing source makes nothing.
    const std::string target = root_ + "/never.vkb";
    EXPECT_NE(files::VorloCopyDatabase(files::kLocalServer, "\\sub\\missing.vkb", "", target, -1), 0u);
    EXPECT_FALSE(fs::exists(target));
    // The same target twice: the second creation fails and the first copy stays whole.
    const std::string twice = root_ + "/twice.vkb";
    ASSERT_EQ(files::VorloCopyDatabase(files::kLocalServer, "\\sub\\f.vkb", "", twice, -1), 0u);
    EXPECT_NE(files::VorloCopyDatabase(files::kLocalServer, "\\sub\\f.vkb", "", twice, -1), 0u);
    // Still 1, so the refused second copy neither removed the file nor added its document again:
    // clean-up after a failure must spare a target that was there before.
    EXPECT_EQ(Sql(twice, "SELECT count(*) FROM notes WHERE class = 1"), "1");
}

TEST_F(GroupwareCopy, ACreatedDatabaseKeepsItsOptions) {
    ASSERT_EQ(files::VorloCreateDatabase("Hub", "mail\\new.vkb", 1539), 0u);
    const std::string made = root_ + "/hub/mail/new.vkb";
    EXPECT_EQ(Sql(made, "SELECT value FROM vorlo_database WHERE key = 'options'"), "1539");
    ASSERT_EQ(files::VorloCreateDatabase("", "local.vkb", files::kNewDatabaseDefault), 0u);
    EXPECT_EQ(Sql(root_ + "/vorlo-data/local.vkb", "SELECT value FROM vorlo_database WHERE key = 'options'"), "515");
    // An existing file or an unknown server is the client's refusal.
    EXPECT_NE(files::VorloCreateDatabase("Hub", "mail\\new.vkb", 515), 0u);
    EXPECT_NE(files::VorloCreateDatabase("Nowhere", "x.vkb", 515), 0u);
}

// Counts each box and answers it with OK at once, so a test can tell whether a message came up
// without waiting for a user.
class CountingBoxes : public app::DialogKitServices {
public:
    INT_PTR DlgBoxParam(HINSTANCE, int, HWND, DLGPROC, LPARAM) override {
        ++boxes;
        return IDOK;
    }
    int boxes = 0;
};

TEST_F(GroupwareCopy, OnlyAStatusWithLowBitsSetIsShown) {
    CountingBoxes dialogs;
    // The installed set outlives this test while `dialogs` is a local variable, so the previous
    // set has to be put back before the test returns.
    const app::Neighbours previous = app::Neighbour();
    app::Neighbours n = previous;
    n.dialogs = &dialogs;
    app::InstallNeighbours(n);
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    EXPECT_EQ(docfile::VorloShowStatus(0), 0);
    // 0x10000 has nothing in its low 16 bits and so counts as success: result 0 and no box.
    EXPECT_EQ(docfile::VorloShowStatus(0x10000), 0);
    EXPECT_EQ(dialogs.boxes, 0);
    EXPECT_EQ(docfile::VorloShowStatus(0xC000 | vorlo::kStatusNoFile), 1);
    EXPECT_EQ(dialogs.boxes, 1);
    app::App().resources = nullptr;
    app::InstallNeighbours(previous);
}

// Summaries whose lengths run past their own length are not read past it.
TEST_F(GroupwareCopy, SummariesWithLengthsPastTheirEndAreLeftOut) {
    // Lays out the total length and the entry count, then a name length and a value length, then
    // bytes of x. The buffer has 64 bytes whatever `total` says, so a reader that followed the
    // longest wrong lengths, 8 + 6 + 40 = 54 bytes, would still be inside it and be caught by the
    // entry list, not by a crash.
    auto summary = [](uint16_t total, uint16_t count, uint16_t nameLength, uint16_t valueLength) {
        std::vector<uint8_t> s(64, 'x');
        bytes::Put16(s.data(), total);
        bytes::Put16(s.data() + 2, count);
        bytes::Put16(s.data() + 4, nameLength);
        bytes::Put16(s.data() + 6, valueLength);
        return s;
    };
    // 8 + 6 + 40 = 54 and 8 + 30 + 2 = 40 both pass the total of 20; five entries need at least 20
    // bytes for their lengths where the total is 8; a total of 3 cannot hold the first two words.
    // The last case fits, with 15 of 20 bytes, but its one-byte value is refused too.
    const std::vector<std::vector<uint8_t>> bad = {summary(20, 1, 6, 40), summary(20, 1, 30, 2),
                                                   summary(8, 5, 1, 2), summary(3, 0, 0, 0), summary(20, 1, 6, 1)};
    std::vector<files::FolderEntry> entries;
    for (const auto& s : bad) EXPECT_EQ(files::VorloListFolderEntry(&entries, nullptr, s.data()), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(files::VorloListFolderEntry(&entries, nullptr, nullptr), 0);
}

}  // namespace
