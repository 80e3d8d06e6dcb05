// Host request objects against kldhost: what counts as success, the
// exceptions they make, the restart of a stopped host program, and the
// argument checks made before any traffic.
#include "host_client.h"
#include "host_fixture.h"
#include "kcc_test_support.h"
#include "requests.h"

namespace {

using namespace lqkld;
using lqkldtest::Message;

// Gives each test its own running host with a fresh catalogue and a connected client. The tests
// build request objects directly on connection_, a plain pointer obtained from client_, so it must
// not be used after client_ is reset.
class RequestTest : public kldtest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        StartHost("--catalogue", MakeCatalogue());
        client_ = std::make_unique<KccClient>("DEMO", "SAMPLEDB", "", "");
        client_->Connect();
        connection_ = client_->Connection();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // connection_ without checking it.
        ASSERT_NE(connection_, nullptr);
    }
    void TearDown() override {
        // The resolver is set for the whole class, not for one pool, and the one in this file
        // captures local variables of its test by reference. Left in place, it would outlive them.
        AKccVariablePool::SetResolver(nullptr);
        // The client goes first, before the base class's TearDown; as a member it would otherwise
        // live until the fixture itself is destroyed.
        client_.reset();
        HostTest::TearDown();
    }
    std::unique_ptr<KccClient> client_;
    AKccConnection* connection_ = nullptr;
};

TEST_F(RequestTest, ACleanRequestMakesAnEmptyException) {
    // The request is never executed: its untouched state already counts as success, and
    // MakeException then gives an exception without a message instead of failing.
    AKccCancelRequest cancel(connection_);
    EXPECT_TRUE(cancel.Succeeded());
    const AKccException e = cancel.MakeException();
    EXPECT_TRUE(e.Message().empty());
    EXPECT_EQ(e.ErrorInfo().StatusCode(), 0);
    EXPECT_EQ(e.ApiError().returnCode, 0);
}

