// Stored connections through the real engine and a fake server data source
// (type 205, installed as lqlogin.so): a connection two tables share is
// saved once and read back as a deferred engine connection, logged in when
// a table needs it (remembered as a recent connection), an unreachable one
// asks to try again, and a data source is looked for in other places.
#include <dlfcn.h>

#include <filesystem>

#include "app_state.h"
#include "conn_open.h"
#include "error_report.h"
#include "linked_engine.h"
#include "load_fixture.h"
#include "message_box.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "qengine_conn.h"
#include "VLMRES_ids.h"
#include "save_document.h"

using namespace load_test;
using docio::SaveDocument;

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kServerType = 205;

// SetUp casts the driver's FakeLoginLog result to this type, so field order, types and array sizes
// have to match the structure inside the driver library. Nothing checks the match at build time.
struct LoginLog {
    int logins;
    int logouts;
    // SetUp starts this at 100, clear of 0, because the tests read a connection handle of 0 as not
    // logged in.
    SlotWord nextHandle;
    char lastUser[64];
    char lastPassword[64];
    char lastServer[300];
    // Counts failed tries as well: the unreachable source leaves logins at 0 while this reaches at
    // least 2.
    int attempts;
};

// The log-in the engine's quiet connect uses: the stored user, this password.
const char* const g_noUser = "";
// XInit receives the address of this pointer, not the text, so the pointer itself needs static
// storage.
const char* const g_password = "pw";

