// File > Import in the program on a private Xvfb server with real X input:
// a CSV written by Python's csv module is chosen in the open dialog, its
// delimiter confirmed, its fields lined up in the mapping dialog and
// imported into the open dBASE table (one pair exchanged by dragging),
// which python3-dbf then reads.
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
t.close()
)";
constexpr char kCsvWriter[] = R"(
import csv, sys
rows = [('CITY', 'NAME', 'AMOUNT'), ('Paris', 'Ann', '12.50'), ('Oslo', 'Bob', '-3.25'), ('Lima', 'Cy', '1000.01')]
with open(sys.argv[1], 'w', newline='') as f:
    csv.writer(f).writerows(rows)
)";
constexpr char kTableReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%s|%s' % (r.name.strip(), r.city.strip(), r.amount))
t.close()
)";

class ImportOnXvfb : public ProgramOnXvfb {
protected:
    ImportOnXvfb() : ProgramOnXvfb("import", 181, "dbf") {}
};

TEST_F(ImportOnXvfb, FileImportLinesUpACsvAndPython3DbfReadsTheRecords) {
    const fs::path table = home / "data" / "PEOPLE.DBF";
    const fs::path csv = home / "data" / "people.csv";
    ASSERT_EQ(RunPython("table.py", kTableWriter, table.string()), 0);
    ASSERT_EQ(RunPython("csvfile.py", kCsvWriter, csv.string()), 0);
    const auto shot = [&](const std::string& name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " +
            (fs::current_path() / ("import-xvfb-" + name + ".png")).string());
    };

    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", table.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // File > Import and Export > Import...
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("m"), 0);
    ASSERT_EQ(x.Key("i"), 0);
    ASSERT_TRUE(x.AwaitFocus("Open")) << "no open dialog";
    auto dialog = x.WindowRect("Open");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + 204, dialog->top + 207), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "5", csv.string()}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    if (!x.AwaitFocus("Text Options")) {
        shot("0-no-delimiter-question");
        FAIL() << "no question about the delimiter";
    }
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Import Records: Pair Fields")) << "no mapping dialog";
    shot("1-mapping");
    // The file's CITY and NAME stand in the table's NAME and CITY rows: the
    // target of row 1 dragged onto row 2 (one press, one move, one release)
    // exchanges them. Rows are 13 pixels high from the list's top at 135.
    auto mapping = x.WindowRect("Import Records: Pair Fields");
    ASSERT_TRUE(mapping);
    const int column = static_cast<int>(mapping->left) + 240;
    const int row1 = static_cast<int>(mapping->top) + 135, row2 = row1 + 13;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(column), std::to_string(row1)}), 0);
    ASSERT_EQ(x.Tool({"mousedown", "1"}), 0);
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(column), std::to_string(row2)}), 0);
    ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);
    shot("2-dragged");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    shot("3-imported");
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    std::ofstream(home / "reader.py") << kTableReader;
    EXPECT_EQ(Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + table.string()),
              "Ann|Paris|12.5\nBob|Oslo|-3.25\nCy|Lima|1000.01\n")
        << "the dragged pair: the file's NAME into NAME, its CITY into CITY";
}

}  // namespace
