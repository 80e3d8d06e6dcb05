// The program on a private Xvfb server with real X input: "vellomar
// PEOPLE.DBF" opens the table on its default form. In design mode the pane
// shows the field names in dotted boxes exactly as the headless display
// draws the same form; zoomed to 200 % it changes; back in browse mode the
// form is shown afresh at 100 %, and tesseract reads record 1's values and
// the memo's text as python3-dbfread gives them, from a screenshot scaled
// up and from one of the page view zoomed to 200 %; the arrows scroll the
// form down and back; saved through File > Save As and opened again, the
// form looks the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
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

class FormOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    FormOnXvfb() : DocumentOnXvfb("fields", 183, "dbf, dbfread") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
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
        saved = WriteDocument(home / "saved" / "PEOPLE.DBF").string();
        ASSERT_FALSE(HasFailure());
        const std::string picture =
            test_paths::Path("FORM_PICTURE") + " " + saved + " " + (home / "design.txt").string();
        ASSERT_EQ(std::system(picture.c_str()), 0) << "the headless picture was not made";
    }
    // Starts the program on a file; the pane's screen rectangle (the
    // scroll bars' arrow sizes in scrollWidth and scrollHeight).
    ScreenRect Open(DrivenProgram& program, const std::string& file) { return OpenDocument(program, file); }
    ScreenRect PanePlace(DrivenProgram& program) { return SettledPane(program); }
    // Clicks the up (or left) scroll arrow `clicks` times (clicks at the
    // start do nothing).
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

    // Zoom in (design mode): the zoomed surface.
    ViewMenu("i");
    EXPECT_TRUE(Await([&] { return x.Grab(crop) != design.pixels; })) << "the zoom did not change the pane";
    // Browse shows the form afresh: from its top at 100 %, record 1's
    // values and the memo's text read whole.
    ViewMenu("b");
    const ScreenRect browse = PanePlace(program);
    const ScreenRect all{browse.left, browse.top, browse.right - scrollWidth, browse.bottom - scrollHeight};
    std::vector<std::string> expected;
    {
        const std::string read = std::string(kPython) + " " + (home / "reader.py").string() + " " + table + " " +
                                 (home / "memo.txt").string() + " > " + (home / "expected.txt").string();
        ASSERT_EQ(std::system(read.c_str()), 0);
        std::istringstream lines(ReadWholeFile(home / "expected.txt"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), 4u);
    const std::string memo = ReadWholeFile(home / "memo.txt");
    ASSERT_FALSE(memo.empty());
    expected.push_back(memo);
    std::string ocr;
    // The text tesseract reads from a screenshot of the pane (without its
    // scroll bars) in black and white; `enlarge` scales the shot first.
    auto read = [&](const char* enlarge) { return ReadScreen(all, "browse", ShotReading{enlarge, "60%", 11}); };
    auto holds = [](const std::string& text, const std::vector<std::string>& wanted) {
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& v) { return text.find(v) != std::string::npos; });
    };
    const std::vector<uint32_t> top = x.Grab(all);
    EXPECT_TRUE(Await([&] { return holds(ocr = read("200%"), expected); }, std::chrono::seconds(20)))
        << "tesseract read at 100 %:\n" << ocr;
    EXPECT_NE(ocr.find("NAME"), std::string::npos) << "the labels are shown too:\n" << ocr;
    // The page view zoomed to 200 % (browse itself does not zoom): the text
    // large enough to be read from shots as they stand, the form's upper
    // part from its top left, the rest scrolled down.
    ViewMenu("v");
    ViewMenu("i");
    EXPECT_TRUE(Await([&] { return x.Grab(all) != top; })) << "the zoom did not change the page";
    ScrollToStart(browse, true, 8);
    ScrollToStart(browse, false, 8);
    std::string upper;
    EXPECT_TRUE(Await([&] { return holds(upper = read("100%"), {expected[0], expected[1]}); }, std::chrono::seconds(20)))
        << "tesseract read at 200 %:\n" << upper;
    ScrollDown(browse, 8);
    EXPECT_TRUE(Await([&] { return holds(upper + (ocr = read("100%")), expected); }, std::chrono::seconds(20)))
        << "tesseract read at 200 %:\n" << upper << "\nand scrolled down:\n" << ocr;
    // Back to browse: the form as before, at 100 %.
    ViewMenu("b");
    EXPECT_TRUE(Await([&] { return x.Grab(all) == top; })) << "browse again looks as before";
    // Down by the arrows and back up: the same picture as before.
    ScrollDown(browse, 2);
    EXPECT_TRUE(Await([&] { return x.Grab(all) != top; })) << "the arrows did not scroll the form";
    ScrollToStart(browse, true, 4);
    EXPECT_TRUE(Await([&] { return x.Grab(all) == top; })) << "back at the top the form looks as before";
    // File > Save As, its dialog confirmed with the name it offers: the
    // new document beside its table (Save waits for a change).
    const fs::path document = home / "data" / "PEOPLE.VLM";
    ASSERT_FALSE(fs::exists(document));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_EQ(x.Key("a"), 0);
    ASSERT_TRUE(x.AwaitFocus("Save Document")) << "no save dialog";
    ASSERT_EQ(x.Key("Return"), 0);  // the name offered in the file name field, which has the focus
    EXPECT_TRUE(Await([&] { return fs::exists(document) && fs::file_size(document) > 0; })) << "nothing was saved";
    Quit(program);

    // The document the program saved: opened again, the same form, as the
    // one written beside it without the program.
    for (const fs::path& file : {document, fs::path(saved)}) {
        DrivenProgram again;
        const ScreenRect pane2 = Open(again, file.string());
        ViewMenu("d");
        EXPECT_TRUE(ShowsDesignPicture(pane2, design)) << "the saved form differs: " << file;
        Quit(again);
    }
}

}  // namespace
