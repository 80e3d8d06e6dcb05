// Find mode in a worksheet, on a private Xvfb server with real X input,
// over a table written by python3-dbf: Ctrl+F turns the grid's rows into
// find requests (the status bar says "Find"), Escape gives a typed request
// up with the records back, and a condition typed into a cell and Enter
// show only the records found. Delete Found Records then deletes those
// records alone after the question, Show All brings the others back, a
// value still in edit is written when Ctrl+F enters find mode, an
// operator chosen from the Records menu goes into the request's cell, Find
// Again brings that typed find back as requests to run again, and
// python3-dbfread reads the file at each step.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace views_xvfb;

constexpr char kCitiesWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i, name in enumerate(['Lyon', 'Paris', 'Lyon', 'Nice', 'Lyon', 'Paris']):
    t.append((i + 1, name))
t.close()
)";

constexpr char kCitiesReader[] = R"(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp437'):
    print('|'.join(str(v).strip() for v in r.values()))
)";

class WorksheetFindOnXvfb : public ProgramOnXvfb {
protected:
    WorksheetFindOnXvfb() : ProgramOnXvfb("sheetfind", 431, "dbf, dbfread") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        std::ofstream(home / "reader.py") << kCitiesReader;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kCitiesWriter, table), 0);
    }
    std::string Records() {
        return Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + table);
    }
    // The first column down the worksheet's first rows, from the next paint
    // that shows `wanted` (or the last one seen).
    std::string FirstColumnAfter(DrivenProgram& program, const std::string& wanted) {
        std::string last = "<not painted>";
        while (auto line = program.WaitLine("worksheet first column", std::chrono::seconds(5))) {
            last = line->substr(std::string("worksheet first column ").size());
            if (last == wanted) break;
        }
        return last;
    }
    std::string ModeAfter(DrivenProgram& program, const std::string& wanted) {
        std::string last = "<no mode text>";
        while (auto line = program.WaitLine("status mode text", std::chrono::seconds(5))) {
            last = line->substr(std::string("status mode text ").size());
            if (last == wanted) break;
        }
        return last;
    }
    std::string table;
};

