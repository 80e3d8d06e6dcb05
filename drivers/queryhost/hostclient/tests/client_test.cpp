// The host client against kldhost: shared connections, the process-wide
// try-lock, object lists, and runs whose prompts the injected resolver
// answers, with rows equal to SQLite's for the same query.
#include "host_client.h"
#include "host_fixture.h"
#include "ixf.h"
#include "kcc_test_support.h"

namespace {

using namespace lqkld;

// Runs each test against a freshly started kldhost with a catalogue. Rows and SqliteRows bring
// host and SQLite results to the same form, text cells with NULL spelled out, so a plain
// comparison decides.
class ClientTest : public kldtest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        StartHost("--catalogue", MakeCatalogue());
    }
    void TearDown() override {
        // The resolver is process-wide and lambdas in these tests capture locals by reference, so
        // it must be gone before another test could call it.
        AKccVariablePool::SetResolver(nullptr);
        HostTest::TearDown();
    }
    // Column records (C) have to come before the data, since a data record is decoded with the
    // columns gathered so far. Trailing blanks are trimmed from the host's cells; SqliteRows takes
    // its text as it is.
    static std::vector<std::vector<std::string>> Rows(const AKccResultFile& file) {
        std::vector<AKccIxfColumn> columns;
        std::vector<std::vector<std::string>> rows;
        for (const auto& e : file.Elements()) {
            if (e[0] == 'C') columns.emplace_back(e);
            if (!IsIxfData(e)) continue;
            LqkldRow row;
            EXPECT_TRUE(DecodeIxfRow(columns, e, row));
            std::vector<std::string> texts;
            for (const auto& cell : row) texts.push_back(cell.IsNull() ? "NULL" : TrimRight(cell.Text()));
            rows.push_back(texts);
        }
        return rows;
    }
    std::vector<std::vector<std::string>> SqliteRows(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(Path("catalogue.db").c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::vector<std::vector<std::string>> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // sqlite3_column_text gives a null pointer for an SQL NULL, and a std::string must
                // not be built from one.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row.push_back(t ? t : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }
};

using lqkldtest::Message;

// The clients spell the database in different case and still get the same connection. Its count
// drops from 2 to 1 when the first client goes, and the list afterwards shows that the shared
// session survives.
TEST_F(ClientTest, ClientsShareAConnectionPerServerAndDatabase) {
    auto first = std::make_unique<KccClient>("DEMO", "sampledb", "", "pw");
    first->Connect();
    KccClient second("DEMO", "SAMPLEDB", "", "pw");
    second.Connect();
    ASSERT_EQ(first->Connection(), second.Connection());
    EXPECT_EQ(second.Connection()->Clients(), 2);
    EXPECT_EQ(second.CurrentAuthorisationId(), "KLDUSER");
    first.reset();
    EXPECT_EQ(second.Connection()->Clients(), 1);
    std::vector<AKccObjectInfo> objects;
    second.ListObjects(objects, kObjectQuery, "SALES", "*");
    // ASSERT ends the test on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].name, "STAFF");
    EXPECT_EQ(objects[0].remarks, "All staff");
    EXPECT_EQ(objects[1].name, "STAFF_BY_DEPT");
}

// The test takes the lock itself, so both operations are refused, each with its own message. The
// last call shows that only the lock stood in the way and that the refused calls did not leave it
// held.
TEST_F(ClientTest, ASecondOperationFailsAtOnceWhileTheLockIsHeld) {
    KccClient client("DEMO", "SAMPLEDB", "", "");
    client.Connect();
    ASSERT_TRUE(LockHost());
    std::vector<AKccObjectInfo> objects;
    EXPECT_EQ(Message([&] { client.ListObjects(objects, kObjectQuery, "*", "*"); }),
              "Cannot continue without the mutex!");
    AKccResultFile result;
    EXPECT_EQ(Message([&] { client.RunQuery({"SALES", "STAFF", "", 1}, result, nullptr, 0); }), "No access to KLD.");
    UnlockHost();
    EXPECT_NO_THROW(client.ListObjects(objects, kObjectQuery, "*", "*"));
}

TEST_F(ClientTest, AStoppedHostProgramIsStartedAgainBeforeTheNextOperation) {
    KccClient client("DEMO", "SAMPLEDB", "", "");
    client.Connect();
    std::vector<char> block(kResultBlockSize, '\0');
    // Stops the host program through the session, beneath the client, so ListObjects has to find
    // out and start it again.
    ASSERT_EQ(client.Connection()->Session().Exit(block.data()), 0);
    std::vector<AKccObjectInfo> objects;
    client.ListObjects(objects, kObjectProc, "*", "*");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, "MONTHLY");
}

