// The program on a private Xvfb server with real X input: "vellomar
// ORDERS.DBF" opens the table in a view window whose Views menu lists the
// window's view; choosing it shows that view through the view switch. The
// icon bar follows the view's mode from browse to find, design and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // Alt+W drops the Views menu: the window's form, checked as the one
    // shown, and the worksheet made beside it.
    ASSERT_EQ(x.Key("alt+w"), 0);
    const auto popup = program.WaitLine("menu popup");
    EXPECT_EQ(popup.value_or("<no pop-up>"), "menu popup 2 items checked 4701");
    // The menu opens on the form: Return takes it.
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

class ModeIconsOnXvfb : public views_xvfb::OrdersOnXvfb {
protected:
    ModeIconsOnXvfb() : OrdersOnXvfb("modeicons", 154) {}
    // The context the icon bar's manager took after a command's mode change.
    std::string ContextAfter(DrivenProgram& program, const std::vector<const char*>& keys) {
        if (!x.AwaitFocus(kTitle)) return "<no focus>";
        for (const char* key : keys)
            if (x.Key(key)) return std::string("<key ") + key + " failed>";
        const auto line = program.WaitLine("icon bar context");
        return line ? *line : "<no mode change>";
    }
};

// Each mode change brings the icon set of its context to the manager:
// find (14), design of a form (12), browse of the form (22), each with the
// manager's own set index. A mode change that went unheard (the frame lost
// the keyboard after leaving find mode) shows as a missing line.
TEST_F(ModeIconsOnXvfb, TheIconBarShowsTheSetOfEachModeFromBrowseToFindDesignAndBrowse) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    EXPECT_EQ(ContextAfter(program, {"ctrl+f"}), "icon bar context 14 set 6") << "find";
    EXPECT_EQ(ContextAfter(program, {"alt+v", "d"}), "icon bar context 12 set 7") << "design";
    EXPECT_EQ(ContextAfter(program, {"alt+v", "b"}), "icon bar context 22 set 3") << "browse";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Opening the table shows the main icon bar with its icons' faces, enabled