TEST_F(RequestTest, AListWithoutObjectsIsNoSuccessButTheClientAnswersEmpty) {
    std::vector<AKccObjectInfo> list;
    AKccListRequest empty(connection_, list, "NOBODY", "*", kObjectQuery, client_->Database());
    empty.Execute();
    // Status and success are separate answers: the host reports 0, yet Succeeded() is false
    // because nothing was listed. ListObjects below turns the same situation into status 0 and an
    // empty list.
    EXPECT_EQ(empty.Status().StatusCode(), 0);
    EXPECT_FALSE(empty.Succeeded()) << "no objects";
    AKccListRequest some(connection_, list, "SALES", "*", kObjectQuery, client_->Database());
    some.Execute();
    EXPECT_TRUE(some.Succeeded());
    EXPECT_EQ(list.size(), 2u);
    // The two objects found above must go, or the check for an empty list would fail on them.
    list.clear();
    EXPECT_EQ(client_->ListObjects(list, kObjectForm, "*", "*").StatusCode(), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(RequestTest, ArgumentsAreCheckedBeforeAnyTraffic) {
    AKccResultFile result, prompt;
    // The constructors accept unsuitable arguments, even a null connection; it is Execute that
    // raises the exception.
    AKccGetRequest get(connection_, AKccObjectInfo("SALES", "MONTHLY", "", kObjectProc), result, "X", 0, prompt);
    EXPECT_EQ(Message([&] { get.Execute(); }), "Only queries and forms are retrieved from KLD in this release.");
    AKccRunRequest run(connection_, kResultData, AKccObjectInfo("SALES", "F", "", kObjectForm), result, "X");
    EXPECT_EQ(Message([&] { run.Execute(); }), "You can only 'execute' a query or a proc.");
    AKccStatusRequest status(nullptr, 1, "X");
    EXPECT_EQ(Message([&] { status.Execute(); }), "Cannot check connection with a zero connection pointer!");
}

TEST_F(RequestTest, ACheckRestartsAStoppedHostProgram) {
    std::vector<char> block(kResultBlockSize, '\0');
    // Ends the host program through the session, so the requests below meet a connection whose
    // other end is gone.
    ASSERT_EQ(connection_->Session().Exit(block.data()), 0);
    // A status request only reports the stopped program, with return code 9016 and an exception of
    // kind 17. The check request with the same arguments starts it again and ends without an
    // exception.
    AKccStatusRequest status(connection_, 2, client_->Database());
    status.Execute();
    EXPECT_FALSE(status.Succeeded());
    EXPECT_EQ(status.ApiError().returnCode, 9016);
    EXPECT_EQ(status.MakeException().Kind(), 17);
    AKccCheckRequest check(connection_, 2, client_->Database());
    check.Execute();
    EXPECT_TRUE(check.Succeeded());
    EXPECT_TRUE(check.Exception().Message().empty());
}

TEST_F(RequestTest, AHostErrorBecomesTheMadeException) {
    AKccResultFile result;
    AKccRunRequest run(connection_, kResultData, AKccObjectInfo("SALES", "NOSUCH", "", kObjectQuery), result,
                       client_->Database());
    run.Execute();
    EXPECT_FALSE(run.Succeeded());
    const AKccException e = run.MakeException();
    // Kind 8 marks an error reported by the host; a lost host program gives kind 17 instead.
    EXPECT_EQ(e.Kind(), 8);
    EXPECT_NE(e.ErrorInfo().MessageText().find("not found"), std::string::npos);
    EXPECT_EQ(run.MakeException().ErrorInfo().MessageText(), e.ErrorInfo().MessageText()) << "made once, kept";
}

TEST_F(RequestTest, AFetchedQueryIsItsText) {
    AKccResultFile text;
    client_->GetObject(AKccObjectInfo("HR", "HEADS", "", kObjectQuery), text, 0);
    ASSERT_TRUE(text.Complete());
    // The text comes back as stored, with &NOTAVAR still in it: fetching a query substitutes no
    // variables.
    EXPECT_EQ(text.Elements(), (std::vector<std::string>{"SELECT name FROM staff WHERE name <> '&NOTAVAR' ORDER BY name"}));
    AKccResultFile procedure;
    EXPECT_EQ(Message([&] { client_->GetObject(AKccObjectInfo("SALES", "MONTHLY", "", kObjectProc), procedure, 0); }),
              "Only queries and forms are retrieved from KLD in this release.");
}

TEST_F(RequestTest, EveryPromptIsAnsweredWithAFreshContinue) {
    // The query is put straight into the catalogue's database, with two variables that need values
    // before it can run.
    const std::string sql =
        "INSERT INTO kld_objects VALUES('SALES','THREE','QUERY','SQL','N',NULL,NULL,NULL,'',"
        "'SELECT id FROM staff WHERE id >= &A AND id >= &B ORDER BY id');";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("catalogue.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    int asked = 0;
    AKccVariablePool::SetResolver([&](AKccVariablePool& pool) {
        ++asked;
        // Update changes only names the pool already holds, so the count stays the same while the
        // loop runs over it.
        for (size_t i = 1; i <= pool.Count(); ++i) pool.Update(pool.Variable(i).name, "2", "");
        return true;
    });
    AKccResultFile result;
    AKccVariablePool pool;
    const AKccErrorInfo status = client_->RunQuery(AKccObjectInfo("SALES", "THREE", "", kObjectQuery), result, &pool, 0);
    EXPECT_EQ(status.StatusCode(), 0);
    // The number of calls is left open, since one call may offer both variables or only one. What
    // counts is that both end up with a value.
    EXPECT_GE(asked, 1);
    EXPECT_EQ(pool.ValueOf("A"), "2");
    EXPECT_EQ(pool.ValueOf("B"), "2");
    EXPECT_TRUE(result.Complete());
}

TEST_F(RequestTest, TheSessionTracesLongLinesInPiecesOf450) {
    // The doubled quotes stand for single ones inside the SQL literal, so the stored text is
    // SELECT, a blank and 600 x's in quotes: 7 + 1 + 600 + 1 = 609 characters, as checked at the
    // end.
    const std::string sql = "INSERT INTO kld_objects VALUES('SALES','LONG','QUERY','SQL','N',NULL,NULL,NULL,'',"
                            "'SELECT ''" + std::string(600, 'x') + "''');";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("catalogue.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::vector<std::string> lines;
    SetTraceHook([&](const std::string& line) { lines.push_back(line); });
    AKccResultFile text;
    client_->GetObject(AKccObjectInfo("SALES", "LONG", "", kObjectQuery), text, 0);
    // The hook writes into the local vector, so it is removed before the vector goes out of scope.
    SetTraceHook(nullptr);
    size_t longest = 0, full = 0;
    for (const auto& l : lines) {
        longest = std::max(longest, l.size());
        full += l.size() == 450;
    }
    // A text of 609 characters cannot fit in one piece, so at least one traced line must have
    // exactly 450. The wider bound of 500 covers every traced line, whatever it holds.
    EXPECT_LE(longest, 500u);
    EXPECT_GE(full, 1u);
    ASSERT_EQ(text.Elements().size(), 1u);
    EXPECT_EQ(text.Elements()[0].size(), 609u);
}

}  // namespace
