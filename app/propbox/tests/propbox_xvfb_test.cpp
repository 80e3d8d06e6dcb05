// The program on a private Xvfb server with real X input, over a document on
// python3-dbf's ORDERS whose form holds a red rectangle: in design a click
// selects it, Edit > Properties… opens the Propbox, Tab goes to the width,
// a new width typed with Enter makes the rectangle wider, and a colour
// picked in the fill picker fills it; after Ctrl+S a reopened program shows
// the wider rectangle in the new colour.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace propbox_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kTables[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ORDNO N(6,0); ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in ((731, 'Lamp'), (98765, 'Desk')):
    t.append(row)
t.close()
)";
constexpr char kPicture[] = R"(
from PIL import Image
import sys
Image.new('RGB', (32, 24), (10, 200, 30)).save(sys.argv[1], 'JPEG')
)";

struct Applied {
    unsigned id = 0;
    long left = 0, top = 0, right = 0, bottom = 0;
    unsigned fill = 0;
};

// "propbox set <id> object <l t r b> fill <hex>".
std::optional<Applied> ParseApplied(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    Applied a;
    if (!(in >> word >> word >> a.id >> word >> a.left >> a.top >> a.right >> a.bottom >> word >> std::hex >> a.fill))
        return std::nullopt;
    return a;
}

class PropboxOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    PropboxOnXvfb() : DocumentOnXvfb("propbox", 271, "dbf") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ORDERS.DBF", jpeg = home / "data" / "picture.jpg";
        ASSERT_EQ(RunPython("tables.py", kTables, table.string()), 0);
        ASSERT_EQ(RunPython("picture.py", kPicture, jpeg.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        const fs::path out = home / "places.txt";
        ASSERT_EQ(std::system((test_paths::Path("DESIGN_FORM") + " " + document.string() + " " + jpeg.string() +
                               " > " + out.string())
                                  .c_str()),
                  0)
            << "the objects were not added";
        std::ifstream places(out);
        for (std::string line; std::getline(places, line);) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            if (name == "rect") rect = ParseRect(words);
        }
        ASSERT_GT(rect.width(), 0) << "the rectangle has no place";
    }
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    std::optional<Applied> AppliedLine(DrivenProgram& program, unsigned id) {
        while (auto line = program.WaitLine("propbox set")) {
            auto a = ParseApplied(*line);
            if (a && a->id == id) return a;
        }
        return std::nullopt;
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
    ScreenRect rect;  // the rectangle's place in pixels from the pane's corner
};

TEST_F(PropboxOnXvfb, WidthAndFillSetInThePropboxAreShownSavedAndKept) {
    DrivenProgram program;
    ScreenRect pane = OpenDocument(program, document.string());
    ASSERT_GT(pane.width(), 0);
    const long cy = pane.top + (rect.top + rect.bottom) / 2;
    const long beyond = pane.left + rect.right + 40;  // right of the rectangle as it was drawn
    const uint32_t paper = x.Pixel(beyond, cy);
    ASSERT_TRUE(Await([&] { return x.Pixel(pane.left + rect.left + 4, cy) == 0xFF0000u; })) << "the red rectangle";

    Menu("alt+v", {"d"});
    pane = SettledPane(program);
    ASSERT_EQ(x.Click(pane.left + (rect.left + rect.right) / 2, cy), 0);
    const auto state = program.WaitLine("design state");
    ASSERT_TRUE(state) << "the click was not traced";
    EXPECT_NE(state->find("selected 1 "), std::string::npos) << *state;

    // Edit > Properties…: the Propbox opens on the rectangle.
    Menu("alt+e", {"r"});
    ASSERT_TRUE(program.WaitLine("propbox open at")) << "no Propbox";
    ASSERT_EQ(x.Key("Tab"), 0);
    for (const char* key : {"2", "i", "n", "Return"}) ASSERT_EQ(x.Key(key), 0);
    const auto wide = AppliedLine(program, 19970);
    ASSERT_TRUE(wide) << "the width never reached the program";
    EXPECT_EQ(wide->right - wide->left, 2 * 1440 * 16) << "two inches in layout units";
    EXPECT_TRUE(Await([&] { return x.Pixel(beyond, cy) == 0xFF0000u; })) << "the rectangle shows wider";

    // The lines panel (Ctrl+Tab) starts on the fill picker: Space opens its
    // palette on the colour shown, Right and Enter pick the next one.
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    for (const char* key : {"space", "Right", "Return"}) ASSERT_EQ(x.Key(key), 0);
    const auto filled = AppliedLine(program, 1025);
    ASSERT_TRUE(filled) << "the fill never reached the program";
    EXPECT_NE(filled->fill, wide->fill);
    uint32_t picked = 0;
    EXPECT_TRUE(Await([&] {
        picked = x.Pixel(beyond, cy);
        return picked != 0xFF0000u && picked != paper;
    })) << "the new fill shows";

    // Saved with Ctrl+S from the document (a click on the form's empty
    // place gives it the keyboard back).
    ASSERT_EQ(x.Click(pane.left + rect.right + 200, pane.top + rect.bottom + 120), 0);
    const auto written = fs::last_write_time(document);
    Menu("ctrl+s", {});
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    Quit(program);

    DrivenProgram again;
    const ScreenRect pane2 = OpenDocument(again, document.string());
    const long cy2 = pane2.top + (rect.top + rect.bottom) / 2;
    EXPECT_TRUE(Await([&] { return x.Pixel(pane2.left + rect.right + 40, cy2) == picked; }))
        << "reopened: the rectangle is wider and filled with the colour picked";
    EXPECT_EQ(x.Pixel(pane2.left + rect.left + 4, cy2), picked);
    Quit(again);
}

}  // namespace propbox_xvfb
