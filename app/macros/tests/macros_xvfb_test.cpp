// The program on a private Xvfb server with real X input: a document over a
// table python3-dbf wrote, whose start-up macro "Open" is a Message step
// titled with a field of the current record, then Records next. Opened from
// the command line, the box shows record 1's value and Enter makes record 2
// current; the Macros dialog deletes one macro and runs the one chosen in
// its list; saved from the File menu and reopened, the document runs its
// start-up macro again and lists the macros as they were saved. A macro of
// Tab steps that runs itself again ends at the stop dialog's button.
// Screenshots are kept beside the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(4):
    t.append((i + 1, 'Customer %d' % (i + 1), 10.5 * (i + 1)))
t.close()
)";

class MacrosOnXvfb : public ProgramOnXvfb {
protected:
    MacrosOnXvfb() : ProgramOnXvfb("macros", 195, "dbf") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const std::string table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
        ASSERT_EQ(std::system((test_paths::Path("WRITE_DOCUMENT") + " " + table + " >/dev/null").c_str()), 0);
        document = home / "data" / "ORDERS.VLM";
        ASSERT_TRUE(fs::exists(document));
    }
    void Shot(const std::string& name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root macros-xvfb-" + name + ".png");
    }
    // Starts the program on the document; true when it was opened.
    bool Open(DrivenProgram& program, const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<std::string> environment = Environment();
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        if (!program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, environment))
            return false;
        if (!program.WaitLine("frame ready")) return false;
        const auto opened = program.WaitLine("document open");
        EXPECT_EQ(opened.value_or("<not opened>"),
                  "document open " + document.string() + " tables 1 first ORDERS records 4");
        return opened.has_value();
    }
    // The start-up macro's box, titled with record 1's customer; Enter
    // closes it and the macro's next step makes record 2 current.
    void StartUpMacroRuns(DrivenProgram& program, const std::string& shot) {
        ASSERT_TRUE(x.AwaitFocus("Customer 1")) << "no box titled with record 1's value";
        Shot(shot);
        program.Drain();
        ASSERT_EQ(x.Key("Return"), 0);
        const auto moved = program.WaitLine("browse command 4409 ");
        EXPECT_EQ(moved.value_or("<no move>"), "browse command 4409 result 1 record 2");
        EXPECT_TRUE(x.AwaitFocus(kTitle));
    }
    // Tools > Define Macros; End chooses the last macro listed (first
    // deleted when `deleteLast`), Run runs it: "Next" makes record 3 current.
    void RunLastMacro(DrivenProgram& program, bool deleteLast) {
        MenuKeys(program, "alt+t", "d");
        ASSERT_TRUE(x.AwaitFocus("Macros")) << "no Macros dialog";
        if (deleteLast) {
            Shot("2-macros-dialog");
            ASSERT_EQ(x.Key("End"), 0);
            ASSERT_EQ(x.Key("alt+d"), 0);
            ASSERT_TRUE(Await([&] { return !x.FocusOn("Macros"); })) << "Delete asked nothing";
            Shot("3-delete-question");
            ASSERT_EQ(x.Key("Return"), 0);
            ASSERT_TRUE(x.AwaitFocus("Macros")) << "the question did not go back to the dialog";
        }
        ASSERT_EQ(x.Key("End"), 0);
        program.Drain();
        ASSERT_EQ(x.Key("alt+r"), 0);
        const auto ran = program.WaitLine("browse command ");
        EXPECT_EQ(ran.value_or("<no move>"), "browse command 4409 result 1 record 3");
        EXPECT_TRUE(x.AwaitFocus(kTitle));
    }
    void MenuKeys(DrivenProgram& program, const char* menu, const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key(menu), 0);
        ASSERT_TRUE(program.WaitLine("menu popup")) << menu << " did not drop";
        ASSERT_EQ(x.Key(key), 0);
    }
    // Await that reads the program's output meanwhile.
    bool AwaitReading(DrivenProgram& program, const std::function<bool()>& done) {
        return Await([&] {
            program.WaitLine("\x01", std::chrono::milliseconds(50));
            return done();
        });
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    }

    fs::path document;
};

