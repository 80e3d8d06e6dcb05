// The program on a private Xvfb server over python3-dbf's PEOPLE.DBF: in
// design, View > Rulers makes room for the rulers beside and above the
// view, draws their scale, and a mark follows the pointer across them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <vector>

#include "people_on_xvfb.h"
#include "program_on_xvfb.h"

namespace rulers_xvfb {

using namespace platform::testing;

class RulersOnXvfb : public people_program::PeopleOnXvfb {
protected:
    RulersOnXvfb() : PeopleOnXvfb("rulers", 331) {}
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    // The last place the pane painted at within a short wait.
    ScreenRect LastPaint(DrivenProgram& program) {
        ScreenRect r{};
        auto line = program.WaitLine("view pane painted");
        while (line) {
            std::istringstream in(line->substr(std::string("view pane painted").size()));
            r = ParseRect(in);
            line = program.WaitLine("view pane painted", std::chrono::milliseconds(700));
        }
        return r;
    }
};

TEST_F(RulersOnXvfb, ViewRulersShowsTheScaleAndAMarkFollowsThePointer) {
    DrivenProgram program;
    ASSERT_GT(StartOnPeople(program).width(), 0);
    Menu("alt+v", {"d"});
    const ScreenRect before = LastPaint(program);
    ASSERT_GT(before.width(), 0);

    Menu("alt+v", {"r"});
    const auto shown = program.WaitLine("rulers shown 1");
    ASSERT_TRUE(shown) << "View > Rulers showed no rulers";
    const ScreenRect after = LastPaint(program);

    EXPECT_EQ(after.left, before.left + 24) << "the vertical ruler is 24 pixels wide";
    EXPECT_EQ(after.top, before.top + 37) << "the horizontal ruler is 37 pixels high";
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));

    // The horizontal ruler above the pane: its ticks make more than the
    // face colour and the lines.
    const ScreenRect across{after.left, after.top - 37, after.left + 300, after.top};
    const std::vector<uint32_t> scale = x.Grab(across);
    ASSERT_EQ(scale.size(), static_cast<size_t>(across.width() * across.height()));
    long dark = 0;
    for (long yy = 20; yy < 33; ++yy)
        for (long xx = 0; xx < across.width(); ++xx) dark += scale[static_cast<size_t>(yy * across.width() + xx)] == 0;
    EXPECT_GT(dark, 40) << "ticks under the middle line";

    // The pointer over the pane draws a mark across the rulers at its x.
    ASSERT_EQ(x.MoveTo(after.left + 150, after.top + 60), 0);
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    const std::vector<uint32_t> marked = x.Grab(across);

    std::set<long> columns;
    for (long yy = 0; yy < across.height(); ++yy)
        for (long xx = 0; xx < across.width(); ++xx) {
            const size_t i = static_cast<size_t>(yy * across.width() + xx);
            if (marked[i] != scale[i]) columns.insert(xx);
        }
    EXPECT_EQ(columns, std::set<long>{150}) << "one dotted line at the pointer's column";

    ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    auto code = program.Exit(std::chrono::seconds(5));
    if (!code) {
        x.Key("n");
        code = program.Exit(std::chrono::seconds(20));
    }
    EXPECT_EQ(code, std::optional<int>(0));
}

}  // namespace rulers_xvfb
