// The program on a private Xvfb server over PEOPLE.DBF with real X input:
// File > Joins... opens the join dialog, a second instance of PEOPLE comes
// onto the canvas, the ID field of one box dragged with the mouse onto the
// ID field of the other joins them, and after OK the document holds that
// one join.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "people_on_xvfb.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;
using namespace people_program;

class JoinDialogOnXvfb : public PeopleOnXvfb {
protected:
    JoinDialogOnXvfb() : PeopleOnXvfb("joindialog", 283) {}

    // The last rectangle traced after `prefix` once the program is quiet.
    std::optional<ScreenRect> Last(DrivenProgram& program, const std::string& prefix) {
        program.WaitQuiet(std::chrono::milliseconds(700), std::chrono::seconds(8));
        const auto& lines = program.seen();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (!it->starts_with(prefix)) continue;
            std::istringstream in(it->substr(prefix.size()));
            return ParseRect(in);
        }
        return std::nullopt;
    }
    // A box's first list row (the ID field): its middle, a little right of the left edge.
    static std::pair<long, long> FirstRow(const ScreenRect& list, long rowHeight) {
        return {list.left + 20, list.top + rowHeight / 2};
    }
    // The last lines the program traced, for a failure's message.
    static std::string Tail(const DrivenProgram& program) {
        std::string text;
        const auto& lines = program.seen();
        for (size_t k = lines.size() > 12 ? lines.size() - 12 : 0; k < lines.size(); ++k) text += lines[k] + "\n";
        return text;
    }
    long RowHeight(DrivenProgram& program) {
        const auto& lines = program.seen();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const auto at = it->find(" row ");
            if (it->starts_with("join box ") && at != std::string::npos) return std::stol(it->substr(at + 5));
        }
        return 0;
    }
};

TEST_F(JoinDialogOnXvfb, AFieldDraggedOntoAnotherBoxJoinsThemAfterOk) {
    DrivenProgram program;
    ASSERT_GT(StartOnPeople(program).width(), 0) << "the frame or its view pane did not come up";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_EQ(x.Key("j"), 0);
    ASSERT_TRUE(program.WaitLine("join box 1 list ")) << "the join dialog showed no box\n" << Tail(program);
    const auto first = Last(program, "join box 1 list ");
    ASSERT_TRUE(first);
    const long row = RowHeight(program);
    ASSERT_GT(row, 0);

    // The PEOPLE box gets the focus; a second instance of its table comes.
    const auto [idX, idY] = FirstRow(*first, row);
    ASSERT_EQ(x.Click(idX, idY), 0);
    const auto instance = Last(program, "join dialog button 110 ");
    ASSERT_TRUE(instance);
    ASSERT_EQ(x.Click(instance->cx(), instance->cy()), 0);
    ASSERT_TRUE(program.WaitLine("join box 2 list ")) << "no second box came\n" << Tail(program);
    const auto second = Last(program, "join box 2 list ");
    const auto again = Last(program, "join box 1 list ");
    ASSERT_TRUE(second && again);

    // ID of the first box pressed, dragged as a hand moves, let go on ID of the second.
    const auto [fromX, fromY] = FirstRow(*again, row);
    const auto [toX, toY] = FirstRow(*second, row);
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"}), 0);
    ASSERT_EQ(x.MoveTo(fromX + 12, fromY + 3), 0);
    ASSERT_EQ(x.MoveTo((fromX + toX) / 2, (fromY + toY) / 2), 0);
    ASSERT_EQ(x.MoveTo(toX - 2, toY), 0);
    ASSERT_EQ(x.MoveTo(toX, toY), 0);
    ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);

    const auto ok = Last(program, "join dialog button 1 ");
    ASSERT_TRUE(ok);
    ASSERT_EQ(x.Click(ok->cx(), ok->cy()), 0);
    const auto ended = program.WaitLine("join dialog ended ");
    ASSERT_TRUE(ended) << "the dialog did not end\n" << Tail(program);
    // One join of ID (field 1) of the two instances, tables 1 and 2.
    EXPECT_EQ(*ended, "join dialog ended 1 tables 2 joins 1 pairs 1:1-2:1");

    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    auto code = program.Exit(std::chrono::seconds(5));
    if (!code) {
        x.Key("n");  // the changed document is not kept
        code = program.Exit(std::chrono::seconds(20));
    }
    EXPECT_EQ(code, std::optional<int>(0));
}

}  // namespace
