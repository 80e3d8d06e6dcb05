// The program on a private Xvfb server with real X input: over a python3-dbf
// table of sales, View > New View > Crosstab opens the crosstab assistant;
// its steps choose REGION for the rows, YEAR for the columns and SALES for
// the values, and Create builds the crosstab view and makes it the current
// one, in Browse. Its headings and cells (as the painted view traces them)
// are those sqlite3's GROUP BY gives over the same rows; a drill down from
// one cell (a name holding a quote) leaves the records sqlite3's WHERE
// finds, and the crosstab is read again for them; Records > Show All then
// brings back the crosstab of every record. Edit > Select All and
// Layout > Summaries > Average then turn its cells into the averages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "assistant_on_xvfb.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Crosstab Assistant";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'REGION C(10); YEAR N(4,0); SALES N(6,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in (('North', 2021, 120), ('South', 2021, 80), ('North', 2022, 150), ('South', 2022, 95),
            ('North', 2021, 30), ('East', 2022, 40), ("O'Brien", 2022, 70), ("O'Brien", 2021, 5)):
    t.append(row)
t.close()
)";
// The rows in sqlite3, as each script below starts.
constexpr char kLoad[] = R"(
import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE s (region TEXT, year INTEGER, sales REAL)')
db.executemany('INSERT INTO s VALUES (?, ?, ?)', [(r.region.strip(), int(r.year), r.sales) for r in t])
t.close()
)";
// The crosstab the rows make: the years across, a line per region with the
// summary argv[2] (SUM, AVG) of each year's sales ("" where a region has
// no sales that year), written as the program traces it.
constexpr char kGroupBy[] = R"(
years = [y for (y,) in db.execute('SELECT DISTINCT year FROM s ORDER BY year')]
regions = [g for (g,) in db.execute('SELECT DISTINCT region FROM s ORDER BY region COLLATE NOCASE')]
cells = {(g, y): v for g, y, v in db.execute('SELECT region, year, %s(sales) FROM s GROUP BY region, year' % sys.argv[2])}
print('crosstab columns ' + '|'.join(str(y) for y in years))
for g in regions:
    print('crosstab row %s:%s' % (g, '|'.join('%.15g' % cells[(g, y)] if (g, y) in cells else '' for y in years)))
)";
// The crosstab of the records a find of REGION = argv[2] and YEAR = argv[3]
// leaves, through sqlite3's WHERE: its one column, then its one row.
constexpr char kWhere[] = R"(
total, = db.execute('SELECT SUM(sales) FROM s WHERE region = ? AND year = ?', (sys.argv[2], int(sys.argv[3]))).fetchone()
print('crosstab columns %s' % sys.argv[3])
print('crosstab row %s:%.15g' % (sys.argv[2], total))
)";

class CrosstabAssistantOnXvfb : public assistants_xvfb::AssistantOnXvfb {
protected:
    CrosstabAssistantOnXvfb() : AssistantOnXvfb("crosstabassistant", 367, kWriter, "SALES.DBF", true) {}
    // What sqlite3 makes of the table with `script` and its `arguments`, as
    // the program traces it.
    std::string Expected(const char* name, const char* script, const std::string& arguments) {
        std::ofstream(home / name) << kLoad << script;
        return Run(std::string(debian_python::kPython) + " " + (home / name).string() + " " + table + " " + arguments);
    }
    // The next painting of the crosstab (whose columns line starts with
    // `columns`): that line and `rows` lines.
    static std::string Painted(DrivenProgram& program, size_t rows, const std::string& columns = "crosstab columns ") {
        std::string shown;
        if (const auto line = program.WaitLine(columns)) shown = *line + "\n";
        for (size_t n = 0; n < rows; ++n)
            if (const auto row = program.WaitLine("crosstab row ")) shown += *row + "\n";
        return shown;
    }
    static size_t Rows(const std::string& expected) {
        return static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n')) - 1;
    }
    // REGION down, YEAR across, the total of SALES: built by the assistant.
    void NewCrosstab(DrivenProgram& program) {
        ASSERT_TRUE(OpenAssistant(program, "t", kAssistant)) << "the crosstab assistant did not open";
        const auto dialog = x.WindowRect(kAssistant);
        ASSERT_TRUE(dialog);
        // Each field list starts on REGION; YEAR is its second line and SALES
        // its third, 119 and 132 pixels down the dialog.
        const auto pick = [&](int y) { return x.Click(dialog->left + 45, dialog->top + y); };
        ASSERT_EQ(x.Key("alt+n"), 0);   // the rows
        ASSERT_EQ(x.Key("alt+a"), 0);   // REGION
        ASSERT_EQ(x.Key("alt+n"), 0);   // the columns
        ASSERT_EQ(pick(119), 0);
        ASSERT_EQ(x.Key("alt+a"), 0);   // YEAR
        ASSERT_EQ(x.Key("alt+n"), 0);   // the values
        ASSERT_EQ(pick(132), 0);
        ASSERT_EQ(x.Key("alt+a"), 0);   // SALES
        // The values step's "Calculate" shares Alt+C: Create is clicked.
        ASSERT_EQ(x.Click(dialog->left + 373, dialog->top + 317), 0);
        ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";
        EXPECT_TRUE(program.WaitLine("view command 4521 shows Crosstab 1")) << "the new crosstab is not shown";
    }
};

