// The program on a private Xvfb server with real X input over PEOPLE.DBF
// (written by python3-dbf, the same rows in sqlite3): a find typed into
// CITY is saved under a name in Tools > Named Finds and Sorts…; after Show
// All, Perform there on that name shows again exactly the records sqlite3's
// WHERE selects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "people_on_xvfb.h"

namespace {

using namespace platform::testing;
using namespace people_program;

constexpr const char* kTitle = kProgramTitle;
constexpr char kDialog[] = "Named Finds and Sorts";

class NamedFindsOnXvfb : public PeopleOnXvfb {
protected:
    NamedFindsOnXvfb() : PeopleOnXvfb("namedfinds", 347) {}

    // A browse command's line after its key: "result R record N".
    std::string After(DrivenProgram& program, const char* key, unsigned id) {
        if (!x.AwaitFocus(kTitle)) return "<no focus>";
        program.Drain();
        if (x.Key(key)) return std::string("<key ") + key + " failed>";
        const std::string head = "browse command " + std::to_string(id) + " ";
        const auto line = program.WaitLine(head);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return line ? line->substr(head.size()) : "<no command " + std::to_string(id) + ">";
    }
    // The last and the first record of the found set with their NAMEs.
    std::string Ends(DrivenProgram& program, const std::vector<std::string>& names) {
        std::string seen = After(program, "ctrl+End", 4412);
        seen += " " + NameShown(program, pane, names.back());
        seen += " / " + After(program, "ctrl+Home", 4411);
        seen += " " + NameShown(program, pane, names.front());
        return seen;
    }
    void OpenTheDialog(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key("alt+t"), 0);
        ASSERT_EQ(x.Key("n"), 0);
        ASSERT_TRUE(x.AwaitFocus(kDialog)) << "Tools > Named Finds and Sorts… did not open the dialog";
    }

    ScreenRect pane{};
};

TEST_F(NamedFindsOnXvfb, AFindSavedUnderANameIsPerformedFromTheDialog) {
    const std::vector<std::string> boston = Sqlite("SELECT NAME FROM people WHERE CITY = 'Boston' ORDER BY rowid");
    ASSERT_EQ(boston.size(), 8u);
    const std::string expected = "result 1 record " + std::to_string(boston.size()) + " " + boston.back() +
                                 " / result 1 record 1 " + boston.front();

    DrivenProgram program;
    pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";

    // Find: Boston typed into CITY, Enter.
    ASSERT_EQ(After(program, "ctrl+f", 4401).substr(0, 8), "result 1") << "find mode was not entered";
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of CITY in find mode";
    ASSERT_EQ(x.Tool({"type", "Boston"}), 0);
    ASSERT_EQ(After(program, "Return", 3403).substr(0, 8), "result 1") << "the find did not run";

    // The current find is chosen at first; Save As names a copy of it.
    OpenTheDialog(program);
    if (HasFatalFailure()) return;
    ASSERT_EQ(x.Key("alt+a"), 0);
    ASSERT_TRUE(x.AwaitFocus("Find Name")) << "Save As did not ask a name";
    ASSERT_EQ(x.Tool({"type", "Boston people"}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kDialog)) << "the name was not taken";
    ASSERT_EQ(x.Key("Escape"), 0);
    auto closed = program.WaitLine("named finds");
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, "named finds 1 2") << "the current find and the named one";

    // Show All, then Perform on the named find, the only entry now.
    ASSERT_EQ(After(program, "ctrl+j", 4403).substr(0, 8), "result 1") << "Show All did not run";
    OpenTheDialog(program);
    if (HasFatalFailure()) return;
    ASSERT_EQ(x.Key("alt+p"), 0);
    auto performed = program.WaitLine("named finds");
    ASSERT_TRUE(performed) << "Perform did not end the dialog";
    EXPECT_EQ(*performed, "named finds 0 1");
    EXPECT_EQ(Ends(program, boston), expected) << "after Perform";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    // The named find changed the document: closing asks to save it, No.
    EXPECT_FALSE(program.Exit(std::chrono::seconds(5))) << "the document was not changed";
    ASSERT_EQ(x.Key("n"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
