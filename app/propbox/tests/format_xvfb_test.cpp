// The program on a private Xvfb server with real X input, over a
// python3-dbf table whose first field is a date: in design a click selects
// the date field, Edit > Properties… opens the Propbox, Ctrl+Tab goes to its
// format panel, Down chooses the date kind and a typed "2" the first
// predefined pattern after the current one its list shows starting so
// ("23/6/57", day/month/year);
// back in browse mode tesseract reads the field's value in that pattern, as
// GNU date writes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "document_on_xvfb.h"
#include "platform/testing/command_output.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace propbox_format_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kTable[] = R"(
import dbf, sys, datetime
t = dbf.Table(sys.argv[1], 'BORN D; ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append((datetime.date(1967, 2, 5), 'Lamp'))
t.close()
)";

class FormatOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    FormatOnXvfb() : DocumentOnXvfb("propbox-format", 293, "dbf") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        const fs::path table = home / "data" / "DATES.DBF";
        ASSERT_EQ(RunPython("table.py", kTable, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        // The form's first field and its place, from the design tool (the
        // picture it also adds is of no use here).
        const fs::path jpeg = home / "data" / "picture.jpg";
        ASSERT_EQ(RunPython("jpeg.py",
                            "from PIL import Image\nimport sys\nImage.new('RGB', (8, 8), (0, 0, 0)).save(sys.argv[1], "
                            "'JPEG')\n",
                            jpeg.string()),
                  0);
        const fs::path out = home / "places.txt";
        ASSERT_EQ(std::system((test_paths::Path("DESIGN_FORM") + " " + document.string() + " " + jpeg.string() +
                               " > " + out.string())
                                  .c_str()),
                  0);
        std::ifstream places(out);
        for (std::string line; std::getline(places, line);) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            if (name == "field") field = ParseRect(words);
        }
        ASSERT_GT(field.width(), 0) << "the date field has no place";
    }
    void Keys(std::initializer_list<const char*> keys) {
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key(alt), 0);
        Keys(keys);
    }
    // The line of the value set for property `id`.
    bool Applied(DrivenProgram& program, unsigned id) {
        const std::string wanted = "propbox set " + std::to_string(id) + " ";
        while (auto line = program.WaitLine("propbox set"))
            if (line->rfind(wanted, 0) == 0) return true;
        return false;
    }
    // What tesseract reads from the pane, scaled up in black and white.
    std::string Read(const ScreenRect& area) { return ReadScreen(area, "browse", ShotReading{"300%", "60%", 11}); }
    fs::path document;
    ScreenRect field;  // the date field's place in pixels from the pane's corner
};

TEST_F(FormatOnXvfb, APatternChosenInTheFormatPanelShowsInBrowse) {
    std::string expected = test_pictures::CommandOutput("LC_ALL=C /usr/bin/date -d 1967-02-05 +'%-d/%-m/%y'");
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) expected.pop_back();
    ASSERT_EQ(expected, "5/2/67");

    DrivenProgram program;
    ScreenRect pane = OpenDocument(program, document.string());
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    pane = SettledPane(program);
    ASSERT_EQ(x.Click(pane.left + (field.left + field.right) / 2, pane.top + (field.top + field.bottom) / 2), 0);
    const auto state = program.WaitLine("design state");
    ASSERT_TRUE(state) << "the click was not traced";
    EXPECT_NE(state->find("selected 1 "), std::string::npos) << *state;

    // The Propbox on the field; its second panel is the format panel.
    Menu("alt+e", {"r"});
    ASSERT_TRUE(program.WaitLine("propbox open at")) << "no Propbox";
    Keys({"ctrl+Tab", "Down"});
    ASSERT_TRUE(Applied(program, 200)) << "the date kind never reached the program";
    Keys({"Tab", "2"});
    ASSERT_TRUE(Applied(program, 297)) << "the pattern never reached the program";

    // Browse (a click on the form's empty place gives the program the
    // keyboard back): the field shows 5 February 1967 in the chosen pattern.
    ASSERT_EQ(x.Click(pane.left + field.right + 200, pane.top + field.bottom + 200), 0);
    Menu("alt+v", {"b"});
    const ScreenRect browse = SettledPane(program);
    const ScreenRect area{browse.left, browse.top, browse.right - scrollWidth, browse.bottom - scrollHeight};
    std::string ocr;
    EXPECT_TRUE(Await([&] { return (ocr = Read(area)).find(expected) != std::string::npos; },
                      std::chrono::seconds(20)))
        << "tesseract read:\n" << ocr;
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    auto code = program.Exit(std::chrono::seconds(5));
    if (!code) {
        x.Key("n");
        code = program.Exit(std::chrono::seconds(20));
    }
    EXPECT_EQ(code, std::optional<int>(0));
}

}  // namespace propbox_format_xvfb
