// The table list dialog over a real data source: the SQLite ODBC driver
// through unixODBC, beside sqlite3 on the same file. The dialog takes the
// place of a stand-in common dialog, lists the tables sqlite3 lists, and a
// double click on one names it to the location code through the folder's
// connection; opened from the location, the table reads sqlite3's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "error_report.h"
#include "file_dialog_accept.h"
#include "file_dialog_record.h"
#include "file_table_list.h"
#include "linked_engine.h"
#include "message_box.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "mirror_open.h"
#include "odbc_engine_suite.h"
#include "odbc_fixture.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_listview.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "qengine_ops.h"
#include "table_location.h"
#include "table_source.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr RECT kCommonRect{60, 40, 560, 440};

// What the test does once the table list is filled.
std::function<void(HWND)>& Drive() {
    static std::function<void(HWND)> drive;
    return drive;
}

INT_PTR CALLBACK DrivenTableList(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR result = files::FileDlgTableListProc(dialog, message, wParam, lParam);
    if (message == files::kMsgFillTableList && Drive()) Drive()(dialog);
    return result;
}

std::string Text(HWND window) {
    char text[300] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

Names ListedNames(HWND list) {
    Names names;
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[300] = {};
        LVITEMA it{};
        it.pszText = text;
        it.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int ItemNamed(HWND list, const std::string& name) {
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = name.c_str();
    return static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

// Focuses an item the way a click does, then double-clicks it.
void DoubleClick(HWND list, int item) {
    RECT r{};
    r.left = LVIR_LABEL;
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)));
    const LPARAM at = MAKELPARAM(r.left + 2, r.top + 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
}

RECT RectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class TableListPeer : public filestest::OdbcEngineSuite {
protected:
    void SetUp() override {
        ExpectEngineStarted();
        if (HasFatalFailure()) return;
        root_ = schema_test::EngineFolder() + "/tablelist";
        fs::remove_all(root_);
        fs::create_directories(root_);
        ASSERT_TRUE(files::MirrorPrivateFolder(root_, &base_));
        // Messages are recorded, never shown.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            std::string text = std::to_string(id);
            for (const app::MsgArg& a : args) text += " " + a.Describe();
            shown_.push_back(text);
        });
        // A stand-in for the common dialog: its type list, name field and
        // the program's child dialog.
        common_ = CreateWindowExA(0, "STATIC", "Open Table", WS_POPUP | WS_CAPTION, kCommonRect.left, kCommonRect.top,
                                  kCommonRect.right - kCommonRect.left, kCommonRect.bottom - kCommonRect.top, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(common_, nullptr);
        HWND types = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 80, common_,
                                     reinterpret_cast<HMENU>(files::kTableListTypes), nullptr, nullptr);
        SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(odbctest::kSqliteDriver));
        SendMessageA(types, CB_SETCURSEL, 0, 0);
        name_ = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 12, common_,
                                reinterpret_cast<HMENU>(files::kTableListName), nullptr, nullptr);
        child_ = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, common_, nullptr, nullptr, nullptr);
        record_.dialog = common_;
        record_.childDialog = child_;
        record_.location = &location_;
        record_.typeList = {files::FileDlgTypeEntry{files::kTypeDataSource, type_, 0}};
        // The location code is watched: what the dialog names, through which
        // connection.
        saved_ = files::FileDlgAcceptCalls();
        made_.clear();
        answer_ = files::kLocationOpened;
        files::FileDlgAcceptCalls().makePath = [](const char* name, int selector, EngineConnectionRecord** connection,
                                                  OpenParameterBlock* options, schema::ATableSpec* tableSpec, int readOnly) {
            made_.push_back({name, selector, connection ? *connection : nullptr});
            if (answer_ == kRealLocation) return files::FileMakeTablePath(name, selector, connection, options, tableSpec, readOnly);
            std::snprintf(tableSpec->name, sizeof tableSpec->name, "%s", name);
            tableSpec->typeIndex = selector - 1;
            return answer_;
        };
    }
    void TearDown() override {
        Drive() = nullptr;
        files::FileDlgAcceptCalls() = saved_;
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        if (common_) DestroyWindow(common_);
        if (connection_) Disconnect(connection_);
        files::MirrorForgetAll();
        fs::remove_all(root_);
    }

    // A live connection to the data source with its category folder listed.
    std::string ConnectedCategory() {
        EXPECT_EQ(MakeConnection(app::Engine().types[type_].typeCode, odbctest::kSqliteDsn, nullptr, "", 0, "", 0, &connection_), 0);
        if (!connection_) return {};
        const std::string connectionFolder = fs::path(files::MirrorPathOfConnection(base_, connection_)).parent_path().string();
        EXPECT_TRUE(files::MirrorOpenPath(base_, connection_, connectionFolder));
        for (const auto& entry : fs::directory_iterator(connectionFolder))
            if (entry.is_directory()) return entry.path().string();
        return {};
    }

    INT_PTR Run(const std::string& folder) {
        record_.tableListFolder = folder;
        const INT_PTR result = DialogBoxParamA(app::App().resources, MAKEINTRESOURCE(files::kTemplateTableList), nullptr,
                                               DrivenTableList, reinterpret_cast<LPARAM>(&record_));
        record_.tableListFolder.clear();
        return result;
    }

    bool MarkedNoTable() const {
        return GetPropA(child_, app::PropName(files::kPropTableListOutcome)) == reinterpret_cast<HANDLE>(-1);
    }

    struct Made {
        std::string name;
        int selector;
        EngineConnectionRecord* connection;
    };
    static inline std::vector<Made> made_;
    static inline int answer_ = files::kLocationOpened;
    static constexpr int kRealLocation = 1000;  // answer_: the location code itself runs
    files::AcceptCalls saved_{};
    std::string root_, base_;
    std::vector<std::string> shown_;
    EngineConnectionRecord* connection_ = nullptr;
    HWND common_ = nullptr, name_ = nullptr, child_ = nullptr;
    files::FileDlgLocation location_{};
    files::FileDlgRecord record_;
};