// Fixture that splits its state in two: the engine and its type table last for the suite, while
// messages, log, application state and connections are renewed for each test.
class StoredConnections : public LoadTest {
protected:
    static void SetUpTestSuite() {
        const char* build = getenv("VLMR_BUILD_DIR");
        std::error_code ec;
        // The driver has to be in the engine's folder before its first use. The error code
        // overload does not throw, so a copy that fails shows up only when SetUp finds no loaded
        // module.
        fs::copy_file(std::string(build ? build : ".") + "/lib/vellomar/conntest_login.so",
                      schema_test::EngineFolder() + "/vellomar/lqlogin.so", fs::copy_options::skip_existing, ec);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        // The status is kept instead of asserted: SetUp checks it, so a failed start fails every
        // test, and TearDownTestSuite calls XExit only after a start that worked.
        startStatus_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN",
                             reinterpret_cast<SlotWord>(&g_noUser), reinterpret_cast<SlotWord>(&g_password));
        if (startStatus_ == 0) {
            app::Engine().types = types;
            app::Engine().typeCount = count;
        }
    }
    static void TearDownTestSuite() {
        if (startStatus_ == 0) XExit();
        // The link still holds the type table that XInit handed out, so it is reset once the
        // engine has ended.
        app::Engine() = app::EngineLink{};
    }
    void SetUp() override {
        ASSERT_EQ(startStatus_, 0);
        LoadTest::SetUp();
        // The language bundle for the messages and the preferences' names.
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        ASSERT_EQ(app::FatalMessageBox(1), 0);
        // Plain OK boxes get a standing answer. Boxes with a choice are left to the test, which
        // scripts them through Answer.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        // ConnOpen takes the type's index in the engine table, not the code 205, so the index is
        // looked up once here.
        ASSERT_TRUE(docrecords::ConnTypeIndex(kServerType, &type_));
        // The driver is loaded on its first use.
        EngineConnectionRecord* warm = nullptr;
        ASSERT_EQ(MakeConnection(kServerType, "warm-up", nullptr, "u", 0, "p", 0, &warm), 0);
        // RTLD_NOLOAD yields a handle only for a library already in the process. That proves the
        // engine loaded the driver, and the log found is the one the engine's log-ins write to.
        void* module = dlopen((schema_test::EngineFolder() + "/vellomar/lqlogin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        log_ = reinterpret_cast<LoginLog* (*)()>(dlsym(module, "FakeLoginLog"))();
        // Gives back only the reference taken by dlopen above; log_ stays valid because the
        // engine's own reference keeps the library mapped.
        dlclose(module);
        ASSERT_NE(log_, nullptr);
        // The warm-up connection goes first and the log is zeroed after it, so neither the list
        // nor the counts a test sees include it.
        DropConnections();
        *log_ = LoginLog{0, 0, 100, "", "", "", 0};
        messages.clear();
        // Only the first argument of a message is kept, as text; a message without arguments is
        // stored with an empty string.
        app::SetMessageObserver([](int id, UINT, const app::MsgArgs& args) {
            messages.push_back({id, args.empty() ? std::string() : args[0].Describe()});
        });
    }
    void TearDown() override {
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::FatalMessageBox(4);
        app::AppSettingsClose();
        // The bundle is freed while its handle is still known; the next line overwrites the state
        // that holds it.
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        LoadTest::TearDown();
        docs_.clear();
        DropConnections();
    }
    static void DropConnections() {
        // Takes the head of the list again on every pass. Following the next pointer would read a
        // record that FreeConnection has already released.
        while (EngineConnectionRecord* r = GetConnectionList()) {
            RemoveConnect(r);
            FreeConnection(r);
        }
    }
    // Answers the message boxes of a template in turn with the given buttons.
    static void Answer(int box, std::vector<int> buttons) {
        // The plans are static because the dialog step runs long after Answer has returned. The
        // step captures just the template id and looks its plan up when it runs, so a later Answer
        // for the same template replaces the list and starts again at its first button.
        static std::map<int, std::pair<std::vector<int>, size_t>> plans;
        plans[box] = {std::move(buttons), 0};
        platform::AnswerDialog(box, {platform::DialogStep::Run([box](HWND d) {
                                   auto& [list, next] = plans[box];
                                   // Once the list is used up every further box gets Cancel, so an
                                   // unexpected extra question ends a retry loop instead of
                                   // repeating it.
                                   const int id = next < list.size() ? list[next++] : IDCANCEL;
                                   SendMessageA(GetDlgItem(d, id), BM_CLICK, 0, 0);
                               })});
    }
    static std::vector<int> Ids() {
        std::vector<int> out;
        for (const Shown& m : messages) out.push_back(m.id);
        return out;
    }
    static std::string Preference(int id) {
        char text[400] = {};
        app::PrefGetString(id, "", text, sizeof text);
        return text;
    }

    static inline HostCallbackTable host_{};
    // Starts at -1 so that a suite whose start never ran counts as failed.
    static inline int startStatus_ = -1;
    // Static because the observer is a lambda without captures; SetUp therefore has to empty it
    // between tests.
    static inline std::vector<Shown> messages;
    uint32_t type_ = 0;
    LoginLog* log_ = nullptr;
};

// Tables 1 and 3 point at the same engine record, table 2 is a dBASE table without one. The save
// has to number the shared record once, and the reload has to find the same engine record again
// before any log-in takes place.
TEST_F(StoredConnections, ASharedConnectionIsSavedOnceAndLoggedInWhenATableNeedsIt) {
    DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
    docs_.push_back(doc);
    schema::DocAppendTable(doc);
    schema::DocAppendTable(doc);
    EngineConnectionRecord* live = nullptr;
    ASSERT_EQ(MakeConnection(kServerType, "srv-east", nullptr, "alice", 0, nullptr, 1, &live), 0);
    const char* names[] = {"Sales", "Notes", "Staff"};
    for (uint16_t i = 0; i < 3; ++i) {
        TableRecord* t = doc->tables[i];
        std::snprintf(t->displayName, sizeof t->displayName, "%s", names[i]);
        std::snprintf(t->fileName, sizeof t->fileName, "%s", names[i]);
        t->dataSourceType = i == 1 ? kTypeCodeDbase3 : kServerType;
        t->connection = i == 1 ? nullptr : live;
    }
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(doc->connectionCount, 1);
    // Connection numbers count from 1, and 0 stands for a table with no connection. The number is
    // also the name of the stream, here LCONNECTION/1.
    EXPECT_EQ(doc->tables[0]->connectionNumber, 1);
    EXPECT_EQ(doc->tables[1]->connectionNumber, 0);
    EXPECT_EQ(doc->tables[2]->connectionNumber, 1);
    const Streams first = FileStreams(path_);
    ASSERT_EQ(first.count("LCONNECTION/1"), 1u);
    EXPECT_EQ(first.count("LCONNECTION/2"), 0u);
    EXPECT_EQ(log_->attempts, 0) << "a save logs nothing in";
    // python3-olefile finds one connection record of type 13 with code 205.
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0) {
        const std::string check = (dir_ / "check.py").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Python opens the script. The format '<IHI' has no padding: 4 + 2 + 4 gives the 10
        // bytes that are read.
        std::ofstream(check) << "import olefile, struct, sys\n"
                                "o = olefile.OleFileIO(sys.argv[1])\n"
                                "names = ['/'.join(e) for e in o.listdir() if e[0] == 'LCONNECTION']\n"
                                "records = [n for n in names if n != 'LCONNECTION/HEADER']\n"
                                "length, kind, code = struct.unpack('<IHI', o.openstream(records[0]).read()[:10])\n"
                                "sys.exit(0 if len(records) == 1 and kind == 13 and code == 205 else 1)\n";
        EXPECT_EQ(std::system(("/usr/bin/python3 " + check + " " + path_).c_str()), 0);
    }

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->connectionCount, 1);
    auto* stored = static_cast<docrecords::StoredConnection*>(back->connectionList);
    EXPECT_EQ(stored->typeCode, kServerType);
    EXPECT_STREQ(stored->server, "srv-east");
    EXPECT_STREQ(stored->user, "alice");
    EXPECT_EQ(stored->live, live) << "the engine's record for the same server and user";
    EXPECT_EQ(live->handle, 0) << "deferred until a table needs it";

    // The first open performs the log-in and fills in the handle of the record the engine already
    // had, so the pointer returned is still live.
    EngineConnectionRecord* opened = docrecords::ConnOpen(back, stored, type_);
    ASSERT_EQ(opened, live);
    EXPECT_NE(opened->handle, 0);
    EXPECT_EQ(log_->logins, 1);
    EXPECT_STREQ(log_->lastUser, "alice");
    EXPECT_STREQ(log_->lastServer, "srv-east");
    EXPECT_EQ(Preference(docrecords::kPrefRecentConnectionFirst), "205 alice@srv-east");
    // A second open has to return the same record without reaching the driver; attempts staying at
    // 1 shows it.
    EXPECT_EQ(docrecords::ConnOpen(back, stored, type_), opened);
    EXPECT_EQ(log_->attempts, 1) << "a logged-in connection is used as it is";
    EXPECT_TRUE(messages.empty());

    // Saved again, the file says the same of it.
    ASSERT_EQ(SaveDocument(back, nullptr, nullptr), 0);
    Streams second = FileStreams(path_);
    // The streams are compared byte for byte, so a log-in between load and save must leave no
    // trace in the connection or in the tables that use it.
    EXPECT_EQ(second["LCONNECTION/1"], first.at("LCONNECTION/1"));
    EXPECT_EQ(second["TABLE/1"], first.at("TABLE/1"));
    EXPECT_EQ(second["TABLE/3"], first.at("TABLE/3"));
}

