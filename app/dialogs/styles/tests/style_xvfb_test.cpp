// The program on a private Xvfb server with real X input, over a document
// whose form holds a rectangle the user filled red. In design mode a
// rectangle is drawn and a style defined from it (Layout > Selection >
// Define Style), a second one takes the style from the style list, a third
// takes it too and then the red fill by the format painter; Ctrl+S and a
// reopen keep all three. The style's fill changed in the style editor
// recolours the first two but not the third, and the form printed to
// "PDF file" shows the fills to pdftoppm. The editor's pages turn by the
// tab strip's keys as by clicks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Lamp',))
t.close()
)";

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x008000;

class StylesOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    StylesOnXvfb() : DocumentOnXvfb("styles", 197, "dbf") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ITEMS.DBF";
        ASSERT_EQ(RunPython("writer.py", kWriter, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        std::istringstream places(Run(test_paths::Path("STYLE_FORM") + " add " + document.string()));
        std::string word;
        places >> word;
        ASSERT_EQ(word, "body") << "the form was not made";
        body = ParseRect(places);
        places >> word;
        ASSERT_EQ(word, "red");
        red = ParseRect(places);
    }
    // Starts the program on the document; the pane's screen rectangle.
    ScreenRect Open(DrivenProgram& program) { return OpenDocument(program, document.string()); }
    void Keys(std::initializer_list<const char*> keys) {
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0) << k;
    }
    void Shot(const std::string& name) {
        const ScreenRect all{0, 0, 1024, 768};
        if (const char* keep = std::getenv("VLMR_KEEP_SHOTS"))
            WritePpm(fs::path(keep) / (name + ".ppm"), x.Grab(all), all.width(), all.height());
    }
    // The screen place of a rectangle of the form given in pixels.
    ScreenRect OnScreen(const ScreenRect& pane, const ScreenRect& r) const {
        return ScreenRect{pane.left + r.left, pane.top + r.top, pane.left + r.right, pane.top + r.bottom};
    }
    // The colour inside a rectangle, away from its frame.
    uint32_t Inside(const ScreenRect& r) { return x.Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    bool Shows(const ScreenRect& r, uint32_t colour) {
        return Await([&] { return Inside(r) == colour; });
    }
    // A rectangle drawn with Layout > Tools > Rectangle from corner to
    // corner; it shows, selected.
    void Draw(const ScreenRect& r) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        Keys({"alt+l", "o", "r"});
        const std::vector<uint32_t> before = x.Grab(r);
        ASSERT_EQ(x.MoveTo(r.left, r.top), 0);
        ASSERT_EQ(x.Tool({"mousedown", "1"}), 0);
        for (int step = 1; step <= 4; ++step)
            ASSERT_EQ(x.MoveTo(r.left + r.width() * step / 4, r.top + r.height() * step / 4), 0);
        ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);
        EXPECT_TRUE(Await([&] { return x.Grab(r) != before; })) << "no rectangle showed";
    }
    // Layout > Selection > Style...: the style list, "Boxes" (second after
    // the default style) applied to the selection.
    void ApplyBoxes() {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        Keys({"alt+l", "l", "s"});
        ASSERT_TRUE(x.AwaitFocus("Styles")) << "the style list did not open";
        Keys({"Down", "Return"});
        ASSERT_TRUE(x.AwaitFocus(kTitle));
    }
    // Ctrl+S writes the document.
    void Save() {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        const auto written = fs::last_write_time(document);
        Keys({"ctrl+s"});
        EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    }
    // The document's styles and rectangles as the helper reads them.
    std::string Stored() { return Run(test_paths::Path("STYLE_FORM") + " show " + document.string()); }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    fs::path document;
    ScreenRect body, red;
};

