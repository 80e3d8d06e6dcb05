// The program on a private Xvfb server with real X input: "vellomar
// PEOPLE.DBF" opens the table on its default form. In design mode the pane
// shows the field names in dotted boxes exactly as the headless display
// draws the same form; zoomed to 200 % and back in browse mode, tesseract
// reads record 1's values as python3-dbfread gives them, the memo's text a
// few lines further down; the form saved and opened again looks the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
using debian_python::kPython;
constexpr char kWriter[] = R"(
import dbf, sys, datetime
t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(3,0); BORN D; ACTIVE L; NOTES M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Alice Smith', 42, datetime.date(1983, 5, 17), True, 'Likes tea'))
t.append(('Bob Jones', 7, datetime.date(2018, 1, 2), False, 'Second'))
t.close()
)";
// Record 1 as python3-dbfread reads it, one value a line, in the program's
// display forms (dates month/day/year, logicals Yes/No); the memo's text
// goes to a file of its own (the second argument).
constexpr char kReader[] = R"(
import dbfread, sys
r = next(iter(dbfread.DBF(sys.argv[1])))
for name, value in r.items():
    if name == 'NOTES':
        open(sys.argv[2], 'w').write(value)
        continue
    if isinstance(value, bool):
        print('Yes' if value else 'No')
    elif hasattr(value, 'month'):
        print('%d/%d/%d' % (value.month, value.day, value.year))
    else:
        print(value)
)";

