// The spelling check on a private Xvfb server: a python3-dbf table whose
// NOTE holds "We recieve letters"; NOTE clicked into, Tools > Spelling, OK
// in the scope dialog; the check dialog shows the word with hunspell's
// first suggestion in its box (screenshot kept), Change puts it into the
// field, OK closes the completion dialog and Enter commits: python3-dbf
// reads "We receive letters". Then Edit > Replace: "LETTERS" (capitals,
// without match case) replaced by "notes" with Replace all, confirmed, the
// report of one replacement, committed and read back. Each key and click is
// sent once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testing/debian_python.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace spell_xvfb {

using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(4,0); NOTE C(40)', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append((1, 'We recieve letters'))
t.append((2, 'Second note'))
t.close()
)";
constexpr char kReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
print(t[0].note.strip())
t.close()
)";
// NOTE's value box from the view pane's corner (the default form: one field
// a line inside the quarter-inch margin, ID first).
constexpr int kNoteX = 24 + 150, kNoteY = 24 + 32;

class SpellOnXvfb : public ProgramOnXvfb {
protected:
    SpellOnXvfb() : ProgramOnXvfb("spell", 181, "dbf") {}
    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/share/hunspell/en_US.dic", R_OK), 0) << "hunspell-en-us is missing (scripts/packages.txt)";
        table = (home / "data" / "NOTES.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
        std::ofstream(home / "reader.py") << kReader;
        // The machine switch that offers the spelling command, as an
        // installation with the spell engine sets it.
        std::ofstream(home / "registry-machine.ini") << "[Software\\Quarn\\Vellomar\\99.0\\Preferences]\n"
                                                        "\"Switch1\"=dword:0x00000001\n";
    }
    std::string Note() {
        std::string text = Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + table);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Shot(const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root spell-xvfb-" + std::string(name) + ".png");
    }
    // The program started on the table, its pane settled, and NOTE's edit
    // begun by a click.
    void StartEditingNote(DrivenProgram& program) {
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), table}, Environment()) &&
                    program.WaitLine("frame ready") && x.AwaitFocus(kTitle))
            << "the program did not come up";
        auto painted = program.WaitLine("view pane painted");
        ASSERT_TRUE(painted);
        while (auto again = program.WaitLine("view pane painted", std::chrono::seconds(2))) painted = again;
        std::istringstream line(painted->substr(std::string("view pane painted").size()));
        const ScreenRect pane = ParseRect(line);
        ASSERT_GT(pane.width(), 0);

        program.Drain();
        ASSERT_EQ(x.Click(pane.left + kNoteX, pane.top + kNoteY), 0);
        ASSERT_TRUE(program.WaitLine("field edit begun")) << "no edit of NOTE";
    }
    std::string table;
};

TEST_F(SpellOnXvfb, AMisspeltWordIsChangedToHunspellsSuggestionAndCommitted) {
    DrivenProgram program;
    StartEditingNote(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("Return"), 0);  // Spelling is the first entry
    const bool scope = x.AwaitFocus("Check Spelling");
    Shot("1-scope");
    ASSERT_TRUE(scope) << "the scope dialog did not come";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return x.WindowRect("Spelling").has_value(); })) << "the check dialog did not come";
    ASSERT_TRUE(x.AwaitFocus("Spelling"));
    Shot("2-check");
    EXPECT_EQ(Note(), "We recieve letters") << "nothing is written before the user's command";
    ASSERT_EQ(x.Key("alt+c"), 0);
    ASSERT_TRUE(x.AwaitFocus("Spelling Complete")) << "the completion dialog did not come";
    Shot("3-complete");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(Await([&] { return Note() == "We receive letters"; })) << "python3-dbf reads: " << Note();
    Shot("4-committed");
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Edit > Replace over the field being edited: "letters" found and replaced
// by "notes" with Replace all (confirmed), the report, Enter commits.
TEST_F(SpellOnXvfb, ReplaceAllInTheFieldBeingEditedIsCommitted) {
    DrivenProgram program;
    StartEditingNote(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(x.Key("Home"), 0);
    ASSERT_EQ(x.Key("alt+e"), 0);
    ASSERT_EQ(x.Key("e"), 0);
    const bool asked = x.AwaitFocus("Find and Replace");
    Shot("5-find");
    ASSERT_TRUE(asked) << "the find dialog did not come";
    ASSERT_EQ(x.Tool({"type", "LETTERS"}), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Tool({"type", "notes"}), 0);
    Shot("5-typed");
    const size_t windows = x.Mapped().size();
    // Replace All stands fourth on the right (the dialog's own font: 90
    // pixels down, 341 across from its corner).
    const auto dialog = x.WindowRect("Find and Replace");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + 341, dialog->top + 90), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "Replace all asked nothing";
    Shot("6-confirm");
    ASSERT_EQ(x.Key("Return"), 0);   // Yes
    ASSERT_TRUE(Await([&] { return x.FocusOn("Find and Replace") && x.Mapped().size() == windows; }))
        << "no report";
    Shot("7-report");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    EXPECT_EQ(Note(), "We recieve letters") << "nothing is written before the commit";
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(Await([&] { return Note() == "We recieve notes"; })) << "python3-dbf reads: " << Note();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace spell_xvfb
