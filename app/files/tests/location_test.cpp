// Table locations against a fake engine: the path split of every kind of
// type, name completion, and the open's result ladder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "error_report.h"
#include "files_services.h"
#include "prop_atoms.h"
#include "qengine_sql.h"
#include "source_path.h"
#include "table_location.h"
#include "VLMRES_ids.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace {

// Tests name a type by its position here, so the order matters. Split takes the position itself,
// while FileMakeTablePath counts from one: 3 means entry 2 and 5 means entry 4, with 0 for no type
// at all.
constexpr uint32_t kCodes[] = {14, 17, 1, 299, 50};  // worksheet folder, groupware, dBASE, ODBC, server

// The engine entry points are plain functions without a context argument, so they reach this state
// through the global pointer below. Each test has a fresh one as a fixture member.
struct FakeEngine {
    int openStatus = 0;
    std::vector<std::string> opened;
    int keepBlanks = 0;
    int catalogPrefix = 0;
    int stripCatalog = 0;
    int uses = 0;
};
FakeEngine* fake = nullptr;
// A made-up address that only has to be non-null; the fakes hand it out and do not look behind it.
TableHandle* const kTable = reinterpret_cast<TableHandle*>(0x5000);

int FakeOpen(int, SlotWord, const char* name, TableHandle** handle, OpenParameterBlock* block) {
    // The name is noted before the status is looked at, so a refused open is recorded too. That
    // lets an empty list prove that no open was even tried.
    fake->opened.push_back(name);
    if (fake->openStatus == 0) {
        *handle = kTable;
        // The 77 is a marker: finding it later in the table spec shows that what the driver wrote
        // into the block was carried over.
        if (block) block->words[1] = 77;
    }
    return fake->openStatus;
}
int FakeProperty(int, SlotWord property, SlotWord, SlotWord buffer) {
    // The caller passes the address of its buffer as a number, and a whole SlotWord is written
    // there. Properties other than 20, 22 and 24 answer 0.
    const int value = property == 20 ? fake->keepBlanks : property == 22 ? fake->catalogPrefix
                      : property == 24 ? fake->stripCatalog : 0;
    *reinterpret_cast<SlotWord*>(buffer) = static_cast<SlotWord>(value);
    return 0;
}
int FakeCategory(int, SlotWord, SlotWord, SlotWord) { return 0; }
// The current category as a driver gives it: the length by address.
int FakeCurrentCategory(int, SlotWord, SlotWord length, SlotWord buffer) {
    const uint32_t room = *reinterpret_cast<uint32_t*>(length);
    std::snprintf(reinterpret_cast<char*>(buffer), room, "%s", "CAT");
    return 0;
}
// No connection can be made through this engine, so a server table opens only when the test brings
// its own connection.
EngineConnectionRecord* FakeConnect(int, EngineConnectionRecord*) { return nullptr; }
// This function fills the last two slots of the call table, so `uses` is the sum of the calls to
// both.
int FakeUse(EngineConnectionRecord*) { return ++fake->uses; }

class LocationTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Every message box is answered as soon as it shows.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_OKCANCEL, IDD_MSGBOX_ABORTRETRYIGNORE,
                      IDD_MSGBOX_YESNOCANCEL, IDD_MSGBOX_YESNO, IDD_MSGBOX_RETRYCANCEL})
            platform::AnswerDialog(t, {platform::DialogStep::Key(VK_ESCAPE)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
        for (size_t i = 0; i < std::size(kCodes); ++i) {
            types[i] = DataSourceTypeRecord{};
            types[i].typeCode = kCodes[i];
            std::snprintf(types[i].displayName, sizeof types[i].displayName, "Type %u", kCodes[i]);
        }
        types[4].kindFlags = 0x1;
        // The whole link is saved before two of its fields are replaced. It then points into this
        // fixture's own array, so TearDown must put the old link back before the fixture is
        // destroyed.
        previousLink = app::Engine();
        app::Engine().types = types;
        app::Engine().typeCount = std::size(kCodes);
        previousCalls = files::LocationEngineCalls();
        files::LocationEngineCalls() = files::LocationEngine{FakeOpen,     FakeCategory, FakeCurrentCategory, FakeProperty,
                                                             FakeConnect,  nullptr,      FakeUse,      FakeUse};
        fake = &engine;
        // Relative names are completed from the working folder, which is moved to root_ so that
        // the expected full names are known. The folder belongs to the whole process, hence the
        // saved copy for TearDown.
        char here[512] = {};
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previousFolder = here;
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previousFolder.c_str()), 0);
        files::LocationEngineCalls() = previousCalls;
        app::Engine() = previousLink;
        fake = nullptr;
        CoreTest::TearDown();
    }
    // `server` works both ways: the catalog goes in and the server part comes out. `reserved`
    // starts as "x" so that finding it empty proves the splitter cleared it.
    std::pair<std::string, std::string> Split(int typeIndex, const char* path, const char* catalog = "") {
        char reserved[261] = "x", server[261] = {}, object[261] = {};
        std::snprintf(server, sizeof server, "%s", catalog);
        EXPECT_EQ(files::FileSplitDataSourcePath(typeIndex, path, reserved, server, object), 0);
        EXPECT_STREQ(reserved, "");
        return {server, object};
    }

    DataSourceTypeRecord types[std::size(kCodes)];
    app::EngineLink previousLink;
    files::LocationEngine previousCalls;
    FakeEngine engine;
    std::string previousFolder;
};