TEST_F(StylesOnXvfb, AStyleDefinedFromOneRectangleRecoloursTheOthersThatStillShowIt) {
    DrivenProgram program;
    const ScreenRect pane = Open(program);
    ASSERT_GT(pane.width(), 300);
    Keys({"alt+v", "d"});
    const ScreenRect userRed = OnScreen(pane, red);
    ASSERT_TRUE(Shows(userRed, kRed)) << "the red rectangle did not show";
    const auto place = [&](long left) {
        return ScreenRect{red.left + left, red.top, red.left + left + red.width(), red.bottom};
    };
    const ScreenRect formA = place(120), formB = place(240), formC = place(360);
    const ScreenRect a = OnScreen(pane, formA), b = OnScreen(pane, formB), c = OnScreen(pane, formC);

    // A new rectangle takes the default style: white inside its frame.
    Draw(a);
    EXPECT_TRUE(Shows(a, kWhite)) << std::hex << Inside(a);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    Keys({"alt+l", "l", "y"});
    ASSERT_TRUE(x.AwaitFocus("Define Style")) << "Define Style did not open";
    ASSERT_EQ(x.Tool({"type", "Boxes"}), 0);
    Keys({"Tab"});
    ASSERT_EQ(x.Tool({"type", "Drawn boxes"}), 0);
    Shot("define");
    Keys({"Return"});
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "Define Style did not close";

    Draw(b);
    ApplyBoxes();
    Draw(c);
    ApplyBoxes();
    // The third takes the red rectangle's fill by the format painter: a
    // press on the red one selects it, Layout > Selection > Apply Style
    // picks its style up, a click on the third paints it there.
    ASSERT_EQ(x.Click(userRed.left + 10, userRed.top + 10), 0);
    Keys({"alt+l", "l", "a"});
    ASSERT_EQ(x.Click(c.left + 10, c.top + 10), 0);
    EXPECT_TRUE(Shows(c, kRed)) << "the painter did not fill the third: " << std::hex << Inside(c);
    Shot("painted");
    Save();
    Quit(program);
    char saved[400];
    std::snprintf(saved, sizeof saved,
                  "style Default 0xFFFFFF\nstyle Boxes 0xFFFFFF\n"
                  "rect %ld %ld %ld %ld 0xFFFFFFFF 0x0000FF\n"
                  "rect %ld %ld %ld %ld 0x00010001 0xFFFFFF\nrect %ld %ld %ld %ld 0x00010001 0xFFFFFF\n"
                  "rect %ld %ld %ld %ld 0x00010001 0x0000FF\n",
                  red.left, red.top, red.right, red.bottom, formA.left, formA.top, formA.right, formA.bottom,
                  formB.left, formB.top, formB.right, formB.bottom, formC.left, formC.top, formC.right, formC.bottom);
    EXPECT_EQ(Stored(), saved) << "the style, its three rectangles and the red one as saved";

    // Reopened, the three keep the style; the editor's fill change
    // recolours the two that still show the style's fill.
    DrivenProgram again;
    const ScreenRect pane2 = Open(again);
    ASSERT_EQ(pane2.left, pane.left);
    Keys({"alt+v", "d"});
    EXPECT_TRUE(Shows(a, kWhite) && Shows(b, kWhite) && Shows(c, kRed)) << "after the reopen";
    Keys({"alt+l", "l", "s"});
    ASSERT_TRUE(x.AwaitFocus("Styles")) << "the style list did not open";
    Keys({"Down", "alt+e"});
    ASSERT_TRUE(x.AwaitFocus("Style Editor")) << "the editor did not open";
    const auto editor = x.WindowRect("Style Editor");
    ASSERT_TRUE(editor);
    // The Object Lines tab, then the fill list: None, black, three reds,
    // then green.
    ASSERT_EQ(x.Click(editor->left + 112, editor->top + 119), 0);
    Keys({"alt+f", "Home", "Down", "Down", "Down", "Down", "Down"});
    Shot("editor");
    Keys({"Return"});
    ASSERT_TRUE(x.AwaitFocus("Styles")) << "the editor did not close";
    Keys({"Escape"});
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    EXPECT_TRUE(Shows(a, kGreen)) << std::hex << Inside(a);
    EXPECT_TRUE(Shows(b, kGreen)) << std::hex << Inside(b);
    EXPECT_TRUE(Shows(c, kRed)) << "the fill the user set stays: " << std::hex << Inside(c);
    Shot("edited");

    // Printed from browse mode to "PDF file": poppler shows the fills.
    Keys({"alt+v", "b"});
    Keys({"ctrl+p"});
    ASSERT_TRUE(x.AwaitFocus("Print")) << "the print dialog did not open";
    Keys({"Return"});
    ASSERT_TRUE(x.AwaitFocus("Print to File")) << "no file was asked for";
    const fs::path pdf = home / "form.pdf";
    ASSERT_EQ(x.Tool({"type", pdf.string()}), 0);
    Keys({"Return"});
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_TRUE(Await([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; })) << "no PDF was written";
    Save();
    Quit(again);
    // At 48 dpi a pixel of the page is two of the form's.
    ASSERT_EQ(std::system(("pdftoppm -r 48 -f 1 -l 1 -singlefile " + pdf.string() + " " + (home / "page").string())
                              .c_str()), 0);
    std::ifstream page(home / "page.ppm", std::ios::binary);
    std::string magic;
    long width = 0, height = 0, depth = 0;
    page >> magic >> width >> height >> depth;
    page.get();
    std::vector<unsigned char> rgb(static_cast<size_t>(width * height * 3));
    page.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    ASSERT_EQ(magic, "P6");
    const auto printed = [&](const ScreenRect& r) {
        const long px = (r.left + r.right) / 4, py = (r.top + r.bottom) / 4;
        if (px >= width || py >= height) return 0xFFFFFFFFu;
        const unsigned char* p = &rgb[static_cast<size_t>((py * width + px) * 3)];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    EXPECT_EQ(printed(red), kRed);
    EXPECT_EQ(printed(formA), kGreen);
    EXPECT_EQ(printed(formB), kGreen);
    EXPECT_EQ(printed(formC), kRed);
    EXPECT_NE(Stored().find("style Boxes 0x008000"), std::string::npos) << Stored();
}

// The editor's tab strip takes the keys of a tab box: Ctrl+Tab and Right
// turn to the next page, Left and Ctrl+Shift+Tab back, as a click does.
TEST_F(StylesOnXvfb, TheEditorsPagesTurnByKeysAsByClicks) {
    DrivenProgram program;
    const ScreenRect pane = Open(program);
    Keys({"alt+v", "d"});
    // A style defined from the red rectangle, then edited from the list.
    const ScreenRect userRed = OnScreen(pane, red);
    ASSERT_TRUE(Shows(userRed, kRed)) << "the red rectangle did not show";
    ASSERT_EQ(x.Click(userRed.left + 10, userRed.top + 10), 0);
    Keys({"alt+l", "l", "y"});
    ASSERT_TRUE(x.AwaitFocus("Define Style")) << "Define Style did not open";
    ASSERT_EQ(x.Tool({"type", "Boxes"}), 0);
    Keys({"Tab"});
    ASSERT_EQ(x.Tool({"type", "Drawn boxes"}), 0);
    Keys({"Return"});
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "Define Style did not close";
    Keys({"alt+l", "l", "s"});
    ASSERT_TRUE(x.AwaitFocus("Styles")) << "the style list did not open";
    Keys({"Down", "alt+e"});
    ASSERT_TRUE(x.AwaitFocus("Style Editor")) << "the editor did not open";
    const auto editor = x.WindowRect("Style Editor");
    ASSERT_TRUE(editor);
    // The page, below the tab strip and above the buttons.
    const ScreenRect page{editor->left + 8, editor->top + 140, editor->right - 8, editor->bottom - 60};
    ASSERT_GT(page.height(), 20);
    const auto settled = [&] {
        std::vector<uint32_t> last = x.Grab(page);
        for (int i = 0; i < 20; ++i) {
            std::vector<uint32_t> now = x.Grab(page);
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    };
    const std::vector<uint32_t> first = settled();
    // The second page as a click shows it, then back to the first.
    ASSERT_EQ(x.Click(editor->left + 112, editor->top + 119), 0);
    ASSERT_TRUE(Await([&] { return x.Grab(page) != first; })) << "a click did not turn the page";
    const std::vector<uint32_t> second = settled();
    ASSERT_EQ(x.Click(editor->left + 40, editor->top + 119), 0);
    ASSERT_TRUE(Await([&] { return x.Grab(page) != second; })) << "a click did not turn back";
    // The first page as it shows with the tab strip holding the focus.
    const std::vector<uint32_t> back = settled();
    const struct {
        const char* key;
        const std::vector<uint32_t>* shows;
    } steps[] = {{"ctrl+Tab", &second}, {"Left", &back}, {"Right", &second}, {"ctrl+shift+Tab", &back}};
    for (const auto& step : steps) {
        Keys({step.key});
        EXPECT_TRUE(Await([&] { return x.Grab(page) == *step.shows; })) << step.key << " did not turn the page";
    }
    Shot("pages");
    Keys({"Escape"});
    ASSERT_TRUE(x.AwaitFocus("Styles")) << "the editor did not close";
    Keys({"Escape"});
    Save();
    Quit(program);
}

}  // namespace
