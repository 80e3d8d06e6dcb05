// The program on a private Xvfb server with real X input, over a document on
// a python3-dbf table, in design with nothing selected: Edit > Properties…
// opens the view's panels.
// - Its default form: a top margin typed into the view panel is kept in the
//   view and saved.
// - A mailing-label view of 3 labels across made its first view: Ctrl+Tab
//   turns to the labels panel, Space presses its setup button, 2 typed into
//   "across" with Enter stores one repeat column, and after Ctrl+S the saved
//   document holds the new arrangement with the label size, gaps and left
//   margin as they were.
// - A report with a band breaking on NAME: the band pressed, its break field
//   page reached with Ctrl+Tab and Tab, Down chooses TOWN, which is saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace propbox_label_view_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kTables[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(20); TOWN C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in (('Ada Lind', 'Ostby'), ('Bo Marr', 'Vall')):
    t.append(row)
t.close()
)";

class LabelViewOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    LabelViewOnXvfb() : DocumentOnXvfb("labelview", 273, "dbf") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "PEOPLE.DBF";
        ASSERT_EQ(RunPython("tables.py", kTables, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
    }
    // "" a label view, "form" the default form as the only view.
    void AddView(const char* what) {
        ASSERT_EQ(std::system((test_paths::Path("LABEL_VIEW") + " " + document.string() + " " + what).c_str()), 0)
            << "the view was not added";
    }
    // What the saved document holds: "read" its label view, "top" its first
    // view's top margin.
    std::string Stored(const char* what) {
        const fs::path out = home / "stored.txt";
        const std::string read =
            test_paths::Path("LABEL_VIEW") + " " + document.string() + " " + what + " > " + out.string();
        EXPECT_EQ(std::system(read.c_str()), 0);
        std::string text = ReadWholeFile(out);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Save(const ScreenRect& pane) {
        // A click on the pane gives the document the keyboard back.
        ASSERT_EQ(x.Click(pane.left + pane.width() / 2, pane.bottom - 20), 0);
        const auto written = fs::last_write_time(document);
        Menu("ctrl+s", {});
        EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    }
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        auto code = program.Exit(std::chrono::seconds(5));
        if (!code) {
            x.Key("n");
            code = program.Exit(std::chrono::seconds(20));
        }
        EXPECT_EQ(code, std::optional<int>(0));
    }
    fs::path document;
};

TEST_F(LabelViewOnXvfb, ATopMarginTypedIntoTheViewsPanelIsKeptAndSaved) {
    AddView("form");
    ASSERT_FALSE(HasFailure());
    const std::string before = Stored("top");
    ASSERT_EQ(before.rfind("top ", 0), 0u) << before;
    const long oldTop = std::stol(before.substr(4));
    ASSERT_NE(oldTop, 46080) << "the default form's top margin is not two inches already";

    DrivenProgram program;
    ScreenRect pane = OpenDocument(program, document.string());
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    pane = SettledPane(program);

    // Tab goes to the view panel's name, then its description, then the
    // top margin, whose text Tab selects.
    Menu("alt+e", {"r"});
    ASSERT_TRUE(program.WaitLine("propbox open at")) << "no Propbox";
    for (const char* key : {"Tab", "Tab", "Tab", "2", "i", "n", "Return"}) ASSERT_EQ(x.Key(key), 0);
    Save(pane);
    Quit(program);
    EXPECT_EQ(Stored("top"), "top 46080") << "two inches kept in the document";
}

