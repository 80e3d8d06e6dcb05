// The program on a private Xvfb server over PEOPLE.DBF (40 records written
// by python3-dbf): record 1 in the default form; next, next, previous,
// last and first through the accelerators, each checked by NAME's text
// copied from the field in edit and read from the desktop clipboard with
// xclip; a value typed into CITY and Enter, read back by python3-dbfread
// while the program runs; a find (its condition still shown in CITY after
// Tab and shift+Tab), a sort and show all; the document changed
// and Alt+F4 asking to save, No ending with 0, no document written and only
// the committed change in the file. Each key and click is sent once and its effect checked before the
// next; screenshots are kept beside the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "people_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
using namespace people_program;

class BrowseOnXvfb : public PeopleOnXvfb {
protected:
    BrowseOnXvfb() : PeopleOnXvfb("browse", 167, "dbf, dbfread") {}

    void SetUp() override {
        PeopleOnXvfb::SetUp();
        if (SetUpStopped()) return;
        std::ofstream(home / "reader.py") << kCityReader;
    }
    // Waits for a browse command's line; its result (-1 when none came).
    static int Command(DrivenProgram& program, unsigned id) {
        auto line = program.WaitLine("browse command " + std::to_string(id) + " result ");
        if (!line) return -1;
        std::istringstream in(line->substr(("browse command " + std::to_string(id) + " result ").size()));
        int result = -1;
        in >> result;
        // The frame finishes the command (menu and bar refreshes) before a
        // click is taken reliably; the program gives no line for that.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return result;
    }
    std::string Records() { return Run(std::string(kPython) + " " + (home / "reader.py").string() + " " + table); }
    // A screenshot kept with the test's output (the working folder).
    void Shot(const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root browse-xvfb-" + std::string(name) + ".png");
    }
};

