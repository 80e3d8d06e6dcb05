// The program on a private Xvfb server with real X input over PEOPLE.DBF:
// Tools > Find Assistant… opens the find assistant on the current view;
// Cancel closes it with nothing run, and a condition stated there (real
// clicks and keys) shows the records sqlite3's WHERE selects; named there,
// the find is performed from Tools > Named Finds and Sorts….
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "people_on_xvfb.h"

namespace {

using namespace platform::testing;
using namespace people_program;

class FindAssistantOnXvfb : public PeopleOnXvfb {
protected:
    FindAssistantOnXvfb() : PeopleOnXvfb("findassistant", 389) {}

    // A browse command's line after its key: "result R record N".
    std::string After(DrivenProgram& program, const char* key, unsigned id) {
        if (!x.AwaitFocus(kProgramTitle)) return "<no focus>";
        program.Drain();
        if (x.Key(key)) return std::string("<key ") + key + " failed>";
        const std::string head = "browse command " + std::to_string(id) + " ";
        const auto line = program.WaitLine(head);
        return line ? line->substr(head.size()) : "<no command " + std::to_string(id) + ">";
    }
    // A click at (x, y) of the 370 by 250 template (its caption bar is 20
    // pixels high).
    int ClickAt(const ScreenRect& dialog, long tx, long ty) {
        const int r = x.Click(dialog.left + dialog.width() * tx / 370, dialog.top + (dialog.height() - 20) * ty / 250 + 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return r;
    }
};

// A condition stated in the first condition panel (AGE, the last field,
// equals a value sqlite3 has), then OK: the view shows as many records as
// sqlite3's WHERE selects.
TEST_F(FindAssistantOnXvfb, AConditionStatedInTheAssistantFindsSqlitesRecords) {
    const std::vector<std::string> ages = Sqlite("SELECT AGE FROM people ORDER BY rowid LIMIT 1");
    ASSERT_EQ(ages.size(), 1u);
    const std::vector<std::string> names = Sqlite("SELECT NAME FROM people WHERE AGE = " + ages[0]);
    ASSERT_FALSE(names.empty());
    ASSERT_LT(names.size(), Sqlite("SELECT NAME FROM people").size()) << "the find must leave records out";
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("f"), 0);
    ASSERT_TRUE(x.AwaitFocus("Find Assistant"));
    auto dialog = x.WindowRect("Find Assistant");
    ASSERT_TRUE(dialog);
    // Next (80, 235) shows the first condition; the panels lie at (29, 37).
    ASSERT_EQ(ClickAt(*dialog, 80, 235), 0);
    ASSERT_EQ(ClickAt(*dialog, 29 + 50, 37 + 60), 0);  // the field list
    ASSERT_EQ(x.Key("End"), 0);                        // AGE; its first operator, equals, is chosen
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ClickAt(*dialog, 29 + 280, 37 + 22), 0);  // the values
    ASSERT_EQ(x.Tool({"type", ages[0]}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ClickAt(*dialog, 244, 235), 0);  // OK
    const auto closed = program.WaitLine("find assistant");
    ASSERT_TRUE(closed) << "OK did not end the assistant";
    EXPECT_EQ(*closed, "find assistant 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(After(program, "ctrl+End", 4412), "result 1 record " + std::to_string(names.size()));
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    // An unnamed find leaves the document unchanged: no question on closing.
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// The same condition from the keyboard alone: the frame's mnemonic (Next),
// a panel label's mnemonic (Field), Tab inside the panel to the values
// edit, and Enter for OK.
TEST_F(FindAssistantOnXvfb, TheKeyboardReachesTheConditionPanel) {
    const std::vector<std::string> ages = Sqlite("SELECT AGE FROM people ORDER BY rowid LIMIT 1");
    ASSERT_EQ(ages.size(), 1u);
    const std::vector<std::string> names = Sqlite("SELECT NAME FROM people WHERE AGE = " + ages[0]);
    ASSERT_LT(names.size(), Sqlite("SELECT NAME FROM people").size()) << "the find must leave records out";
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("f"), 0);
    ASSERT_TRUE(x.AwaitFocus("Find Assistant"));
    for (const char* key : {"alt+n", "alt+f", "End", "Tab", "Tab"}) {
        ASSERT_EQ(x.Key(key), 0) << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(x.Tool({"type", ages[0]}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(x.Key("Return"), 0);
    const auto closed = program.WaitLine("find assistant");
    ASSERT_TRUE(closed) << "Enter did not end the assistant";
    EXPECT_EQ(*closed, "find assistant 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(After(program, "ctrl+End", 4412), "result 1 record " + std::to_string(names.size()));
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(FindAssistantOnXvfb, ToolsFindAssistantOpensTheAssistantAndCancelClosesIt) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("f"), 0);
    ASSERT_TRUE(x.AwaitFocus("Find Assistant")) << "Tools > Find Assistant… did not open the assistant";
    ASSERT_EQ(x.Key("Escape"), 0);
    const auto closed = program.WaitLine("find assistant");
    ASSERT_TRUE(closed) << "the assistant did not end";
    EXPECT_EQ(*closed, "find assistant 2") << "cancelled";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "nothing changed the document";
}

// The find named in the name panel is listed in Tools > Named Finds and
// Sorts…; after Show All, Perform there shows sqlite3's records again.
TEST_F(FindAssistantOnXvfb, AFindNamedInTheAssistantIsPerformedFromTheNamedFinds) {
    const std::vector<std::string> ages = Sqlite("SELECT AGE FROM people ORDER BY rowid LIMIT 1");
    ASSERT_EQ(ages.size(), 1u);
    const std::vector<std::string> names = Sqlite("SELECT NAME FROM people WHERE AGE = " + ages[0]);
    ASSERT_LT(names.size(), Sqlite("SELECT NAME FROM people").size());
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("f"), 0);
    ASSERT_TRUE(x.AwaitFocus("Find Assistant"));
    auto dialog = x.WindowRect("Find Assistant");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(ClickAt(*dialog, 80, 235), 0);
    ASSERT_EQ(ClickAt(*dialog, 29 + 50, 37 + 60), 0);
    ASSERT_EQ(x.Key("End"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ClickAt(*dialog, 29 + 280, 37 + 22), 0);
    ASSERT_EQ(x.Tool({"type", ages[0]}), 0);
    // Next shows the sort panel, Next again the name panel; its edit lies
    // at (5, 20) of the panel.
    ASSERT_EQ(ClickAt(*dialog, 80, 235), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ClickAt(*dialog, 80, 235), 0);
    ASSERT_EQ(ClickAt(*dialog, 29 + 100, 37 + 26), 0);
    ASSERT_EQ(x.Tool({"type", "Of an age"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ClickAt(*dialog, 244, 235), 0);
    const auto closed = program.WaitLine("find assistant");
    ASSERT_TRUE(closed) << "OK did not end the assistant";
    EXPECT_EQ(*closed, "find assistant 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(After(program, "ctrl+j", 4403).substr(0, 8), "result 1") << "Show All did not run";
    EXPECT_NE(After(program, "ctrl+End", 4412), "result 1 record " + std::to_string(names.size()));
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("n"), 0);
    ASSERT_TRUE(x.AwaitFocus("Named Finds and Sorts"));
    ASSERT_EQ(x.Key("alt+p"), 0);
    const auto performed = program.WaitLine("named finds");
    ASSERT_TRUE(performed) << "Perform did not end the dialog";
    EXPECT_EQ(*performed, "named finds 0 1") << "the named find alone";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(After(program, "ctrl+End", 4412), "result 1 record " + std::to_string(names.size()));
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    // The named find changed the document: closing asks to save it, No.
    EXPECT_FALSE(program.Exit(std::chrono::seconds(5))) << "the document was not changed";
    ASSERT_EQ(x.Key("n"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
