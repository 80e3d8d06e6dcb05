// The program on a private Xvfb server: a click into the first field of the
// default form, Tab to the next, a typed value read back from the desktop
// clipboard, Tab on to the next record committing it (python3-dbfread reads
// the file while the program runs), and Alt+F4 ending with 0 and nothing
// else changed. Each key and click is sent once and its effect checked
// before the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
// The default form starts inside the page's margin: the built-in PDF
// printer, the default in the test's home, keeps a quarter inch round the
// sheet (24 pixels on the 96-dpi screen).
constexpr int kFormMargin = 24;
using debian_python::kPython;
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(20); CITY C(20); AGE N(3,0)', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in [('Ann', 'Boston', 31), ('Bob', 'Denver', 42), ('Cy', 'Austin', 27)]:
    t.append(row)
t.close()
)";
constexpr char kReader[] = R"(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):
    print('|'.join(str(v).strip() for v in r.values()))
)";

class FieldEditOnXvfb : public ProgramOnXvfb {
protected:
    FieldEditOnXvfb() : ProgramOnXvfb("fieldedit", 163, "dbf, dbfread", true) {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        std::ofstream(home / "reader.py") << kReader;
        table = (home / "data" / "PEOPLE.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
    }
    std::string Records() { return Run(std::string(kPython) + " " + (home / "reader.py").string() + " " + table); }
    std::string Clipboard() {
        return Run("DISPLAY=" + server.Display() + " timeout 5 /usr/bin/xclip -o -selection clipboard");
    }
    // The object index of the next "field edit begun" line.
    static int Begun(DrivenProgram& program) {
        auto line = program.WaitLine("field edit begun");
        if (!line) return 0;
        std::istringstream in(line->substr(std::string("field edit begun").size()));
        int object = 0;
        in >> object;
        return object;
    }

    // The program started on `table`, its frame focused; the view pane's
    // place once it has settled.
    void StartOnTable(DrivenProgram& program, ScreenRect* pane) {
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        auto painted = program.WaitLine("view pane painted");
        ASSERT_TRUE(painted) << "the view pane did not paint";
        // The idle task places the view tab bar over the pane after its first
        // paint: the pane has its place once it paints no more for a while.
        while (auto again = program.WaitLine("view pane painted", std::chrono::milliseconds(1500))) painted = again;
        std::istringstream paneLine(painted->substr(std::string("view pane painted").size()));
        *pane = ParseRect(paneLine);
    }

    std::string table;
};

TEST_F(FieldEditOnXvfb, AValueTypedIntoAFieldIsCommittedWhenTabLeavesTheRecord) {
    DrivenProgram program;
    ScreenRect pane{};
    ASSERT_NO_FATAL_FAILURE(StartOnTable(program, &pane));

    // The default form's first field (NAME) holds the top of the pane.
    ASSERT_EQ(x.Click(pane.left + kFormMargin + 150, pane.top + kFormMargin + 9), 0);
    const int name = Begun(program);
    ASSERT_NE(name, 0) << "no field edit began after a click into the first field";
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(program.WaitLine("field edit ended")) << "Tab did not end the edit";
    const int city = Begun(program);
    ASSERT_NE(city, 0) << "Tab did not begin the next field";
    EXPECT_NE(city, name);

    ASSERT_EQ(x.Tool({"type", "Tulsa"}), 0);   // the whole text was selected
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Key("ctrl+c"), 0);
    EXPECT_TRUE(Await([&] { return Clipboard() == "Tulsa"; })) << "the clipboard holds \"" << Clipboard() << "\"";
    EXPECT_EQ(Records(), "Ann|Boston|31\nBob|Denver|42\nCy|Austin|27\n") << "nothing is written while typing";

    ASSERT_EQ(x.Key("Tab"), 0);   // to AGE: the same record
    ASSERT_NE(Begun(program), 0);
    EXPECT_EQ(Records(), "Ann|Boston|31\nBob|Denver|42\nCy|Austin|27\n");
    ASSERT_EQ(x.Key("Tab"), 0);   // past the last field: the next record's first field
    EXPECT_EQ(Begun(program), name);
    EXPECT_TRUE(Await([&] { return Records() == "Ann|Tulsa|31\nBob|Denver|42\nCy|Austin|27\n"; }))
        << "python3-dbfread reads:\n" << Records();

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(Records(), "Ann|Tulsa|31\nBob|Denver|42\nCy|Austin|27\n") << "only the committed change";
}

// A commit the field refuses shows its message; keys pressed while the
// message is open go to the message, not into the field or the record.
// OK leaves the user in the field with the refused text, Escape reverts,
// and the file keeps the old values throughout.
TEST_F(FieldEditOnXvfb, KeysPressedWhileARefusalIsShownChangeNothing) {
    static constexpr char kDates[] = R"(
import dbf, sys, datetime
t = dbf.Table(sys.argv[1], 'NAME C(20); BORN D', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in [('Ann', datetime.date(1980, 5, 17)), ('Bob', datetime.date(1975, 1, 2))]:
    t.append(row)
t.close()
)";
    table = (home / "data" / "BORN.DBF").string();
    ASSERT_EQ(RunPython("dates.py", kDates, table), 0);
    const std::string before = "Ann|1980-05-17\nBob|1975-01-02\n";
    ASSERT_EQ(Records(), before);
    DrivenProgram program;
    ScreenRect pane{};
    ASSERT_NO_FATAL_FAILURE(StartOnTable(program, &pane));
    const auto shot = [&](const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root fieldedit-xvfb-" + std::string(name) + ".png");
    };

    // BORN is the default form's second field, one line below NAME.
    ASSERT_EQ(x.Click(pane.left + kFormMargin + 150, pane.top + kFormMargin + 32), 0);
    ASSERT_NE(Begun(program), 0) << "no edit of BORN";
    ASSERT_EQ(x.Key("Home"), 0);
    ASSERT_EQ(x.Key("shift+End"), 0);
    ASSERT_EQ(x.Tool({"type", "2/30/1990"}), 0);
    const size_t windows = x.Mapped().size();
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "the refused date showed no message";
    shot("refused-date");
    // Typed and Tab while the message is open: nothing reaches the record.
    ASSERT_EQ(x.Tool({"type", "1/1/2000"}), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Key("shift+Tab"), 0);   // back to OK
    EXPECT_EQ(Records(), before) << "a key pressed under the message wrote the record";
    EXPECT_FALSE(program.Exit(std::chrono::milliseconds(300)));
    ASSERT_EQ(x.Key("Return"), 0);   // OK
    ASSERT_TRUE(program.WaitLine("field edit refused")) << "OK did not go back to the refused field";
    ASSERT_TRUE(Await([&] { return x.Mapped().size() == windows; })) << "the message stayed";
    shot("back-in-the-field");
    EXPECT_EQ(Records(), before);
    ASSERT_EQ(x.Key("Escape"), 0);   // the typing reverted
    ASSERT_TRUE(program.WaitLine("field edit ended")) << "Escape did not end the edit";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(Records(), before) << "the refused date reached the file";
}

}  // namespace
