// The query host stand-in through the client library's calls: profiles,
// the host session's requests against a catalogue, variables and prompts,
// buffers that fill and replies that continue, and a scripted hostile host.
#include <cstring>

#include "host_fixture.h"
#include "result_reader.h"

namespace {

using namespace kldtest;

// The database position is written 55 + 71, that is 126, to count from 55, the base that the tests
// also use for fields of the return record. Left out, the database is empty.
std::string StartRecord(const std::string& database = "") {
    return Record("KLD_START", 243, {{55, "E"}, {55 + 71, database}});
}

std::string RunQueryRecord(const std::string& owner, const std::string& name) {
    return Record("", 124, {{81, owner}, {89, name}});
}

// Gives each test a connected host whose session is already started on SAMPLEDB. A test that sends
// request 201 itself is therefore making a second start.
class CatalogueHostTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        StartHost("--catalogue", MakeCatalogue());
        Connect();
        const auto start = ReadResult(Transact(201, {"KDQCSDSS", StartRecord("SAMPLEDB")}).lines);
        ASSERT_EQ(start.Status(), 0);
    }
};

// Needs an allocated handle but no host: the test starts none, and the calls answer from the
// profiles alone.
TEST_F(HostTest, ProfilesFillServerDetailsAndStrings) {
    const KldAllocateBlock allocate{8, "", "", 0};
    ASSERT_EQ(DasAllocate(&handle_, &allocate), 0);
    // The block works both ways: the server name goes in at its front, and the call's answers come
    // out behind it in the same buffer.
    char details[kKldServerDetailsSize] = "DEMO";
    ASSERT_EQ(DasQueryServerDetails(&handle_, 1, details, sizeof details), 0);
    EXPECT_STREQ(details + 9, "SRPI");
    EXPECT_STREQ(details + 32, "DEMOHOST");

    char text[256];
    ASSERT_EQ(DasQueryServerString(&handle_, "DEMO", 2, text, sizeof text), 0);
    EXPECT_STREQ(text, "KDQSIROW=100,KDQSDBCS=NO");
    ASSERT_EQ(DasQueryServerString(&handle_, "DEMO", 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "Demo host");

    char unknown[kKldServerDetailsSize] = "NOSUCH";
    EXPECT_EQ(DasQueryServerDetails(&handle_, 1, unknown, sizeof unknown), kKldNoProfile);
    // Nine characters. The name is refused like an unknown one, and the check on the message below
    // looks for the first eight, NINECHAR.
    char tooLong[kKldServerDetailsSize] = "NINECHARS";
    EXPECT_EQ(DasQueryServerDetails(&handle_, 1, tooLong, sizeof tooLong), kKldNoProfile);
    int32_t value = 0;
    // The message describes the last failure, here the lookup of the nine-character name and not
    // the one of NOSUCH before it.
    ASSERT_EQ(DasQueryAPIMessage(&handle_, &value, text, sizeof text), 0);
    EXPECT_EQ(value, kKldNoProfile);
    EXPECT_NE(std::strstr(text, "NINECHAR"), nullptr);

    WriteProfile("OTHER", "Transport=APPC\nDestination=DEST1\nSecurity=PGM\n");
    char entries[2 * kKldServerEntrySize];
    uint32_t placed = 0, available = 0;
    // The size passed is that of one entry although the array has room for two. So one name is
    // placed while the count available still reports both, DEMO and OTHER.
    ASSERT_EQ(DasQueryServerNameSet(&handle_, &placed, &available, entries, kKldServerEntrySize), 0);
    EXPECT_EQ(placed, 1u);
    EXPECT_EQ(available, 2u);
    EXPECT_STREQ(entries, "DEMO");
}

// A failed connect leaves the handle allocated, so the next call says not connected; after DasFree
// the same number is not allocated. The two states have to stay distinct.
TEST_F(HostTest, ConnectFailsWithoutAHostAndReportsWhy) {
    const KldAllocateBlock allocate{8, "", "", 0};
    ASSERT_EQ(DasAllocate(&handle_, &allocate), 0);
    char details[kKldServerDetailsSize] = "DEMO";
    const KldConnectBlock connect{details, kKldServerDetailsSize, 37, 0, 0, 0};
    EXPECT_EQ(DasConnect(&handle_, &connect), kKldCannotConnect);
    EXPECT_EQ(CallInit(&handle_), kKldNotConnected);
    // DasFree sets the caller's variable to 0, so a copy is needed to show that the old number
    // itself no longer works.
    uint32_t copy = handle_;
    EXPECT_EQ(DasFree(&handle_), 0);
    EXPECT_EQ(handle_, 0u);
    EXPECT_EQ(CallInit(&copy), kKldNotAllocated);
}

TEST_F(CatalogueHostTest, SecondStartIsRefusedWithDetail6009AndRestartWorks) {
    // SetUp has already started the session, so this start is refused. The refusal arrives as the
    // result of the send, with its reason in the code detail, and not as a status in an answer
    // record.
    const Replies again = Transact(201, {"KDQCSDSS", StartRecord()});
    EXPECT_EQ(again.sendResult, kKldHostProgram);
    int32_t detail = 0;
    ASSERT_EQ(DasQueryCodeDetail(&handle_, &detail), 0);
    EXPECT_EQ(detail, kKldDetailAlreadyRunning);
    // Request 6425 carries the same start record but is accepted while a session runs.
    const auto restart = ReadResult(Transact(6425, {StartRecord("SAMPLEDB")}).lines);
    EXPECT_EQ(restart.Status(), 0);
    EXPECT_EQ(restart.answer[55 + 23], 'Y');
    EXPECT_EQ(Trim(restart.answer.substr(55 + 24, 18)), "SAMPLEDB");

    ReadResult(Transact(202, {"KDQCSDSS", Record("KLD_EXIT", 55, {})}).lines);
    // The exit ended the session but not the connection, so the request still reaches the host,
    // which refuses it with a different detail from the one for a second start.
    EXPECT_EQ(Transact(6420, {Record("GET_STATUS", 56, {})}).sendResult, kKldHostProgram);
    ASSERT_EQ(DasQueryCodeDetail(&handle_, &detail), 0);
    EXPECT_EQ(detail, kKldDetailNotRunning);
}

// The patterns follow SQL LIKE: % stands for any run of characters and _ for exactly one, so HEAD_
// finds HEADS.
TEST_F(CatalogueHostTest, ListsObjectsByTypeOwnerAndNamePatterns) {
    struct Case {
        const char* type;
        const char* owner;
        const char* name;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Q", "SALES", "%", {"STAFF", "STAFF_BY_DEPT"}},
        {"Q", "%", "STAFF_BY_%", {"STAFF_BY_DEPT"}},
        {"Q", "%", "HEAD_", {"HEADS"}},
        {"P", "%", "%", {"MONTHLY"}},
        {"F", "%", "%", {}},
        {"T", "%", "%", {}},
    };
    for (const auto& c : cases) {
        // The positions set the room for each field: the type has 1 character (55), the owner 8
        // (56 to 63) and the name 18 (64 to 81), with the database following at 82.
        const auto r = ReadResult(
            Transact(6255, {Record("GET_LIST", 99, {{55, c.type}, {56, c.owner}, {64, c.name}, {82, "SAMPLEDB"}})})
                .lines);
        EXPECT_EQ(r.Status(), 0) << c.type << c.owner << c.name;
        // Checked for types F and T too, which list nothing: an empty list is a success that still
        // describes its nine columns.
        ASSERT_EQ(r.columns.size(), 9u);
        std::vector<std::string> names;
        for (const auto& row : r.rows) names.push_back(Trim(row[1]));
        // The vectors compare in order, so a change in the order the host lists objects in fails
        // here as well.
        EXPECT_EQ(names, c.names) << c.type << " " << c.owner << " " << c.name;
    }
    const auto staff = ReadResult(Transact(6255, {Record("GET_LIST", 99, {{55, "Q"}, {56, "SALES"}, {64, "STAFF"}})}).lines);
    ASSERT_EQ(staff.rows.size(), 1u);
    EXPECT_EQ(staff.rows[0][5], "2001-03-05-14.07.00.000000");
    EXPECT_EQ(staff.rows[0][6], "NULL");
    EXPECT_EQ(staff.rows[0][8], "All staff");
}

TEST_F(CatalogueHostTest, RunsAQueryWithEveryColumnTypeEncoded) {
    const auto r = ReadResult(Transact(6120, {RunQueryRecord("SALES", "STAFF")}).lines);
    ASSERT_EQ(r.Status(), 0) << r.Text();
    // One code for each column of the query, in select order. ReadResult chooses width and
    // trimming by these codes.
    const std::vector<int> codes{496, 448, 452, 484, 480, 384, 388, 392};
    std::vector<int> got;
    for (const auto& c : r.columns) got.push_back(c.code);
    EXPECT_EQ(got, codes);
    ASSERT_EQ(r.rows.size(), 3u);
    // "D01 " keeps its blank because the reader leaves code 452 untrimmed; the name comes without
    // padding because code 448 carries its own length.
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"1", "Ann", "D01 ", "52000.50", "4.2500000000000000E+00",
                                                   "2001-03-05", "14.07.00", "2001-03-05-14.07.00.000000"}));
    // Half a second comes out as six fraction digits.
    EXPECT_EQ(r.rows[1][7], "2000-01-01-00.00.00.500000");
    EXPECT_EQ(r.rows[2], (std::vector<std::string>{"3", "Cy's", "D01 ", "NULL", "3.5000000000000000E+00", "NULL",
                                                   "NULL", "NULL"}));
}

