// The program on a private Xvfb server with real X input: "vellomar
// ORDERS.DBF" opens the table in a view window whose Views menu lists the
// window's view; choosing it shows that view through the view switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

using namespace views_xvfb;

class ViewsMenuOnXvfb : public views_xvfb::OrdersOnXvfb {
protected:
    ViewsMenuOnXvfb() : OrdersOnXvfb("viewsmenu", 153) {}
};

TEST_F(ViewsMenuOnXvfb, TheViewsMenuListsTheWindowsViewAndShowsIt) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // Alt+W drops the Views menu; its first entry is the window's view.
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    auto shown = program.WaitLine("view command");
    ASSERT_TRUE(shown) << "the Views menu offered no view";
    EXPECT_EQ(shown->rfind("view command 4701 shows ", 0), 0u) << *shown;
    EXPECT_GT(shown->size(), std::string("view command 4701 shows ").size()) << "a view without a name";
    // The switched view is painted again and the program goes on.
    EXPECT_TRUE(program.WaitLine("view pane painted"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
