// The program on a private Xvfb server with real X input over python3-dbf's
// PEOPLE.DBF: a rectangle drawn on the form in design, selected, its width
// typed into the Propbox and its fill picked there.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "people_on_xvfb.h"
#include "program_on_xvfb.h"

namespace propbox_xvfb {

using namespace platform::testing;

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

class PropboxOnXvfb : public people_program::PeopleOnXvfb {
protected:
    PropboxOnXvfb() : PeopleOnXvfb("propbox", 271) {}

    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    // Where the pane paints once design has settled.
    void Design(DrivenProgram& program) {
        auto painted = program.WaitLine("view pane painted");
        ASSERT_TRUE(painted) << "design did not paint";
        while (auto later = program.WaitLine("view pane painted", std::chrono::milliseconds(700))) painted = later;
        std::istringstream line(painted->substr(std::string("view pane painted").size()));
        pane = ParseRect(line);
    }
    bool Drag(long fromX, long fromY, long toX, long toY) {
        return x.Tool({"mousemove", std::to_string(pane.left + fromX), std::to_string(pane.top + fromY), "mousedown",
                       "1"}) == 0 &&
               x.MoveTo(pane.left + (fromX + toX) / 2, pane.top + (fromY + toY) / 2) == 0 &&
               x.MoveTo(pane.left + toX, pane.top + toY) == 0 && x.Tool({"mouseup", "1"}) == 0;
    }
    // The design surface's shown rectangle of the selection after a release.
    ScreenRect Shown(DrivenProgram& program) {
        const auto line = program.WaitLine("design state");
        EXPECT_TRUE(line) << "the surface traced no state";
        if (!line) return {};
        const size_t at = line->find(" shown ");
        if (at == std::string::npos) return {};
        std::istringstream in(line->substr(at + 7));
        return ParseRect(in);
    }
    std::optional<Applied> AppliedLine(DrivenProgram& program, unsigned id) {
        while (auto line = program.WaitLine("propbox")) {
            if (line->rfind("propbox set", 0) != 0) continue;
            auto a = ParseApplied(*line);
            if (a && a->id == id) return a;
        }
        return std::nullopt;
    }
    uint32_t At(long px, long py) { return x.Pixel(pane.left + px, pane.top + py); }
    void Quit(DrivenProgram& program) {
        // A click on the page below the body gives the frame the keyboard back.
        ASSERT_EQ(x.Click(pane.left + 500, pane.top + 300), 0);
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        auto code = program.Exit(std::chrono::seconds(5));
        if (!code) {
            x.Key("n");
            code = program.Exit(std::chrono::seconds(20));
        }
        EXPECT_EQ(code, std::optional<int>(0));
    }
    ScreenRect pane;
};

TEST_F(PropboxOnXvfb, TheWidthTypedAndTheFillPickedReachTheRectangle) {
    DrivenProgram program;
    pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    Design(program);

    // A rectangle drawn with the tool, then selected by a click.
    Menu("alt+l", {"o", "r"});
    ASSERT_TRUE(Drag(330, 40, 400, 95));
    const ScreenRect drawn = Shown(program);
    ASSERT_GT(drawn.width(), 0);
    const long cy = (drawn.top + drawn.bottom) / 2;
    ASSERT_EQ(x.Click(pane.left + (drawn.left + drawn.right) / 2, pane.top + cy), 0);
    const ScreenRect selected = Shown(program);
    EXPECT_EQ(selected.left, drawn.left);
    const uint32_t outside = At(drawn.right + 40, cy);

    // Edit > Properties…: the Propbox opens on the rectangle.
    Menu("alt+e", {"r"});
    ASSERT_TRUE(program.WaitLine("propbox open at")) << "no Propbox";
    // Tab to the width, a new width typed, Enter.
    ASSERT_EQ(x.Key("Tab"), 0);
    for (const char* key : {"2", "i", "n", "Return"}) ASSERT_EQ(x.Key(key), 0);
    const auto wide = AppliedLine(program, 19970);
    ASSERT_TRUE(wide) << "the width never reached the program";
    EXPECT_EQ(wide->right - wide->left, 2 * 1440 * 16) << "two inches in layout units";
    EXPECT_TRUE(Await([&] { return At(drawn.right + 40, cy) != outside; })) << "the rectangle shows wider";

    // Ctrl+Tab to the lines panel; its fill picker opens on Space and the
    // next colour is picked with Right and Enter.
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    ASSERT_EQ(x.Key("space"), 0);
    ASSERT_EQ(x.Key("Right"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    const auto filled = AppliedLine(program, 1025);
    ASSERT_TRUE(filled) << "the fill never reached the program";
    EXPECT_NE(filled->fill, wide->fill);
    EXPECT_EQ(filled->right - filled->left, wide->right - wide->left);
    const long inside = drawn.left + 10;
    EXPECT_TRUE(Await([&] { return At(inside, cy) != 0xFFFFFFu; })) << "the fill shows";
    Quit(program);
}

}  // namespace propbox_xvfb