TEST_F(CatalogueHostTest, GetQuerySendsItsTextAndMissingObjectsAreStatus8) {
    const auto r = ReadResult(Transact(6005, {Record("GET_QUERY", 83, {{55, "SALES"}, {63, "STAFF_BY_DEPT"}, {81, "Y"}})}).lines);
    EXPECT_EQ(r.Status(), 0);
    ASSERT_EQ(r.rows.size(), 1u);
    // The text comes back with &DEPT and &MINID still in it; values are put in when a query runs,
    // not when it is fetched.
    EXPECT_EQ(r.rows[0][0], "SELECT id, name FROM staff WHERE dept = &DEPT AND id >= &MINID ORDER BY id");
    // STAFF exists as a query but not as a form, so the type is part of the lookup. A missing
    // object is reported in the return record, not as a failed send.
    const auto missing = ReadResult(Transact(6015, {Record("GET_FORM", 82, {{55, "SALES"}, {63, "STAFF"}})}).lines);
    EXPECT_EQ(missing.Status(), 8);
    EXPECT_EQ(missing.MessageId(), "KDQ20001");
}

TEST_F(CatalogueHostTest, VariablesComeFromGlobalsOrAPromptAndAreBoundNotPasted) {
    // Without globals the host prompts with the list of what it needs.
    Replies prompt = Transact(6120, {RunQueryRecord("SALES", "STAFF_BY_DEPT")});
    ASSERT_GE(prompt.lines.size(), 6u);
    EXPECT_EQ(prompt.lines[0].substr(42), "APROMPT");
    EXPECT_EQ(prompt.lines[2].substr(0, 14), "T11global vars");
    EXPECT_EQ(Trim(prompt.lines[4].substr(6)), "DEPT");
    EXPECT_EQ(Trim(prompt.lines[5].substr(6)), "MINID");
    EXPECT_EQ(prompt.lines.back(), "E");

    // The answers continue the run.
    auto answered = ReadResult(Transact(6405, VariableRows({{"DEPT", "D01"}, {"MINID", "2"}})).lines);
    EXPECT_EQ(answered.Status(), 0);
    // The staff in D01 are Ann with id 1 and Cy's with id 3; a MINID of 2 leaves the second.
    EXPECT_EQ(answered.rows, (std::vector<std::vector<std::string>>{{"3", "Cy's"}}));

    // Globals sent first answer every variable; a quote in a value is data.
    ASSERT_EQ(ReadResult(Transact(6070, VariableRows({{"DEPT", "D01' OR '1'='1"}, {"MINID", "0"}})).lines).Status(), 0);
    // Bound as one value, the text equals no dept and gives no rows. Pasted into the SQL it would
    // read dept = 'D01' OR '1'='1' AND id >= 0, which holds for all three staff.
    EXPECT_TRUE(ReadResult(Transact(6120, {RunQueryRecord("SALES", "STAFF_BY_DEPT")}).lines).rows.empty());
    ASSERT_EQ(ReadResult(Transact(6070, VariableRows({{"DEPT", "D02"}, {"MINID", "0"}})).lines).Status(), 0);
    // The second set of globals replaces the values of the first: D02 with a MINID of 0 gives Bob.
    EXPECT_EQ(ReadResult(Transact(6120, {RunQueryRecord("SALES", "STAFF_BY_DEPT")}).lines).rows,
              (std::vector<std::vector<std::string>>{{"2", "Bob"}}));

    // "&" inside a literal is no variable.
    EXPECT_EQ(ReadResult(Transact(6120, {RunQueryRecord("HR", "HEADS")}).lines).rows.size(), 3u);
}