TEST_F(CrosstabAssistantOnXvfb, NewCrosstabBuildsTheGridOfTheChosenFields) {
    DrivenProgram program;
    NewCrosstab(program);
    ASSERT_FALSE(HasFatalFailure());
    // The painted crosstab: its column entries, then a line per row entry.
    const std::string expected = Expected("groupby.py", kGroupBy, "SUM");
    ASSERT_NE(expected, "<failed>");
    ASSERT_NE(expected.find("crosstab row South:80|95"), std::string::npos) << expected;
    ASSERT_NE(expected.find("crosstab row O'Brien:5|70"), std::string::npos) << expected;
    EXPECT_EQ(Painted(program, Rows(expected)), expected);
    // The status bar names the view now current, in Browse.
    const auto window = x.WindowRect(kTitle);
    ASSERT_TRUE(window);
    const ScreenRect status{window->left + 4, window->bottom - 26, window->left + 230, window->bottom - 4};
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = ReadScreen(status, "status", ShotReading{"400%", "", 6});
        return ocr.find("Crosstab") != std::string::npos && ocr.find("Browse") != std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    // On the screen: headings of both axes and cells (the first column's
    // headings are drawn selected, light on dark, which tesseract misreads).
    const ScreenRect grid{window->left + 4, window->top + 60, window->left + 400, window->top + 230};
    EXPECT_TRUE(Await([&] {
        ocr = ReadScreen(grid, "crosstab", ShotReading{"300%", "", 6});
        for (const char* word : {"2022", "North", "outh", "Brien", "150", "95", "40"})
            if (ocr.find(word) == std::string::npos) return false;
        return true;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    // Drill down from O'Brien/2022 (one step right of the current cell and
    // two down): the find, its quote taken literally, leaves the records
    // sqlite3's WHERE finds, and the crosstab, read again, shows only their
    // cell.
    const std::string drilled = Expected("where.py", kWhere, "\"O'Brien\" 2022");
    ASSERT_NE(drilled.find("crosstab row O'Brien:70"), std::string::npos) << drilled;
    // Shown once, its records were read once (at the first paint).
    program.Drain();
    EXPECT_EQ(std::count_if(program.seen().begin(), program.seen().end(),
                            [](const std::string& line) { return line.starts_with("crosstab records read"); }),
              1);
    ASSERT_EQ(x.Key("Right"), 0);
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Down"), 0);
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_EQ(x.Key("w"), 0);
    ASSERT_EQ(x.Key("w"), 0);
    EXPECT_EQ(program.WaitLine("crosstab find from cell", std::chrono::seconds(20)).value_or("none"),
              "crosstab find from cell: 2 conditions, ran 1");
    std::string after;
    if (const auto columns = program.WaitLine("crosstab columns 2022", std::chrono::seconds(20))) after += *columns + "\n";
    if (const auto row = program.WaitLine("crosstab row ")) after += *row + "\n";
    EXPECT_EQ(after, drilled);
    // On the screen the other regions and years are gone (the one cell
    // left is current, drawn selected, which tesseract misreads).
    EXPECT_TRUE(Await([&] {
        ocr = ReadScreen(grid, "drilled", ShotReading{"300%", "", 6});
        return ocr.find("Crosstab") != std::string::npos && ocr.find("North") == std::string::npos &&
               ocr.find("East") == std::string::npos && ocr.find("2021") == std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    // Records > Show All brings every region and year back.
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_EQ(x.Key("h"), 0);
    EXPECT_EQ(Painted(program, Rows(expected), expected.substr(0, expected.find('\n'))), expected);
    CloseProgram(program);
}

TEST_F(CrosstabAssistantOnXvfb, TheSummariesMenuGivesTheSelectedValuesTheAverage) {
    DrivenProgram program;
    NewCrosstab(program);
    ASSERT_FALSE(HasFatalFailure());
    const std::string totals = Expected("groupby.py", kGroupBy, "SUM");
    const std::string averages = Expected("averages.py", kGroupBy, "AVG");
    ASSERT_NE(averages, "<failed>");
    ASSERT_NE(averages.find("crosstab row North:75|150"), std::string::npos) << averages;
    ASSERT_EQ(Painted(program, Rows(totals)), totals);
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    ASSERT_EQ(x.Key("alt+l"), 0);
    ASSERT_EQ(x.Key("s"), 0);
    ASSERT_EQ(x.Key("a"), 0);
    std::string shown;
    for (int paint = 0; paint < 8 && shown != averages; ++paint) shown = Painted(program, Rows(averages));
    EXPECT_EQ(shown, averages);
    // On the screen: North's average of 2021 and East's single sale.
    const auto window = x.WindowRect(kTitle);
    ASSERT_TRUE(window);
    const ScreenRect grid{window->left + 4, window->top + 60, window->left + 400, window->top + 230};
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = ReadScreen(grid, "averages", ShotReading{"300%", "", 6});
        return ocr.find("75") != std::string::npos && ocr.find("40") != std::string::npos &&
               ocr.find("200") == std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    CloseProgram(program);
}

}  // namespace