TEST_F(LocationTest, SplitsEveryKindOfPath) {
    struct Case {
        int type;
        const char* path;
        const char* catalog;
        const char* server;
        const char* object;
    };
    // The near misses carry the rules. "names.vkb" and "names.VKB" count as the container, but the
    // mixed "names.Vkb" is an object name. The catalog matches without regard to case and comes
    // back in the caller's spelling, "cat". ODBC text is not split at all, and a backslash inside
    // quotes does not divide a server path.
    const Case cases[] = {
        {0, "<<SALES>>\\Orders", "", "SALES", "Orders"},
        {0, "\"<<SALES>>\\Orders\"", "", "SALES", "Orders"},
        {0, "C:\\FILES\\DATA\\budget.wk4", "", "C:\\FILES\\DATA", "budget.wk4"},
        {0, "\\\\host\\share\\budget.wk4", "", "\\\\host\\share", "budget.wk4"},
        {0, "\\dir\\tab", "", "dir", "tab"},
        {1, "mail\\names.vkb\\People", "", "mail\\names.vkb", "People"},
        {1, "names.VKB", "", "names.VKB", ""},
        {1, "names.Vkb", "", "", "names.Vkb"},
        {1, "srv\\CAT\\Table", "cat", "cat", "Table"},
        {3, "anything\\at all", "", "", "anything\\at all"},
        {4, "\\server", "", "server", ""},
        {4, "server\\owner.table", "", "server", "owner.table"},
        {4, "srv\\\"a\\b\"", "", "srv", "\"a\\b\""},
        {4, "   server\\t", "", "server", "t"},
        {4, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const auto [server, object] = Split(c.type, c.path, c.catalog);
        EXPECT_EQ(server, c.server) << c.path;
        EXPECT_EQ(object, c.object) << c.path;
        // The same answers as the engine's own splitter gives its callers.
        const qengine::sql::SplitPath engineSplit = qengine::sql::SplitSourcePath(kCodes[c.type], c.path, c.catalog, false);
        EXPECT_EQ(engineSplit.server, server) << c.path;
        EXPECT_EQ(engineSplit.object, object) << c.path;
    }
    // Through the core's interface once the subsystem is installed.
    files::InstallFilesServices();
    // The interface version has no `reserved` argument, so it needs just the two result buffers.
    char server[261] = {}, object[261] = {};
    EXPECT_EQ(app::Neighbour().files->FileSplitDataSourcePath(4, "srv\\t", server, object), 0);
    EXPECT_STREQ(server, "srv");
    EXPECT_STREQ(object, "t");
    // A type that keeps its blanks.
    engine.keepBlanks = 1;
    // With property 20 answering 1 both leading blanks stay, where the table above expects "
    // server\\t" to lose them.
    EXPECT_EQ(Split(4, "  srv\\t").first, "  srv");
}

TEST_F(LocationTest, StripsTheCatalogPrefixOnlyWhenTheTypeAsks) {
    const char* name = "CAT\\x\\CAT\\orders";
    // EXPECT_EQ on two char pointers compares addresses, so this checks that the caller's own
    // pointer comes back and not an equal copy.
    EXPECT_EQ(files::FileStripCatalogPrefix(name, 4, "CAT"), name);
    engine.stripCatalog = 1;
    // The cut falls after the last "CAT\\", not the first: stopping at the leading one would leave
    // "x\\CAT\\orders".
    EXPECT_STREQ(files::FileStripCatalogPrefix(name, 4, "CAT"), "orders");
    EXPECT_EQ(files::FileStripCatalogPrefix(name, 4, ""), name);
    // Here case counts, unlike in the path split, where "cat" matches "CAT".
    EXPECT_EQ(files::FileStripCatalogPrefix(name, 4, "cat"), name);
}

TEST_F(LocationTest, CompletesRelativeNamesAndRefusesWhatDoesNotFit) {
    OpenParameterBlock params{};
    schema::ATableSpec tableSpec{};
    // The 3 selects entry 2, the dBASE type, and the final 1 asks for read-only, which must show
    // both in the spec and in the open block.
    ASSERT_EQ(files::FileMakeTablePath("orders.dbf", 3, nullptr, &params, &tableSpec, 1), files::kLocationOpened);
    EXPECT_EQ(std::string(tableSpec.name), root_ + "/orders.dbf");
    EXPECT_EQ(engine.opened.back(), root_ + "/orders.dbf");
    EXPECT_EQ(tableSpec.readOnly, 1);
    EXPECT_EQ(params.words[0] & kOpenReadOnly, kOpenReadOnly);
    EXPECT_EQ(tableSpec.openParams[1], 77);
    EXPECT_EQ(tableSpec.typeIndex, 2);
    tableSpec = {};
    ASSERT_EQ(files::FileMakeTablePath("/abs/t.dbf", 3, nullptr, &params, &tableSpec, 0), files::kLocationOpened);
    EXPECT_STREQ(tableSpec.name, "/abs/t.dbf");
    // Folder and name over 260 characters: refused, never cut to another name.
    const std::string longName(260 - root_.size(), 'n');
    tableSpec = {};
    engine.opened.clear();
    EXPECT_EQ(files::FileMakeTablePath(longName.c_str(), 3, nullptr, &params, &tableSpec, 0), files::kLocationFailed);
    EXPECT_TRUE(engine.opened.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, files::kMsgNameTooLong);
}

TEST_F(LocationTest, ResultLadderOfTheOpen) {
    struct Case {
        int status;
        int result;
        bool reported;
    };
    // Two statuses become 2 and -999 becomes a quiet -1, four come through unchanged, and the last
    // two give -1 with a message. The -6059 case must stay last, because the property it leaves on
    // the frame would make the check fail for a case after it.
    const Case cases[] = {{-1001, 2, false}, {-4100, 2, false}, {-999, -1, false}, {-3003, -3003, false},
                          {-5006, -5006, false}, {-5000, -5000, false}, {-1025, -1025, false},
                          {-1234, -1, true}, {-6059, -1, true}};
    // The aborted mark is a window property, so there has to be a main window to carry it.
    HWND frame = MakeMainWindow();
    for (const Case& c : cases) {
        engine.openStatus = c.status;
        shown.clear();
        OpenParameterBlock params{};
        schema::ATableSpec tableSpec{};
        EXPECT_EQ(files::FileMakeTablePath("/data/t.dbf", 3, nullptr, &params, &tableSpec, 0), c.result) << c.status;
        EXPECT_EQ(tableSpec.table, nullptr);
        ASSERT_EQ(shown.size(), c.reported ? 1u : 0u) << c.status;
        if (c.status == -1234) {
            // Reported once, through the program's reporter: message -9995
            // with the full name and the status.
            EXPECT_EQ(shown[0].id, -9995);
            EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:/data/t.dbf", "number:-1234"}));
        }
        // Only a cancel inside the driver marks the frame's call as aborted.
        EXPECT_EQ(GetPropA(frame, app::PropName(34)) != nullptr, c.status == -6059) << c.status;
    }
    // The mark outlives the loop with the value 1, and is taken off here because nothing else in
    // the test clears it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(frame, app::PropName(34))), 1u);
    RemovePropA(frame, app::PropName(34));
}

TEST_F(LocationTest, ServerTypeWithoutConnectionOpensNothing) {
    OpenParameterBlock params{};
    schema::ATableSpec tableSpec{};
    // Type 5 is the server entry. No connection is given and FakeConnect returns null, so the call
    // stops with one message before any open.
    EXPECT_EQ(files::FileMakeTablePath("srv\\t", 5, nullptr, &params, &tableSpec, 0), files::kLocationFailed);
    EXPECT_TRUE(engine.opened.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, files::kMsgNoConnection);
}

// A server table named without its catalog is opened in the connection's
// current one, and the location counts one use of the connection.
TEST_F(LocationTest, ServerTableThroughAConnection) {
    EngineConnectionRecord connection{};
    connection.handle = 9;
    // This index counts from zero, so 4 is the same server type that the call below names as 5.
    connection.typeIndex = 4;
    EngineConnectionRecord* given = &connection;
    OpenParameterBlock params{};
    schema::ATableSpec tableSpec{};
    ASSERT_EQ(files::FileMakeTablePath("orders", 5, &given, &params, &tableSpec, 0), files::kLocationOpened);
    // FakeCurrentCategory supplies "CAT", which is put before the name kept in the spec, while the
    // driver is handed "orders" alone.
    EXPECT_STREQ(tableSpec.name, "CAT\\orders");
    EXPECT_EQ(engine.opened.back(), "orders");  // the driver gets the object part
    EXPECT_EQ(tableSpec.connection, &connection);
    // The spec now holds the connection, and the two use slots together were called exactly once
    // for it.
    EXPECT_EQ(engine.uses, 1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LocationTest, PlainFileOpensAndMissingOneIsNotFound) {
    const std::string path = root_ + "/plain.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    schema::ATableSpec tableSpec{};
    // Type 0 means a plain file: no connection and no open block are needed, and the result lands
    // in `file` instead of `table`.
    ASSERT_EQ(files::FileMakeTablePath("plain.txt", 0, nullptr, nullptr, &tableSpec, 1), files::kLocationOpened);
    EXPECT_EQ(tableSpec.typeIndex, schema::kSourceNoType);
    EXPECT_NE(tableSpec.file, nullptr);
    // The spec still has the file open here; deleting through it must also remove the name from
    // the disk, which access() confirms.
    EXPECT_EQ(files::FileDeleteTable(&tableSpec), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    schema::ATableSpec missing{};
    // A missing plain file gives the same quiet 2 as the driver statuses -1001 and -4100.
    EXPECT_EQ(files::FileMakeTablePath("missing.txt", 0, nullptr, nullptr, &missing, 0), 2);
    EXPECT_TRUE(shown.empty());
}

}  // namespace