TEST_F(BrowseOnXvfb, RecordsAreSteppedThroughAndAnEditIsCommittedByEnter) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    Shot("1-first-record");

    // 1. Record 1 in the default form.
    EXPECT_EQ(NameShown(program, pane, "Person 01"), "Person 01");

    // 2. Next, next, previous, last, first.
    const struct {
        const char* key;
        unsigned command;
        const char* name;
    } steps[] = {{"ctrl+Down", 4409, "Person 02"}, {"ctrl+Down", 4409, "Person 03"}, {"ctrl+Up", 4410, "Person 02"},
                 {"ctrl+End", 4412, "Person 40"},  {"ctrl+Home", 4411, "Person 01"}};
    for (const auto& s : steps) {
        ASSERT_EQ(x.Key(s.key), 0);
        ASSERT_EQ(Command(program, s.command), 1) << s.key << " was not taken";
        EXPECT_EQ(NameShown(program, pane, s.name), s.name) << s.key;
    }
    Shot("2-stepped");

    // 3. A value typed into CITY and Enter: written while the program runs.
    const std::string before = Records();
    ASSERT_EQ(before.substr(0, 9), "1|Denver\n");
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of CITY";
    ASSERT_EQ(x.Key("Home"), 0);
    ASSERT_EQ(x.Key("shift+End"), 0);
    ASSERT_EQ(x.Tool({"type", "Lisbon"}), 0);
    EXPECT_EQ(Records(), before) << "nothing is written while typing";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_EQ(Command(program, 3403), 1) << "Enter did not commit";
    std::string after = before;
    after.replace(0, 9, "1|Lisbon\n");
    EXPECT_TRUE(Await([&] { return Records() == after; })) << "python3-dbfread reads:\n" << Records();
    Shot("3-committed");

    // 4. Find, Boston typed into CITY, Tab to the next field: CITY still
    // shows the condition when it is edited again; Enter: stepping on until
    // next refuses visits what sqlite3's WHERE selects.
    const std::vector<std::string> boston = Sqlite("SELECT NAME FROM people WHERE CITY = 'Boston' ORDER BY rowid");
    ASSERT_FALSE(boston.empty());
    ASSERT_EQ(x.Key("ctrl+f"), 0);
    ASSERT_EQ(Command(program, 4401), 1) << "find mode was not entered";
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of CITY in find mode";
    ASSERT_EQ(x.Tool({"type", "Boston"}), 0);
    program.Drain();
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "Tab moved to no field in find mode";
    Shot("4-condition-kept");
    ASSERT_EQ(x.Key("shift+Tab"), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "shift+Tab did not go back to CITY";
    EXPECT_EQ(CopiedText("Boston"), "Boston") << "CITY does not show the condition typed into it";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_EQ(Command(program, 3403), 1) << "the find did not run";
    std::vector<std::string> visited;
    for (size_t i = 0; i <= boston.size(); ++i) {
        visited.push_back(NameShown(program, pane, i < boston.size() ? boston[i] : "-"));
        ASSERT_EQ(x.Key("ctrl+Down"), 0);
        if (Command(program, 4409) != 1) break;
    }
    EXPECT_EQ(visited, boston);
    Shot("4-found");

    // 5. Sorted by AGE descending (the field in edit): the first record is
    // the one sqlite3 orders first; show all brings back the 40 records.
    const std::vector<std::string> byAge =
        Sqlite("SELECT NAME FROM people WHERE CITY = 'Boston' ORDER BY AGE DESC, rowid");
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + kAgeX, pane.top + kAgeY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of AGE";
    ASSERT_EQ(x.Key("ctrl+shift+F9"), 0);
    ASSERT_EQ(Command(program, 4398), 1) << "the sort did not run";
    EXPECT_EQ(NameShown(program, pane, byAge.front()), byAge.front());
    ASSERT_EQ(x.Key("ctrl+j"), 0);
    ASSERT_EQ(Command(program, 4403), 1) << "show all did not run";
    ASSERT_EQ(x.Key("ctrl+End"), 0);
    EXPECT_TRUE(program.WaitLine("browse command 4412 result 1 record 40")) << "not 40 records after show all";
    Shot("5-sorted-shown");

    // 6. The document changed (the field definitions taken with OK from
    // Records > Define Fields); Alt+F4 asks to save, No ends with 0, no
    // document is written and the table holds only the committed change.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_EQ(x.Key("Up"), 0);   // the menu's last entry
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Define Fields")) << "Define Fields did not open";
    Shot("6-define-fields");
    // OK stands at the dialog's top right.
    const auto dialog = x.WindowRect("Define Fields");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->right - 49, dialog->top + 38), 0);
    ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); })) << "Define Fields did not close";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const size_t windows = x.Mapped().size();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "closing the changed document asked nothing";
    Shot("6-save-question");
    EXPECT_FALSE(program.Exit(std::chrono::milliseconds(300))) << "the program ended without an answer";
    ASSERT_EQ(x.Key("n"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(Records(), after);
    EXPECT_FALSE(fs::exists(home / "data" / "PEOPLE.VLM")) << "No wrote a document";
    for (const auto& entry : fs::directory_iterator(home / "data"))
        EXPECT_NE(entry.path().extension(), ".VLM") << entry.path();
}

// Find mode entered by Ctrl+F takes what is typed at once, with no click:
// the first field of the tab order (ID) is in edit and has the keyboard
// focus, so 7 and Enter find that one record.
TEST_F(BrowseOnXvfb, TypingAtOnceAfterFindGoesIntoTheFirstField) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    program.Drain();
    ASSERT_EQ(x.Key("ctrl+f"), 0);
    ASSERT_EQ(Command(program, 4401), 1) << "find mode was not entered";
    ASSERT_EQ(x.Tool({"type", "7"}), 0);
    Shot("find-typed-at-once");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_EQ(Command(program, 3403), 1) << "the find did not run";
    EXPECT_EQ(NameShown(program, pane, "Person 07"), "Person 07") << "the typing reached no field";
    ASSERT_EQ(x.Key("ctrl+End"), 0);
    EXPECT_TRUE(program.WaitLine("browse command 4412 result 1 record 1")) << "more than the one record found";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// A number typed with a slipped thousands separator ("1,2" in AGE) is
// refused with the field's message instead of being read as 12; the record
// keeps its age.
TEST_F(BrowseOnXvfb, ASlippedThousandsSeparatorIsRefused) {
    const std::string ageCommand = std::string(kPython) + " -c \"import dbfread; print([r['AGE'] for r in "
                                   "dbfread.DBF('" + table + "')][0])\"";
    const std::string age = Run(ageCommand);
    ASSERT_FALSE(age.empty());
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + kAgeX, pane.top + kAgeY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of AGE";
    ASSERT_EQ(x.Key("Home"), 0);
    ASSERT_EQ(x.Key("shift+End"), 0);
    ASSERT_EQ(x.Tool({"type", "1,2"}), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    // The refusal is told once the field's message is answered (its OK goes
    // back to the field).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Shot("separator-refused");
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("field edit refused")) << "1,2 was taken as a number";
    ASSERT_EQ(x.Key("Escape"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(Run(ageCommand), age);
}

// The plain modal dialogs of the Records menu: each opens, paints over the
// frame, takes Escape (its command ends cancelled) and leaves the frame to
// take the next command.
TEST_F(BrowseOnXvfb, RecordsMenuDialogsPaintAndTakeEscape) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_TRUE(program.WaitLine("view pane painted")) << "the view pane did not paint";
    const struct {
        const char* item;
        const char* title;
        unsigned command;
    } dialogs[] = {{"t", "Sort Records", 4408}, {"g", "Go to Record", 4413}};
    for (const auto& d : dialogs) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key("alt+r"), 0);
        ASSERT_EQ(x.Key(d.item), 0);
        ASSERT_TRUE(x.AwaitFocus(d.title)) << d.title << " did not open";
        const auto rect = x.WindowRect(d.title);
        ASSERT_TRUE(rect) << d.title;
        // The dialog's face is painted when a band inside its bottom edge
        // (below its controls) is all of one colour unlike the white pane.
        const ScreenRect band{rect->left + 8, rect->bottom - 14, rect->right - 8, rect->bottom - 8};
        std::vector<uint32_t> open;
        EXPECT_TRUE(Await([&] {
            open = x.Grab(*rect);
            const auto face = x.Grab(band);
            return !face.empty() && face.front() != 0xffffff &&
                   std::all_of(face.begin(), face.end(), [&](uint32_t p) { return p == face.front(); });
        })) << d.title << " did not paint its face";
        Shot(d.item);
        ASSERT_EQ(x.Key("Escape"), 0);
        EXPECT_EQ(Command(program, d.command), 0) << d.title << " did not take Escape";
        ASSERT_TRUE(Await([&] { return !x.WindowRect(d.title); })) << d.title << " did not close";
        // The frame paints again where the dialog stood.
        EXPECT_TRUE(Await([&] { return DifferingPixels(open, x.Grab(*rect), *rect) > rect->width() * rect->height() / 4; }))
            << "the frame was not repainted under " << d.title;
    }
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("ctrl+End"), 0);
    EXPECT_TRUE(program.WaitLine("browse command 4412 result 1 record 40")) << "no command was taken after the dialogs";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Records > Define Fields with a field added, taken with OK while the form