// The list occupies preferences 457 to 463, newest first. Remembering an entry that is already
// there moves it to the front instead of adding a second copy.
TEST_F(StoredConnections, RecentConnectionsMoveToTheFrontAndKeepSeven) {
    for (int i = 0; i < docrecords::kRecentConnections; ++i) app::PrefSetString(457 + i, "");
    // After a to g the order is g f e d c b a. The second c is taken from its place and put in
    // front, giving c g f e d b a.
    for (const char* server : {"a", "b", "c", "d", "e", "f", "g", "c"})
        docrecords::ConnRememberRecent(kServerType, "u", server);
    std::vector<std::string> list;
    for (int i = 0; i < docrecords::kRecentConnections; ++i) list.push_back(Preference(457 + i));
    EXPECT_EQ(list, (std::vector<std::string>{"205 u@c", "205 u@g", "205 u@f", "205 u@e", "205 u@d", "205 u@b",
                                              "205 u@a"}));

    // The entry in 460 moves to 457; a new one pushes 463's entry out.
    docrecords::ConnRememberRecent(kServerType, "u", "e");
    // With e moved the list is e c g f d b a; h then takes 457, the rest shift by one and a drops
    // off the end.
    docrecords::ConnRememberRecent(kServerType, "u", "h");
    list.clear();
    for (int i = 0; i < docrecords::kRecentConnections; ++i) list.push_back(Preference(457 + i));
    EXPECT_EQ(list, (std::vector<std::string>{"205 u@h", "205 u@e", "205 u@c", "205 u@g", "205 u@f", "205 u@d",
                                              "205 u@b"}));
    // Stored texts of any shape are only moved along, never read as numbers.
    app::PrefSetString(458, "not a number");
    // The new entry takes 457, the one for h moves to 458 and the odd text goes on from 458 to 459
    // unchanged.
    docrecords::ConnRememberRecent(kServerType, "u", "i");
    EXPECT_EQ(Preference(459), "not a number");
    EXPECT_EQ(Preference(457), "205 u@i");
}

