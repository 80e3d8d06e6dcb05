// The connection list over a fake server source: records shared by type,
// server and user (whole server names only), log-ins and log-outs through
// the driver, names kept unique, idle records beyond the third logged out.
#include <cstdlib>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../sql/tests/sql_sandbox.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"

namespace {

constexpr uint32_t kServerType = 205;

struct LoginLog {
    int logins;
    int logouts;
    SlotWord nextHandle;
    char lastUser[64];
    char lastPassword[64];
    char lastServer[300];
    int attempts;
    int fileLogins;
    SlotWord fileSharing;
    int refuseIds;
};

class Connections : public ::testing::Test {
protected:
    // One engine for the whole suite (an engine loaded again from another
    // folder keeps the first one's settings).
    static void SetUpTestSuite() {
        setenv("CONNTEST_LOGIN_ALL_KINDS", "1", 1);  // the fake source's file type, dialog and ids
        box_ = new SqlSandbox(std::vector<std::pair<std::string, std::string>>{{"conntest_login", "login"}});
        if (box_->Start() != 0) throw std::runtime_error("the engine does not start");
    }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }
    void SetUp() override {
        type_ = box_->TypeOf(kServerType);
        ASSERT_GE(type_, 0);
        // The driver is loaded on its first use.
        EngineConnectionRecord* r = nullptr;
        ASSERT_EQ(api().MakeConnection(kServerType, "warm-up", nullptr, "u", 0, "p", 0, &r), 0);
        log_ = reinterpret_cast<LoginLog* (*)()>(box_->DriverExport("login", "FakeLoginLog"))();
        ASSERT_NE(log_, nullptr);
        Drop(r);
        *log_ = LoginLog{0, 0, 100, "", "", "", 0, 0, 0, 0};
    }
    void TearDown() override {
        while (EngineConnectionRecord* r = api().GetConnectionList()) Drop(r);
    }
    void Drop(EngineConnectionRecord* r) {
        api().RemoveConnect(r);
        api().FreeConnection(r);
    }
    SqlApi& api() { return box_->api; }
    EngineConnectionRecord* Make(const char* server, const char* user, const char* password, int defer = 0,
                                 int* status = nullptr) {
        EngineConnectionRecord* r = nullptr;
        const int s = api().MakeConnection(kServerType, server, nullptr, user, 0, password, defer, &r);
        if (status) *status = s;
        else EXPECT_EQ(s, 0) << server;
        return r;
    }
    std::vector<EngineConnectionRecord*> List() {
        std::vector<EngineConnectionRecord*> v;
        for (EngineConnectionRecord* r = api().GetConnectionList(); r; r = r->next) v.push_back(r);
        return v;
    }

    static SqlSandbox* box_;
    int type_ = -1;
    LoginLog* log_ = nullptr;
};

SqlSandbox* Connections::box_ = nullptr;

TEST_F(Connections, SharedOnlyForTheSameTypeServerAndUser) {
    EngineConnectionRecord* db = Make("DB", "ann", "secret");
    ASSERT_NE(db, nullptr);
    EXPECT_NE(db->handle, 0);
    EXPECT_EQ(db->typeIndex, static_cast<uint32_t>(type_));
    EXPECT_STREQ(log_->lastServer, "DB");
    EXPECT_STREQ(log_->lastPassword, "secret");
    // A server whose name only begins like another is another server.
    EngineConnectionRecord* test = Make("DB_TEST", "ann", "secret");
    EXPECT_NE(test, db);
    EXPECT_EQ(log_->logins, 2);
    EXPECT_EQ(Make("db", "ANN", "secret"), db);  // names compare ignoring case
    EXPECT_EQ(Make("DB", "bob", "pw") == db, false);
    EXPECT_EQ(log_->logins, 3);
    EXPECT_EQ(List().size(), 3u);
}

TEST_F(Connections, AFailedLogInLeavesNoRecord) {
    int status = 0;
    EXPECT_EQ(Make("DB", "ann", "wrong", 0, &status), nullptr);
    EXPECT_EQ(status, -7005);
    EXPECT_TRUE(List().empty());
    // A deferred record is listed without a log-in and logged in by the next call.
    EngineConnectionRecord* later = Make("DB", "ann", "", 1);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->handle, 0);
    EXPECT_EQ(later->deferred, 1u);
    EXPECT_EQ(log_->logins, 0);
    EXPECT_EQ(Make("DB", "ann", "secret"), later);
    EXPECT_NE(later->handle, 0);
    EXPECT_EQ(later->deferred, 0u);
}

