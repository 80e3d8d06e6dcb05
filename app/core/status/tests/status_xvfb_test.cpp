// The program on a private Xvfb server: "vellomar ORDERS.DBF" shows its
// status bar along the bottom of the frame with the panes of the view's
// mode; design mode brings the design panes, browse brings its own back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

using namespace views_xvfb;

// The pane ids of the pane table's browse (entries 14 to 24) and design
// (entries 0 to 12) ranges, in the order the bar shows them.
constexpr char kBrowsePanes[] = "panes 1 2 3 15 12 16 11 19 18 20 17";
constexpr char kDesignPanes[] = "panes 1 2 3 4 5 6 7 8 9 10 22 14 13";

class StatusBarOnXvfb : public views_xvfb::OrdersOnXvfb {
protected:
    StatusBarOnXvfb() : OrdersOnXvfb("statusbar", 186) {}

    // The pane ids the status bar took at the next change of mode (the bar
    // may lay the same mode's panes out again meanwhile).
    std::string PanesAfter(DrivenProgram& program, const std::vector<const char*>& keys) {
        if (!x.AwaitFocus(kTitle)) return "<no focus>";
        for (const char* key : keys)
            if (x.Key(key)) return std::string("<key ") + key + " failed>";
        return Panes(program);
    }
    std::string Panes(DrivenProgram& program) {
        for (;;) {
            const auto line = program.WaitLine("status bar mode");
            if (!line) return "<no mode change>";
            const size_t at = line->find(" panes");
            if (at == std::string::npos) return *line;
            const std::string mode = line->substr(0, at);
            if (mode == lastMode) continue;
            lastMode = mode;
            return line->substr(at + 1);
        }
    }
    std::string lastMode;

    // The x places along the bar's row where a pane's dark edge runs, once
    // the row has stayed the same for a moment.
    std::vector<long> EdgesAlong(const ScreenRect& row) {
        std::vector<uint32_t> before, now = x.Grab(row);
        Await([&] {
            before = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            now = x.Grab(row);
            return now == before;
        });
        std::vector<long> edges;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] == 0x808080) edges.push_back(static_cast<long>(i));
        return edges;
    }
};

TEST_F(StatusBarOnXvfb, ThePanesFollowTheViewsModeOnScreen) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    const auto ready = program.WaitLine("frame ready");
    ASSERT_TRUE(ready) << "the frame did not come up";
    std::istringstream in(ready->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    const std::string browse = Panes(program);
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const ScreenRect row{frame.left + 2, frame.bottom - 14, frame.right - 2, frame.bottom - 13};
    std::vector<uint32_t> bar = x.Grab(row);
    const long grey = std::count(bar.begin(), bar.end(), 0xC0C0C0u);
    EXPECT_GT(grey, static_cast<long>(bar.size()) / 2) << "no status bar along the bottom";
    const std::vector<long> browseEdges = EdgesAlong(row);

    EXPECT_EQ(browse, kBrowsePanes);
    EXPECT_EQ(PanesAfter(program, {"alt+v", "d"}), kDesignPanes) << "design";
    const std::vector<long> designEdges = EdgesAlong(row);
    EXPECT_GT(designEdges.size(), 2u) << "the design panes' edges";
    EXPECT_NE(designEdges, browseEdges) << "the bar on screen still shows the browse panes";
    EXPECT_EQ(PanesAfter(program, {"alt+v", "b"}), kBrowsePanes) << "browse again";
    EXPECT_EQ(EdgesAlong(row), browseEdges) << "the browse panes are back in their places";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