// Once the prompt is cancelled no run is waiting for values, so answers sent afterwards get status
// 8 with a message of their own instead of reviving the query.
TEST_F(CatalogueHostTest, CancelEndsAWaitingPrompt) {
    Transact(6120, {RunQueryRecord("SALES", "STAFF_BY_DEPT")});
    EXPECT_EQ(ReadResult(Transact(6410, {}).lines).Status(), 0);
    const auto late = ReadResult(Transact(6405, VariableRows({{"DEPT", "D01"}})).lines);
    EXPECT_EQ(late.Status(), 8);
    EXPECT_EQ(late.MessageId(), "KDQ30001");
}

TEST_F(CatalogueHostTest, SqlErrorsComeBackAsStatus8WithTheSqlca) {
    ASSERT_EQ(ReadResult(Transact(6070, VariableRows({{"X", "1"}})).lines).Status(), 0);
    // Swaps the host that SetUp started for one with an extra catalogue row. The calls name
    // HostTest because this class's own SetUp would start the plain catalogue again.
    HostTest::TearDown();
    HostTest::SetUp();
    StartHost("--catalogue", MakeCatalogue({"INSERT INTO kld_objects(owner,name,type,body) VALUES"
                                            "('SALES','BROKEN','QUERY','SELECT * FROM nowhere');"}));
    Connect();
    Transact(201, {"KDQCSDSS", StartRecord()});
    const auto r = ReadResult(Transact(6120, {RunQueryRecord("SALES", "BROKEN")}).lines);
    EXPECT_EQ(r.Status(), 8);
    EXPECT_NE(r.Text().find("no such table"), std::string::npos);
    // The SQLCA starts at 496 (55 + 441) and is 173 characters long: the SQL code takes nine
    // characters from 12, and the state is the last five, 168 to 172.
    const std::string sqlca = r.answer.substr(55 + 441, 173);
    EXPECT_EQ(std::atoi(sqlca.substr(12, 9).c_str()), -1);
    EXPECT_EQ(sqlca.substr(168, 5), "42000");
}

