// The program on a private Xvfb server over PEOPLE.DBF (40 records written
// by python3-dbf), with real X input: Records > Sort Records... opens the
// field list dialog; CITY and AGE go into the sort order with keys alone,
// AGE descending; after OK the first, second and last record shown are the
// ones sqlite3's ORDER BY gives on the same rows (one sqlite3 kept running
// for the questions).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "people_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "platform/testing/tool_session.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;
using namespace people_program;

class FieldListOnXvfb : public PeopleOnXvfb {
protected:
    FieldListOnXvfb() : PeopleOnXvfb("fieldlist", 192) {}

    // The NAMEs the kept-running sqlite3 answers.
    std::vector<std::string> Ask(const std::string& query) {
        if (!sqlite_) sqlite_ = std::make_unique<peer_tools::ToolSession>(
                          std::vector<std::string>{"sqlite3", (home / "people.db").string()}, "");
        const auto answer = sqlite_->Run(query);
        EXPECT_TRUE(answer.complete) << answer.failure;
        std::vector<std::string> names;
        std::istringstream in(answer.output);
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }
    // Waits for a browse command's line; whether it ran (result 1).
    static bool Ran(DrivenProgram& program, unsigned id) {
        const auto line = program.WaitLine("browse command " + std::to_string(id) + " result ");
        // The frame finishes the command (menu and bar refreshes) before the
        // next key is taken reliably; the program gives no line for that.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return line && line->find("result 1") != std::string::npos;
    }
    std::unique_ptr<peer_tools::ToolSession> sqlite_;
};

TEST_F(FieldListOnXvfb, SortRecordsByTwoFieldsTheSecondDescending) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    const std::vector<std::string> sorted = Ask("SELECT NAME FROM people ORDER BY CITY, AGE DESC;");
    ASSERT_EQ(sorted.size(), 40u);

    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_EQ(x.Key("t"), 0);
    ASSERT_TRUE(x.AwaitFocus("Sort Records")) << "Sort Records did not open";
    // The offered fields: ID, NAME, CITY, AGE. CITY moved (ascending);
    // from the sort order list Tab reaches the direction, made descending
    // for the next field; then AGE, the line that followed CITY, moved.
    for (const char* key : {"alt+f", "Home", "Down", "Down", "alt+m", "Tab", "Down", "alt+f", "alt+m"})
        ASSERT_EQ(x.Key(key), 0) << key;
    program.Drain();
    ASSERT_EQ(x.Key("Return"), 0);
    const auto chosen = program.WaitLine("field list chosen: ");
    ASSERT_TRUE(chosen) << "OK was not taken";
    EXPECT_EQ(*chosen, "field list chosen: CITY+ AGE-");
    ASSERT_TRUE(Ran(program, 4408)) << "the sort did not run";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));

    EXPECT_EQ(NameShown(program, pane, sorted.front()), sorted.front()) << "the first record";
    ASSERT_EQ(x.Key("ctrl+End"), 0);
    ASSERT_TRUE(Ran(program, 4412));
    EXPECT_EQ(NameShown(program, pane, sorted.back()), sorted.back()) << "the last record";
    ASSERT_EQ(x.Key("ctrl+Home"), 0);
    ASSERT_TRUE(Ran(program, 4411));
    ASSERT_EQ(x.Key("ctrl+Down"), 0);
    ASSERT_TRUE(Ran(program, 4409));
    EXPECT_EQ(NameShown(program, pane, sorted[1]), sorted[1]) << "the second record";

    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
