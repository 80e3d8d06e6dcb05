// The program on a private Xvfb server with real X input over PEOPLE.DBF:
// Tools > Find Assistant… opens the find assistant on the current view, and
// Cancel closes it with nothing run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "people_on_xvfb.h"

namespace {

using namespace platform::testing;
using namespace people_program;

class FindAssistantOnXvfb : public PeopleOnXvfb {
protected:
    FindAssistantOnXvfb() : PeopleOnXvfb("findassistant", 389) {}
};

TEST_F(FindAssistantOnXvfb, ToolsFindAssistantOpensTheAssistantAndCancelClosesIt) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program, {"-Q"});
    ASSERT_GT(pane.width(), 0) << "the frame or its view pane did not come up";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_EQ(x.Key("f"), 0);
    ASSERT_TRUE(x.AwaitFocus("Find Assistant")) << "Tools > Find Assistant… did not open the assistant";
    ASSERT_EQ(x.Key("Escape"), 0);
    const auto closed = program.WaitLine("find assistant");
    ASSERT_TRUE(closed) << "the assistant did not end";
    EXPECT_EQ(*closed, "find assistant 2") << "cancelled";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "nothing changed the document";
}

}  // namespace
