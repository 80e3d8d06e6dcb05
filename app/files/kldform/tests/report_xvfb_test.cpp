// The program on a private Xvfb server with real X input over a document
// whose first view is a grouped report (a break on CITY, AGE summed) on a
// table python3-dbf wrote, both made without the program: browse shows the
// records between the report's fixed header and footer; page view shows
// page 1, Page Down page 2; tesseract reads from the screenshots the
// records and a group total as sqlite3 computes them over
// python3-dbfread's rows; printed to "PDF file", pdftotext finds on each
// page what the screen showed of it and every total after its records. Set REPORT_XVFB_SHOTS to a folder to keep the screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "people_dbf_writer.h"
#include "people_report_form.h"
#include "platform/testing/test_paths.h"
#include "document_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr int kRecords = 50;
// python3-dbfread's records as SQL rows for sqlite3.
constexpr char kRows[] = R"(
import sys
from dbfread import DBF
print('CREATE TABLE people(id INTEGER, name TEXT, city TEXT, age INTEGER);')
for r in DBF(sys.argv[1], encoding='cp437'):
    print("INSERT INTO people VALUES(%d, '%s', '%s', %d);" % (r['ID'], r['NAME'].strip(), r['CITY'].strip(), r['AGE']))
)";

void WritePpm(const fs::path& path, const std::vector<uint32_t>& pixels, long width, long height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

// The black fill of bands (reached from dark runs wider than any glyph)
// turned white, so that only the texts of the white boxes on them stay
// (tesseract reads no text boxed in black).
void ClearBands(std::vector<uint32_t>& pixels, long width) {
    const auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64; };
    std::vector<size_t> todo;
    constexpr long kWide = 100;
    for (size_t row = 0; row < pixels.size(); row += static_cast<size_t>(width))
        for (long run = 0, column = 0; column <= width; ++column) {
            if (column < width && dark(pixels[row + static_cast<size_t>(column)])) {
                ++run;
                continue;
            }
            if (run >= kWide) todo.push_back(row + static_cast<size_t>(column - 1));
            run = 0;
        }
    while (!todo.empty()) {
        const size_t at = todo.back();
        todo.pop_back();
        if (!dark(pixels[at])) continue;
        pixels[at] = 0xFFFFFF;
        const long column = static_cast<long>(at % static_cast<size_t>(width));
        if (column > 0) todo.push_back(at - 1);
        if (column + 1 < width) todo.push_back(at + 1);
        if (at >= static_cast<size_t>(width)) todo.push_back(at - static_cast<size_t>(width));
        if (at + static_cast<size_t>(width) < pixels.size()) todo.push_back(at + static_cast<size_t>(width));
    }
}

