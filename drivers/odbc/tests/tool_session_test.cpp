// The kept-running SQL tool the peer tests ask (platform/testing/tool_session.h),
// with sqlite3: answers end where each script's output ends, a script cannot
// leave a transaction open for the next, long scripts and answers pass
// without the pipes blocking, and a tool that does not answer fails the
// script and is started anew.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/testing/tool_session.h"

namespace {

using peer_tools::ToolSession;

class ToolSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = (std::filesystem::temp_directory_path() / "tool-session-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        folder_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    ToolSession::Answer Run(ToolSession& tool, const std::string& script) {
        ToolSession::Answer answer = tool.Run(script);
        EXPECT_TRUE(answer.complete) << answer.failure << " for " << script.substr(0, 80);
        return answer;
    }
    std::string File() const { return folder_ + "/tool.db"; }
    std::string folder_;
};

TEST_F(ToolSessionTest, EachScriptGetsItsOwnOutputAndAFreshSession) {
    ToolSession tool({"sqlite3", "-batch", File()}, "ROLLBACK;\n");
    EXPECT_EQ(Run(tool, "CREATE TABLE t (k INTEGER, v TEXT); INSERT INTO t VALUES (1, 'a|b'), (2, NULL);").output, "");
    EXPECT_EQ(Run(tool, "SELECT k, v FROM t ORDER BY k;").output, "1|a|b\n2|\n");
    // A last statement without its semicolon still runs; an empty answer is empty.
    EXPECT_EQ(Run(tool, "SELECT count(*) FROM t").output, "2\n");
    EXPECT_EQ(Run(tool, "SELECT v FROM t WHERE k = 9;").output, "");
    // An error goes to the tool's error output; the script goes on with its
    // next line.
    EXPECT_EQ(Run(tool, "SELECT * FROM missing;\nSELECT 'after';").output, "after\n");
    // A transaction the script left open ends with it: the row is gone and
    // the file is not locked for others.
    EXPECT_EQ(Run(tool, "BEGIN; INSERT INTO t VALUES (3, 'open'); SELECT count(*) FROM t;").output, "3\n");
    EXPECT_EQ(Run(tool, "SELECT count(*) FROM t;").output, "2\n");
    ToolSession other({"sqlite3", "-batch", File()}, "ROLLBACK;\n");
    EXPECT_EQ(Run(other, "INSERT INTO t VALUES (4, 'other'); SELECT count(*) FROM t;").output, "3\n");
    EXPECT_EQ(Run(tool, "SELECT v FROM t WHERE k = 4;").output, "other\n");
}

// More than a pipe holds, each way at once.
TEST_F(ToolSessionTest, LongScriptsAndLongAnswersPass) {
    ToolSession tool({"sqlite3", "-batch", File()}, "ROLLBACK;\n");
    std::string script = "BEGIN; CREATE TABLE rows (k INTEGER, v TEXT);\n";
    std::string expected;
    for (int i = 0; i < 4000; ++i) {
        const std::string v = "row " + std::to_string(i) + std::string(40, 'x');
        script += "INSERT INTO rows VALUES (" + std::to_string(i) + ", '" + v + "'); SELECT " + std::to_string(i) +
                  " || '|' || '" + v + "';\n";
        expected += std::to_string(i) + "|" + v + "\n";
    }
    script += "COMMIT;";
    const ToolSession::Answer answer = Run(tool, script);
    EXPECT_GT(script.size(), 200000u);
    EXPECT_EQ(answer.output.size(), expected.size());
    EXPECT_TRUE(answer.output == expected);
    EXPECT_EQ(Run(tool, "SELECT count(*), sum(k) FROM rows;").output, "4000|7998000\n");
}

// A tool that never answers (an unterminated quote swallows the end mark) or
// that ends fails its script, saying why; the next script has a new tool.
// Only the script that cannot be answered gets a short patience.
TEST_F(ToolSessionTest, AToolThatDoesNotAnswerFailsTheScriptAndStartsAgain) {
    ToolSession tool({"sqlite3", "-batch", File()}, "ROLLBACK;\n");
    const struct {
        const char* script;
        std::chrono::milliseconds patience;
        const char* reason;
    } cases[] = {
        {"SELECT 'before';\nSELECT 'never closed;", std::chrono::milliseconds(2000), "gave no answer within 2000 ms"},
        {"SELECT 'before';\n.exit\n", std::chrono::seconds(60), "ended before it answered"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(tool, "SELECT 'started';").output, "started\n") << c.script;
        const ToolSession::Answer failed = tool.Run(c.script, c.patience);
        EXPECT_FALSE(failed.complete) << c.script;
        EXPECT_EQ(failed.output, "before\n") << c.script;
        EXPECT_EQ(failed.failure, std::string("sqlite3 ") + c.reason) << c.script;
        EXPECT_EQ(Run(tool, "SELECT 'again';").output, "again\n") << c.script;
    }
    ToolSession missing({"/nonexistent/tool"}, "");
    const ToolSession::Answer none = missing.Run("SELECT 1;");
    EXPECT_FALSE(none.complete);
    EXPECT_EQ(none.failure, "/nonexistent/tool could not be started");
}

}  // namespace