TEST_F(StoredConnections, AnUnreachableDataSourceAsksToTryAgain) {
    docrecords::StoredConnection stored{};
    stored.typeCode = kServerType;
    std::strcpy(stored.server, "unreachable");
    std::strcpy(stored.user, "bob");
    // Builds the engine record without logging in, so an unreachable server still gives success
    // and a live record here. The failure appears in ConnOpen.
    ASSERT_EQ(docrecords::ConnMakeFromRecord(&stored), 0);
    ASSERT_NE(stored.live, nullptr);
    // Retry leads to a second failure and a second question, and Cancel ends it, hence the same
    // message id twice.
    Answer(IDD_MSGBOX_RETRYCANCEL, {IDRETRY, IDCANCEL});
    EXPECT_EQ(docrecords::ConnOpen(nullptr, &stored, type_), nullptr);
    EXPECT_EQ(Ids(), (std::vector<int>{docrecords::kMsgConnRetry, docrecords::kMsgConnRetry}));
    // A lower bound, since one open may reach the driver more than once.
    EXPECT_GE(log_->attempts, 2);
    EXPECT_EQ(log_->logins, 0);

    // An unknown type makes no engine connection and opens none.
    docrecords::StoredConnection unknown{};
    unknown.typeCode = 777;
    std::strcpy(unknown.server, "x");
    // An unknown type code is not an error at this stage: the status is 0 and only the null live
    // pointer tells that there is no connection.
    ASSERT_EQ(docrecords::ConnMakeFromRecord(&unknown), 0);
    EXPECT_EQ(unknown.live, nullptr);
    EXPECT_EQ(docrecords::ConnOpen(nullptr, &unknown, type_), nullptr);
}