// shows record 5 of all records, then record 2 of a sorted found set: the
// form shows that same record again (not the first), and a value typed
// into CITY and Enter change that record, with no question about another
// user. python3-dbfread reads the changes back.
TEST_F(BrowseOnXvfb, AfterDefineFieldsTheFormShowsAndEditsTheRecordItWasOn) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    const auto defineAField = [&](const char* name) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key("alt+r"), 0);
        ASSERT_EQ(x.Key("Up"), 0);  // the menu's last entry
        ASSERT_EQ(x.Key("Return"), 0);
        ASSERT_TRUE(program.WaitLine("field grid shows")) << "Define Fields did not open";
        ASSERT_TRUE(x.AwaitFocus("Define Fields"));
        // Down past the fields to the empty row, the name, Tab to the type.
        for (int i = 0; i < 6; ++i) ASSERT_EQ(x.Key("Down"), 0);
        ASSERT_EQ(x.Tool({"type", "--delay", "60", name}), 0);
        ASSERT_EQ(x.Key("Tab"), 0);
        const auto dialog = x.WindowRect("Define Fields");
        ASSERT_TRUE(dialog);
        ASSERT_EQ(x.Click(dialog->right - 49, dialog->top + 38), 0);  // OK
        ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); })) << "Define Fields did not close";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
    };
    const auto typeCity = [&](const char* city) {
        program.Drain();
        ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
        ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of CITY";
        ASSERT_EQ(x.Key("Home"), 0);
        ASSERT_EQ(x.Key("shift+End"), 0);
        ASSERT_EQ(x.Tool({"type", city}), 0);
        const size_t windows = x.Mapped().size();
        ASSERT_EQ(x.Key("Return"), 0);
        EXPECT_EQ(Command(program, 3403), 1) << "Enter did not commit";
        EXPECT_EQ(x.Mapped().size(), windows) << "the commit asked a question";
    };

    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(x.Key("ctrl+Down"), 0);
        ASSERT_EQ(Command(program, 4409), 1);
    }
    ASSERT_EQ(NameShown(program, pane, "Person 05"), "Person 05");
    defineAField("NOTE");
    Shot("7-after-define-fields");
    EXPECT_EQ(NameShown(program, pane, "Person 05"), "Person 05") << "the form left the record it was on";
    typeCity("Lisbon");
    std::string expected = Records();
    {
        std::istringstream in(expected);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 40u) << expected;
        EXPECT_EQ(lines[4], "5|Lisbon") << "the edit went elsewhere";
        EXPECT_EQ(lines[0], "1|Denver") << "record 1 changed";
    }

    // Sorted by AGE descending, record 2 of the sort; a field added again.
    const std::vector<std::string> byAge = Sqlite("SELECT NAME FROM people ORDER BY AGE DESC, rowid");
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + kAgeX, pane.top + kAgeY), 0);
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of AGE";
    ASSERT_EQ(x.Key("ctrl+shift+F9"), 0);
    ASSERT_EQ(Command(program, 4398), 1) << "the sort did not run";
    ASSERT_EQ(x.Key("ctrl+Down"), 0);
    ASSERT_EQ(Command(program, 4409), 1);
    ASSERT_EQ(NameShown(program, pane, byAge[1]), byAge[1]);
    defineAField("MORE");
    EXPECT_EQ(NameShown(program, pane, byAge[1]), byAge[1]) << "the sorted set's record is not shown";
    typeCity("Porto");
    const int id = std::stoi(byAge[1].substr(7));
    EXPECT_NE(Records().find(std::to_string(id) + "|Porto\n"), std::string::npos) << Records();
    Shot("8-sorted-after-define-fields");

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const size_t windows = x.Mapped().size();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "closing the changed document asked nothing";
    ASSERT_EQ(x.Key("n"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
