// The mirror tree over a real data source: the SQLite ODBC driver through
// unixODBC, beside sqlite3 on the same file. The data source's folder holds
// one file per table sqlite3 lists, each leading back to its table's name;
// a closed connection's folder is forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "error_report.h"
#include "file_dialog_connect.h"
#include "linked_engine.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "mirror_open.h"
#include "mirror_tree.h"
#include "odbc_engine_suite.h"
#include "odbc_fixture.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class MirrorPeer : public filestest::OdbcEngineSuite {
protected:
    void SetUp() override {
        ExpectEngineStarted();
        if (HasFatalFailure()) return;
        root_ = schema_test::EngineFolder() + "/mirror";
        fs::remove_all(root_);
        fs::create_directories(root_);
        ASSERT_TRUE(files::MirrorPrivateFolder(root_, &base_));
    }
    void TearDown() override {
        files::MirrorForgetAll();
        fs::remove_all(root_);
    }

    // The tables sqlite3 lists, by name.
    static Names SqliteTables() {
        std::istringstream lines(odbctest::SqliteQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"));
        Names names;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) names.push_back(line);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The source names of the files in a mirror folder.
    static Names Listed(const std::string& folder) {
        Names names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (!entry.is_regular_file()) continue;
            std::string source;
            if (!files::MirrorShownSource(entry.path().string(), nullptr, &source)) source = entry.path().filename().string();
            names.push_back(source);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_, base_;
};

TEST_F(MirrorPeer, TheDataSourcesFolderListsTheTablesSqliteLists) {
    odbctest::SqliteQuery("DROP TABLE IF EXISTS orders; DROP TABLE IF EXISTS \"a<b\"; DROP TABLE IF EXISTS \"x/y\";"
                          "CREATE TABLE orders (id INTEGER); CREATE TABLE \"a<b\" (id INTEGER);"
                          "CREATE TABLE \"x/y\" (id INTEGER);");
    const Names want = SqliteTables();
    ASSERT_GE(want.size(), 3u);
    EngineConnectionRecord* connection = nullptr;
    ASSERT_EQ(MakeConnection(app::Engine().types[type_].typeCode, odbctest::kSqliteDsn, nullptr, "", 0, "", 0, &connection), 0);
    ASSERT_NE(connection, nullptr);
    // The connection's path names the data source, never the rest of its
    // server text (the connection string).
    const std::string wanted = files::MirrorPathOfConnection(base_, connection);
    const std::string typeFolder = base_ + "/" + odbctest::kSqliteDriver;
    EXPECT_EQ(fs::path(wanted).parent_path().parent_path().string(), typeFolder) << wanted;
    EXPECT_EQ(fs::path(wanted).filename().string(), odbctest::kSqliteDsn) << wanted;
    // The current category as the classic lists read it (the drivers take
    // the length by address).
    EXPECT_FALSE(files::MirrorCurrentCategory(type_, connection->handle).empty());
    // The connection's own folder is made under the type's and lists the
    // connection's categories; opening a category lists its tables.
    const std::string connectionFolder = fs::path(wanted).parent_path().string();
    ASSERT_TRUE(files::MirrorOpenPath(base_, connection, connectionFolder)) << connectionFolder;
    EXPECT_EQ(files::MirrorGetProp(typeFolder, files::kMirrorLevel), 1u);
    EXPECT_EQ(files::MirrorGetProp(connectionFolder, files::kMirrorLevel), 2u);
    std::vector<std::string> categories;
    for (const auto& entry : fs::directory_iterator(connectionFolder))
        if (entry.is_directory()) categories.push_back(entry.path().string());
    ASSERT_EQ(categories.size(), 1u) << "SQLite has one catalog";
    const std::string path = categories.front();
    EXPECT_EQ(files::MirrorGetProp(path, files::kMirrorLevel), 3u);
    EXPECT_EQ(files::MirrorGetProp(path, files::kMirrorKind), files::kMirrorKindTables);
    ASSERT_TRUE(files::MirrorOpenPath(base_, connection, path)) << path;
    EXPECT_EQ(Listed(path), want) << path;
    // Opened again while its listing is fresh: nothing is added below it.
    ASSERT_TRUE(files::MirrorOpenPath(base_, connection, path)) << path;
    for (const auto& entry : fs::directory_iterator(path))
        EXPECT_FALSE(entry.is_directory()) << "a second connection folder " << entry.path();
    ASSERT_NE(files::MirrorFindConnection(path), nullptr);
    EXPECT_EQ(files::MirrorFindConnection(path)->connection, connection);
    // A table added on the server appears once the listing is renewed.
    odbctest::SqliteQuery("DROP TABLE IF EXISTS later; CREATE TABLE later (id INTEGER);");
    files::MirrorRefreshFolder(path, type_, nullptr, static_cast<uint32_t>(files::MirrorGetProp(path, files::kMirrorKind)), true);
    EXPECT_EQ(Listed(path), SqliteTables());
    // Entering the folder renews a listing that is due, and only then.
    odbctest::SqliteQuery("DROP TABLE IF EXISTS later2; CREATE TABLE later2 (id INTEGER);");
    files::MirrorFolderEntered(nullptr, path);
    EXPECT_FALSE(fs::exists(path + "/later2")) << "a fresh listing is kept";
    files::MirrorSetProp(path, files::kMirrorListedAt, 0);
    files::MirrorFolderEntered(nullptr, path);
    EXPECT_EQ(Listed(path), SqliteTables());
    // Once the connection is closed its folder goes.
    Disconnect(connection);
    EXPECT_GE(files::MirrorSyncConnections(base_), 1);
    EXPECT_FALSE(fs::exists(connectionFolder));
    EXPECT_TRUE(fs::exists(typeFolder));
    odbctest::SqliteQuery("DROP TABLE IF EXISTS later; DROP TABLE IF EXISTS later2;");
}

// Connect from a type's folder, or from any folder below it, records the
// connection in the type's folder; Disconnect closes it and removes its
// folder, unless a table still uses the connection. No box is shown (a
// successful connect remembers it among the recent connections, whose
// seventh preference name the bundle must hold).
TEST_F(MirrorPeer, ConnectAddsTheConnectionsFolderAndDisconnectRemovesIt) {
    odbctest::SqliteQuery("DROP TABLE IF EXISTS orders; CREATE TABLE orders (id INTEGER);");
    // No box may wait for a user here: each is answered, and counted.
    platform::ClearDialogAnswers();
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    std::string typeFolder;
    ASSERT_TRUE(files::MirrorMakeTypeFolder(base_, type_, &typeFolder));
    auto folders = [](const std::string& in) {
        Names names;
        for (const auto& entry : fs::directory_iterator(in))
            if (entry.is_directory()) names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EngineConnectionRecord* first = files::FileDlgExConnect(type_, typeFolder);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->handle, 0u);
    Names made = folders(typeFolder);
    ASSERT_EQ(made.size(), 1u);
    const std::string firstFolder = made[0];
    ASSERT_NE(files::MirrorFindConnection(firstFolder), nullptr);
    EXPECT_EQ(files::MirrorFindConnection(firstFolder)->connection, first);
    EXPECT_EQ(files::MirrorGetProp(firstFolder, files::kMirrorLevel), 2u);
    // From inside the connection's category: the folder kept for the type's
    // connections is used, and nothing is added inside the category.
    ASSERT_TRUE(files::MirrorOpenPath(base_, first, firstFolder));
    const Names categories = folders(firstFolder);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(files::FileDlgExConnect(type_, categories[0]), first) << "the same data source's connection";
    EXPECT_EQ(folders(categories[0]), Names{});
    EXPECT_EQ(folders(typeFolder), made);

    // A connection a table uses stays open with its folder.
    UseConnection(first);
    EXPECT_FALSE(files::FileDlgExDisconnect(base_, firstFolder));
    EXPECT_TRUE(fs::exists(firstFolder));
    EXPECT_NE(first->handle, 0u);
    UnuseConnection(first);
    ASSERT_TRUE(files::FileDlgExDisconnect(base_, firstFolder));
    EXPECT_EQ(first->handle, 0u);
    EXPECT_EQ(first->server[0], '\0') << "the connection string is not kept";
    EXPECT_FALSE(fs::exists(firstFolder));
    EXPECT_FALSE(files::FileDlgExDisconnect(base_, firstFolder)) << "closed already";
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{});
    platform::ClearDialogAnswers();
    EXPECT_TRUE(fs::exists(typeFolder));
    // Neither a folder outside the tree nor a type without a connect kind
    // (dBASE files) connects.
    EXPECT_FALSE(files::FileDlgExDisconnect(base_, root_));
    int files = -1;
    for (uint32_t i = 0; i < app::Engine().typeCount; ++i)
        if (app::Engine().types[i].kindFlags == 0 && files < 0) files = static_cast<int>(i);
    ASSERT_GE(files, 0);
    EXPECT_EQ(files::FileDlgExConnect(files, typeFolder), nullptr);
    EXPECT_EQ(folders(typeFolder), Names{});
}

}  // namespace
