// File > Export Records in the program on a private Xvfb server with real X
// input: two fields of the open dBASE table (written by python3-dbf) are
// chosen in the Export dialog's field chooser, in the order added, and
// written to a CSV file that Python's csv module reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kTableWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(30); CITY C(30); AMOUNT N(10,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in (('Ann', 'Paris', 12.5), ('Bob', 'Oslo', -3.25), ('Cy', 'Lima, Peru', 1000.01)):
    t.append(row)
t.close()
)";

class ExportOnXvfb : public ProgramOnXvfb {
protected:
    ExportOnXvfb() : ProgramOnXvfb("export", 183, "dbf") {}
};

TEST_F(ExportOnXvfb, FileExportWritesTheChosenFieldsToACsvThatPythonReads) {
    const fs::path table = home / "data" / "PEOPLE.DBF";
    const fs::path csv = home / "data" / "chosen.csv";
    ASSERT_EQ(RunPython("table.py", kTableWriter, table.string()), 0);
    const auto shot = [&](const std::string& name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " +
            (fs::current_path() / ("export-xvfb-" + name + ".png")).string());
    };

    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", table.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // File > Import and Export > Export Records...
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("m"), 0);
    ASSERT_EQ(x.Key("e"), 0);
    if (!x.AwaitFocus("Export")) {
        shot("0-no-dialog");
        FAIL() << "no export dialog";
    }
    shot("1-dialog");
    auto dialog = x.WindowRect("Export");
    ASSERT_TRUE(dialog);
    const int left = static_cast<int>(dialog->left), top = static_cast<int>(dialog->top);
    const auto click = [&](int dx, int dy) { ASSERT_EQ(x.Click(left + dx, top + dy), 0); };
    // AMOUNT, then NAME: each chosen in the table's fields and added.
    click(30, 364);
    click(208, 360);
    click(30, 338);
    click(208, 360);
    // The delimited text type: the first of the types whose name starts
    // with "T" in the open type list.
    click(305, 233);
    ASSERT_EQ(x.Key("t"), 0);
    shot("2-types");
    ASSERT_EQ(x.Key("Return"), 0);
    shot("3-chosen");
    click(205, 206);
    ASSERT_EQ(x.Tool({"type", "--delay", "5", csv.string()}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    if (!x.AwaitFocus(kTitle)) {
        shot("4-not-closed");
        FAIL() << "the export dialog stayed open";
    }
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    std::ofstream(home / "reader.py") << "import csv, sys\nprint(list(csv.reader(open(sys.argv[1], newline=''))))\n";
    EXPECT_EQ(Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + csv.string()),
              "[['AMOUNT', 'NAME'], ['12.5', 'Ann'], ['-3.25', 'Bob'], ['1000.01', 'Cy']]\n")
        << "the chosen fields in the order added, every record";
}

}  // namespace
