// A worksheet cell edited in place, on a private Xvfb server with real X
// input, over ORDERS.DBF written by python3-dbf: in the worksheet chosen
// from the Views menu, a click on the first cell gives the grid the keys,
// digits typed on the current cell open its editor
// over the cell, Enter stores them and leaves the record; Down and Right
// move to the second record's name, where "Lyon" and Enter store it; a
// click and a double click on the third record's name make it current and
// edit it; a CSV turned into tab-separated text by ssconvert is pasted from
// the desktop clipboard; a drag selects a block; and python3-dbfread reads
// the new values from the file. A new record typed in the new row past
// the last record is written by Enter, and the empty row that follows adds
// nothing. A click on the CUSTOMER heading and Sort Descending put the
// rows in that column's order; Sort Ascending on its cell puts them back.
// Go To Record with a number typed makes that record's row current.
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

constexpr char kReader[] = R"(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp437'):
    print('|'.join(str(v).strip() for v in r.values()))
)";

class WorksheetEditOnXvfb : public ProgramOnXvfb {
protected:
    WorksheetEditOnXvfb() : ProgramOnXvfb("sheetedit", 293, "dbf, dbfread") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        std::ofstream(home / "reader.py") << kReader;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kOrdersWriter, table), 0);
    }
    // The program on the table, its worksheet chosen from the Views menu and
    // painted (the last paint's trace line in *painted).
    void OpenWorksheet(DrivenProgram& program, std::optional<std::string>* painted) {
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
        *painted = program.WaitLine("worksheet painted");
        ASSERT_TRUE(*painted) << "the worksheet was not painted";
        while (auto later = program.WaitLine("worksheet painted", std::chrono::milliseconds(700))) *painted = later;
    }
    std::string Records() {
        return Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + table);
    }
    std::string table;
};