// A list's selected line (light text on the dark selection colour across
// most of the width) turned dark on white like the others.
void LightenSelection(std::vector<uint32_t>& pixels, long width) {
    const auto selection = [](uint32_t p) { return (p & 0xFF) > 96 && ((p >> 8) & 0xFF) < 64 && ((p >> 16) & 0xFF) < 64; };
    for (size_t row = 0; row + static_cast<size_t>(width) <= pixels.size(); row += static_cast<size_t>(width)) {
        const auto begin = pixels.begin() + static_cast<long>(row), end = begin + width;
        if (std::count_if(begin, end, selection) * 3 < width) continue;
        for (auto p = begin; p != end; ++p) *p = selection(*p) ? 0xFFFFFFu : (0xFFFFFFu - (*p & 0xFFFFFFu));
    }
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class ReportOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    ReportOnXvfb() : DocumentOnXvfb("report", 211, "dbf, dbfread") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        ASSERT_EQ(std::system("sqlite3 -version > /dev/null 2>&1"), 0) << "sqlite3 is missing";
        ASSERT_EQ(std::system("pdftotext -v > /dev/null 2>&1"), 0) << "poppler-utils is missing";
        const fs::path data = home / "data";
        ASSERT_EQ(RunPython("writer.py", print_test::kPeopleWriter, data.string() + " " + std::to_string(kRecords)), 0);
        table = (data / "PEOPLE.DBF").string();
        document = WriteDocument(table).string();
        ASSERT_FALSE(HasFailure()) << "the document was not written";
        form = kldform_samples::WriteReportForm(data.string());
        std::ofstream(home / "rows.py") << kRows;
    }

    // The report imported into the document by the headless writer, with
    // `listed` (when given) a drop-down of its table's values.
    void AddReport(const std::string& listed = "") {
        const fs::path log = home / "add_report.log";
        ASSERT_EQ(std::system((test_paths::Path("ADD_REPORT") + " " + document + " " + form + " " + listed + " 2> " +
                               log.string()).c_str()),
                  0)
            << "the report was not added";
        EXPECT_EQ(Slurp(log), "") << "the import reported a fault";
    }

    // sqlite3's answer to `query` over python3-dbfread's rows, one line a
    // row ("|" between columns).
    std::vector<std::string> Sqlite(const std::string& query) {
        const fs::path script = home / "people.sql";
        const std::string rows = Run(std::string(debian_python::kPython) + " " + (home / "rows.py").string() + " " + table);
        std::ofstream(script) << rows << query << "\n";
        return Lines(Run("sqlite3 :memory: < " + script.string()));
    }

    void ViewMenu(const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
        ASSERT_EQ(x.Key("alt+v"), 0);
        ASSERT_EQ(x.Key(key), 0);
    }
    // What tesseract reads from the pane without its scroll bars, the shot
    // in black and white scaled to twice its size, as lines or (`sparse`)
    // as scattered words with the bands' fill cleared; the shot is kept as
    // home/<name>.ppm.
    std::string Read(const ScreenRect& pane, const std::string& name, bool sparse = false) {
        const ScreenRect all{pane.left, pane.top, pane.right - scrollWidth, pane.bottom - scrollHeight};
        const fs::path shot = home / (name + ".ppm"), gray = home / (name + "-gray.ppm");
        std::vector<uint32_t> pixels = x.Grab(all);
        if (sparse) ClearBands(pixels, all.width());
        WritePpm(shot, pixels, all.width(), all.height());
        if (const char* keep = std::getenv("REPORT_XVFB_SHOTS")) fs::copy_file(shot, fs::path(keep) / shot.filename(),
                                                                               fs::copy_options::overwrite_existing);
        const std::string convert =
            "/usr/bin/convert " + shot.string() + " -colorspace Gray -threshold 60% -scale 200% " + gray.string();
        if (std::system(convert.c_str()) != 0) return std::string();
        const std::string run = "OMP_THREAD_LIMIT=1 /usr/bin/tesseract " + gray.string() + " " +
                                (home / name).string() + (sparse ? " --psm 11" : " --psm 6") + " > /dev/null 2>&1";
        return std::system(run.c_str()) == 0 ? Slurp(home / (name + ".txt")) : std::string();
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    // The words tesseract reads in a rectangle of the screen (black and
    // white, twice the size), each with its place on the screen.
    struct Word {
        std::string text;
        ScreenRect place;
    };
    std::vector<Word> Words(const ScreenRect& area, const std::string& name) {
        const fs::path shot = home / (name + ".ppm"), gray = home / (name + "-gray.ppm");
        std::vector<uint32_t> pixels = x.Grab(area);
        LightenSelection(pixels, area.width());
        WritePpm(shot, pixels, area.width(), area.height());
        if (const char* keep = std::getenv("REPORT_XVFB_SHOTS"))
            fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
        const std::string convert =
            "/usr/bin/convert " + shot.string() + " -colorspace Gray -threshold 60% -scale 200% " + gray.string();
        std::vector<Word> words;
        if (std::system(convert.c_str()) != 0) return words;
        const std::string run = "OMP_THREAD_LIMIT=1 /usr/bin/tesseract " + gray.string() + " " +
                                (home / name).string() + " --psm 6 tsv > /dev/null 2>&1";
        if (std::system(run.c_str()) != 0) return words;
        for (const std::string& line : Lines(Slurp(home / (name + ".tsv")))) {
            std::istringstream in(line);
            std::vector<std::string> cells;
            for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
            if (cells.size() < 12 || cells[0] != "5" || cells[11].empty()) continue;
            const long left = std::stol(cells[6]) / 2, top = std::stol(cells[7]) / 2;
            words.push_back(Word{cells[11], ScreenRect{area.left + left, area.top + top,
                                                       area.left + left + std::stol(cells[8]) / 2,
                                                       area.top + top + std::stol(cells[9]) / 2}});
        }
        return words;
    }

    std::string table, document, form;
};