// as their commands are (the design face's yellow ruler: a disabled face is
// grey only), and design brings its own set (the button-bar icon in the
// sixth place, where browse shows the printer).
TEST_F(ModeIconsOnXvfb, TheIconBarShowsEnabledFacesAndTheSetOfEachContext) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    const auto at = program.WaitLine("icon bar at");
    ASSERT_TRUE(at) << "no icon bar when the table opened";
    ScreenRect bar;
    ASSERT_EQ(std::sscanf(at->c_str(), "icon bar at %ld %ld %ld %ld", &bar.left, &bar.top, &bar.right, &bar.bottom), 4);
    ASSERT_TRUE(program.WaitLine("document open"));
    // An icon's button: 24 x 22 pixels, after the bar's border and edge.
    auto inIcon = [&](long slot, uint32_t colour) {
        const long left = bar.left + 3 + 24 * slot;
        const std::vector<uint32_t> pixels = x.Grab(ScreenRect{left, bar.top + 3, left + 24, bar.top + 25});
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    constexpr uint32_t kYellow = 0xFFFF00, kNavy = 0x000080;
    EXPECT_TRUE(Await([&] { return inIcon(0, kYellow) > 0; })) << "the design face, enabled";
    EXPECT_EQ(inIcon(5, kNavy), 0) << "browse shows the printer";
    const long printerLeft = bar.left + 3 + 24 * 5;
    const std::vector<uint32_t> printer = x.Grab(ScreenRect{printerLeft, bar.top + 3, printerLeft + 24, bar.top + 25});
    EXPECT_EQ(ContextAfter(program, {"alt+v", "d"}), "icon bar context 12 set 7") << "design";
    // The button-bar icon takes the sixth place, enabled (its face has navy;
    // greyed it has none): the button bar can be shown and hidden.
    EXPECT_TRUE(Await([&] {
        return x.Grab(ScreenRect{printerLeft, bar.top + 3, printerLeft + 24, bar.top + 25}) != printer;
    })) << "design's set has its own icon in the sixth place";
    EXPECT_TRUE(Await([&] { return inIcon(5, kNavy) > 0; })) << "the button-bar icon is greyed";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// View > Print Preview: from browse the view's page view goes on and off
// again; from design the view shows browse, then the preview (16), and the
// second Print Preview goes back to design (12).
TEST_F(ModeIconsOnXvfb, PrintPreviewComesFromBrowseOrDesignAndGoesBack) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    const auto pageView = [&](const char* what) {
        if (!x.AwaitFocus(kTitle)) return std::string("<no focus>");
        if (x.Key("alt+v") || x.Key("v")) return std::string("<keys failed>");
        const auto line = program.WaitLine("browse command 4349");
        return line ? line->substr(0, 28) : std::string("<no page view: ") + what + ">";
    };
    EXPECT_EQ(pageView("on"), "browse command 4349 result 1") << "preview from browse";
    EXPECT_EQ(pageView("off"), "browse command 4349 result 1") << "and back";
    EXPECT_EQ(ContextAfter(program, {"alt+v", "d"}), "icon bar context 12 set 7") << "design";
    EXPECT_EQ(ContextAfter(program, {"alt+v", "v"}), "icon bar context 22 set 3") << "browse on the way";
    const auto preview = program.WaitLine("icon bar context");
    EXPECT_EQ(preview.value_or("<none>"), "icon bar context 16 set 11") << "preview from design";
    EXPECT_EQ(ContextAfter(program, {"alt+v", "v"}), "icon bar context 12 set 7") << "back to design";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// The pane's client rectangle on the screen from its last paint line
// ("view pane painted L T R B scroll W H origin Y client CX CY").
ScreenRect PaneClient(DrivenProgram& program) {
    auto painted = program.WaitLine("view pane painted");
    for (int i = 0; painted && i < 8; ++i)
        if (auto later = program.WaitLine("view pane painted", std::chrono::milliseconds(700))) painted = later;
        else break;
    if (!painted) return ScreenRect{};
    std::istringstream line(painted->substr(std::string("view pane painted").size()));
    const ScreenRect pane = ParseRect(line);
    std::string word;
    long value = 0, cx = 0, cy = 0;
    line >> word >> value >> value >> word >> value >> word >> cx >> cy;
    return word == "client" ? ScreenRect{pane.left, pane.top, pane.left + cx, pane.top + cy} : ScreenRect{};
}

// The colours of one screen row from left to right, runs of equal pixels
// counted once.
std::vector<uint32_t> ColourRuns(const std::vector<uint32_t>& row) {
    std::vector<uint32_t> runs;
    for (uint32_t pixel : row)
        if (runs.empty() || runs.back() != pixel) runs.push_back(pixel);
    return runs;
}

// Below the form's fields: browsing, the form fills the window with its
// body's colour; Print Preview shows it on its sheet of paper instead —
// the surface left of the page in that colour, the page's one-pixel black
// edge, then the white page.
TEST_F(ModeIconsOnXvfb, PrintPreviewShowsTheFormOnItsPageWhereBrowseFillsTheWindow) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    const ScreenRect client = PaneClient(program);
    ASSERT_GT(client.width(), 100);
    ASSERT_GT(client.height(), 100);
    const ScreenRect bottom{client.left, client.bottom - 3, client.left + 40, client.bottom - 2};
    std::vector<uint32_t> runs;
    EXPECT_TRUE(Await([&] { return (runs = ColourRuns(x.Grab(bottom))).size() == 1; }))
        << "browse shows " << runs.size() << " colours along the bottom";
    ASSERT_FALSE(runs.empty());
    const uint32_t face = runs.front();
    EXPECT_NE(face, 0xFFFFFFu) << "browse shows a white page";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("v"), 0);
    ASSERT_TRUE(program.WaitLine("browse command 4349 result 1")) << "no preview";
    const std::vector<uint32_t> page{face, 0x000000u, 0xFFFFFFu};
    EXPECT_TRUE(Await([&] { return (runs = ColourRuns(x.Grab(bottom))) == page; }))
        << "preview shows " << runs.size() << " colours along the bottom, the first " << std::hex
        << (runs.empty() ? 0u : runs.front());

    // Back in browse the page goes again.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("v"), 0);
    ASSERT_TRUE(program.WaitLine("browse command 4349 result 1"));
    EXPECT_TRUE(Await([&] { return ColourRuns(x.Grab(bottom)) == std::vector<uint32_t>{face}; }));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Choosing the worksheet from the Views menu shows its grid in the pane in
// place of the form, with the grid's own scroll bars only: the pane's bars
// give way while the grid is shown, and come back with the form.
TEST_F(ViewsMenuOnXvfb, TheWorksheetShowsItsGridInPlaceOfTheFormWithoutThePanesScrollBars) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    const ScreenRect client = PaneClient(program);
    ASSERT_GT(client.width(), 100);
    ASSERT_GT(client.height(), 100);
    const std::vector<uint32_t> form = x.Grab(client);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    const auto shown = program.WaitLine("view command");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rfind("view command 4702 shows ", 0), 0u) << *shown;
    auto grid = program.WaitLine("view pane painted grid");
    ASSERT_TRUE(grid) << "the worksheet was not painted";
    while (auto later = program.WaitLine("view pane painted grid", std::chrono::milliseconds(700))) grid = later;
    EXPECT_NE(grid->find("pane bars 0 0"), std::string::npos) << *grid;
    EXPECT_TRUE(Await([&] { return DifferingPixels(form, x.Grab(client), client) > client.width() * 4; }))
        << "the pane still shows the form";
    // The menu opens on its first item, the form: back on it, the pane shows
    // the form as it was, its bars back and the grid's gone.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+w"), 0);
    const auto popup = program.WaitLine("menu popup");
    EXPECT_EQ(popup.value_or("<no pop-up>"), "menu popup 2 items checked 4702");
    ASSERT_EQ(x.Key("Return"), 0);
    const auto back = program.WaitLine("view command");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rfind("view command 4701 shows ", 0), 0u) << *back;
    long left = -1;
    EXPECT_TRUE(Await([&] { return (left = DifferingPixels(form, x.Grab(client), client)) == 0; }))
        << left << " pixels differ from the form";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