// A groupware source (code 17) that is not found offers the other known
// places of its database; one that cannot be opened asks to look for it,
// and one marked for a quiet retry is tried once more before asking.
TEST_F(StoredConnections, AGroupwareSourceNotFoundIsLookedForElsewhere) {
    constexpr uint32_t kGroupware = 17;
    uint32_t groupware = 0;
    ASSERT_TRUE(docrecords::ConnTypeIndex(kGroupware, &groupware));
    uint8_t id[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    // The record returned points at the local id array instead of owning a copy, so id has to
    // outlive every record made here.
    auto stored = [&](const char* server) {
        docrecords::StoredConnection c{};
        c.typeCode = kGroupware;
        std::snprintf(c.server, sizeof c.server, "%s", server);
        std::strcpy(c.user, "dan");
        c.data = id;
        c.dataSize = sizeof id;
        EXPECT_EQ(docrecords::ConnMakeFromRecord(&c), 0);
        return c;
    };
    DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
    docs_.push_back(doc);

    docrecords::StoredConnection gone = stored("East!Gone");
    // The first Yes agrees to look elsewhere, the second accepts the place offered.
    Answer(IDD_MSGBOX_YESNO, {IDYES, IDYES});
    EngineConnectionRecord* live = docrecords::ConnOpen(doc, &gone, groupware);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(Ids(), (std::vector<int>{docrecords::kMsgConnRelocateAsk, docrecords::kMsgConnOtherPlace}));
    // The message names the database part in lower case: East!Gone appears as gone.
    EXPECT_EQ(messages[0].text.find("gone") != std::string::npos, true) << messages[0].text;
    EXPECT_STREQ(live->server, "West!Sales");
    EXPECT_EQ(live->typeCode, kGroupware);
    EXPECT_NE(live->handle, 0);
    // The stored record is rewritten along with the engine's, so the next save of the document
    // writes the new place.
    EXPECT_STREQ(gone.server, "West!Sales");
    EXPECT_EQ(Preference(docrecords::kPrefRecentConnectionFirst), "17 dan@West!Sales");
    EXPECT_EQ(doc->changedFlags & 0x01, 0x01) << "the document keeps the new place";
    EXPECT_EQ(doc->forceFullSave, 1);
    for (EngineConnectionRecord* r = GetConnectionList(); r; r = r->next)
        EXPECT_STRNE(r->server, "East!Gone") << "the connection for the old place left the engine";

    // Declining to look elsewhere gives up.
    messages.clear();
    docrecords::StoredConnection declined = stored("East!Gone");
    Answer(IDD_MSGBOX_YESNO, {IDNO});
    EXPECT_EQ(docrecords::ConnOpen(doc, &declined, groupware), nullptr);
    EXPECT_EQ(Ids(), std::vector<int>{docrecords::kMsgConnRelocateAsk});

    // Another failure asks whether to look elsewhere (Retry) or give up.
    messages.clear();
    docrecords::StoredConnection unreachable = stored("East!unreachable");
    Answer(IDD_MSGBOX_RETRYCANCEL, {IDCANCEL});
    log_->attempts = 0;
    EXPECT_EQ(docrecords::ConnOpen(doc, &unreachable, groupware), nullptr);
    EXPECT_EQ(Ids(), std::vector<int>{docrecords::kMsgConnNotOpened});
    // The number of driver calls in one unmarked open is measured, not assumed to be 1, and serves
    // as the unit for the check below.
    const int once = log_->attempts;
    // Marked for a quiet retry: tried once more first.
    messages.clear();
    // The mark sits on the engine record, not the stored one. The one scripted Cancel is already
    // used, so the next box gets Answer's fallback, Cancel again.
    unreachable.live->options |= docrecords::kConnAutoRetryMark;
    log_->attempts = 0;
    EXPECT_EQ(docrecords::ConnOpen(doc, &unreachable, groupware), nullptr);
    EXPECT_EQ(Ids(), std::vector<int>{docrecords::kMsgConnNotOpened});
    EXPECT_EQ(log_->attempts, 2 * once);
}

// Calls ConnRelocate directly, without a failed open before it. The places come from the location
// id in data, and each is offered in turn until one is accepted.
TEST_F(StoredConnections, ADataSourceIsLookedForInTheOtherKnownPlaces) {
    uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    docrecords::StoredConnection stored{};
    stored.typeCode = kServerType;
    std::strcpy(stored.server, "East!Sales");
    std::strcpy(stored.user, "carol");
    stored.data = id;
    stored.dataSize = sizeof id;
    // The first place offered is declined, the second taken.
    Answer(IDD_MSGBOX_YESNO, {IDNO, IDYES});
    EXPECT_TRUE(docrecords::ConnRelocate(&stored));
    EXPECT_STREQ(stored.server, "North!Sales");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, docrecords::kMsgConnOtherPlace);
    EXPECT_NE(messages[0].text.find("West"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[1].text.find("North"), std::string::npos) << messages[1].text;
    // The record started without an engine connection, so accepting a place also has to make one
    // for it.
    ASSERT_NE(stored.live, nullptr);
    EXPECT_STREQ(stored.live->server, "North!Sales");

    // Every place declined: the data source was found nowhere else.
    messages.clear();
    // Only the server text is put back; live still belongs to North!Sales. With both offers
    // refused the text has to stay as set here, and a closing message follows the two questions.
    std::strcpy(stored.server, "East!Sales");
    Answer(IDD_MSGBOX_YESNO, {IDNO, IDNO});
    EXPECT_FALSE(docrecords::ConnRelocate(&stored));
    EXPECT_STREQ(stored.server, "East!Sales");
    EXPECT_EQ(Ids(), (std::vector<int>{docrecords::kMsgConnOtherPlace, docrecords::kMsgConnOtherPlace,
                                       docrecords::kMsgConnNoOtherPlace}));
    EXPECT_NE(messages.back().text.find("sales"), std::string::npos) << messages.back().text;
    // Without a location id there is nothing to offer.
    stored.data = nullptr;
    stored.dataSize = 0;
    stored.live = nullptr;
    messages.clear();
    EXPECT_FALSE(docrecords::ConnRelocate(&stored));
    EXPECT_TRUE(messages.empty());
    // Returns the text between the first and second exclamation mark in lower case, or up to the
    // end if there is no second; without any mark the result is empty.
    EXPECT_EQ(docrecords::ConnServerPart("East!Sales!x"), "sales");
    EXPECT_EQ(docrecords::ConnServerPart("plain"), "");
}

}  // namespace
