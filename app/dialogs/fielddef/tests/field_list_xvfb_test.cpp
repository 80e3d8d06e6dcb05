// The program on a private Xvfb server over PEOPLE.DBF (40 records written
// by python3-dbf), with real X input:
// - Records > Sort Records... opens the field list dialog; CITY and AGE go
//   into the sort order with keys alone, AGE descending; after OK the first
//   and the last record shown are the ones sqlite3's ORDER BY gives on the
//   same rows (one sqlite3 kept running for the questions).
// - In design, View > Field List shows the picker; a field dragged from it
//   with the mouse onto the form arrives there once.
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
    // The number of objects of the layout in design, from the trace of a
    // click on an empty place of the pane (-1 when none came).
    int ObjectsAfterClick(DrivenProgram& program, long x0, long y0) {
        program.Drain();
        if (x.Click(x0, y0) != 0) return -1;
        const auto line = program.WaitLine("design state objects ");
        if (!line) return -1;
        std::istringstream in(line->substr(std::string("design state objects ").size()));
        int n = -1;
        in >> n;
        return n;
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
    // The offered fields: ID, NAME, CITY, AGE. CITY moved, then AGE (the
    // line that follows it), AGE's direction made descending.
    for (const char* key : {"alt+f", "Home", "Down", "Down", "alt+m", "alt+f", "alt+m", "Tab", "Down"})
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

TEST_F(FieldListOnXvfb, AFieldDraggedFromThePickerArrivesOnceOnTheForm) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("d"), 0);
    ASSERT_TRUE(program.WaitLine("view pane painted")) << "design did not paint";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // An empty place of the form, right of the default form's fields.
    const long emptyX = pane.left + pane.width() * 3 / 4, emptyY = pane.top + 40;
    const int before = ObjectsAfterClick(program, emptyX, emptyY);
    ASSERT_GT(before, 0) << "no design state after a click on the form";

    program.Drain();
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("f"), 0);
    const auto listed = program.WaitLine("field picker list ");
    ASSERT_TRUE(listed) << "View > Field List made no picker";
    std::istringstream in(listed->substr(std::string("field picker list ").size()));
    const ScreenRect list = ParseRect(in);
    std::string word;
    long itemHeight = 0;
    in >> word >> word >> itemHeight;
    ASSERT_GT(itemHeight, 0);
    ASSERT_TRUE(Await([&] { return x.WindowRect("Field List").has_value(); })) << "the picker is not shown";

    // NAME (the second line) pressed, moved in steps onto the form's lower
    // half, let go there.
    const long fromX = list.left + 20, fromY = list.top + itemHeight + itemHeight / 2 + 2;
    const long toX = pane.left + pane.width() / 3, toY = pane.top + pane.height() * 2 / 3;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"}), 0);
    for (int step = 1; step <= 8; ++step)
        ASSERT_EQ(x.MoveTo(fromX + (toX - fromX) * step / 8, fromY + (toY - fromY) * step / 8), 0);
    ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    EXPECT_EQ(ObjectsAfterClick(program, emptyX, emptyY), before + 1) << "the dragged field did not arrive once";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    // Closing the changed document asks; No.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    x.Key("n");
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