// The lines "ID Person NN AGE" of the records `from`..`to` as
// python3-dbfread gives them (from sqlite3), each as tesseract should read
// it from the screen.
std::vector<std::string> RecordLines(const std::vector<std::string>& rows, int from, int to) {
    std::vector<std::string> lines;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::string id, name, age;
        std::getline(in, id, '|'), std::getline(in, name, '|'), std::getline(in, age, '|');
        if (std::stoi(id) >= from && std::stoi(id) <= to) lines.push_back(id + " " + name + " " + age);
    }
    return lines;
}

std::vector<std::string> Missing(const std::string& text, const std::vector<std::string>& wanted) {
    std::vector<std::string> missing;
    for (const std::string& w : wanted)
        if (text.find(w) == std::string::npos) missing.push_back(w);
    return missing;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where the word `word` stands on its own from `from` on; npos when nowhere.
size_t FindWord(const std::string& text, const std::string& word, size_t from = 0) {
    const auto apart = [&](size_t i) { return i >= text.size() || !std::isalnum(static_cast<unsigned char>(text[i])); };
    for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || apart(at - 1)) && apart(at + word.size())) return at;
    return std::string::npos;
}

// The numbers NN of the words "Person NN" in a text, in reading order.
std::vector<int> PersonsIn(const std::string& text) {
    std::vector<int> persons;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        if (word == "Person" && in >> word && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
            persons.push_back(std::atoi(word.c_str()));
    return persons;
}

// Whether a printed page holds the record `line` ("ID Person NN AGE") as one
// line of its own: its id first, then its name, then its age.
bool PrintsLine(const std::string& page, const std::string& line) {
    std::istringstream wanted(line);
    std::vector<std::string> words;
    for (std::string w; wanted >> w;) words.push_back(w);
    for (const std::string& printed : Lines(page)) {
        std::istringstream in(printed);
        std::vector<std::string> got;
        for (std::string w; in >> w;) got.push_back(w);
        if (got == words) return true;
    }
    return false;
}

TEST_F(ReportOnXvfb, BrowseAndPagesShowTheRecordsAndTotalsThatPrint) {
    const std::vector<std::string> rows = Sqlite("SELECT id, name, age FROM people ORDER BY id;");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRecords));
    const std::vector<std::string> totals = Sqlite("SELECT city, SUM(age) FROM people GROUP BY city ORDER BY MIN(id);");
    ASSERT_EQ(totals.size(), 5u);
    const auto totalOf = [&](size_t group) { return totals[group].substr(totals[group].find('|') + 1); };
    AddReport();
    DrivenProgram program;
    const ScreenRect pane = OpenDocument(program, document);

    // Browse: the first city's records stacked between the column
    // headings and the footer; the arrows scroll the records while the
    // header and the footer stay.
    std::string text;
    const std::vector<std::string> first = RecordLines(rows, 1, 7);
    EXPECT_TRUE(Await([&] { return Missing(text = Read(pane, "browse"), first).empty(); }, std::chrono::seconds(20)))
        << "browse lacks " << ::testing::PrintToString(Missing(text, first)) << " in\n" << text;
    const long strip = 24, right = pane.right - scrollWidth, bottom = pane.bottom - scrollHeight;
    const ScreenRect header{pane.left, pane.top, right, pane.top + strip},
        footer{pane.left, bottom - strip, right, bottom}, middle{pane.left, pane.top + 2 * strip, right, bottom - 2 * strip};
    const std::vector<uint32_t> headerPicture = x.Grab(header), footerPicture = x.Grab(footer),
                                middlePicture = x.Grab(middle);
    ASSERT_EQ(x.Click(pane.right - scrollWidth / 2 - 1, bottom - scrollWidth / 2 - 1), 0);
    EXPECT_TRUE(Await([&] { return x.Grab(middle) != middlePicture; })) << "the arrow did not scroll the records";
    EXPECT_EQ(x.Grab(header), headerPicture) << "the header moved";
    EXPECT_EQ(x.Grab(footer), footerPicture) << "the footer moved";

    // Page view: page 1 from its top, the first city's band and records.
    ViewMenu("v");
    const ScreenRect paged = SettledPane(program);
    EXPECT_TRUE(Await([&] { return Missing(text = Read(paged, "page1"), first).empty(); }, std::chrono::seconds(20)))
        << "page 1 lacks " << ::testing::PrintToString(Missing(text, first)) << " in\n" << text;
    std::vector<std::string> page1Shown{text};
    const ScreenRect shown{paged.left, paged.top, paged.right - scrollWidth, paged.bottom - scrollHeight};
    const std::vector<uint32_t> page1Picture = x.Grab(shown);

    // The scroll arrow, one click at a time, uncovers the first city's
    // total: each strip drawn as the page holds it, until tesseract reads
    // the total sqlite3 sums (a band the strip cut would not read).
    const long arrowX = paged.right - scrollWidth / 2 - 1, arrowY = paged.bottom - scrollHeight - scrollWidth / 2 - 1;
    bool totalRead = false;
    for (int click = 0; click < 12 && !totalRead; ++click) {
        const std::vector<uint32_t> before = x.Grab(shown);
        ASSERT_EQ(x.Click(arrowX, arrowY), 0);
        ASSERT_TRUE(Await([&] { return x.Grab(shown) != before; })) << "arrow click " << click << " scrolled nothing";
        text = Read(paged, "arrow" + std::to_string(click), true);
        page1Shown.push_back(text);
        totalRead = FindWord(text, totalOf(0)) != std::string::npos;
    }
    EXPECT_TRUE(totalRead) << totals[0] << " not read in the strips the arrow uncovered; last:\n" << text;

    // Page Down: page 2 from its top; Page Up twice: page 1 from its top,
    // as it was first shown.
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    std::vector<uint32_t> before = x.Grab(shown);
    ASSERT_EQ(x.Key("Next"), 0);
    ASSERT_TRUE(Await([&] { return x.Grab(shown) != before; })) << "Page Down turned no page";
    std::vector<int> page2Persons;
    EXPECT_TRUE(Await([&] { return !(page2Persons = PersonsIn(text = Read(paged, "page2"))).empty(); },
                      std::chrono::seconds(20)))
        << "page 2 shows no record:\n" << text;
    const std::string page2Shown = text;
    ASSERT_EQ(x.Key("Prior"), 0);
    ASSERT_EQ(x.Key("Prior"), 0);
    EXPECT_TRUE(Await([&] { return x.Grab(shown) == page1Picture; })) << "Page Up did not come back to page 1's top";

    // Printed to "PDF file": each page holds what the screen showed of it
    // (page 2 starts with the record the screen's page 2 starts with), each
    // record as one line of id, name and age; every city's total follows
    // its records, the grand total comes last.
    const fs::path pdf = home / "report.pdf";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_FALSE(PrintToPdf(pdf).empty());
    Quit(program);
    const std::string printed = Run("pdftotext -layout '" + pdf.string() + "' -");
    std::vector<std::string> sheets;
    std::istringstream pages(printed);
    for (std::string sheet; std::getline(pages, sheet, '\f');) sheets.push_back(sheet);
    ASSERT_GE(sheets.size(), 2u) << printed;
    for (const std::string& screen : page1Shown)
        for (int person : PersonsIn(screen)) {
            const std::vector<std::string> line = RecordLines(rows, person, person);
            ASSERT_EQ(line.size(), 1u) << person;
            EXPECT_TRUE(PrintsLine(sheets[0], line[0])) << line[0] << " on printed page 1\n" << sheets[0];
        }
    EXPECT_NE(FindWord(sheets[0], totalOf(0)), std::string::npos) << sheets[0];
    const std::vector<int> printed2 = PersonsIn(sheets[1]);
    ASSERT_FALSE(printed2.empty()) << sheets[1];
    ASSERT_FALSE(page2Persons.empty());
    EXPECT_EQ(page2Persons.front(), printed2.front()) << "page 2 starts where the printed page 2 does\n"
                                                      << page2Shown << "\n" << sheets[1];
    for (int person : page2Persons) {
        const std::vector<std::string> line = RecordLines(rows, person, person);
        ASSERT_EQ(line.size(), 1u) << person;
        EXPECT_TRUE(PrintsLine(sheets[1], line[0])) << line[0] << " on printed page 2\n" << sheets[1];
    }
    size_t at = 0;
    for (size_t g = 0; g < totals.size(); ++g) {
        const size_t last = printed.find("Person " + std::to_string(kRecords / 5 * (g + 1)), at);
        ASSERT_NE(last, std::string::npos) << totals[g] << "\n" << printed;
        at = FindWord(printed, totalOf(g), last);
        ASSERT_NE(at, std::string::npos) << totals[g] << "'s total after its records\n" << printed;
    }
    const std::vector<std::string> grand = Sqlite("SELECT SUM(age) FROM people;");
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_NE(FindWord(printed, grand[0], at + 1), std::string::npos) << "the grand total last\n" << printed;
}