TEST_F(WorksheetEditOnXvfb, DigitsTypedOnTheCurrentCellAreStoredWhenEnterLeavesTheRecord) {
    const std::string before = "1|Customer 1\n2|Customer 2\n3|Customer 3\n";
    ASSERT_EQ(Records(), before);
    DrivenProgram program;
    std::optional<std::string> painted;
    OpenWorksheet(program, &painted);
    ASSERT_TRUE(painted);
    // "worksheet painted pane L T R B body L T R B ...": a click into the
    // first cell, at the body's top left, puts the keys on the grid.
    std::istringstream placed(painted->substr(painted->find(" body ") + 6));
    long left = 0, top = 0;
    placed >> left >> top;
    ASSERT_EQ(x.Click(static_cast<int>(left + 10), static_cast<int>(top + 7)), 0);

    // The current cell is the first record's ID.
    ASSERT_EQ(x.Tool({"type", "77"}), 0);
    const auto begun = program.WaitLine("grid cell edit begun");
    if (!begun) {
        std::string lines;
        for (const std::string& l : program.seen()) lines += l + "\n";
        ADD_FAILURE() << "typing did not open the cell's editor; the program said:\n" << lines.substr(lines.size() > 3000 ? lines.size() - 3000 : 0);
    }
    EXPECT_EQ(Records(), before) << "nothing is written while typing";
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(Await([&] { return Records() == "77|Customer 1\n2|Customer 2\n3|Customer 3\n"; }))
        << "python3-dbfread reads:\n" << Records();

    // Down and Right move the current cell to the second record's name;
    // "Lyon" typed there and Enter store it.
    ASSERT_EQ(x.Key("Down"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 0 1")) << "Down did not reach the second record";
    ASSERT_EQ(x.Key("Right"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 1 1")) << "Right did not reach the name column";
    ASSERT_EQ(x.Tool({"type", "Lyon"}), 0);
    EXPECT_TRUE(program.WaitLine("grid cell edit begun"));
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(Await([&] { return Records() == "77|Customer 1\n2|Lyon\n3|Customer 3\n"; }))
        << "python3-dbfread reads:\n" << Records();

    // A click on the third record's name makes it the current cell, and a
    // double click there opens its editor; Escape leaves the value as it was.
    std::istringstream rest(painted->substr(painted->find(" row ") + 5));
    long rowHeight = 0, firstEdge = 0, secondEdge = 0;
    std::string word;
    rest >> rowHeight >> word >> firstEdge >> secondEdge;
    ASSERT_GT(rowHeight, 0) << *painted;
    const int nameX = static_cast<int>(secondEdge + 10), thirdY = static_cast<int>(top + 2 * rowHeight + rowHeight / 2);
    ASSERT_EQ(x.Click(nameX, thirdY), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 1 2")) << "the click did not reach the third record's name";
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(nameX), std::to_string(thirdY), "click", "--repeat", "2",
                      "--delay", "80", "1"}),
              0);
    EXPECT_TRUE(program.WaitLine("grid cell edit begun")) << "the double click opened no editor";
    ASSERT_EQ(x.Key("Escape"), 0);
    EXPECT_EQ(Records(), "77|Customer 1\n2|Lyon\n3|Customer 3\n");

    // A CSV turned into tab-separated text by ssconvert, put on the desktop
    // clipboard and pasted at the second record's ID, fills both columns of
    // the last two records.
    std::ofstream(home / "paste.csv") << "8,Nice\n9,Lille\n";
    const std::string pasted = (home / "paste.txt").string();
    Run("timeout 60 /usr/bin/ssconvert --export-type=Gnumeric_stf:stf_assistant -O 'separator=\"\t\" "
        "quoting-mode=never eol=unix' " + (home / "paste.csv").string() + " " + pasted + " >/dev/null 2>&1");
    ASSERT_TRUE(fs::exists(pasted)) << "ssconvert wrote no text";
    Run("DISPLAY=" + server.Display() + " timeout 5 /usr/bin/xclip -i -selection clipboard " + pasted +
        " >/dev/null 2>&1");
    ASSERT_EQ(x.Click(static_cast<int>(firstEdge + 10), static_cast<int>(top + rowHeight + rowHeight / 2)), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 0 1")) << "the click did not reach the second record's ID";
    ASSERT_EQ(x.Key("ctrl+v"), 0);
    const auto pastedLine = program.WaitLine("grid pasted");
    if (!pastedLine) {
        std::string lines;
        for (const std::string& l : program.seen()) lines += l + "\n";
        ADD_FAILURE() << "Ctrl+V pasted nothing; the program said:\n" << lines.substr(lines.size() > 600 ? lines.size() - 600 : 0);
    }
    EXPECT_EQ(pastedLine.value_or(""), "grid pasted 2 rows of 2 columns");
    EXPECT_TRUE(Await([&] { return Records() == "77|Customer 1\n8|Nice\n9|Lille\n"; }))
        << "python3-dbfread reads:\n" << Records();

    // Dragging from the first cell to the third record's name selects the
    // block between them; the current cell stays where the press was.
    const std::string fromX = std::to_string(firstEdge + 10), fromY = std::to_string(top + rowHeight / 2);
    const std::string toX = std::to_string(nameX), toY = std::to_string(thirdY);
    ASSERT_EQ(x.Tool({"mousemove", fromX, fromY, "mousedown", "1", "sleep", "0.2", "mousemove", toX, toY, "sleep",
                      "0.2", "mouseup", "1"}),
              0);
    EXPECT_TRUE(program.WaitLine("grid selection 0 0 to 1 2")) << "the drag selected no block";
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-edit-xvfb-drag.png");

    ASSERT_EQ(x.Key("ctrl+s"), 0);
    EXPECT_TRUE(Await([&] { return fs::exists(home / "data" / "ORDERS.VLM"); })) << "Ctrl+S wrote nothing";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    EXPECT_EQ(Records(), "77|Customer 1\n8|Nice\n9|Lille\n");
}

TEST_F(WorksheetEditOnXvfb, ARecordTypedInTheNewRowIsWrittenAndAnEmptyOneAddsNothing) {
    const std::string before = "1|Customer 1\n2|Customer 2\n3|Customer 3\n";
    ASSERT_EQ(Records(), before);
    DrivenProgram program;
    std::optional<std::string> painted;
    OpenWorksheet(program, &painted);
    ASSERT_TRUE(painted);
    std::istringstream placed(painted->substr(painted->find(" body ") + 6));
    long left = 0, top = 0;
    placed >> left >> top;
    ASSERT_EQ(x.Click(static_cast<int>(left + 10), static_cast<int>(top + 7)), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 0 0"));

    // New Record (Ctrl+E) puts the current cell on the row past the last record.
    ASSERT_EQ(x.Key("ctrl+e"), 0);
    EXPECT_TRUE(program.WaitLine("grid new row 3")) << "no new row";
    ASSERT_EQ(x.Tool({"type", "44"}), 0);
    EXPECT_TRUE(program.WaitLine("grid cell edit begun"));
    EXPECT_EQ(Records(), before) << "nothing is written while typing";
    // Enter writes it and starts another new row; Enter there, and Up away
    // from it, write nothing.
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("grid new row 4")) << "Enter started no further new row";
    EXPECT_TRUE(Await([&] { return Records() == before + "44|\n"; })) << "python3-dbfread reads:\n" << Records();
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("grid new row given up"));
    EXPECT_TRUE(program.WaitLine("grid new row 4"));
    ASSERT_EQ(x.Key("Up"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 0 3")) << "Up did not reach the new record";
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-edit-xvfb-new-row.png");
    ASSERT_EQ(x.Key("alt+F4"), 0);
    const std::optional<int> code = program.Exit(std::chrono::seconds(20));
    if (code != std::optional<int>(0)) {
        // A question about saving the document: not saved.
        ASSERT_EQ(x.Key("n"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
    EXPECT_EQ(Records(), before + "44|\n");
}

TEST_F(WorksheetEditOnXvfb, SortingOnTheSelectedColumnOrdersTheRows) {
    DrivenProgram program;
    std::optional<std::string> painted;
    OpenWorksheet(program, &painted);
    ASSERT_TRUE(painted);
    std::istringstream placed(painted->substr(painted->find(" pane ") + 6));
    long paneLeft = 0, paneTop = 0, paneRight = 0, paneBottom = 0, bodyLeft = 0, bodyTop = 0;
    std::string word;
    placed >> paneLeft >> paneTop >> paneRight >> paneBottom >> word >> bodyLeft >> bodyTop;
    std::istringstream rest(painted->substr(painted->find(" columns ") + 9));
    long firstEdge = 0, secondEdge = 0;
    rest >> firstEdge >> secondEdge;
    ASSERT_GT(secondEdge, firstEdge) << *painted;
    auto firstColumn = [&](const std::string& wanted) {
        return Await([&] {
            program.Drain();
            const auto& seen = program.seen();
            for (auto it = seen.rbegin(); it != seen.rend(); ++it)
                if (it->rfind("worksheet first column ", 0) == 0) return *it == "worksheet first column " + wanted;
            return false;
        });
    };
    EXPECT_TRUE(firstColumn("1|2|3"));

    // The CUSTOMER heading selected, Sort Descending (Ctrl+Shift+F9).
    const int headerY = static_cast<int>(paneTop + (bodyTop - paneTop) * 3 / 4);
    ASSERT_EQ(x.Click(static_cast<int>(secondEdge + 10), headerY), 0);
    ASSERT_EQ(x.Key("ctrl+shift+F9"), 0);
    if (!program.WaitLine("grid sorted by 1 fields")) {
        std::string lines;
        for (const std::string& l : program.seen())
            if (l.find("painted") == std::string::npos) lines += l + "\n";
        ADD_FAILURE() << "the sort did not run; the program said:\n" << lines.substr(lines.size() > 2500 ? lines.size() - 2500 : 0);
    }
    EXPECT_TRUE(firstColumn("3|2|1")) << "the rows are not in descending order of CUSTOMER";
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-edit-xvfb-sorted.png");
    // The current cell stands on CUSTOMER: Sort Ascending (Ctrl+F9) sorts on it.
    ASSERT_EQ(x.Key("ctrl+F9"), 0);
    EXPECT_TRUE(program.WaitLine("grid sorted by 1 fields"));
    EXPECT_TRUE(firstColumn("1|2|3"));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    if (program.Exit(std::chrono::seconds(20)) != std::optional<int>(0)) {
        ASSERT_EQ(x.Key("n"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
}

TEST_F(WorksheetEditOnXvfb, GoToRecordMakesTheTypedRecordsRowCurrent) {
    DrivenProgram program;
    std::optional<std::string> painted;
    OpenWorksheet(program, &painted);
    ASSERT_TRUE(painted);
    std::istringstream placed(painted->substr(painted->find(" body ") + 6));
    long left = 0, top = 0;
    placed >> left >> top;
    ASSERT_EQ(x.Click(static_cast<int>(left + 10), static_cast<int>(top + 7)), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 0 0"));
    ASSERT_EQ(x.Key("ctrl+g"), 0);
    ASSERT_TRUE(x.AwaitFocus("Go to Record")) << "the number was not asked";
    ASSERT_EQ(x.Tool({"type", "3"}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    EXPECT_TRUE(program.WaitLine("grid current cell 0 2")) << "the third record's row is not current";
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root worksheet-edit-xvfb-go-to.png");
    ASSERT_EQ(x.Key("alt+F4"), 0);
    if (program.Exit(std::chrono::seconds(20)) != std::optional<int>(0)) {
        ASSERT_EQ(x.Key("n"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
}

}  // namespace
