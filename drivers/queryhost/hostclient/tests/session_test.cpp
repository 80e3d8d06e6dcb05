// The host client's transport and session against a kldhost started by the
// test: starting, listing, getting and running saved queries, prompts
// answered through the injected resolver, fetch limits, restarts, and a
// scripted hostile host.
#include <dirent.h>

#include <cstring>

#include "host_fixture.h"
#include "ixf.h"
#include "session.h"
#include "variable_pool.h"

namespace {

using namespace lqkld;

// A 42-character header as the host writes it.
const std::string kHostHeader = std::string("HIXF0000KLD320001001") + "20010305" + "140700" + "00001" + "Y  ";

// Every field is replaced in place, so the record stays kErrorInfoSize characters long as long as
// status has two characters and the location fits. Status fills 0-1, the message id 2-9, and the
// location starts at 24 with a 'Y' before it at 23. An empty location leaves that flag blank.
std::string Answer(const std::string& status, const std::string& location) {
    std::string record(kErrorInfoSize, ' ');
    record.replace(0, 2, status);
    record.replace(2, 8, "KDQ10000");
    if (!location.empty()) record[23] = 'Y';
    record.replace(24, location.size(), location);
    return kHostHeader + "AKLD_RETURN  " + record;
}

// Holds one result block, link and session per test. Calls report through the shared block, so
// Status() and PromptFlag() describe only the latest call that wrote there.
class SessionTest : public kldtest::HostTest {
protected:
    void Open() {
        block_.assign(kResultBlockSize, '\0');
        // The session gets a raw pointer to the link, and both write to block_, so the block must
        // be sized first and the link must outlive the session.
        link_ = std::make_unique<AKccCommLink>("DEMO", block_.data(), "", "secret");
        session_ = std::make_unique<AKccSession>(link_.get(), "SAMPLEDB", AKccServerInfo("DEMO").StartupRecord("SAMPLEDB"),
                                                 block_.data());
    }
    void TearDown() override {
        // Session before link, because the session points to it. The reply limit and the resolver
        // are static and would carry over into later tests; a resolver may also hold references to
        // a finished test's locals.
        session_.reset();
        link_.reset();
        AKccSession::SetReplyLimit(50'000'000);
        AKccVariablePool::SetResolver(nullptr);
        HostTest::TearDown();
    }
    AKccErrorInfo Status() const { return AKccErrorInfo(block_.data() + kResultBlockInfoOffset, 0); }
    int32_t PromptFlag() const { return block_[0]; }

    // The rows of a result file as texts ("NULL" for null cells).
    static std::vector<std::vector<std::string>> Rows(const AKccResultFile& file) {
        // Column records must come before the data, since each data record is decoded with the
        // columns gathered so far.
        const auto elements = file.Elements();
        std::vector<AKccIxfColumn> columns;
        std::vector<std::vector<std::string>> rows;
        for (const auto& e : elements) {
            if (e[0] == 'C') columns.emplace_back(e);
            if (!IsIxfData(e)) continue;
            LqkldRow row;
            EXPECT_TRUE(DecodeIxfRow(columns, e, row)) << e;
            std::vector<std::string> texts;
            for (const auto& cell : row) texts.push_back(cell.IsNull() ? "NULL" : cell.Text());
            rows.push_back(texts);
        }
        return rows;
    }