TEST_F(ClientTest, ServersAreListedFromTheProfiles) {
    WriteProfile("SECOND", "Transport=SRPI\nServer=OTHER\n");
    std::vector<AKccServerInfo> servers;
    ASSERT_EQ(ListServers(servers), 0);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].Name(), "DEMO");
    EXPECT_EQ(servers[1].ServerName(), "OTHER");
    std::filesystem::remove(Path("KLDPROF.INI"));
    // Emptied first, so the last check proves that a failed listing adds nothing.
    servers.clear();
    EXPECT_EQ(ListServers(servers), 22);
    EXPECT_TRUE(servers.empty());
}

// ELEVENCHARS exceeds the limit of 8 characters, while NOSUCH fits but has no profile; both give
// the same message. Connect is never called, so the checks belong to the constructor. An empty
// database name and one starting with * both become NULL.
TEST_F(ClientTest, NamesAreCheckedWhenTheClientIsMade) {
    EXPECT_EQ(Message([] { KccClient("ELEVENCHARS", "DB", "", ""); }), "Invalid Server Name ( ELEVENCHARS )");
    EXPECT_EQ(Message([] { KccClient("NOSUCH", "DB", "", ""); }), "Invalid Server Name ( NOSUCH )");
    EXPECT_EQ(Message([] { KccClient("DEMO", std::string(19, 'D'), "", ""); }), "Database Name is too long.");
    EXPECT_EQ(KccClient("DEMO", "* any words", "", "").Database(), "NULL");
    EXPECT_EQ(KccClient("DEMO", "", "", "").Database(), "NULL");
}

TEST_F(ClientTest, RunsAnswerPromptsThroughTheResolverAndMatchSqlite) {
    KccClient client("DEMO", "SAMPLEDB", "", "");
    client.Connect();
    std::vector<std::string> asked;
    AKccVariablePool::SetResolver([&](AKccVariablePool& pool) {
        // Variables are numbered from 1, so the loop includes Count() itself.
        for (size_t i = 1; i <= pool.Count(); ++i) asked.push_back(pool.Variable(i).name);
        pool.Set("MINID", "2", "");
        return true;
    });
    AKccVariablePool known;
    // A value given beforehand is not asked for again: the resolver sees only MINID. The D01 set
    // here and the 2 it supplies return in the SQL that checks the rows.
    known.Set("DEPT", "D01", "");
    AKccResultFile result;
    const AKccErrorInfo status = client.RunQuery({"SALES", "STAFF_BY_DEPT", "", 1}, result, &known, 0);
    EXPECT_EQ(status.StatusCode(), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"MINID"})) << "DEPT went as a global";
    EXPECT_EQ(Rows(result), SqliteRows("SELECT id, name FROM staff WHERE dept = 'D01' AND id >= 2 ORDER BY id"));

    // Without globals both are asked for; the resolver fills MINID only.
    KccClient other("DEMO", "SAMPLEDB", "", "");
    other.Connect();
    AKccVariablePool empty;
    AKccResultFile rows;
    AKccVariablePool::SetResolver([&](AKccVariablePool& pool) {
        // asked still holds MINID from the first run.
        asked.clear();
        for (size_t i = 1; i <= pool.Count(); ++i) asked.push_back(pool.Variable(i).name);
        pool.Set("DEPT", "D02", "");
        // A minimum of 0 leaves the department as the only condition in the comparison query.
        pool.Set("MINID", "0", "");
        return true;
    });
    other.RunQuery({"SALES", "STAFF_BY_DEPT", "", 1}, rows, &empty, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"DEPT", "MINID"}));
    // What the resolver sets reaches the pool the caller passed in.
    EXPECT_EQ(empty.ValueOf("DEPT"), "D02");
    EXPECT_EQ(Rows(rows), SqliteRows("SELECT id, name FROM staff WHERE dept = 'D02' ORDER BY id"));

    // A resolver that gives up cancels the run.
    AKccVariablePool::SetResolver([](AKccVariablePool&) { return false; });
    AKccVariablePool none;
    AKccResultFile refused;
    // The text to check sits in the exception's ErrorInfo(), so the exception is caught by hand.
    try {
        other.RunQuery({"SALES", "STAFF_BY_DEPT", "", 1}, refused, &none, 0);
        FAIL() << "no exception";
    } catch (const AKccException& e) {
        EXPECT_EQ(e.ErrorInfo().MessageText(), "The variables were not given values.");
    }
    // MONTHLY is in the catalogue as a procedure, but RunQuery refuses type 2. A name of blanks is
    // refused like a missing one.
    EXPECT_EQ(Message([&] { other.RunQuery({"SALES", "MONTHLY", "", 2}, refused, nullptr, 0); }),
              "Object type is not query.");
    EXPECT_EQ(Message([&] { other.RunQuery({"SALES", " ", "", 1}, refused, nullptr, 0); }),
              "Name cannot be blank to run a saved object.");
}

}  // namespace