TEST_F(MacrosOnXvfb, TheStartUpMacroAndTheMacrosDialogRunAndTheMacrosOutliveASave) {
    {
        DrivenProgram program;
        ASSERT_TRUE(Open(program)) << "the document did not open";
        StartUpMacroRuns(program, "1-startup-box");
        if (HasFatalFailure()) return;

        // Tools > Define Macros lists "Open", "Tabs", "Next" and "Gone": End chooses
        // "Gone", Delete and Enter (Yes) take it away; End then chooses
        // "Next", and Run runs it: record 3.
        RunLastMacro(program, true);
        if (HasFatalFailure()) return;

        // File > Save writes the document.
        const auto before = fs::last_write_time(document);
        MenuKeys(program, "alt+f", "s");
        EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != before; })) << "File > Save wrote nothing";
        Quit(program);
    }
    // Reopened: the saved start-up macro runs again, and the last macro
    // the dialog lists is "Next" (were "Gone" still there, Run would go to
    // record 1).
    DrivenProgram program;
    ASSERT_TRUE(Open(program)) << "the saved document did not open";
    StartUpMacroRuns(program, "4-reopened-box");
    if (HasFatalFailure()) return;
    RunLastMacro(program, false);
    Quit(program);
}

// Shift held while the document opens: the start-up macro does not run, no
// box shows and record 1 stays current.
TEST_F(MacrosOnXvfb, ShiftHeldAtTheOpenSkipsTheStartUpMacro) {
    ASSERT_EQ(x.Tool({"keydown", "shift"}), 0);
    DrivenProgram program;
    const bool opened = Open(program);
    ASSERT_EQ(x.Tool({"keyup", "shift"}), 0);
    ASSERT_TRUE(opened) << "the document did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "something other than the frame took the keyboard";
    Shot("5-shift-held");
    program.Drain();
    ASSERT_EQ(x.Key("ctrl+Home"), 0);
    const auto line = program.WaitLine("browse command ");
    EXPECT_EQ(line.value_or("<no move>"), "browse command 4411 result 1 record 1");
    EXPECT_FALSE(x.WindowRect("Customer 1")) << "the start-up macro's box showed";
    Quit(program);
}

// "Tabs" moves through the fields 100 times a step and runs itself again:
// the Stop button of the floating dialog ends the run once the step in hand
// has made its moves, and no field moves afterwards. Every move is written
// out, so the program's output is read while waiting: a full pipe would hold
// the program before it reads the click.
TEST_F(MacrosOnXvfb, TheStopButtonEndsARunOfTabSteps) {
    DrivenProgram program;
    ASSERT_TRUE(Open(program)) << "the document did not open";
    StartUpMacroRuns(program, "6-startup-box");
    if (HasFatalFailure()) return;
    MenuKeys(program, "alt+t", "d");
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "no Macros dialog";
    ASSERT_EQ(x.Key("Home"), 0);
    ASSERT_EQ(x.Key("Down"), 0);
    program.Drain();
    const size_t runBegins = program.seen().size();
    ASSERT_EQ(x.Key("alt+r"), 0);
    std::optional<ScreenRect> stop;
    ASSERT_TRUE(AwaitReading(program, [&] { return (stop = x.WindowRect("Macro")).has_value(); })) << "no stop dialog";
    ASSERT_TRUE(program.WaitLine("field edit begun")) << "the Tab steps moved through no field";
    Shot("7-stop-dialog");
    // The Stop button: centred, 15 of the dialog's 44 units above its
    // bottom; the dialog is 160 units wide, and a unit is 13/12 as high
    // as it is wide at the dialog's font.
    const long unitsHigh = 15 * stop->width() * 13 / (160 * 12);
    ASSERT_EQ(x.Click(stop->cx(), stop->bottom - 3 - unitsHigh), 0)
        << "stop dialog at " << stop->left << "," << stop->top << " to " << stop->right << "," << stop->bottom;
    EXPECT_TRUE(AwaitReading(program, [&] { return !x.WindowRect("Macro"); })) << "Stop left the dialog up";
    // The run's lines so far (the list grows as more are read).
    const auto since = [&] { return program.seen().begin() + static_cast<std::ptrdiff_t>(runBegins); };
    const auto isEnd = [](const std::string& line) { return line.starts_with("macro run ended "); };
    ASSERT_TRUE(AwaitReading(program, [&] { return std::any_of(since(), program.seen().end(), isEnd); }))
        << "the run went on";
    const auto& lines = program.seen();
    const auto from = since(), end = std::find_if(from, lines.end(), isEnd);
    EXPECT_EQ(*end, "macro run ended -1");
    // Each step made all its moves, the stopped one too; none came after.
    const auto isMove = [](const std::string& line) { return line.starts_with("field edit begun"); };
    const auto moves = std::count_if(from, end, isMove);
    EXPECT_GE(moves, 100);
    EXPECT_EQ(moves % 100, 0) << moves << " moves";
    EXPECT_EQ(std::count_if(end, lines.end(), isMove), 0) << "a field moved after the stop";
    EXPECT_FALSE(program.WaitLine("field edit begun", std::chrono::milliseconds(1500))) << "a field moved after the stop";
    Quit(program);
}

