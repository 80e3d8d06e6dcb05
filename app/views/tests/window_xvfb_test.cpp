// The program on a private Xvfb server with real X input: "vellomar
// ORDERS.DBF" opens the table in a view window; Ctrl+F4 closes that window
// through the views (the last view: the start-up command goes to the
// frame) and Alt+F4 then ends the program with 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

using namespace views_xvfb;

class ViewWindowOnXvfb : public views_xvfb::OrdersOnXvfb {
protected:
    ViewWindowOnXvfb() : OrdersOnXvfb("viewwin", 157) {}
    bool Uniform(const ScreenRect& r) {
        auto pixels = x.Grab(r);
        for (size_t i = 1; i < pixels.size(); ++i)
            if (pixels[i] != pixels[0]) return false;
        return true;
    }
    // The rectangle a traced line gives after its words.
    static ScreenRect RectOf(const std::string& line, const char* words) {
        std::istringstream in(line.substr(std::string(words).size()));
        return ParseRect(in);
    }
    // The menu a "context menu" line names, and where it opened.
    static std::pair<std::string, std::pair<long, long>> MenuShown(const std::string& line) {
        const size_t at = line.find(" at ");
        if (at == std::string::npos) return {line, {-1, -1}};
        std::istringstream in(line.substr(at + 4));
        long px = -1, py = -1;
        in >> px >> py;
        return {line.substr(0, at), {px, py}};
    }
    // Starts the program on the table; false when its frame does not come up.
    bool StartOnOrders(DrivenProgram& program, ScreenRect* frame) {
        if (!program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment())) return false;
        auto ready = program.WaitLine("frame ready");
        if (ready) *frame = RectOf(*ready, "frame ready");
        return ready.has_value();
    }
    // Starts on the table and switches the view to design through the View
    // menu; the pane's first painting in design, or nothing.
    std::optional<std::string> StartInDesign(DrivenProgram& program, ScreenRect* frame) {
        if (!StartOnOrders(program, frame) || !program.WaitLine("document open") || !x.AwaitFocus(kTitle))
            return std::nullopt;
        if (x.Key("alt+v") || x.Key("d")) return std::nullopt;
        auto painted = program.WaitLine("view pane painted");
        if (!painted || !x.AwaitFocus(kTitle)) return std::nullopt;
        return painted;
    }
};

TEST_F(ViewWindowOnXvfb, CtrlF4ClosesTheViewWindowAndAltF4EndsTheProgram) {
    DrivenProgram program;
    ScreenRect frame{};
    ASSERT_TRUE(StartOnOrders(program, &frame)) << "the frame did not come up";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_TRUE(program.WaitLine("document window"));
    ASSERT_TRUE(program.WaitLine("document open"));

    // The view window shows inside the frame's client area, below the menu
    // bar and the tool bar docked at the top.
    const ScreenRect client{frame.left + 10, frame.top + 100, frame.left + 300, frame.top + 200};
    EXPECT_TRUE(Await([&] { return !Uniform(client); })) << "nothing drawn where the view window should be";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("ctrl+F4"), 0);
    auto closed = program.WaitLine("view window closed");
    ASSERT_TRUE(closed) << "Ctrl+F4 did not close the view window";
    EXPECT_EQ(*closed, "view window closed, 0 left");
    EXPECT_TRUE(program.WaitLine("document closed"));
    // With the last view gone the start-up dialog comes back; Escape leaves
    // the frame empty.
    ASSERT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog after the last view closed";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    EXPECT_TRUE(Await([&] { return Uniform(client); })) << "the view window is still drawn";

    // The program stays until Alt+F4.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Design mode through the View menu; a right press on the empty form below
// its fields shows the form's context menu (nothing selected), and Escape
// closes it with the program still answering.
TEST_F(ViewWindowOnXvfb, ARightPressInDesignShowsTheFormsContextMenu) {
    DrivenProgram program;
    ScreenRect frame{};
    const auto painted = StartInDesign(program, &frame);
    ASSERT_TRUE(painted) << "no design view painted";
    const ScreenRect pane = RectOf(*painted, "view pane painted");
    // Near the pane's lower right corner, away from the default form's fields.
    const long px = pane.right - 40, py = pane.bottom - 30;
    ASSERT_TRUE(frame.Contains(px, py));
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(px), std::to_string(py), "click", "3"}), 0);
    auto shown = program.WaitLine("context menu");
    ASSERT_TRUE(shown) << "a right press in design showed no context menu";
    EXPECT_EQ(MenuShown(*shown), std::pair(std::string("context menu 26448"), std::pair(px, py)));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
}