void WritePpm(const fs::path& path, const std::vector<uint32_t>& pixels, long width, long height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FormOnXvfb : public ProgramOnXvfb {
protected:
    FormOnXvfb() : ProgramOnXvfb("fields", 183, "dbf, dbfread") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        fs::create_directories(home / "saved");
        std::ofstream(home / "reader.py") << kReader;
        table = (home / "data" / "PEOPLE.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
        // The same table in a folder of its own, as a document with the
        // default form saved in it.
        fs::copy_file(table, home / "saved" / "PEOPLE.DBF");
        fs::copy_file(home / "data" / "PEOPLE.DBT", home / "saved" / "PEOPLE.DBT");
        const std::string write = std::string(WRITE_DOCUMENT) + " " + (home / "saved" / "PEOPLE.DBF").string();
        ASSERT_EQ(std::system((write + " > /dev/null").c_str()), 0) << "the document was not written";
        saved = (home / "saved" / "PEOPLE.VLM").string();
        const std::string picture =
            std::string(FORM_PICTURE) + " " + saved + " " + (home / "design.txt").string();
        ASSERT_EQ(std::system(picture.c_str()), 0) << "the headless picture was not made";
    }
    // Starts the program on a file; the pane's screen rectangle and the
    // scroll bars' arrow sizes.
    ScreenRect Open(DrivenProgram& program, const std::string& file) {
        EXPECT_TRUE(program.Start({VELLOMAR_PROGRAM, file}, Environment()));
        EXPECT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        EXPECT_TRUE(x.AwaitFocus(kTitle));
        auto painted = program.WaitLine("view pane painted");
        EXPECT_TRUE(painted) << "the view pane did not paint";
        if (!painted) return ScreenRect{};
        // Bars shown after the first paint move the pane: its last place.
        for (int i = 0; i < 8; ++i)
            if (auto later = program.WaitLine("view pane painted", std::chrono::milliseconds(700))) painted = later;
            else break;
        std::istringstream line(painted->substr(std::string("view pane painted").size()));
        const ScreenRect pane = ParseRect(line);
        std::string word;
        line >> word >> scrollWidth >> scrollHeight;
        EXPECT_EQ(word, "scroll");
        return pane;
    }
    // Clicks the up (or left) scroll arrow as often as the zoom can have
    // moved the view (a line is 18 points; clicks at the start do nothing).
    void ScrollToStart(const ScreenRect& pane, bool vertical, int clicks) {
        const long cx = vertical ? pane.right - scrollWidth / 2 - 1 : pane.left + scrollHeight / 2;
        const long cy = vertical ? pane.top + scrollWidth / 2 : pane.bottom - scrollHeight / 2 - 1;
        for (int i = 0; i < clicks; ++i) ASSERT_EQ(x.Click(cx, cy), 0);
    }
    // Clicks the down scroll arrow of the vertical bar.
    void ScrollDown(const ScreenRect& pane, int clicks) {
        const long cx = pane.right - scrollWidth / 2 - 1;
        const long cy = pane.bottom - scrollHeight - scrollWidth / 2 - 1;
        for (int i = 0; i < clicks; ++i) ASSERT_EQ(x.Click(cx, cy), 0);
    }
    // A View menu command by its mnemonic, sent once.
    void ViewMenu(const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+v"), 0);
        ASSERT_EQ(x.Key(key), 0);
    }
    bool ShowsDesignPicture(const ScreenRect& pane, const Picture& design) {
        const ScreenRect crop{pane.left, pane.top, pane.left + design.width, pane.top + design.height};
        return Await([&] { return x.Grab(crop) == design.pixels; });
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    std::string table, saved;
    int scrollWidth = 0, scrollHeight = 0;
};

TEST_F(FormOnXvfb, TheDefaultFormShowsNamesInDesignAndRecordOnesValuesInBrowse) {
    const Picture design = ReadPicture(home / "design.txt");
    ASSERT_GT(design.width, 100);
    ASSERT_EQ(static_cast<long>(design.pixels.size()), design.width * design.height);

    DrivenProgram program;
    const ScreenRect pane = Open(program, table);
    ASSERT_GT(pane.width(), design.width);
    ASSERT_GT(pane.height(), design.height);
    const ScreenRect crop{pane.left, pane.top, pane.left + design.width, pane.top + design.height};
    EXPECT_NE(x.Grab(crop), design.pixels) << "browse mode shows values, not the names";

    // Design: the field names in dotted boxes, as on the headless display.
    ViewMenu("d");
    EXPECT_TRUE(ShowsDesignPicture(pane, design)) << "the pane differs from the headless picture";

    // Zoom in (design mode), back to browse: the values at 200 %.
    ViewMenu("i");
    EXPECT_TRUE(Await([&] { return x.Grab(crop) != design.pixels; })) << "the zoom did not change the pane";
    ViewMenu("b");
    // The zoom kept the middle of the view: back to the form's top-left.
    // Half the pane at 100 % is this many lines of 24 pixels.
    ScrollToStart(pane, true, static_cast<int>(pane.height() / 48) + 2);
    ScrollToStart(pane, false, static_cast<int>(pane.width() / 48) + 2);
    const fs::path shot = home / "browse.ppm";
    std::vector<std::string> expected;
    {
        const std::string read = std::string(kPython) + " " + (home / "reader.py").string() + " " + table + " " +
                                 (home / "memo.txt").string() + " > " + (home / "expected.txt").string();
        ASSERT_EQ(std::system(read.c_str()), 0);
        std::istringstream lines(Slurp(home / "expected.txt"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), 4u);
    std::string ocr;
    // Reads the pane (without its scroll bars) until every text is found.
    auto reads = [&](const std::vector<std::string>& texts) {
        return Await([&] {
            const ScreenRect all{pane.left, pane.top, pane.right - scrollWidth, pane.bottom - scrollHeight};
            WritePpm(shot, x.Grab(all), all.width(), all.height());
            // One thread: on a busy machine tesseract's thread pool is slower by far.
            const std::string run = "OMP_THREAD_LIMIT=1 /usr/bin/tesseract " + shot.string() + " " +
                                    (home / "ocr").string() + " --psm 6 > /dev/null 2>&1";
            if (std::system(run.c_str()) != 0) return false;
            ocr = Slurp(home / "ocr.txt");
            return std::all_of(texts.begin(), texts.end(),
                               [&](const std::string& v) { return ocr.find(v) != std::string::npos; });
        }, std::chrono::seconds(20));
    };
    EXPECT_TRUE(reads(expected)) << "tesseract read:\n" << ocr;
    EXPECT_NE(ocr.find("NAME"), std::string::npos) << "the labels are shown too:\n" << ocr;
    // The memo stands below the pane's bottom at 200 %: a few lines down it
    // is read whole.
    const std::string memo = Slurp(home / "memo.txt");
    ASSERT_FALSE(memo.empty());
    ScrollDown(pane, 4);
    EXPECT_TRUE(reads({memo})) << "tesseract read:\n" << ocr;
    Quit(program);

    // The document saved with the form: opened again, the same form.
    DrivenProgram again;
    const ScreenRect pane2 = Open(again, saved);
    ViewMenu("d");
    EXPECT_TRUE(ShowsDesignPicture(pane2, design)) << "the saved form differs";
    Quit(again);
}

}  // namespace