    std::vector<char> block_;
    std::unique_ptr<AKccCommLink> link_;
    std::unique_ptr<AKccSession> session_;
};

TEST_F(SessionTest, StartListGetAndRunAgainstTheCatalogue) {
    StartHost("--catalogue", MakeCatalogue());
    Open();
    EXPECT_EQ(session_->CurrentLocation(), "SAMPLEDB");
    EXPECT_EQ(session_->GetStatus(block_.data(), 1), 0);
    EXPECT_EQ(Status().StatusCode(), 0);

    // ListObjects returns 1 when something was found, not the number of rows: SALES with "*"
    // returns 1 and lists 2 rows.
    struct Case {
        const char* owner;
        const char* name;
        int32_t type;
        size_t count;
    };
    for (const Case c : {Case{"SALES", "*", 1, 2}, Case{"*", "STAFF_BY*", 1, 1}, Case{"*", "HEAD?", 1, 1},
                         Case{"*", "*", 2, 1}}) {
        AKccResultFile list;
        EXPECT_EQ(session_->ListObjects(block_.data(), c.owner, c.name, c.type, "SAMPLEDB", list), 1);
        EXPECT_EQ(Rows(list).size(), c.count) << c.owner << " " << c.name;
    }
    AKccResultFile unused;
    EXPECT_EQ(session_->ListObjects(block_.data(), "*", "*", 3, "SAMPLEDB", unused), 0);

    AKccResultFile prompt, result;
    // Bad arguments give kKccInvalidArgument as a return value, not an exception: a nine-character
    // owner, type 3 for GetObject, type 4 for RunObject and a 19-character name.
    EXPECT_EQ(session_->GetObject("NINECHARS", "STAFF", 1, 1, prompt, result, block_.data()), kKccInvalidArgument);
    EXPECT_EQ(session_->GetObject("SALES", "STAFF", 3, 1, prompt, result, block_.data()), kKccInvalidArgument);
    EXPECT_EQ(session_->RunObject("SALES", "STAFF", 4, result, prompt, block_.data()), kKccInvalidArgument);
    EXPECT_EQ(session_->RunObject("SALES", std::string(19, 'N'), 1, result, prompt, block_.data()), kKccInvalidArgument);

    ASSERT_EQ(session_->RunObject("SALES", "STAFF", 1, result, prompt, block_.data()), 0);
    EXPECT_EQ(Status().StatusCode(), 0);
    EXPECT_TRUE(result.Complete());
    const auto rows = Rows(result);
    // ASSERT, because the checks below index rows[0] and rows[2].
    ASSERT_EQ(rows.size(), 3u);
    // The texts come back as decoded: "D01 " keeps its trailing blank, and the time is written
    // with dots.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "Ann", "D01 ", "52000.50", "4.2500000000000000E+00",
                                                 "2001-03-05", "14.07.00", "2001-03-05-14.07.00.000000"}));
    EXPECT_EQ(rows[2][3], "NULL");

    // Connecting to the location already in use also returns 1.
    EXPECT_EQ(session_->ConnectToLocation("SAMPLEDB", block_.data()), 1);
    EXPECT_EQ(session_->ConnectToLocation("OTHERDB", block_.data()), 1);
    EXPECT_EQ(session_->CurrentLocation(), "OTHERDB");
}