TEST_F(CatalogueHostTest, LongResultsContinueAndFullBuffersAreSentEarly) {
    // Counts from 1 to 500 without a table, so the last cell shows whether the tail of the result
    // arrived.
    std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) SELECT i FROM n";
    HostTest::TearDown();
    HostTest::SetUp();
    StartHost("--catalogue",
              MakeCatalogue({"INSERT INTO kld_objects(owner,name,type,body) VALUES('SALES','MANY','QUERY','" + rows + "');"}));
    Connect();
    Transact(201, {"KDQCSDSS", StartRecord()});
    const Replies many = Transact(6120, {RunQueryRecord("SALES", "MANY")});
    const auto r = ReadResult(many.lines);
    ASSERT_EQ(r.rows.size(), 500u);
    EXPECT_EQ(r.rows.back()[0], "500");
    // Running out of replies is how a get loop ends normally, so this is the expected result after
    // a complete answer.
    EXPECT_EQ(many.getResult, kKldNoReply);

    // PutValue refuses the value that would pass 32767 bytes.
    ASSERT_EQ(CallInit(&handle_), 0);
    const std::string big(20000, 'x');
    EXPECT_EQ(PutValue(&handle_, 1, big.data(), static_cast<uint32_t>(big.size())), 0);
    // 20000 bytes are already in the buffer and 20000 more would make 40000, past the limit. Once
    // StartPutBuffer has begun a new buffer the same value fits.
    EXPECT_EQ(PutValue(&handle_, 1, big.data(), static_cast<uint32_t>(big.size())), kKldBufferFull);
    StartPutBuffer(&handle_);
    EXPECT_EQ(PutValue(&handle_, 1, big.data(), static_cast<uint32_t>(big.size())), 0);
    CallTerm(&handle_);

    // A globals file larger than one buffer arrives whole across sends.
    std::vector<std::pair<std::string, std::string>> vars;
    // Five values of 10000 bytes make 50000, more than one buffer holds. DEPT and MINID come after
    // them, so the query below can find its variables only if the end of the list arrived too.
    for (int i = 0; i < 5; ++i) vars.emplace_back("V" + std::to_string(i), std::string(10000, char('a' + i)));
    vars.emplace_back("DEPT", "D02");
    vars.emplace_back("MINID", "1");
    EXPECT_EQ(ReadResult(Transact(6070, VariableRows(vars)).lines).Status(), 0);
    EXPECT_EQ(ReadResult(Transact(6120, {RunQueryRecord("SALES", "STAFF_BY_DEPT")}).lines).rows.size(), 1u);
}