// A drop-down field of the detail line (CITY, whose values the field's own
// index gives): one click on record 1's city opens the list, which holds
// what SELECT DISTINCT gives in its order; a click chooses the last, the
// next record (Ctrl+Down) stores it, and python3-dbfread reads it back.
TEST_F(ReportOnXvfb, ADropDownListsTheTablesValuesAndStoresTheOneChosen) {
    AddReport("CITY");
    const std::vector<std::string> distinct = Sqlite("SELECT DISTINCT city FROM people ORDER BY city;");
    ASSERT_EQ(distinct.size(), 5u);
    DrivenProgram program;
    const ScreenRect pane = OpenDocument(program, document);
    // Record 1's city: the "Austin" read right of "Person 01", its age after
    // it. The field's box ends just before the age: its drop button stands
    // at that end.
    ScreenRect cell{}, age{};
    ASSERT_TRUE(Await(
        [&] {
            const std::vector<Word> words = Words(pane, "dropdown-browse");
            for (size_t i = 0; i + 3 < words.size(); ++i)
                if (words[i].text == "Person" && words[i + 1].text == "01" && words[i + 2].text == "Austin") {
                    cell = words[i + 2].place, age = words[i + 3].place;
                    return true;
                }
            return false;
        },
        std::chrono::seconds(20)))
        << "record 1's city was not read";
    const long boxRight = age.left - 4;
    ASSERT_EQ(x.Click(boxRight - 8, cell.cy()), 0);
    // The list opens under the box, as wide as it.
    const ScreenRect below{cell.left - 1, cell.bottom + 1, boxRight - 1, cell.bottom + 130};
    std::vector<std::string> listed;
    ScreenRect last{};
    ASSERT_TRUE(Await(
        [&] {
            listed.clear();
            for (const Word& w : Words(below, "dropdown-list"))
                if (std::find(distinct.begin(), distinct.end(), w.text) != distinct.end()) {
                    listed.push_back(w.text);
                    last = w.place;
                }
            return listed == distinct;
        },
        std::chrono::seconds(20)))
        << "listed " << ::testing::PrintToString(listed) << ", SELECT DISTINCT gives " << ::testing::PrintToString(distinct);
    // The last value chosen with a click.
    ASSERT_EQ(x.Click(last.cx(), last.cy()), 0);
    const ScreenRect shownCell{cell.left - 40, cell.top - 4, cell.left + 200, cell.bottom + 4};
    std::string text;
    EXPECT_TRUE(Await([&] {
        text.clear();
        for (const Word& w : Words(shownCell, "dropdown-chosen")) text += w.text + " ";
        // Unselected, the value stands against the box's edge, and
        // tesseract may read its capital as a small letter.
        return FindWord(Lower(text), Lower(distinct.back())) != std::string::npos;
    })) << "the cell shows " << text;
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("ctrl+Down"), 0);
    Quit(program);
    const std::vector<std::string> stored = Sqlite("SELECT city FROM people WHERE id = 1;");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], distinct.back()) << "python3-dbfread reads the chosen city back";
}

}  // namespace