TEST_F(LabelViewOnXvfb, TheLabelSetupReachedFromTheViewsPropertiesStoresTheNewArrangement) {
    AddView("");
    ASSERT_FALSE(HasFailure());
    const std::string before = Stored("read");
    ASSERT_EQ(before, "labels columns 2 size 60480 23040 gaps 2880 0 paper at 8960")
        << "3 across of 2.625 by 1 inch, a quarter inch past the feed's edge";

    DrivenProgram program;
    ScreenRect pane = OpenDocument(program, document.string());
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    pane = SettledPane(program);

    // Nothing selected: the Propbox shows the view, its labels panel holds
    // the setup button.
    Menu("alt+e", {"r"});
    ASSERT_TRUE(program.WaitLine("propbox open at")) << "no Propbox";
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    ASSERT_EQ(x.Key("space"), 0);
    const auto opened = program.WaitLine("label setup across");
    ASSERT_TRUE(opened) << "the setup button did not open the label setup";
    std::istringstream place(opened->substr(std::string("label setup across").size()));
    const ScreenRect across = ParseRect(place);
    ASSERT_GT(across.width(), 0) << *opened;
    ASSERT_TRUE(x.AwaitFocus("Label Setup")) << "the setup never got the keyboard";
    // The edit's white right end once the dialog is drawn.
    ASSERT_TRUE(Await([&] { return x.Pixel(across.right - 4, across.cy()) == 0xFFFFFFu; })) << "the setup is not drawn";

    ASSERT_EQ(x.Click(across.cx(), across.cy()), 0);
    ASSERT_EQ(x.Key("End"), 0);
    ASSERT_EQ(x.Key("BackSpace"), 0);
    ASSERT_EQ(x.Key("2"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    const auto stored = program.WaitLine("label setup ");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "label setup stored columns 1") << "two across: one repeat column";

    Save(pane);
    Quit(program);

    EXPECT_EQ(Stored("read"), "labels columns 1 size 60480 23040 gaps 2880 0 paper at 8960")
        << "the new count is kept and the labels keep their size, gaps and margin";
}

// A report whose band above the records breaks on NAME: in design the band
// is pressed, Edit > Properties… opens its panels, Ctrl+Tab turns to its
// break field page, Tab (past the table list) reaches the field list and
// Down chooses TOWN; the saved document breaks on TOWN.
TEST_F(LabelViewOnXvfb, ABandsBreakFieldChosenInItsPanelIsSaved) {
    const fs::path out = home / "band.txt";
    ASSERT_EQ(std::system((test_paths::Path("LABEL_VIEW") + " " + document.string() + " band > " + out.string()).c_str()), 0);
    std::istringstream made(ReadWholeFile(out));
    std::string word;
    ScreenRect band, body;
    made >> word >> band.left >> band.top >> band.right >> band.bottom >> word >> body.left >> body.top >> body.right >>
        body.bottom;
    ASSERT_EQ(word, "body") << ReadWholeFile(out);
    ASSERT_EQ(Stored("breaks"), "breaks 10001") << "the band breaks on NAME";

    DrivenProgram program;
    ScreenRect pane = OpenDocument(program, document.string());
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    pane = SettledPane(program);
    // A click past the page gives the body's place on the screen.
    ASSERT_EQ(x.Click(pane.right - 30, pane.bottom - 30), 0);
    const auto state = program.WaitLine("design state");
    ASSERT_TRUE(state) << "no design state";
    std::istringstream traced(state->substr(state->find(" body ")));
    ScreenRect bodyShown;
    traced >> word >> word >> word >> word >> word >> word >> bodyShown.left >> bodyShown.top >> bodyShown.right >>
        bodyShown.bottom;
    ASSERT_GT(bodyShown.width(), 0) << *state;
    const long unitsPerPixel = (body.right - body.left) / bodyShown.width();
    ASSERT_GT(unitsPerPixel, 0) << *state;
    const long bandX = bodyShown.left + 12, bandY = bodyShown.top + ((band.top + band.bottom) / 2 - body.top) / unitsPerPixel;
    ASSERT_EQ(x.Click(pane.left + bandX, pane.top + bandY), 0);
    program.WaitQuiet(std::chrono::milliseconds(400), std::chrono::seconds(4));

    Menu("alt+e", {"r"});
    ASSERT_TRUE(program.WaitLine("propbox open at")) << "no Propbox";
    // The page's table list comes first, then the field list.
    for (const char* key : {"ctrl+Tab", "Tab", "Tab", "Down"}) ASSERT_EQ(x.Key(key), 0);
    Save(pane);
    Quit(program);
    EXPECT_EQ(Stored("breaks"), "breaks 10002") << "the band breaks on TOWN";
}

}  // namespace propbox_label_view_xvfb