TEST_F(WorksheetFindOnXvfb, AConditionTypedIntoACellShowsTheRecordsFoundAndEscapeBringsAllBack) {
    const std::string before = "1|Lyon\n2|Paris\n3|Lyon\n4|Nice\n5|Lyon\n6|Paris\n";
    ASSERT_EQ(Records(), before);
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(program.WaitLine("view pane painted"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_EQ(program.WaitLine("view command").value_or("<no view>"), "view command 4702 shows Worksheet 1");
    std::optional<std::string> painted = program.WaitLine("worksheet painted");
    ASSERT_TRUE(painted) << "the worksheet was not painted";
    while (auto later = program.WaitLine("worksheet painted", std::chrono::milliseconds(700))) painted = later;
    // A click into the first cell gives the grid the keys.
    std::istringstream placed(painted->substr(painted->find(" body ") + 6));
    long left = 0, top = 0;
    placed >> left >> top;
    ASSERT_EQ(x.Click(static_cast<int>(left + 10), static_cast<int>(top + 7)), 0);
    ASSERT_TRUE(program.WaitLine("grid current cell 0 0"));

    // Ctrl+F: one empty request row; a number typed there and Escape give
    // the request up, and the six records are back with nothing written.
    ASSERT_EQ(x.Key("ctrl+f"), 0);
    if (!program.WaitLine("grid rows restarted for find requests")) {
        std::string lines;
        for (const std::string& l : program.seen()) lines += l + "\n";
        ADD_FAILURE() << "the grid shows no find requests; the program said:\n"
                      << lines.substr(lines.size() > 4000 ? lines.size() - 4000 : 0);
    }
    EXPECT_EQ(ModeAfter(program, "Find"), "Find");
    EXPECT_EQ(FirstColumnAfter(program, ""), "") << "the request row is empty";
    ASSERT_EQ(x.Tool({"type", "4"}), 0);
    EXPECT_TRUE(program.WaitLine("grid cell edit begun"));
    ASSERT_EQ(x.Key("Escape"), 0);
    EXPECT_TRUE(program.WaitLine("grid find requests given up"));
    EXPECT_EQ(ModeAfter(program, "Browse"), "Browse");
    EXPECT_EQ(FirstColumnAfter(program, "1|2|3|4"), "1|2|3|4");
    EXPECT_EQ(Records(), before);

    // Ctrl+F again, "Lyon" typed into the request's CUSTOMER cell and Enter:
    // the grid shows the three records found.
    ASSERT_EQ(x.Key("ctrl+f"), 0);
    EXPECT_TRUE(program.WaitLine("grid rows restarted for find requests"));
    EXPECT_EQ(ModeAfter(program, "Find"), "Find");
    ASSERT_EQ(x.Key("Right"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 1 0")) << "Right did not reach the request's CUSTOMER cell";
    ASSERT_EQ(x.Tool({"type", "Lyon"}), 0);
    EXPECT_TRUE(program.WaitLine("grid cell edit begun"));
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-find-xvfb-request.png");
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("grid find run")) << "Enter ran no find";
    EXPECT_EQ(ModeAfter(program, "Browse"), "Browse");
    EXPECT_EQ(FirstColumnAfter(program, "1|3|5"), "1|3|5");
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-find-xvfb-found.png");
    EXPECT_EQ(Records(), before) << "a find writes nothing";

    // Delete Found Records asks first; Yes deletes the three found alone.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    ASSERT_EQ(x.Key("o"), 0);
    const auto question = [&] {
        for (const ScreenRect& r : x.Mapped())
            if (r.width() > 250 && r.height() < 160) return true;
        return false;
    };
    ASSERT_TRUE(Await(question)) << "Delete Found Records asked nothing";
    ASSERT_EQ(x.Key("y"), 0);
    EXPECT_TRUE(program.WaitLine("grid found set deleted"));
    EXPECT_TRUE(Await([&] { return Records() == "2|Paris\n4|Nice\n6|Paris\n"; }))
        << "python3-dbfread reads:\n" << Records();

    // Show All brings the records left back into the grid.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("ctrl+j"), 0);
    EXPECT_EQ(FirstColumnAfter(program, "2|4|6"), "2|4|6");

    // A name typed into a cell and not yet entered is written when Ctrl+F
    // takes the view into find mode; Escape then comes back to the records.
    EXPECT_TRUE(program.WaitLine("grid current cell 0 0"));
    ASSERT_EQ(x.Key("Right"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 1 0"));
    ASSERT_EQ(x.Tool({"type", "Rome"}), 0);
    EXPECT_TRUE(program.WaitLine("grid cell edit begun"));
    ASSERT_EQ(x.Key("ctrl+f"), 0);
    EXPECT_TRUE(program.WaitLine("grid rows restarted for find requests"));
    EXPECT_TRUE(Await([&] { return Records() == "2|Rome\n4|Nice\n6|Paris\n"; }))
        << "python3-dbfread reads:\n" << Records();
    ASSERT_EQ(x.Key("Escape"), 0);
    EXPECT_EQ(ModeAfter(program, "Browse"), "Browse");

    // Records > Find Queries > Greater Than puts ">" into the request's
    // CUSTOMER cell; "Paris" typed after it finds Rome alone.
    ASSERT_EQ(x.Key("ctrl+f"), 0);
    EXPECT_TRUE(program.WaitLine("grid rows restarted for find requests"));
    ASSERT_EQ(x.Key("Right"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 1 0"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    ASSERT_EQ(x.Key("q"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    ASSERT_EQ(x.Key("g"), 0);
    EXPECT_TRUE(program.WaitLine("grid find operator 3806 \">\"")) << "the operator did not reach the cell";
    ASSERT_EQ(x.Tool({"type", "Paris"}), 0);
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-find-xvfb-operator.png");
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("grid find run"));
    EXPECT_EQ(FirstColumnAfter(program, "2"), "2");

    // Find Again shows that find's request in the grid again; Enter runs it
    // as it stands (an empty request would find all three).
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    ASSERT_EQ(x.Key("a"), 0);
    if (!program.WaitLine("grid rows restarted for find requests")) {
        std::string lines;
        for (const std::string& l : program.seen()) lines += l + "\n";
        ADD_FAILURE() << "Find Again showed no requests; the program said:\n"
                      << lines.substr(lines.size() > 3000 ? lines.size() - 3000 : 0);
    }
    EXPECT_EQ(ModeAfter(program, "Find"), "Find");
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("grid find run"));
    EXPECT_EQ(FirstColumnAfter(program, "2"), "2");
    EXPECT_EQ(Records(), "2|Rome\n4|Nice\n6|Paris\n");
    ASSERT_EQ(x.Key("alt+F4"), 0);
    if (program.Exit(std::chrono::seconds(20)) != std::optional<int>(0)) {
        // A question about saving the document: not saved.
        ASSERT_EQ(x.Key("n"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
    EXPECT_EQ(Records(), "2|Rome\n4|Nice\n6|Paris\n");
}

}  // namespace