TEST_F(SessionTest, PromptsAreAnsweredThroughTheResolverAndFetchLimitsCancel) {
    StartHost("--catalogue",
              MakeCatalogue({"INSERT INTO kld_objects(owner,name,type,body) VALUES('SALES','MANY','QUERY',"
                             "'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                             " SELECT i FROM n WHERE i >= &FIRST');"}));
    Open();
    int asked = 0;
    // Set adds names the pool lacks, so the answers carry all three variables whichever of them
    // the host asked for.
    AKccVariablePool::SetResolver([&](AKccVariablePool& pool) {
        ++asked;
        pool.Set("DEPT", "D01", "");
        pool.Set("MINID", "1", "");
        pool.Set("FIRST", "10", "");
        return true;
    });
    // Runs a query that must stop at a prompt, then answers it: prompt list to pool, pool to
    // resolver, pool to answer file, answer file to Continue. A failed ASSERT leaves only this
    // lambda, and the test goes on.
    const auto runWithPrompt = [&](const char* name, uint32_t fetchLimit, AKccResultFile& result) {
        AKccResultFile prompt;
        ASSERT_EQ(session_->RunObject("SALES", name, 1, result, prompt, block_.data()), 0);
        // RunObject returns 0 for a prompt as well as for a finished run; the flag in the block
        // tells them apart.
        ASSERT_EQ(PromptFlag(), 1);
        // Hides the outer counter of the same name, which the resolver still increments through
        // its own capture.
        AKccVariablePool asked;
        ASSERT_TRUE(asked.ReadHostList(prompt));
        ASSERT_TRUE(asked.Resolve());
        AKccResultFile answers;
        ASSERT_TRUE(asked.WriteToFile(answers));
        EXPECT_EQ(session_->Continue(fetchLimit, answers, prompt, result, block_.data()), 0);
    };
    AKccResultFile result;
    runWithPrompt("STAFF_BY_DEPT", 0, result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Status().StatusCode(), 0);
    EXPECT_EQ(Rows(result), (std::vector<std::vector<std::string>>{{"1", "Ann"}, {"3", "Cy's"}}));

    AKccResultFile limited;
    // FIRST is 10, so the query yields 10 to 200, 191 rows. The limit of 3 cuts that to three, and
    // the cut shows as status 24 while Continue still returns 0.
    runWithPrompt("MANY", 3, limited);
    EXPECT_EQ(Rows(limited).size(), 3u);
    EXPECT_EQ(Status().StatusCode(), 24);
    EXPECT_EQ(Status().MessageId(), "KDQ00000");
    EXPECT_EQ(Status().MessageText(), "Fetch Limit has been exceeded.");

    // Global variables sent first leave nothing to ask.
    AKccVariablePool globals;
    // 198 differs from the resolver's 10, so the three rows 198 to 200 prove that the value sent
    // ahead was used.
    globals.Set("FIRST", "198", "");
    AKccResultFile globalsFile;
    ASSERT_TRUE(globals.WriteToFile(globalsFile));
    EXPECT_EQ(session_->SendObject(block_.data(), globalsFile), 0);
    AKccResultFile direct, prompt;
    ASSERT_EQ(session_->RunObject("SALES", "MANY", 1, direct, prompt, block_.data()), 0);
    EXPECT_EQ(PromptFlag(), 0);
    EXPECT_EQ(Rows(direct), (std::vector<std::vector<std::string>>{{"198"}, {"199"}, {"200"}}));
}

TEST_F(SessionTest, AStartRefusedWith6009ExitsAndRestarts) {
    const std::string script = Path("restart.txt");
    // Blocks between %% lines are separate replies. The temporary stream closes at the end of the
    // statement, so the whole script is on disk before the host starts.
    std::ofstream(script) << "%%ERROR 9016 6009 already running\n%%\n"
                          << Answer("00", "") << "\n%%\n"
                          << Answer("00", "AGAIN") << "\n%%\n"
                          << Answer("00", "AGAIN") << "\n";
    StartHost("--script", script);
    Open();
    EXPECT_TRUE(session_->Started());
    // Open asked for SAMPLEDB; AGAIN appears only in the last two replies, so the session must
    // have gone on past the refusal.
    EXPECT_EQ(session_->CurrentLocation(), "AGAIN");
}

TEST_F(SessionTest, AFailedStartRaisesKldWasNotStarted) {
    const std::string script = Path("fail.txt");
    std::ofstream(script) << Answer("16", "X") << "\n";
    StartHost("--script", script);
    try {
        // When the constructor throws, session_ stays null and TearDown only has the link to
        // release.
        Open();
        FAIL() << "no exception";
    } catch (const AKccException& e) {
        EXPECT_EQ(e.Message(), "KLD was not started.");
        EXPECT_EQ(e.ErrorInfo().StatusCode(), 16);
    }
}

TEST_F(SessionTest, HostileRepliesEndInExceptionsAndLeaveNoFiles) {
    const std::string folder = AKccResultFile::PrivateFolder();
    const std::string start = Answer("00", "LOC");
    const std::string header = kHostHeader;
    struct Case {
        const char* what;
        std::string block;
    };
    // Each block follows a good start reply, so the session opens normally and the run is what
    // meets the bad data.
    const Case cases[] = {
        {"no return record", "D    x"},
        {"a line longer than the buffer", "%%LONG 40000 D"},
        {"endless more", "%%ENDLESS D    1"},
        {"a prompt list without E", header + "APROMPT\n" + header + "\nT11global vars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // From the second round on, a live session and host are left over. They go in order of
        // dependence, and the old socket file is removed before a new host uses the path; removing
        // a missing file is no error.
        session_.reset();
        link_.reset();
        StopHost();
        std::filesystem::remove(SocketPath());
        const std::string script = Path("hostile.txt");
        std::ofstream(script) << start << "\n%%\n" << c.block << "\n";
        StartHost("--script", script);
        Open();
        // Keeps the endless reply short. The limit is static, so later rounds also open their
        // session under it.
        AKccSession::SetReplyLimit(1000);
        {
            // The inner scope destroys both result files before the folder is counted, so anything
            // still there was left behind by the failed run.
            AKccResultFile result, prompt;
            EXPECT_THROW(session_->RunObject("A", "B", 1, result, prompt, block_.data()), AKccException);
        }
        // Names starting with a dot are skipped, which leaves out "." and ".." as well.
        DIR* dir = opendir(folder.c_str());
        ASSERT_NE(dir, nullptr);
        int files = 0;
        while (dirent* entry = readdir(dir)) files += entry->d_name[0] != '.';
        closedir(dir);
        EXPECT_EQ(files, 0);
    }
}

TEST_F(SessionTest, LongOwnersAndUnknownServersAreRefusedBeforeAnyTraffic) {
    // Open() is not used here, so the block has to be sized by hand before a link can write to it.
    block_.assign(kResultBlockSize, '\0');
    EXPECT_THROW(AKccCommLink("NOSUCH", block_.data(), "", ""), AKccException);
    try {
        // The server name is known but no host was started, so the constructor fails at
        // connecting. The same return code must reach both the exception and the raw block.
        AKccCommLink link("DEMO", block_.data(), "", "");
        FAIL() << "connected without a host";
    } catch (const AKccException& e) {
        EXPECT_EQ(e.Kind(), 17);
        EXPECT_EQ(e.ApiError().returnCode, kKldCannotConnect);
        EXPECT_EQ(AKccApiError::FromRaw(block_.data() + kResultBlockApiOffset).returnCode, kKldCannotConnect);
    }
}

TEST_F(SessionTest, ErrorRecordsShorterThanTheirLayoutReadAsBlanks) {
    const std::string script = Path("short.txt");
    // Records of 0, 2 and 12 characters where 615 belong.
    std::ofstream(script) << Answer("00", "LOC") << "\n%%\n"
                          << kHostHeader << "AKLD_RETURN\n%%\n"
                          << kHostHeader << "AKLD_RETURN  08\n%%\n"
                          << kHostHeader << "AKLD_RETURN  08KDQ40000XY\n";
    StartHost("--script", script);
    Open();
    const std::string folder = AKccResultFile::PrivateFolder();
    struct Want {
        int status;
        const char* id;
        const char* secondId;
    };
    // One entry per scripted run. In the last, "08KDQ40000XY" splits into status 08, id KDQ40000
    // from character 2 and the second id from 10, cut short after XY.
    for (const Want& w : {Want{0, "", ""}, Want{8, "", ""}, Want{8, "KDQ40000", "XY"}}) {
        // Without clearing, the 8 left by the second run would satisfy the status check of the
        // third.
        std::fill(block_.begin(), block_.end(), '\0');
        {
            AKccResultFile result, prompt;
            EXPECT_EQ(session_->RunObject("A", "B", 1, result, prompt, block_.data()), 0);
            EXPECT_EQ(result.Count(), 0u);
        }
        EXPECT_EQ(Status().StatusCode(), w.status);
        EXPECT_EQ(Status().MessageId(), w.id);
        EXPECT_EQ(Status().SecondMessageId(), w.secondId);
        EXPECT_EQ(Status().MessageText(), "");
        // Runs after the scope above has closed the result files; directory_iterator leaves out
        // "." and ".." by itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 0);
    }
}

}  // namespace
