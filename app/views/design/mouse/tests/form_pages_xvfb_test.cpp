// The program on a private Xvfb server over python3-dbf's PEOPLE.DBF: a
// page added to its default form in design, and browse turning the pages
// through View > Previous Page and Next Page, each once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "people_on_xvfb.h"
#include "program_on_xvfb.h"

namespace form_pages_xvfb {

using namespace platform::testing;

// One parsed "form page" line of the program's output. The objects field starts at -1 because zero
// is a real count, the one a fresh page reports.
struct PageLine {
    unsigned page = 0, count = 0;
    int objects = -1;
};

// Waits for the next "form page" line, cuts off that prefix and reads the rest as words and
// numbers: "form page 2 of 2 objects 0" gives page 2, count 2, objects 0. No line and a line of
// another shape both give nullopt, so callers must assert the result before they use it.
std::optional<PageLine> AwaitPage(DrivenProgram& program) {
    const auto line = program.WaitLine("form page");
    if (!line) return std::nullopt;
    std::istringstream in(line->substr(std::string("form page").size()));
    PageLine p;
    std::string of, objects;
    in >> p.page >> of >> p.count >> objects >> p.objects;
    if (in.fail() || of != "of" || objects != "objects") return std::nullopt;
    return p;
}

class FormPagesOnXvfb : public people_program::PeopleOnXvfb {
protected:
    FormPagesOnXvfb() : PeopleOnXvfb("form_pages", 317) {}
    // Waits for the program's window to have the focus before it opens a menu, since the keys go
    // to whichever window has it. A failed assertion leaves this helper only, not the calling
    // test.
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
};

TEST_F(FormPagesOnXvfb, APageAddedInDesignIsTurnedToInBrowse) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    ASSERT_TRUE(program.WaitLine("view pane painted"));
    // Layout > Add Page: the third entry from the bottom of the menu.
    Menu("alt+l", {"Up", "Up", "Up", "Return"});
    const auto added = AwaitPage(program);
    ASSERT_TRUE(added) << "no page was shown";
    EXPECT_EQ(added->page, 2u);
    EXPECT_EQ(added->count, 2u);
    EXPECT_EQ(added->objects, 0) << "a new page is empty when it is first shown";

    Menu("alt+v", {"b"});
    // No particular line is awaited after the switch to browse, so the output has to settle before
    // the next menu keys are sent.
    program.WaitQuiet(std::chrono::milliseconds(700), std::chrono::seconds(10));
    Menu("alt+v", {"u"});
    const auto back = AwaitPage(program);
    ASSERT_TRUE(back) << "Previous Page turned no page";
    EXPECT_EQ(back->page, 1u);
    EXPECT_EQ(back->objects, 5) << "the four fields and the page button the first page got";
    Menu("alt+v", {"x"});
    const auto forward = AwaitPage(program);
    ASSERT_TRUE(forward) << "Next Page turned no page";
    EXPECT_EQ(forward->page, 2u);
    EXPECT_EQ(forward->objects, 1) << "the new page's page button";

    ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    auto code = program.Exit(std::chrono::seconds(5));
    // With no exit code after five seconds, n is pressed and the wait goes on for up to twenty
    // more. If the program still runs then, code stays empty and the comparison with 0 fails.
    if (!code) {
        x.Key("n");
        code = program.Exit(std::chrono::seconds(20));
    }
    EXPECT_EQ(code, std::optional<int>(0));
}

}  // namespace form_pages_xvfb