TEST_F(TableListPeer, ListsTheTablesSqliteListsAndADoubleClickOpensOne) {
    odbctest::SqliteQuery("DROP TABLE IF EXISTS orders; DROP TABLE IF EXISTS \"a<b\";"
                          "CREATE TABLE orders (id INTEGER PRIMARY KEY, item VARCHAR(40));"
                          "INSERT INTO orders VALUES (1, 'pens'), (2, NULL), (3, 'ink, blue'), (40, 'paper');"
                          "CREATE TABLE \"a<b\" (id INTEGER);");
    answer_ = kRealLocation;
    std::istringstream lines(odbctest::SqliteQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"));
    Names want;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) want.push_back(line);
    const std::string category = ConnectedCategory();
    ASSERT_FALSE(category.empty());
    bool drove = false;
    Drive() = [&](HWND dialog) {
        drove = true;
        // The dialog sits where the common dialog was, which is shrunk away.
        EXPECT_TRUE(SameRect(RectOf(dialog), kCommonRect));
        const RECT shrunk = RectOf(common_);
        EXPECT_EQ(shrunk.right - shrunk.left, 0);
        EXPECT_EQ(Text(dialog), "Open Table");
        HWND list = GetDlgItem(dialog, files::kTableListView);
        EXPECT_EQ(ListedNames(list), want);
        const int orders = ItemNamed(list, "orders");
        ASSERT_GE(orders, 0);
        DoubleClick(list, orders);
        EXPECT_EQ(Text(GetDlgItem(dialog, files::kTableListName)), "orders");
        // Queued behind the success command: ends the dialog should the
        // table not open.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    ASSERT_EQ(Run(category), 1) << ::testing::PrintToString(shown_);
    ASSERT_TRUE(drove);
    EXPECT_TRUE(shown_.empty()) << ::testing::PrintToString(shown_);
    EXPECT_TRUE(SameRect(RectOf(common_), kCommonRect)) << "the common dialog gets its rectangle back";
    EXPECT_EQ(GetPropA(child_, app::PropName(files::kPropTableListOutcome)), nullptr);
    // The chosen table is named to the location code with the folder's
    // connection and the type the dialog shows.
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(made_[0].name, "orders");
    EXPECT_EQ(made_[0].selector, type_ + 1);
    EXPECT_EQ(made_[0].connection, connection_);
    // The location names the table, closed again; opened from it through
    // the folder's connection, it reads the records sqlite3 reads.
    const std::string stored = location_.tableSpec.name;
    EXPECT_EQ(stored.substr(stored.find_last_of('\\') + 1), "orders") << stored;
    EXPECT_EQ(location_.tableSpec.table, nullptr);
    EXPECT_EQ(location_.tableSpec.typeIndex, type_);
    EngineConnectionRecord* connection = files::MirrorFindConnection(category)->connection;
    OpenParameterBlock options{};
    schema::ATableSpec tableSpec{};
    ASSERT_EQ(files::FileMakeTablePath(stored.c_str(), location_.tableSpec.typeIndex + 1, &connection, &options, &tableSpec, 1),
              files::kLocationOpened)
        << ::testing::PrintToString(shown_);
    ASSERT_NE(tableSpec.table, nullptr);
    std::istringstream sqlite(odbctest::SqliteQuery("SELECT id || '|' || ifnull(item, '-') FROM orders ORDER BY id;"));
    Names rows;
    for (std::string line; std::getline(sqlite, line);)
        if (!line.empty()) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(filestest::ReadRows(tableSpec.table), rows);
    int32_t count = -1;
    EXPECT_EQ(XRecordCount(tableSpec.table, reinterpret_cast<SlotWord>(&count), 1), 0);
    EXPECT_EQ(count, 4);
    schema::TblCloseSource(&tableSpec);
}

// Leaving the table list without a table: each way restores the common
// dialog, marks its child, and ends with 0.
TEST_F(TableListPeer, LeavingWithoutATableGivesTheCommonDialogBack) {
    odbctest::SqliteQuery("DROP TABLE IF EXISTS orders; CREATE TABLE orders (id INTEGER);");
    const std::string category = ConnectedCategory();
    ASSERT_FALSE(category.empty());
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        bool commonCancelled;  // Cancel ends the common dialog too
        const char* nameBack;  // what the common dialog's name field then holds
    };
    const Case cases[] = {
        {"cancel", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }, true, ""},
        {"up one level",
         [](HWND dialog) {
             SetDlgItemTextA(dialog, files::kTableListName, "orders");
             SendMessageA(dialog, WM_COMMAND, files::kCmdTableListUp, 0);
         },
         false, "orders"},
        // A name typed differently from the double-clicked item is not
        // taken: the dialog stays, and the test leaves it by Cancel.
        {"double click on another name",
         [](HWND dialog) {
             HWND list = GetDlgItem(dialog, files::kTableListView);
             const int orders = ItemNamed(list, "orders");
             ASSERT_GE(orders, 0);
             RECT r{};
             r.left = LVIR_LABEL;
             SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(orders), reinterpret_cast<LPARAM>(&r));
             const LPARAM at = MAKELPARAM(r.left + 2, r.top + 2);
             SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
             SendMessageA(list, WM_LBUTTONUP, 0, at);
             SetDlgItemTextA(dialog, files::kTableListName, "Orders");
             SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
             EXPECT_TRUE(IsWindow(dialog));
             EXPECT_EQ(GetPropA(dialog, app::PropName(0)) != nullptr, true) << "still up";
             SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
         },
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextA(name_, "");
        RemovePropA(child_, app::PropName(files::kPropTableListOutcome));
        location_ = files::FileDlgLocation{};
        Drive() = c.act;
        EXPECT_EQ(Run(category), 0);
        EXPECT_TRUE(SameRect(RectOf(common_), kCommonRect));
        EXPECT_TRUE(MarkedNoTable());
        EXPECT_EQ(location_.tableSpec.name[0], '\0');
        EXPECT_EQ(Text(name_), c.nameBack);
        MSG posted{};
        EXPECT_EQ(PeekMessageA(&posted, common_, WM_COMMAND, WM_COMMAND, PM_REMOVE) && LOWORD(posted.wParam) == IDCANCEL,
                  c.commonCancelled);
    }
}

