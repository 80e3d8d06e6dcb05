// The program on a private Xvfb server with real X input over PEOPLE.DBF
// (40 people written by python3-dbf, the same rows imported into sqlite3):
// a find typed into CITY keeps its found set while the window shows its
// view again from the Views menu and while it goes to design and back —
// the last record is the found set's last, not the table's, and the first
// and last NAMEs are those sqlite3 selects.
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

class FoundSetOnXvfb : public PeopleOnXvfb {
protected:
    FoundSetOnXvfb() : PeopleOnXvfb("foundset", 185) {}

    // A browse command's line after its key: "result R record N", or what
    // went wrong.
    std::string After(DrivenProgram& program, const char* key, unsigned id) {
        if (!x.AwaitFocus(kTitle)) return "<no focus>";
        program.Drain();
        if (x.Key(key)) return std::string("<key ") + key + " failed>";
        const std::string head = "browse command " + std::to_string(id) + " ";
        const auto line = program.WaitLine(head);
        // The frame finishes the command's refreshes before the next key.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return line ? line->substr(head.size()) : "<no command " + std::to_string(id) + ">";
    }
    // The last and the first record of the view's found set: the record
    // number reached at the end, and the NAMEs at both ends.
    std::string Ends(DrivenProgram& program, const std::vector<std::string>& names) {
        std::string seen = After(program, "ctrl+End", 4412);
        seen += " " + NameShown(program, pane, names.back());
        seen += " / " + After(program, "ctrl+Home", 4411);
        seen += " " + NameShown(program, pane, names.front());
        return seen;
    }

    ScreenRect pane{};
};

TEST_F(FoundSetOnXvfb, AFindOutlivesShowingTheViewAgainAndDesign) {
    const std::vector<std::string> boston = Sqlite("SELECT NAME FROM people WHERE CITY = 'Boston' ORDER BY rowid");
    ASSERT_EQ(boston.size(), 8u);
    const std::string count = std::to_string(boston.size());
    const std::string expected =
        "result 1 record " + count + " " + boston.back() + " / result 1 record 1 " + boston.front();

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
    EXPECT_EQ(Ends(program, boston), expected) << "after the find";

    // The window's view shown again from the Views menu.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup")) << "the Views menu did not drop";
    // The menu opens on its first entry, the form (the worksheet made beside
    // it follows).
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(program.WaitLine("view command 4701 shows")) << "the view was not shown again";
    EXPECT_EQ(Ends(program, boston), expected) << "after the Views menu";

    // Design and back to browse.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("d"), 0);
    ASSERT_TRUE(program.WaitLine("icon bar context 12")) << "design was not entered";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("b"), 0);
    ASSERT_TRUE(program.WaitLine("icon bar context 22")) << "browse was not entered again";
    EXPECT_EQ(Ends(program, boston), expected) << "after design";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