TEST_F(HostTest, ScriptedHostPlaysErrorsLongLinesAndEndlessMore) {
    const std::string script = Path("script.txt");
    // The script answers the requests in turn: the start gets the error, GET_STATUS the long line,
    // and the query the reply that never ends.
    std::ofstream(script) << "%%ERROR 9016 6009 already running\n%%\n"
                          << "%%LONG 40000 x\n%%\n"
                          << "%%ENDLESS D    1\n";
    StartHost("--script", script);
    Connect();
    const Replies first = Transact(201, {StartRecord()});
    EXPECT_EQ(first.sendResult, kKldHostProgram);
    int32_t detail = 0, value = 0;
    char text[256];
    DasQueryCodeDetail(&handle_, &detail);
    EXPECT_EQ(detail, kKldDetailAlreadyRunning);
    DasQueryAPIMessage(&handle_, &value, text, sizeof text);
    EXPECT_STREQ(text, "already running");

    // The long line fails when it is fetched, so the error is in the result of the get.
    EXPECT_EQ(Transact(6420, {Record("GET_STATUS", 56, {})}).getResult, kKldValueTooLong);

    // The last argument bounds the number of replies taken. Without such a bound the loop would
    // have no end, because the host keeps saying that more wait.
    const Replies endless = Transact(6120, {RunQueryRecord("A", "B")}, 5);
    EXPECT_EQ(endless.getResult, kKldMoreReplies);
    EXPECT_EQ(endless.lines.size(), 5u);
    // A cancel stops it.
    EXPECT_EQ(ReadResult(Transact(6410, {}).lines).Status(), 0);
}

TEST_F(HostTest, TwoConnectionsHaveSessionsOfTheirOwn) {
    StartHost("--catalogue", MakeCatalogue());
    Connect();
    // The first handle is put aside and handle_ cleared, so that Connect makes a second connection
    // instead of using the first.
    uint32_t first = handle_;
    handle_ = 0;
    Connect();
    ReadResult(Transact(201, {StartRecord()}).lines);
    // Transact works on handle_, so the swap turns it to the first connection. Its start succeeds
    // although the second already has a session, and repeating it on the same connection is
    // refused.
    std::swap(first, handle_);
    EXPECT_EQ(ReadResult(Transact(201, {StartRecord()}).lines).Status(), 0);
    EXPECT_EQ(Transact(201, {StartRecord()}).sendResult, kKldHostProgram);
    // After the swap this variable holds the second connection, which handle_ no longer names, so
    // it is freed here.
    DasFree(&first);
}

TEST_F(HostTest, HostRefusesADamagedCatalogueWithStatus8) {
    const std::string path = Path("damaged.db");
    // 4096 bytes of z lack the header SQLite looks for. SQLite reads a file when it is first used,
    // not when it is opened, so the test looks for the error in the query's answer and leaves the
    // start unchecked.
    std::ofstream(path) << std::string(4096, 'z');
    StartHost("--catalogue", path);
    Connect();
    Transact(201, {StartRecord()});
    const auto r = ReadResult(Transact(6120, {RunQueryRecord("SALES", "STAFF")}).lines);
    EXPECT_EQ(r.Status(), 8);
    EXPECT_NE(r.Text().find("not a database"), std::string::npos) << r.Text();
}

}  // namespace