TEST_F(Connections, NamesStayUniqueInTheList) {
    EngineConnectionRecord* a = Make("A", "u", "p", 1);
    EngineConnectionRecord* b = Make("B", "u", "p", 1);
    EngineConnectionRecord* c = Make("C", "u", "p", 1);
    for (EngineConnectionRecord* r : {a, b, c}) {
        std::strcpy(r->name, "SALES");
        api().UseConnection(r);
    }
    EXPECT_STREQ(a->name, "SALES");
    EXPECT_STREQ(b->name, "1.SALES");
    EXPECT_STREQ(c->name, "2.SALES");
    EXPECT_EQ(api().FindConnectionDrive("1.sales"), b);
    EXPECT_EQ(api().FindConnectionDrive("none"), nullptr);
}

TEST_F(Connections, IdleRecordsBeyondTheThirdAreLoggedOut) {
    std::vector<EngineConnectionRecord*> made;
    for (const char* server : {"S1", "S2", "S3", "S4", "S5"}) {
        made.push_back(Make(server, "u", "p"));
        if (made.size() < 5) api().UseConnection(made.back());
    }
    const auto idleBeyondThirdLoggedOut = [&] {
        const std::vector<EngineConnectionRecord*> list = List();
        for (size_t i = 3; i < list.size(); ++i)
            if (list[i]->useCount == 0 && list[i]->handle != 0) return false;
        return true;
    };
    // Records in use come first, the most recent at the head.
    EXPECT_EQ(List().back(), made[4]);
    api().UseConnection(made[0]);
    EXPECT_EQ(made[0]->useCount, 2);
    EXPECT_EQ(List().front(), made[0]);
    EXPECT_EQ(List().back(), made[4]);
    EXPECT_TRUE(idleBeyondThirdLoggedOut());
    EXPECT_EQ(made[4]->handle, 0);
    for (EngineConnectionRecord* r : {made[0], made[1], made[2], made[3]}) EXPECT_NE(r->handle, 0) << r->server;
    EXPECT_EQ(log_->logouts, 1);
    // Released records move behind the records in use and may be logged out.
    api().UnuseConnection(made[1]);
    api().UnuseConnection(made[2]);
    EXPECT_TRUE(idleBeyondThirdLoggedOut());
    EXPECT_NE(made[0]->handle, 0);
    EXPECT_NE(made[3]->handle, 0);
    // Unuse at 0 stays at 0.
    api().UnuseConnection(made[4]);
    EXPECT_EQ(made[4]->useCount, 0);
    // A logged-out record is logged in again when it is asked for.
    EXPECT_EQ(Make("S5", "u", "p"), made[4]);
    EXPECT_NE(made[4]->handle, 0);
    const int logouts = log_->logouts;
    api().CloseExtraConnections(0);
    for (EngineConnectionRecord* r : List()) EXPECT_EQ(r->handle != 0, r->useCount > 0) << r->server;
    EXPECT_GT(log_->logouts, logouts);
}

TEST_F(Connections, ConnectDialogGivesUpWithoutAWayToLogIn) {
    EngineConnectionRecord* variable = nullptr;
    EXPECT_EQ(api().DoConnectDlg(&variable, type_), 2);
    EXPECT_EQ(log_->logins, 0);
    // With user, password and server it logs in quietly.
    EngineConnectionRecord given{};
    given.typeCode = kServerType;
    std::strcpy(given.server, "Q");
    std::strcpy(given.user, "u");
    std::strcpy(given.password, "p");
    variable = &given;
    EXPECT_EQ(api().DoConnectDlg(&variable, type_), 2);  // the copy's password is cleared first
}

// The log-in defaults of the command line are tried quietly first; when the
// source refuses them it is asked again without the password.
TEST_F(Connections, ConnectDialogTriesTheDefaultsQuietlyFirst) {
    struct Defaults {
        ~Defaults() { box_->defaultUser = box_->defaultPassword = nullptr; }
    } restore;
    box_->defaultUser = "dflt";
    struct Try {
        const char* password;
        const char* server;
        int status;
        int attempts;
        const char* passwordSeen;  // by the source's last log-in
    };
    const Try tries[] = {
        {"secret", "Q1", 0, 1, "secret"},
        {"wrong", "Q2", 0, 2, ""},         // refused: once more without it
        {"cancel", "Q3", 2, 1, "cancel"},  // the user gave up: not asked again
        {"secret", "", 2, 0, nullptr},     // without a server nothing is tried quietly
    };
    for (const Try& t : tries) {
        box_->defaultPassword = t.password;
        EngineConnectionRecord given{};
        given.typeCode = kServerType;
        std::strcpy(given.server, t.server);
        EngineConnectionRecord* variable = &given;
        const int before = log_->attempts;
        EXPECT_EQ(api().DoConnectDlg(&variable, type_), t.status) << t.password;
        EXPECT_EQ(log_->attempts - before, t.attempts) << t.password;
        if (t.passwordSeen) {
            EXPECT_STREQ(log_->lastPassword, t.passwordSeen) << t.password;
        }
        if (t.status != 0) {
            EXPECT_EQ(variable, nullptr) << t.password;
        } else if (variable) {
            EXPECT_STREQ(variable->user, "dflt");
            EXPECT_STREQ(variable->server, t.server);
        } else {
            ADD_FAILURE() << t.password;
        }
    }
}