// New in the Macros dialog opens the definition on a new macro of one View
// step; Enter stores it and the Macros dialog lists it last, where Run runs
// it: the run ends without a record move (the last macro before it, "Gone",
// goes to the first record).
TEST_F(MacrosOnXvfb, ANewMacroDefinedInTheDialogIsStoredAndRuns) {
    DrivenProgram program;
    ASSERT_TRUE(Open(program)) << "the document did not open";
    StartUpMacroRuns(program, "8-startup-box");
    if (HasFatalFailure()) return;
    MenuKeys(program, "alt+t", "d");
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "no Macros dialog";
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_TRUE(x.AwaitFocus("Define Macro")) << "New opened no definition";
    Shot("9-define-macro");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "OK did not go back to the Macros dialog";
    Shot("10-stored");
    ASSERT_EQ(x.Key("End"), 0);
    program.Drain();
    const size_t runBegins = program.seen().size();
    ASSERT_EQ(x.Key("alt+r"), 0);
    const auto ended = program.WaitLine("macro run ended ");
    EXPECT_EQ(ended.value_or("<no run>"), "macro run ended 0");
    const auto seen = program.seen();
    EXPECT_TRUE(std::none_of(seen.begin() + static_cast<std::ptrdiff_t>(runBegins), seen.end(),
                             [](const std::string& line) { return line.starts_with("browse command "); }))
        << "the run moved a record: the new macro was not the one run";
    MenuKeys(program, "alt+f", "s");
    Quit(program);
}

