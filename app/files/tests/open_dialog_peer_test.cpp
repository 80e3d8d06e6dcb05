// The Open dialog with the program's hook over a real data source: the
// SQLite ODBC driver through unixODBC, beside sqlite3 on the same file.
// Choosing the data source's type moves the dialog into the type's folder
// and connects there; through the connection's folder and its catalog a
// table is chosen, which the dialog opens with the records sqlite3 reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "file_dialog_hook.h"
#include "file_dialog_record.h"
#include "file_type_list.h"
#include "linked_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "odbc_engine_suite.h"
#include "odbc_fixture.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "qengine_conn.h"
#include "table_source.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string FolderOf(HWND dialog) {
    char folder[1024] = {};
    SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    return folder;
}

// The one folder inside `folder`, or "" when there is not exactly one.
std::string OnlyFolderIn(const std::string& folder) {
    Names found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory()) found.push_back(entry.path().string());
    return found.size() == 1 ? found[0] : std::string();
}

class OpenDialogPeer : public filestest::OdbcEngineSuite {
protected:
    void SetUp() override {
        ExpectEngineStarted();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(files::MirrorBaseFolder(&base_));
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            std::string text = std::to_string(id);
            for (const app::MsgArg& a : args) text += " " + a.Describe();
            messages_.push_back(text);
        });
    }
    void TearDown() override {
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        files::MirrorForgetAll();
        if (!base_.empty()) fs::remove_all(base_);
    }

    std::string base_;
    Names messages_;
};

TEST_F(OpenDialogPeer, ChoosingTheTypeConnectsAndAChosenTableOpensWithSqlitesRecords) {
    using platform::DialogStep;
    odbctest::SqliteQuery("DROP TABLE IF EXISTS orders;"
                          "CREATE TABLE orders (id INTEGER PRIMARY KEY, item VARCHAR(40));"
                          "INSERT INTO orders VALUES (1, 'pens'), (2, NULL), (7, 'ink, blue');");
    files::FileDlgLocation location{};
    files::FileDlgRecord record;
    record.location = &location;
    record.typeList = {{files::kTypeByExtension, 0, 0}, {files::kTypeDataSource, type_, 0}};
    std::string typeFolder, connectionFolder, category;
    auto enter = [](HWND dialog, const std::string& folder) {
        SetDlgItemTextA(dialog, 1152, folder.c_str());
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    };
    platform::AnswerDialog(
        FILEOPENORD,
        {DialogStep::Select(1136, 1),
         DialogStep::Run([&](HWND dialog) {
             // In the type's folder, which holds the new connection's folder.
             typeFolder = FolderOf(dialog);
             connectionFolder = OnlyFolderIn(typeFolder);
             if (!connectionFolder.empty()) enter(dialog, connectionFolder);
             category = OnlyFolderIn(connectionFolder);
             if (!category.empty()) enter(dialog, category);
         }),
         DialogStep::SetText(1152, "orders"), DialogStep::Press(IDOK)});
    char file[261] = {};
    record.ofn.lStructSize = sizeof record.ofn;
    record.ofn.lpstrFilter = "Documents\0*.vlm\0SQLite3\0*\0";
    record.ofn.lpstrFile = file;
    record.ofn.nMaxFile = sizeof file;
    record.ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    record.ofn.lpfnHook = files::FileDlgHookProc;
    record.ofn.hInstance = app::App().resources;
    record.ofn.lpTemplateName = MAKEINTRESOURCE(IDD_FDLG_GENERAL);
    record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    record.ofn.lpstrInitialDir = schema_test::EngineFolder().c_str();
    const BOOL chosen = GetOpenFileNameA(&record.ofn);
    const Names shown = platform::DialogsShown();
    EXPECT_EQ(fs::path(typeFolder).parent_path().string(), base_) << typeFolder;
    ASSERT_FALSE(connectionFolder.empty()) << "no connection was made in " << typeFolder;
    const files::MirrorEntry* entry = files::MirrorFindConnection(connectionFolder);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->connection, nullptr);
    EXPECT_NE(entry->connection->handle, 0u);
    ASSERT_FALSE(category.empty()) << "the connection lists no catalog";
    ASSERT_TRUE(chosen) << ::testing::PrintToString(shown) << ::testing::PrintToString(messages_);
    EXPECT_EQ(shown, Names{"#1536"}) << "no message box";
    ASSERT_NE(location.tableSpec.table, nullptr);
    EXPECT_EQ(location.tableSpec.connection, entry->connection);
    std::istringstream sqlite(odbctest::SqliteQuery("SELECT id || '|' || ifnull(item, '-') FROM orders ORDER BY id;"));
    Names rows;
    for (std::string line; std::getline(sqlite, line);)
        if (!line.empty()) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(filestest::ReadRows(location.tableSpec.table), rows);
    schema::TblCloseSource(&location.tableSpec);
    Disconnect(entry->connection);
}