// In browse, a right press on the form away from its fields shows the view's
// context menu (the plain view menu: nothing of design is selected); Escape
// closes it with the program still answering.
TEST_F(ViewWindowOnXvfb, ARightPressInBrowseShowsTheViewsContextMenu) {
    DrivenProgram program;
    ScreenRect frame{};
    ASSERT_TRUE(StartOnOrders(program, &frame)) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    auto painted = program.WaitLine("view pane painted");
    ASSERT_TRUE(painted) << "the form was not painted";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const ScreenRect pane = RectOf(*painted, "view pane painted");
    const long px = pane.right - 40, py = pane.bottom - 30;
    ASSERT_TRUE(frame.Contains(px, py));
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(px), std::to_string(py), "click", "3"}), 0);
    auto shown = program.WaitLine("context menu");
    ASSERT_TRUE(shown) << "a right press on the form showed no context menu";
    EXPECT_EQ(MenuShown(*shown), std::pair(std::string("context menu 26433"), std::pair(px, py)));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// In browse, with the keyboard on the document window as it opens,
// Shift+F10 and the menu key show the view's context menu too, at the
// pane's top-left corner wherever the pointer is.
TEST_F(ViewWindowOnXvfb, ShiftF10AndTheMenuKeyShowTheViewsContextMenu) {
    DrivenProgram program;
    ScreenRect frame{};
    ASSERT_TRUE(StartOnOrders(program, &frame)) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    auto painted = program.WaitLine("view pane painted");
    ASSERT_TRUE(painted) << "the form was not painted";
    while (auto again = program.WaitLine("view pane painted", std::chrono::seconds(2))) painted = again;
    const ScreenRect pane = RectOf(*painted, "view pane painted");
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(pane.right - 10), std::to_string(pane.bottom - 10)}), 0);
    for (const char* key : {"shift+F10", "Menu"}) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key(key), 0);
        auto shown = program.WaitLine("context menu");
        ASSERT_TRUE(shown) << key << " showed no context menu";
        const auto [menu, at] = MenuShown(*shown);
        EXPECT_EQ(menu, "context menu 26433") << key;
        EXPECT_TRUE(pane.Contains(at.first, at.second)) << key << ": " << *shown;
        // The pane's client corner: its window's corner inside a border.
        EXPECT_LE(at.first - pane.left, 4) << key << ": not at the pane's corner: " << *shown;
        EXPECT_LE(at.second - pane.top, 4) << key << ": not at the pane's corner: " << *shown;
        ASSERT_EQ(x.Key("Escape"), 0);
    }
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// A right click on the status bar or on the icon bar shows the menu of the
// bars, where a letter hides or shows a bar; the View menu's Bars pop-up
// does the same.
TEST_F(ViewWindowOnXvfb, TheBarsMenuOfTheStatusBarAndTheIconBarHidesAndShowsThem) {
    DrivenProgram program;
    ScreenRect frame{};
    ASSERT_TRUE(StartOnOrders(program, &frame)) << "the frame did not come up";
    const auto iconBarLine = program.WaitLine("icon bar at");
    ASSERT_TRUE(iconBarLine) << "no icon bar";
    ScreenRect iconBar{};
    ASSERT_EQ(std::sscanf(iconBarLine->c_str(), "icon bar at %ld %ld %ld %ld", &iconBar.left, &iconBar.top,
                          &iconBar.right, &iconBar.bottom), 4);
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(program.WaitLine("view pane painted"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // The status bar runs along the frame's bottom, inside its border; the
    // icon bar's right end is past its icons.
    const std::pair<long, long> onStatusBar{(frame.left + frame.right) / 2, frame.bottom - 10};
    const std::pair<long, long> onIconBar{iconBar.right - 20, (iconBar.top + iconBar.bottom) / 2};
    const struct {
        std::pair<long, long> at;
        const char* key;
        const char* answer;
    } steps[] = {
        {onStatusBar, "i", "icon bar hidden"},
        {onStatusBar, "i", "icon bar shown"},
        {onIconBar, "s", "status bar hidden"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        const auto [px, py] = step.at;
        ASSERT_EQ(x.Tool({"mousemove", std::to_string(px), std::to_string(py), "click", "3"}), 0);
        auto shown = program.WaitLine("context menu");
        ASSERT_TRUE(shown) << "no menu at " << px << " " << py << " before " << step.answer;
        EXPECT_EQ(MenuShown(*shown), std::pair(std::string("context menu 26412"), std::pair(px, py)));
        ASSERT_EQ(x.Key(step.key), 0);
        EXPECT_TRUE(program.WaitLine(step.answer)) << step.answer;
    }
    // The View menu's Bars pop-up is live too: the status bar comes back.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    for (const char* key : {"alt+v", "a", "s"}) ASSERT_EQ(x.Key(key), 0);
    EXPECT_TRUE(program.WaitLine("status bar shown")) << "View > Bars > Status Bar did nothing";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Two tables open in two cascaded document windows of one size. The first,
// made current again by a click on its title, shows its view tab bar above
// its form as the other does (its bar was laid out only while another
// window was current, so its form filled the window and the tabs never
// showed).
TEST_F(ViewWindowOnXvfb, AWindowMadeCurrentAgainShowsItsViewTabs) {
    const std::string second = (home / "data" / "OTHER.DBF").string();
    ASSERT_EQ(RunPython("second.py", kOrdersWriter, second), 0);
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table, second}, Environment()));
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // The last pane painted is the second window's (current); the last one
    // painted elsewhere is the first window's, where the frame settled.
    // (Forms only: a worksheet's grid paints too, traced with "grid".)
    std::vector<ScreenRect> panes;
    while (auto line = program.WaitLine("view pane painted", std::chrono::seconds(panes.empty() ? 20 : 2)))
        if (line->find(" grid ") == std::string::npos) panes.push_back(RectOf(*line, "view pane painted"));
    ASSERT_FALSE(panes.empty()) << "nothing painted";
    // Cascaded: the first window lies left of the second.
    const long firstLeft = std::min_element(panes.begin(), panes.end(), [](const ScreenRect& a, const ScreenRect& b) {
                               return a.left < b.left;
                           })->left;
    const auto last = [&](bool first) {
        return *std::find_if(panes.rbegin(), panes.rend(), [&](const ScreenRect& r) { return (r.left == firstLeft) == first; });
    };
    ASSERT_TRUE(std::any_of(panes.begin(), panes.end(), [&](const ScreenRect& r) { return r.left != firstLeft; }));
    const ScreenRect firstPane = last(true);
    const long withTabs = last(false).height();
    // The first window's title bar lies just above its pane, clear of the
    // second window cascaded below it.
    const long px = firstPane.left + 60, py = firstPane.top - 8;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"}), 0);
    long first = -1;
    std::string seen;
    while (auto line = program.WaitLine("view pane painted", std::chrono::seconds(5))) {
        seen += *line + "\n";
        if (line->find(" grid ") != std::string::npos) continue;
        const ScreenRect pane = RectOf(*line, "view pane painted");
        if (pane.left != firstPane.left) continue;  // the second window's
        first = pane.height();
        if (first == withTabs) break;
    }
    EXPECT_EQ(first, withTabs) << "the first window's form lies over its tab bar; clicked " << px << " " << py
                               << ", painted:\n" << seen;
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// In design the View menu's Zoom pop-up offers the six zoom steps; choosing
// 200% with the keyboard zooms the view about its centre, so the pane is
// painted again scrolled down from the top.
TEST_F(ViewWindowOnXvfb, TheZoomPopupOfTheViewMenuZoomsTheDesign) {
    DrivenProgram program;
    ScreenRect frame{};
    ASSERT_TRUE(StartInDesign(program, &frame)) << "no design view painted";
    program.Drain();
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup")) << "the View menu did not drop";
    ASSERT_EQ(x.Key("m"), 0);
    auto zoom = program.WaitLine("menu popup");
    ASSERT_TRUE(zoom) << "the Zoom pop-up did not open";
    EXPECT_EQ(*zoom, "menu popup 6 items checked");
    ASSERT_EQ(x.Key("2"), 0);
    auto painted = program.WaitLine("view pane painted");
    ASSERT_TRUE(painted) << "no repaint after the zoom";
    const size_t at = painted->find(" origin ");
    ASSERT_NE(at, std::string::npos) << *painted;
    EXPECT_GT(std::stol(painted->substr(at + 8)), 0) << "not zoomed about the centre: " << *painted;
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