// A table the location code does not find: opening reports it and the
// dialog stays; saving names a table yet to be made and is accepted.
TEST_F(TableListPeer, ATableNotFoundIsRefusedWhenOpeningAndTakenWhenSaving) {
    odbctest::SqliteQuery("DROP TABLE IF EXISTS orders; CREATE TABLE orders (id INTEGER);");
    const std::string category = ConnectedCategory();
    ASSERT_FALSE(category.empty());
    answer_ = files::kLocationNotFound;
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving);
        record_.flags = saving ? files::kDlgSaving : 0;
        shown_.clear();
        bool stayed = false;
        Drive() = [&](HWND dialog) {
            SetDlgItemTextA(dialog, files::kTableListName, "missing");
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            stayed = IsWindow(dialog) && GetPropA(dialog, app::PropName(0)) != nullptr;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        EXPECT_EQ(Run(category), saving ? 1 : 0);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(shown_.size(), saving ? 0u : 1u) << ::testing::PrintToString(shown_);
        if (!saving && !shown_.empty()) {
            EXPECT_EQ(shown_[0].rfind("-1001", 0), 0u) << shown_[0];
        }
    }
}

// A folder with no live connection behind it is connected first. The SQLite
// data source's connections get folders of their own, so the new one is
// made inside the folder, which itself still lists nothing: the dialog goes
// back. When no connection is made it goes back at once too.
TEST_F(TableListPeer, AFolderWithoutAConnectionIsConnectedAtSetUp) {
    const files::LocationEngine real = files::LocationEngineCalls();
    for (bool connects : {true, false}) {
        SCOPED_TRACE(connects);
        const std::string plain = base_ + (connects ? "/plain" : "/unreached");
        fs::create_directories(plain);
        if (!connects) files::LocationEngineCalls().connect = [](int, EngineConnectionRecord*) -> EngineConnectionRecord* { return nullptr; };
        RemovePropA(child_, app::PropName(files::kPropTableListOutcome));
        EXPECT_EQ(Run(plain), 0);
        files::LocationEngineCalls() = real;
        EXPECT_TRUE(MarkedNoTable());
        EXPECT_EQ(record_.acceptState, files::kTableListWentBack);
        EXPECT_TRUE(SameRect(RectOf(common_), kCommonRect));
        EXPECT_EQ(files::MirrorGetProp(plain, files::kMirrorLevel), 1u) << "taken as the type's first level";
        EXPECT_EQ(files::MirrorGetProp(plain, files::kMirrorTypeCode), app::Engine().types[type_].typeCode);
        Names inside;
        for (const auto& entry : fs::directory_iterator(plain)) inside.push_back(entry.path().string());
        ASSERT_EQ(inside.size(), connects ? 1u : 0u);
        if (!connects) continue;
        const files::MirrorEntry* entry = files::MirrorFindConnection(inside[0]);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->connection, nullptr);
        EXPECT_NE(entry->connection->handle, 0u);
        EXPECT_EQ(entry->typeIndexPlusOne, type_ + 1);
        Disconnect(entry->connection);
    }
    EXPECT_TRUE(shown_.empty()) << ::testing::PrintToString(shown_);
}

}  // namespace