// A macro built in the definition window with the mouse and keys: its View
// step; a Find step whose find is typed into the view (ID 2, Enter); a
// Message step titled with a field of the record; a Dial step of the ID.
// Stored with OK and run from the Macros dialog, the box carries the found
// record's customer, the found set holds that one record, and a recording
// xdg-open on PATH is handed "tel:2".
TEST_F(MacrosOnXvfb, AFindByExampleAMessageAndADialDefinedInTheWindowRunWithTheFoundRecord) {
    // A desktop dialer that notes the link it is handed.
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    const fs::path dialed = home / "dialed";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << dialed.string() << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    DrivenProgram program;
    ASSERT_TRUE(Open(program, {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")}))
        << "the document did not open";
    StartUpMacroRuns(program, "11-startup-box");
    if (HasFatalFailure()) return;
    MenuKeys(program, "alt+t", "d");
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "no Macros dialog";
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_TRUE(x.AwaitFocus("Define Macro")) << "New opened no definition";
    const auto window = x.WindowRect("Define Macro");
    ASSERT_TRUE(window.has_value());
    // Places in the window: the page's dialog units are 1.5 by 1.625
    // pixels, the client area 2 by 20 pixels into the window; grid rows
    // are 18 pixels high from 82.
    const auto at = [&](long dx, long dy) { return x.Click(window->left + dx, window->top + dy); };
    const auto typeIntoRow = [&](long row, const char* typeName) {
        ASSERT_EQ(at(65, 82 + 18 * row), 0);
        ASSERT_EQ(x.Key("F2"), 0);
        ASSERT_EQ(x.Tool({"type", typeName}), 0);
    };
    typeIntoRow(1, "fi");
    // Run a stored find, a new one, typed into the view.
    ASSERT_EQ(at(330, 83), 0);
    ASSERT_EQ(at(486, 111), 0);
    ASSERT_TRUE(Await([&] { return !x.FocusOn("Define Macro"); })) << "New asked nothing";
    Shot("12-how-new-find");
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_TRUE(Await([&] { return !x.Named("Define Macro"); })) << "the definition did not step aside";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Tool({"type", "2"}), 0);
    Shot("13-find-request");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Define Macro")) << "Enter did not go back to the definition";
    typeIntoRow(2, "mes");
    ASSERT_EQ(at(382, 79), 0);
    ASSERT_EQ(x.Key("ctrl+End"), 0);
    ASSERT_EQ(x.Tool({"type", " <<10002>>"}), 0);
    Shot("14-message-step");
    // Dial: the page offers the table's first field, ID.
    typeIntoRow(3, "di");
    ASSERT_EQ(at(465, 329), 0);
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "OK did not store the macro";
    ASSERT_EQ(x.Key("End"), 0);
    program.Drain();
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_TRUE(x.AwaitFocus("Message Customer 2")) << "no box titled with the found record's customer";
    Shot("15-message-box");
    ASSERT_EQ(x.Key("Return"), 0);
    const auto ended = program.WaitLine("macro run ended ");
    EXPECT_EQ(ended.value_or("<no run>"), "macro run ended 0");
    ASSERT_TRUE(Await([&] { return fs::exists(dialed) && fs::file_size(dialed) > 0; })) << "nothing was dialed";
    std::ifstream dialedIn(dialed);
    std::string link;
    std::getline(dialedIn, link);
    EXPECT_EQ(link, "tel:2") << "the found record's ID as one argument";
    // The found set's last record is its first: one record was found.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("ctrl+End"), 0);
    const auto last = program.WaitLine("browse command 4412 ");
    EXPECT_EQ(last.value_or("<no move>"), "browse command 4412 result 1 record 1");
    MenuKeys(program, "alt+f", "s");
    Quit(program);
}

// The definition window from the keyboard alone: Tab from the name goes to
// the step grid, Ctrl+Tab from the grid (or its type list) to the shown
// page and back. Two Records steps are chosen there: Down on the page moves
// the page's radio button, Down in the grid moves to the next row, so the
// options stored (read back from the saved document through python3-olefile)
// show where each key went.
TEST_F(MacrosOnXvfb, CtrlTabMovesBetweenTheStepGridAndTheShownPage) {
    DrivenProgram program;
    ASSERT_TRUE(Open(program)) << "the document did not open";
    StartUpMacroRuns(program, "16-startup-box");
    if (HasFatalFailure()) return;
    MenuKeys(program, "alt+t", "d");
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "no Macros dialog";
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_TRUE(x.AwaitFocus("Define Macro")) << "New opened no definition";
    // The name field has the focus and the name offered for a new macro.
    ASSERT_EQ(x.Key("Tab"), 0);
    for (int radioDowns : {1, 2}) {
        ASSERT_EQ(x.Key("F2"), 0);
        ASSERT_EQ(x.Tool({"type", "rec"}), 0);
        ASSERT_EQ(x.Key("ctrl+Tab"), 0);
        for (int i = 0; i < radioDowns; ++i) ASSERT_EQ(x.Key("Down"), 0);
        Shot("17-page-keys-" + std::to_string(radioDowns));
        ASSERT_EQ(x.Key("ctrl+Tab"), 0);
        ASSERT_EQ(x.Key("Down"), 0);
    }
    // A Sort step in the third row shows its field list beside the radios.
    ASSERT_EQ(x.Key("F2"), 0);
    ASSERT_EQ(x.Tool({"type", "so"}), 0);
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Shot("18-three-steps-sort-page");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "Enter did not store the macro";
    ASSERT_EQ(x.Key("Escape"), 0);
    MenuKeys(program, "alt+f", "s");
    Quit(program);
    const std::string checked =
        Run("/usr/bin/python3 " + test_paths::Path("MACRO_CHECKER") + " check '" + document.string() + "'");
    EXPECT_NE(checked.find("macro New Macro index 4 flags 0x0 key 0: 10:option 520 ; 10:option 530 ; 24\n"),
              std::string::npos)
        << checked;
}

}  // namespace
