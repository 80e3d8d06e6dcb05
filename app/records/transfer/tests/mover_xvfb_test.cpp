// File > Import and Export > Move Fields to a New Table in the program on a
// private Xvfb server with real X input: a field of the open dBASE table
// (written by python3-dbf) is chosen and moved into a new table in a typed
// folder, whose file python3-dbf then reads, led by the join field.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace mover_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kMover[] = "Move Fields to a New Table";
constexpr char kTableWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(30); CITY C(30); AMOUNT N(10,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in (('Ann', 'Paris', 12.5), ('Bob', 'Oslo', -3.25), ('Cy', 'Lima', 1000.01)):
    t.append(row)
t.close()
)";
// Every table file of a folder: its name, its field names and its rows.
constexpr char kFolderReader[] = R"(
import dbf, os, sys
for name in sorted(os.listdir(sys.argv[1])):
    if not name.lower().endswith('.dbf'):
        continue
    t = dbf.Table(os.path.join(sys.argv[1], name))
    t.open(dbf.READ_ONLY)
    print(name.upper(), t.field_names)
    for r in t:
        print('|'.join(str(v).strip() for v in r))
    t.close()
)";

class MoverOnXvfb : public ProgramOnXvfb {
protected:
    MoverOnXvfb() : ProgramOnXvfb("mover", 187, "dbf") {}
};

TEST_F(MoverOnXvfb, MovingAFieldFromTheMenuWritesANewTableLedByTheJoinField) {
    const fs::path table = home / "data" / "PEOPLE.DBF";
    const fs::path split = home / "split";
    fs::create_directories(split);
    ASSERT_EQ(RunPython("table.py", kTableWriter, table.string()), 0);
    const auto shot = [&](const std::string& name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " +
            (fs::current_path() / ("mover-xvfb-" + name + ".png")).string());
    };

    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", table.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("m"), 0);
    ASSERT_EQ(x.Key("m"), 0);
    if (!x.AwaitFocus(kMover)) {
        shot("0-no-dialog");
        FAIL() << "no field mover dialog";
    }
    // The table box has the focus; the fields list follows it. CITY is
    // chosen by its first letter and moved.
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Key("c"), 0);
    ASSERT_EQ(x.Key("alt+m"), 0);
    // The folder check box is checked: twice on it leaves it so and gives
    // it the focus, and the folder box follows it.
    ASSERT_EQ(x.Key("alt+d"), 0);
    ASSERT_EQ(x.Key("alt+d"), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Key("End"), 0);
    ASSERT_EQ(x.Key("shift+Home"), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "5", split.string()}), 0);
    shot("1-chosen");
    ASSERT_EQ(x.Key("Return"), 0);
    // The message that the table was made and joined, over the frame.
    ASSERT_TRUE(Await([&] { return !x.FocusOn(kMover) && !x.FocusOn(kTitle); })) << "no message came";
    shot("2-made");
    ASSERT_EQ(x.Key("Return"), 0);
    const auto ran = program.WaitLine("browse command 4008");
    ASSERT_TRUE(ran) << "the command did not end";
    EXPECT_NE(ran->find("result 1"), std::string::npos) << *ran;
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // The view browses its records again: the next one comes.
    ASSERT_EQ(x.Key("ctrl+Down"), 0);
    const auto next = program.WaitLine("browse command 4409");
    ASSERT_TRUE(next) << "no next record";
    EXPECT_NE(next->find("result 1 record 2"), std::string::npos) << *next;
    shot("3-next");
    // The document gained a table: the question whether to keep it is
    // answered No; the new table's file stays.
    ASSERT_EQ(x.Key("alt+F4"), 0);
    if (!program.Exit(std::chrono::seconds(5))) {
        shot("4-closing");
        x.Key("n");
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    std::ofstream(home / "reader.py") << kFolderReader;
    const std::string reader = std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " ";
    EXPECT_EQ(Run(reader + split.string()), "CITY.DBF ['name', 'city']\nAnn|Paris\nBob|Oslo\nCy|Lima\n")
        << "the join field first, then the moved field, for every record";
    EXPECT_EQ(Run(reader + (home / "data").string()),
              "PEOPLE.DBF ['name', 'city', 'amount']\nAnn|Paris|12.5\nBob|Oslo|-3.25\nCy|Lima|1000.01\n")
        << "the table the fields came from keeps every field and value";
}

}  // namespace mover_xvfb
