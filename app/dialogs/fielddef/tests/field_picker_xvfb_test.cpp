// The program on a private Xvfb server over PEOPLE.DBF with real X input:
// its form in design, View > Field List shows the floating picker where the
// program placed it, and a field dragged from the picker with the mouse
// lands on the form once.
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

constexpr char kPickerTitle[] = "Field List";

class FieldPickerOnXvfb : public PeopleOnXvfb {
protected:
    FieldPickerOnXvfb() : PeopleOnXvfb("fieldpicker", 237) {}

    void Menu(const char* alt, const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
        ASSERT_EQ(x.Key(alt), 0);
        ASSERT_EQ(x.Key(key), 0);
    }
    // The pane once design has painted and settled (the drawing tools dock
    // beside it and move it).
    ScreenRect SettledPane(DrivenProgram& program) {
        auto painted = program.WaitLine("view pane painted");
        if (!painted) return {};
        while (auto later = program.WaitLine("view pane painted", std::chrono::milliseconds(700))) painted = later;
        std::istringstream line(painted->substr(std::string("view pane painted").size()));
        return ParseRect(line);
    }
    // The count of objects on the layout the surface traces after a
    // release on it.
    int ObjectsAfterClick(DrivenProgram& program, long atX, long atY) {
        program.Drain();
        if (x.Click(atX, atY) != 0) return -1;
        const auto line = program.WaitLine("design state objects ");
        if (!line) return -1;
        std::istringstream in(line->substr(std::string("design state objects ").size()));
        int objects = -1;
        in >> objects;
        return objects;
    }
};

TEST_F(FieldPickerOnXvfb, TheShownPickerStandsWhereItIsHeldAndAFieldDraggedFromItLandsOnce) {
    DrivenProgram program;
    ASSERT_GT(StartOnPeople(program).width(), 0) << "the frame or its view pane did not come up";
    Menu("alt+v", "d");
    const ScreenRect pane = SettledPane(program);
    ASSERT_GT(pane.width(), 0) << "design did not paint";
    // Somewhere empty on the page, right of the four fields.
    const long emptyX = pane.left + 360, emptyY = pane.top + 60;
    const int before = ObjectsAfterClick(program, emptyX, emptyY);
    ASSERT_GT(before, 0);

    Menu("alt+v", "f");
    const auto shown = program.WaitLine("field picker shown ");
    ASSERT_TRUE(shown) << "the picker was not shown";
    std::istringstream line(shown->substr(std::string("field picker shown ").size()));
    const ScreenRect held = ParseRect(line);
    std::string word;
    line >> word;
    const ScreenRect list = ParseRect(line);
    ASSERT_EQ(word, "list");
    ASSERT_GT(list.width(), 0);

    // X shows the picker where the program holds it to be.
    std::optional<ScreenRect> onX;
    Await([&] {
        onX = x.WindowRect(kPickerTitle);
        return onX && onX->left == held.left && onX->top == held.top;
    });
    ASSERT_TRUE(onX) << "no picker window mapped";
    EXPECT_EQ(onX->left, held.left);
    EXPECT_EQ(onX->top, held.top);
    EXPECT_EQ(onX->width(), held.width());
    EXPECT_EQ(onX->height(), held.height());

    // Its first field pressed, dragged over the form in steps as a hand
    // moves, and let go on the empty place.
    const long fromX = list.left + 20, fromY = list.top + 6;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"}), 0);
    ASSERT_EQ(x.MoveTo(fromX - 10, fromY - 10), 0);
    ASSERT_EQ(x.MoveTo((fromX + emptyX) / 2, (fromY + emptyY) / 2), 0);
    ASSERT_EQ(x.MoveTo(emptyX, emptyY), 0);
    ASSERT_EQ(x.MoveTo(emptyX + 2, emptyY + 2), 0);
    ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);
    const auto ended = program.WaitLine("field drag ended ");
    ASSERT_TRUE(ended) << "the picker's list saw no drag";
    EXPECT_NE(ended->find("dropped 1"), std::string::npos) << *ended;
    // The press activated the picker; it stayed where it was pressed.
    const auto after = x.WindowRect(kPickerTitle);
    ASSERT_TRUE(after) << "the picker went away";
    EXPECT_EQ(after->left, held.left);
    EXPECT_EQ(after->top, held.top);

    // One more object on the layout: a press elsewhere on the page reports it.
    EXPECT_EQ(ObjectsAfterClick(program, pane.left + 360, pane.top + 120), before + 1);

    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    auto code = program.Exit(std::chrono::seconds(5));
    if (!code) {
        x.Key("n");   // the changed form is not kept
        code = program.Exit(std::chrono::seconds(20));
    }
    EXPECT_EQ(code, std::optional<int>(0));
}

}  // namespace