// The groupware source gives connection-id data after each log-in and shows
// its own log-in dialog.
TEST_F(Connections, ConnectionIdsAndTheSourcesOwnLogInDialog) {
    constexpr uint32_t kGroupware = 17;
    const int groupware = box_->TypeOf(kGroupware);
    ASSERT_GE(groupware, 0);
    EngineConnectionRecord* r = nullptr;
    ASSERT_EQ(api().MakeConnection(kGroupware, "G1", nullptr, "u", 0, "p", 0, &r), 0);
    ASSERT_NE(r->connectionId, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(r->connectionId)), "id" + std::to_string(r->handle));
    // Data the source cannot give is dropped; the log-in stands.
    log_->refuseIds = 1;
    ASSERT_EQ(api().MakeConnection(kGroupware, "G2", nullptr, "u", 0, "p", 0, &r), 0);
    EXPECT_EQ(r->connectionId, nullptr);
    EXPECT_NE(r->handle, 0u);
    log_->refuseIds = 0;
    // A record made without a log-in keeps the caller's data, as long as the source says.
    const char data[12] = "abcdefghijk";
    ASSERT_EQ(api().MakeConnection(kGroupware, "G3", data, "u", 0, nullptr, 1, &r), 0);
    ASSERT_NE(r->connectionId, nullptr);
    EXPECT_EQ(std::memcmp(r->connectionId, data, 8), 0);
    EXPECT_EQ(r->handle, 0u);

    // The source asks for the password itself (the record's own is never passed on).
    EngineConnectionRecord given{};
    given.typeCode = kGroupware;
    std::strcpy(given.server, "G4");
    std::strcpy(given.user, "u");
    std::strcpy(given.password, "stale");
    EngineConnectionRecord* variable = &given;
    ASSERT_EQ(api().DoConnectDlg(&variable, groupware), 0);
    ASSERT_NE(variable, nullptr);
    EXPECT_NE(variable, &given);
    EXPECT_NE(variable->handle, 0u);
    EXPECT_STREQ(log_->lastPassword, "");
    EXPECT_STREQ(given.password, "stale");  // the caller's record is left alone
    // A user who cancels the source's dialog gave up: nothing is listed.
    const size_t listed = List().size();
    std::strcpy(given.server, "Cancel");
    variable = &given;
    EXPECT_EQ(api().DoConnectDlg(&variable, groupware), 2);
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(List().size(), listed);
}

// The file source with the Paradox driver's code is logged in once, before
// its first table is opened, with the user name, the network path and the
// sharing method of the settings store.
TEST_F(Connections, FileSourceIsLoggedInOnceWithTheStoredSharingSettings) {
    const int files = box_->TypeOf(2);
    ASSERT_GE(files, 0);
    HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
    ASSERT_NE(store, HKEYIO{});
    KeyIoWriteString(store, HKEY_CURRENT_USER, "General", "sParadoxUserName", "anna");
    KeyIoWriteString(store, HKEY_CURRENT_USER, "General", "sParadoxNetFilePath", "/srv/net");
    KeyIoWriteString(store, HKEY_CURRENT_USER, "General", "sParadoxSharingMethod", "Pdox3+");
    KeyIoClose(store);
    for (int open = 0; open < 2; ++open) {
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        EXPECT_NE(api().XOpenTable(files, 0, box_->File("t.fp").c_str(), &h, &block), 0);  // no tables here
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(log_->fileLogins, 1);
    EXPECT_STREQ(log_->lastUser, "anna");
    EXPECT_STREQ(log_->lastServer, "/srv/net");
    EXPECT_STREQ(log_->lastPassword, "");
    EXPECT_EQ(log_->fileSharing, 1);  // "PDOX3+" in any case; 2 for every other method
    EXPECT_TRUE(List().empty());      // a one-time log-in makes no connection record
}

}  // namespace