// What the Options button asked of the dialog kit.
struct OptionsKit : app::DialogKitServices {
    int SaveOptionsRun(int typeIndex) override {
        asked.push_back("dBASE " + std::to_string(typeIndex));
        return 1;
    }
    int ParadoxSaveOptions(int typeIndex) override {
        asked.push_back("Paradox " + std::to_string(typeIndex));
        return 1;
    }
    Names asked;
};

// The child's buttons: Options asks the selected type's own options (the
// dBASE type has some, the data source none); Disconnect on the focused
// connection folder closes the connection and removes its folder; each is
// enabled only where it can act.
TEST_F(OpenDialogPeer, OptionsAndDisconnectButtons) {
    using platform::DialogStep;
    int dbase = -1;
    for (uint32_t i = 0; i < app::Engine().typeCount; ++i)
        if ((app::Engine().types[i].typeCode == 7 || app::Engine().types[i].typeCode == 1) && dbase < 0)
            dbase = static_cast<int>(i);
    ASSERT_GE(dbase, 0) << "the engine lists no dBASE type";
    OptionsKit kit;
    const app::Neighbours before = app::Neighbour();
    app::Neighbours with = before;
    with.dialogs = &kit;
    app::InstallNeighbours(with);
    files::FileDlgRecord record;
    record.typeList = {{files::kTypeDataSource, dbase, 0}, {files::kTypeDataSource, type_, 0}};
    auto click = [](int id) {
        return DialogStep::Run([id](HWND dialog) {
            HWND button = files::FileDlgFindControl(dialog, id);
            ASSERT_NE(button, nullptr) << id;
            SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        });
    };
    Names askedForDbase, askedForSource;
    // Which of Connect, Options and Disconnect are enabled, as "COD" with '-'
    // for a disabled one.
    auto buttons = [](HWND dialog) {
        std::string states;
        for (int id : {120, 123, 125}) {
            HWND button = files::FileDlgFindControl(dialog, id);
            states += button && IsWindowEnabled(button) ? (id == 120 ? 'C' : id == 123 ? 'O' : 'D') : '-';
        }
        return states;
    };
    std::string withDbase, inTypeFolder, afterDisconnect;
    std::string connectionFolder;
    EngineConnectionRecord* connection = nullptr;
    bool removed = false;
    platform::AnswerDialog(
        FILEOPENORD,
        {click(123), DialogStep::Run([&](HWND dialog) {
             askedForDbase = kit.asked;
             withDbase = buttons(dialog);
         }),
         DialogStep::Select(1136, 1),
         click(123), DialogStep::Run([&](HWND dialog) {
             askedForSource = kit.asked;
             inTypeFolder = buttons(dialog);
             connectionFolder = OnlyFolderIn(FolderOf(dialog));
             if (const files::MirrorEntry* entry = files::MirrorFindConnection(connectionFolder)) connection = entry->connection;
             // Focused by name, as a click on the folder's item does.
             SetDlgItemTextA(dialog, 1152, fs::path(connectionFolder).filename().c_str());
         }),
         click(125), DialogStep::Run([&](HWND dialog) {
             removed = !connectionFolder.empty() && !fs::exists(connectionFolder);
             afterDisconnect = buttons(dialog);
         }),
         DialogStep::Press(IDCANCEL)});
    char file[261] = {};
    record.ofn.lStructSize = sizeof record.ofn;
    record.ofn.lpstrFilter = "dBASE\0*.dbf\0SQLite3\0*\0";
    record.ofn.lpstrFile = file;
    record.ofn.nMaxFile = sizeof file;
    record.ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    record.ofn.lpfnHook = files::FileDlgHookProc;
    record.ofn.hInstance = app::App().resources;
    record.ofn.lpTemplateName = MAKEINTRESOURCE(IDD_FDLG_GENERAL);
    record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    record.ofn.lpstrInitialDir = schema_test::EngineFolder().c_str();
    EXPECT_FALSE(GetOpenFileNameA(&record.ofn));
    app::InstallNeighbours(before);
    EXPECT_EQ(askedForDbase, Names{"dBASE " + std::to_string(dbase)});
    EXPECT_EQ(askedForSource, askedForDbase) << "the data source's type has no options";
    ASSERT_NE(connection, nullptr) << "no connection folder in the type's folder";
    EXPECT_TRUE(removed) << connectionFolder;
    EXPECT_EQ(connection->handle, 0u);
    EXPECT_EQ(messages_, Names{});
    // Outside the mirror tree the dBASE type has options only; in its type's
    // folder the data source can be connected to again (each connection
    // gets a folder of its own), and has no options.
    EXPECT_EQ(withDbase, "-O-");
    EXPECT_EQ(inTypeFolder, "C--");
    EXPECT_EQ(afterDisconnect, "C--");
}

}  // namespace
