// The program on a private Xvfb server with real X input over PEOPLE.DBF
// (written by python3-dbf, the same rows in sqlite3): a find typed into
// CITY is saved under a name in Tools > Named Finds and Sorts…; after Show
// All, Perform there on that name shows again exactly the records sqlite3's
// WHERE selects; Edit Find types the named find's requests anew in the view.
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

    // Find: `city` typed into CITY, Enter.
    void FindCity(DrivenProgram& program, const char* city) {
        ASSERT_EQ(After(program, "ctrl+f", 4401).substr(0, 8), "result 1") << "find mode was not entered";
        program.Drain();
        ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
        ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of CITY in find mode";
        ASSERT_EQ(x.Tool({"type", city}), 0);
        ASSERT_EQ(After(program, "Return", 3403).substr(0, 8), "result 1") << "the find did not run";
    }
    // Save As on the chosen entry under `name`, then the dialog closed.
    void SaveAs(DrivenProgram& program, const char* name) {
        ASSERT_EQ(x.Key("alt+a"), 0);
        ASSERT_TRUE(x.AwaitFocus("Find Name")) << "Save As did not ask a name";
        ASSERT_EQ(x.Tool({"type", name}), 0);
        ASSERT_EQ(x.Key("Return"), 0);
        ASSERT_TRUE(x.AwaitFocus(kDialog)) << "the name was not taken";
        ASSERT_EQ(x.Key("Escape"), 0);
        auto closed = program.WaitLine("named finds");
        ASSERT_TRUE(closed);
        EXPECT_EQ(*closed, "named finds 1 2") << "the current find and the named one";
    }
    // Show All, then Perform on the named find, the only entry now.
    void PerformAfterShowAll(DrivenProgram& program) {
        ASSERT_EQ(After(program, "ctrl+j", 4403).substr(0, 8), "result 1") << "Show All did not run";
        Perform(program);
    }
    // Perform on the first entry.
    void Perform(DrivenProgram& program) {
        OpenTheDialog(program);
        if (HasFatalFailure()) return;
        ASSERT_EQ(x.Key("alt+p"), 0);
        auto performed = program.WaitLine("named finds");
        ASSERT_TRUE(performed) << "Perform did not end the dialog";
        EXPECT_EQ(*performed, "named finds 0 1");
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        // The named find changed the document: closing asks to save it, No.
        EXPECT_FALSE(program.Exit(std::chrono::seconds(5))) << "the document was not changed";
        ASSERT_EQ(x.Key("n"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
    // The ends of the found set of a city's records as sqlite3 selects them.
    std::string Expected(const std::string& city) {
        const std::vector<std::string> names = Names(city);
        if (names.empty()) return "<none>";
        return "result 1 record " + std::to_string(names.size()) + " " + names.back() + " / result 1 record 1 " +
               names.front();
    }
    std::vector<std::string> Names(const std::string& city) {
        return Sqlite("SELECT NAME FROM people WHERE CITY = '" + city + "' ORDER BY rowid");
    }

    ScreenRect pane{};
};

TEST_F(NamedFindsOnXvfb, AFindSavedUnderANameIsPerformedFromTheDialog) {
    ASSERT_EQ(Names("Boston").size(), 8u);
    DrivenProgram program;
    pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    FindCity(program, "Boston");
    if (HasFatalFailure()) return;
    // The current find is chosen at first; Save As names a copy of it.
    OpenTheDialog(program);
    if (HasFatalFailure()) return;
    SaveAs(program, "Boston people");
    if (HasFatalFailure()) return;
    PerformAfterShowAll(program);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Ends(program, Names("Boston")), Expected("Boston")) << "after Perform";
    Quit(program);
}

// Edit Find on the named find hides the dialog and puts the view into find
// mode on its requests; CITY typed anew and Enter bring the dialog back, and
// the find keeps its name and now finds the new city's records.
TEST_F(NamedFindsOnXvfb, EditFindTypesTheRequestsInTheViewAndKeepsTheName) {
    ASSERT_EQ(Names("Denver").size(), 8u);
    DrivenProgram program;
    pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    FindCity(program, "Boston");
    if (HasFatalFailure()) return;
    OpenTheDialog(program);
    if (HasFatalFailure()) return;
    SaveAs(program, "People of a city");
    if (HasFatalFailure()) return;
    ASSERT_EQ(After(program, "ctrl+j", 4403).substr(0, 8), "result 1") << "Show All did not run";
    OpenTheDialog(program);
    if (HasFatalFailure()) return;
    program.Drain();
    ASSERT_EQ(x.Key("alt+e"), 0);
    // Find mode puts its first field in edit, which gives the frame the
    // keyboard while the dialog still holds it disabled: a click is taken
    // only once the dialog has handed the frame over.
    ASSERT_TRUE(program.WaitLine("named finds editing")) << "Edit Find did not hand the view over";
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the dialog did not give the view the keys";
    // CITY is the third field.
    ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun 3")) << "no edit of CITY in find mode";
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "Denver"}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kDialog)) << "the dialog did not come back after Enter";
    ASSERT_EQ(x.Key("Escape"), 0);
    auto closed = program.WaitLine("named finds");
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, "named finds 1 1") << "one named find, no other";
    // Editing ran nothing: the view still shows all records, and the named
    // find is the only entry.
    Perform(program);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Ends(program, Names("Denver")), Expected("Denver")) << "the edited find";
    Quit(program);
}

}  // namespace
