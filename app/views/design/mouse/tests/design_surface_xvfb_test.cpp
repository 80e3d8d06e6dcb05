// The program on a private Xvfb server with real X input over python3-dbf's
// PEOPLE.DBF: its default form switched to design, and a two-column report
// written over it headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "people_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace design_surface_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

// What the design surface traces after a release or a key.
struct DesignState {
    int objects = -1, selected = -1;
    ScreenRect at, shown, body, bodyShown;
    long font = 0;
    unsigned grid = 0, options = 0;
    long pageLeft = 0, pageTop = 0;
};

std::optional<DesignState> ParseState(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    DesignState s;
    auto rect = [&](ScreenRect* r) { in >> r->left >> r->top >> r->right >> r->bottom; };
    while (in >> word) {
        if (word == "objects") in >> s.objects;
        else if (word == "selected") in >> s.selected;
        else if (word == "at") rect(&s.at);
        else if (word == "shown" && s.body.right == 0 && s.body.bottom == 0 && s.shown.right == 0) rect(&s.shown);
        else if (word == "font") in >> s.font;
        else if (word == "body") rect(&s.body);
        else if (word == "shown") rect(&s.bodyShown);
        else if (word == "grid") in >> s.grid;
        else if (word == "page") in >> s.pageLeft >> s.pageTop;
        else if (word == "options") in >> s.options;
    }
    if (!in.eof() || s.objects < 0) return std::nullopt;
    return s;
}

class DesignSurfaceOnXvfb : public people_program::PeopleOnXvfb {
protected:
    DesignSurfaceOnXvfb() : PeopleOnXvfb("design_surface", 263) {}

    void SetUp() override {
        PeopleOnXvfb::SetUp();
        if (SetUpStopped()) return;
        // Objects snap to the grid (the preference a user sets once).
        std::ofstream settings(home / "registry-user.ini", std::ios::app);
        settings << "[Software\\Quarn\\Vellomar\\99.0\\Preferences]\n\"ViewOption0100\"=dword:0x00000001\n";
    }
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    // Switched to design: the drawing tools dock beside the pane and move
    // it; its place once it paints no more for a while.
    void Design(DrivenProgram& program) {
        auto painted = program.WaitLine("view pane painted");
        ASSERT_TRUE(painted) << "design did not paint";
        while (auto later = program.WaitLine("view pane painted", std::chrono::milliseconds(700))) painted = later;
        std::istringstream line(painted->substr(std::string("view pane painted").size()));
        pane = ParseRect(line);
        client = ScreenRect{pane.left, pane.top, pane.right - 20, pane.bottom - 20};
    }
    // Each step its own xdotool run, as a hand would do it; `held` is held
    // down from after the press until after the release.
    bool Drag(long fromX, long fromY, long toX, long toY, const char* held = nullptr) {
        const std::string fx = std::to_string(pane.left + fromX), fy = std::to_string(pane.top + fromY);
        const bool done = x.Tool({"mousemove", fx, fy, "mousedown", "1"}) == 0 &&
                          (!held || x.Tool({"keydown", held}) == 0) &&
                          x.MoveTo(pane.left + (fromX + toX) / 2, pane.top + (fromY + toY) / 2) == 0 &&
                          x.MoveTo(pane.left + toX, pane.top + toY) == 0 && x.Tool({"mouseup", "1"}) == 0;
        if (held) x.Tool({"keyup", held});
        return done;
    }
    // The state the surface traces after the next release or key.
    DesignState State(DrivenProgram& program) {
        const auto line = program.WaitLine("design state");
        EXPECT_TRUE(line) << "the surface traced no state";
        if (!line) return DesignState{};
        const auto s = ParseState(line->substr(std::string("design state").size()));
        EXPECT_TRUE(s) << *line;
        return s.value_or(DesignState{});
    }
    // Outside the `changed` rectangles (pane pixels, widened by the
    // handles' reach) the pane shows what it showed before anything was
    // drawn: a drag's feedback left nothing behind.
    void LeavesNothingBehind(std::initializer_list<ScreenRect> changed, const std::string& after) {
        std::vector<ScreenRect> wide;
        for (const ScreenRect& r : changed) wide.push_back(ScreenRect{r.left - 6, r.top - 6, r.right + 6, r.bottom + 6});
        long differ = 0;
        Await([&] {
            const std::vector<uint32_t> now = x.Grab(client);
            differ = 0;
            for (long py = 0; py < client.height(); ++py)
                for (long px = 0; px < client.width(); ++px) {
                    const size_t i = static_cast<size_t>(py * client.width() + px);
                    bool inside = false;
                    for (const ScreenRect& w : wide)
                        inside = inside || (px >= w.left && px < w.right && py >= w.top && py < w.bottom);
                    if (!inside && i < now.size() && now[i] != empty[i]) ++differ;
                }
            if (differ) Keep(client, after, now);
            return differ == 0;
        });
        EXPECT_EQ(differ, 0) << "pixels left behind after " << after;
    }
    // The frame of an active part: its four edges.
    static std::vector<ScreenRect> Edges(const ScreenRect& r) {
        return {ScreenRect{r.left, r.top, r.right, r.top}, ScreenRect{r.left, r.bottom, r.right, r.bottom},
                ScreenRect{r.left, r.top, r.left, r.bottom}, ScreenRect{r.right, r.top, r.right, r.bottom}};
    }
    void Keep(const ScreenRect& r, const std::string& name, const std::vector<uint32_t>& pixels) {
        const char* keep = std::getenv("VLMR_KEEP_SHOTS");
        if (!keep) return;
        std::ofstream out(fs::path(keep) / (name + ".ppm"), std::ios::binary);
        out << "P6\n" << r.width() << " " << r.height() << "\n255\n";
        for (uint32_t p : pixels) out << static_cast<char>(p >> 16) << static_cast<char>(p >> 8) << static_cast<char>(p);
    }
    // A pane pixel (pane coordinates).
    uint32_t At(long px, long py) { return x.Pixel(pane.left + px, pane.top + py); }
    ScreenRect OnScreen(const ScreenRect& r) const {
        return ScreenRect{pane.left + r.left, pane.top + r.top, pane.left + r.right, pane.top + r.bottom};
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        // The changed form is not kept when the program asks.
        auto code = program.Exit(std::chrono::seconds(5));
        if (!code) {
            x.Key("n");
            code = program.Exit(std::chrono::seconds(20));
        }
        EXPECT_EQ(code, std::optional<int>(0));
    }

    ScreenRect pane, client;
    std::vector<uint32_t> empty;   // the pane before anything was drawn
};

// On the grid: a whole number of steps from the page's corner.
bool OnGridX(const DesignState& s, long v) { return s.grid > 1 && (v - s.pageLeft) % s.grid == 0; }
bool OnGridY(const DesignState& s, long v) { return s.grid > 1 && (v - s.pageTop) % s.grid == 0; }

TEST_F(DesignSurfaceOnXvfb, DrawsMovesResizesNudgesDeletesSelectsAndDragsTheBodyEdge) {
    DrivenProgram program;
    pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    Design(program);
    empty = x.Grab(client);
    Keep(client, "design", empty);
    // The grid's dots on the page below the body, one step apart.
    long dots = 0, gaps = 0;
    for (long py = 130; py < 138; ++py) {
        long last = -1;
        for (long px = 40; px < 440; ++px)
            if (At(px, py) == 0x000000u) {
                ++dots;
                if (last >= 0 && px - last != 8) ++gaps;
                last = px;
            }
    }
    EXPECT_EQ(dots, 50) << "one row of dots every 8 pixels (the default step) in eight rows";
    EXPECT_EQ(gaps, 0) << "dots not one step apart";
    const uint32_t face = At(500, 100);

    // The rectangle tool and a drag: a rectangle snapped to the grid.
    Menu("alt+l", {"o", "r"});
    ASSERT_TRUE(Drag(330, 40, 421, 95));
    const DesignState drawn = State(program);
    EXPECT_EQ(drawn.objects, 5) << "the four fields and the new rectangle";
    EXPECT_EQ(drawn.selected, 1);
    EXPECT_TRUE(OnGridX(drawn, drawn.at.left) && OnGridX(drawn, drawn.at.right)) << drawn.at.left << " " << drawn.at.right;
    EXPECT_TRUE(OnGridY(drawn, drawn.at.top) && OnGridY(drawn, drawn.at.bottom)) << drawn.at.top << " " << drawn.at.bottom;
    const long units = drawn.shown.width() ? (drawn.at.right - drawn.at.left) / drawn.shown.width() : 0;
    ASSERT_GT(units, 0);
    const long cy = (drawn.shown.top + drawn.shown.bottom) / 2;
    EXPECT_TRUE(Await([&] { return At(drawn.shown.left + 8, cy) == 0xFFFFFFu; })) << "the rectangle's fill";
    LeavesNothingBehind({drawn.shown}, "drawing");

    // Dragged by 21 x -9 pixels: moved by whole steps, its size kept.
    const long cx = (drawn.shown.left + drawn.shown.right) / 2;
    ASSERT_TRUE(Drag(cx, cy, cx + 21, cy - 9));
    const DesignState moved = State(program);
    EXPECT_EQ(moved.at.width(), drawn.at.width());
    EXPECT_EQ(moved.at.height(), drawn.at.height());
    EXPECT_NE(moved.at.left, drawn.at.left);
    EXPECT_NE(moved.at.top, drawn.at.top);
    EXPECT_TRUE(OnGridX(moved, moved.at.left) && OnGridY(moved, moved.at.top));
    EXPECT_TRUE(Await([&] { return At(moved.shown.left + 8, (moved.shown.top + moved.shown.bottom) / 2) == 0xFFFFFFu; }))
        << "the rectangle's fill at its new place";
    LeavesNothingBehind({moved.shown}, "move");

    // Shift held through a drag of 30 x 10 pixels: it keeps to one axis.
    const long sx = (moved.shown.left + moved.shown.right) / 2, sy = (moved.shown.top + moved.shown.bottom) / 2;
    ASSERT_TRUE(Drag(sx, sy, sx + 30, sy + 10, "shift"));
    const DesignState level = State(program);
    EXPECT_EQ(level.at.top, moved.at.top) << "Shift kept it level";
    EXPECT_GT(level.at.left, moved.at.left);
    EXPECT_EQ(level.at.width(), moved.at.width());
    EXPECT_TRUE(OnGridX(level, level.at.left));
    LeavesNothingBehind({level.shown}, "shift move");

    const DesignState& along = level;
    // The bottom-right handle dragged out: the top-left corner stays.
    ASSERT_TRUE(Drag(along.shown.right, along.shown.bottom, along.shown.right + 24, along.shown.bottom + 14));
    const DesignState sized = State(program);
    EXPECT_EQ(sized.at.left, along.at.left);
    EXPECT_EQ(sized.at.top, along.at.top);
    EXPECT_GT(sized.at.right, along.at.right);
    EXPECT_GT(sized.at.bottom, along.at.bottom);
    EXPECT_TRUE(OnGridX(sized, sized.at.right) && OnGridY(sized, sized.at.bottom));
    LeavesNothingBehind({sized.shown}, "resize");

    // An arrow key nudges by one pixel; Delete removes it.
    ASSERT_EQ(x.Key("Right"), 0);
    const DesignState nudged = State(program);
    EXPECT_EQ(nudged.at.left - sized.at.left, units) << "one pixel right";
    EXPECT_EQ(nudged.at.top, sized.at.top);
    ASSERT_EQ(x.Key("Delete"), 0);
    const DesignState deleted = State(program);
    EXPECT_EQ(deleted.objects, 4);
    EXPECT_EQ(deleted.selected, 0);
    LeavesNothingBehind({}, "delete");
    // Edit > Undo brings the deleted rectangle back where the nudge left
    // it; Undo again deletes it again.
    Menu("alt+e", {"u"});
    const DesignState undone = State(program);
    EXPECT_EQ(undone.objects, 5);
    EXPECT_EQ(undone.selected, 1);
    EXPECT_EQ(undone.at.left, nudged.at.left);
    EXPECT_EQ(undone.at.top, nudged.at.top);
    EXPECT_EQ(undone.at.right, nudged.at.right);
    EXPECT_EQ(undone.at.bottom, nudged.at.bottom);
    EXPECT_TRUE(Await([&] { return At(undone.shown.left + 8, (undone.shown.top + undone.shown.bottom) / 2) == 0xFFFFFFu; }))
        << "the rectangle painted again";
    Menu("alt+e", {"u"});
    EXPECT_EQ(State(program).objects, 4);
    LeavesNothingBehind({}, "undo of the undo");
    // Ctrl+Z is the same command: the rectangle back, then gone again.
    ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
    ASSERT_EQ(x.Key("ctrl+z"), 0);
    const DesignState keyed = State(program);
    EXPECT_EQ(keyed.objects, 5);
    EXPECT_EQ(keyed.selected, 1);
    EXPECT_EQ(keyed.at.left, nudged.at.left);
    EXPECT_EQ(keyed.at.top, nudged.at.top);
    EXPECT_TRUE(Await([&] { return At(keyed.shown.left + 8, (keyed.shown.top + keyed.shown.bottom) / 2) == 0xFFFFFFu; }))
        << "Ctrl+Z painted the rectangle again";
    ASSERT_EQ(x.Key("ctrl+z"), 0);
    EXPECT_EQ(State(program).objects, 4);
    LeavesNothingBehind({}, "Ctrl+Z twice");

    // The line tool and a Shift-drag of 60 x 4 pixels: a level line.
    Menu("alt+l", {"o", "l"});
    ASSERT_TRUE(Drag(335, 60, 395, 64, "shift"));
    const DesignState line = State(program);
    EXPECT_EQ(line.objects, 5);
    EXPECT_EQ(line.at.top, line.at.bottom) << "a level line";
    EXPECT_GT(line.at.width(), 0);
    // Drawn along its row: the middle pixel of the row (or the one next to
    // it) changed from the empty surface.
    const long mx = (line.shown.left + line.shown.right) / 2;
    EXPECT_TRUE(Await([&] {
        for (long py = line.shown.top - 1; py <= line.shown.top + 1; ++py)
            if (At(mx, py) != empty[static_cast<size_t>(py * client.width() + mx)]) return true;
        return false;
    })) << "the line on the screen";
    ASSERT_EQ(x.Key("Delete"), 0);
    EXPECT_EQ(State(program).objects, 4);
    LeavesNothingBehind({}, "line deleted");


    // A rubber band from the body's empty right round NAME and CITY with
    // their labels: both selected, their common font height reported.
    ASSERT_TRUE(Drag(300, 41, 10, 93));
    const DesignState band = State(program);
    EXPECT_EQ(band.selected, 2);
    EXPECT_GT(band.font, 0) << "the two fields' common font height";
    Keep(client, "band", x.Grab(client));
    // The press made the body the active part: its frame shows.
    const std::vector<ScreenRect> frame = Edges(band.bodyShown);
    LeavesNothingBehind({band.shown, frame[0], frame[1], frame[2], frame[3]}, "rubber band");

    // A press on the body's empty place activates it; its bottom edge
    // dragged 40 pixels down makes it longer by whole steps.
    ASSERT_EQ(x.Click(pane.left + 500, pane.top + 100), 0);
    const DesignState body = State(program);
    EXPECT_EQ(body.selected, 0);
    ASSERT_TRUE(Drag(400, body.bodyShown.bottom - 1, 400, body.bodyShown.bottom + 40));
    const DesignState edge = State(program);
    EXPECT_GT(edge.body.bottom, body.body.bottom);
    EXPECT_TRUE(OnGridY(edge, edge.body.bottom));
    EXPECT_EQ(edge.body.top, body.body.top);
    EXPECT_TRUE(Await([&] { return At(500, edge.bodyShown.bottom - 8) == face; })) << "the body's fill reaches its new edge";
    Keep(client, "edge", x.Grab(client));
    const std::vector<ScreenRect> longer = Edges(edge.bodyShown);
    LeavesNothingBehind({ScreenRect{longer[1].left, body.bodyShown.bottom, longer[1].right, edge.bodyShown.bottom},
                         longer[0], longer[2], longer[3]},
                        "edge drag");
    // A press on NAME selects its field object; Ctrl+C, a press on the
    // body's empty place and Ctrl+V make a second one whose top left is that
    // press; Ctrl+Z removes it, Ctrl+Z again brings it back.
    ASSERT_EQ(x.Click(pane.left + people_program::kNameX, pane.top + people_program::kNameY), 0);
    const DesignState name = State(program);
    ASSERT_EQ(name.selected, 1) << "NAME selected";
    ASSERT_EQ(x.Key("ctrl+c"), 0);
    EXPECT_EQ(State(program).objects, 4) << "a copy changes nothing";
    ASSERT_EQ(x.Click(pane.left + 520, pane.top + 60), 0);
    EXPECT_EQ(State(program).selected, 0);
    ASSERT_EQ(x.Key("ctrl+v"), 0);
    const DesignState pasted = State(program);
    EXPECT_EQ(pasted.objects, 5);
    EXPECT_EQ(pasted.selected, 1);
    EXPECT_NEAR(pasted.shown.left, 520, 1) << "at the press";
    EXPECT_NEAR(pasted.shown.top, 60, 1) << "at the press";
    EXPECT_EQ(pasted.at.width(), name.at.width());
    EXPECT_EQ(pasted.at.height(), name.at.height());
    ASSERT_EQ(x.Key("ctrl+z"), 0);
    EXPECT_EQ(State(program).objects, 4) << "Ctrl+Z removed the pasted field";
    ASSERT_EQ(x.Key("ctrl+z"), 0);
    const DesignState again = State(program);
    EXPECT_EQ(again.objects, 5) << "Ctrl+Z again brought it back";
    EXPECT_EQ(again.at.left, pasted.at.left);
    EXPECT_EQ(again.at.top, pasted.at.top);
    ASSERT_EQ(x.Key("Delete"), 0);
    EXPECT_EQ(State(program).objects, 4);
    Quit(program);
}

// A field object copied and pasted in design with Ctrl+C and Ctrl+V is
// kept by Ctrl+S: the reopened document has it where it was pasted.
TEST_F(DesignSurfaceOnXvfb, APastedFieldObjectIsStoredThroughSaveAndReopen) {
    const std::string write = test_paths::Path("WRITE_DOCUMENT") + " " + table + " > /dev/null";
    ASSERT_EQ(std::system(write.c_str()), 0);
    const fs::path document = fs::path(table).replace_extension(".VLM");
    const auto open = [&](DrivenProgram& program) {
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), document.string()}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready"));
        ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
        ASSERT_TRUE(program.WaitLine("view pane painted"));
        while (program.WaitLine("view pane painted", std::chrono::seconds(2))) {
        }
        Menu("alt+v", {"d"});
        Design(program);
        program.Drain();
    };
    DrivenProgram program;
    open(program);
    ASSERT_EQ(x.Click(pane.left + 520, pane.top + 40), 0);
    const long objects = State(program).objects;
    ASSERT_GT(objects, 0);
    ASSERT_EQ(x.Click(pane.left + people_program::kNameX, pane.top + people_program::kNameY), 0);
    const DesignState name = State(program);
    ASSERT_EQ(name.selected, 1) << "a field selected";
    ASSERT_EQ(x.Key("ctrl+c"), 0);
    State(program);
    ASSERT_EQ(x.Click(pane.left + 360, pane.top + 40), 0);
    State(program);
    ASSERT_EQ(x.Key("ctrl+v"), 0);
    const DesignState pasted = State(program);
    ASSERT_EQ(pasted.objects, objects + 1);
    EXPECT_NEAR(pasted.shown.left, 360, 1);
    EXPECT_NEAR(pasted.shown.top, 40, 1);
    // A press inside it selects it alone (the reopened one is pressed the same way).
    ASSERT_EQ(x.Click(pane.left + pasted.shown.left + 10, pane.top + pasted.shown.top + 5), 0);
    const DesignState clicked = State(program);
    ASSERT_EQ(clicked.selected, 1);
    EXPECT_EQ(clicked.at.left, pasted.at.left) << "the press moved nothing";
    EXPECT_EQ(clicked.at.top, pasted.at.top) << "the press moved nothing";
    const auto written = fs::last_write_time(document);
    Menu("ctrl+s", {});
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    Quit(program);

    DrivenProgram again;
    open(again);
    // The same press selects it where it was before the save.
    ASSERT_EQ(x.Click(pane.left + pasted.shown.left + 10, pane.top + pasted.shown.top + 5), 0);
    const DesignState reopened = State(again);
    EXPECT_EQ(reopened.objects, objects + 1) << "the pasted field was stored";
    EXPECT_EQ(reopened.selected, 1);
    EXPECT_EQ(reopened.at.left, clicked.at.left);
    EXPECT_EQ(reopened.at.top, clicked.at.top);
    EXPECT_EQ(reopened.at.width(), clicked.at.width());
    EXPECT_EQ(reopened.at.height(), name.at.height());
    Quit(again);
}

// Layout > Align > Left Edges on NAME (moved right first) and CITY: both
// fields' left edges are equal after, read back by pressing each alone;
// their tops and sizes stay. Undo and Undo again take it back and redo it.
TEST_F(DesignSurfaceOnXvfb, AlignLeftEdgesLinesUpTwoFields) {
    DrivenProgram program;
    pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0);
    Menu("alt+v", {"d"});
    Design(program);
    using people_program::kCityX;
    using people_program::kCityY;
    using people_program::kNameX;
    using people_program::kNameY;
    ASSERT_EQ(x.Click(pane.left + kCityX, pane.top + kCityY), 0);
    const DesignState city = State(program);
    ASSERT_EQ(city.selected, 1) << "CITY selected";
    ASSERT_TRUE(Drag(kNameX, kNameY, kNameX + 40, kNameY));
    const DesignState name = State(program);
    ASSERT_EQ(name.selected, 1) << "NAME moved alone";
    ASSERT_NE(name.at.left, city.at.left) << "the two must start apart";
    // Shift and a press on CITY add it to the selection.
    ASSERT_EQ(x.Tool({"keydown", "shift"}), 0);
    const bool clicked = x.Click(pane.left + kCityX, pane.top + kCityY) == 0;
    x.Tool({"keyup", "shift"});
    ASSERT_TRUE(clicked);
    ASSERT_EQ(State(program).selected, 2);
    Menu("alt+l", {"a", "l"});
    const DesignState aligned = State(program);
    EXPECT_EQ(aligned.selected, 2);
    EXPECT_EQ(aligned.at.left, std::min(name.at.left, city.at.left)) << "the selection's left edge";
    // Edit > Undo puts NAME back where the drag left it (the selection
    // reaches to its right edge again); Undo again lines it up again.
    Menu("alt+e", {"u"});
    const DesignState undone = State(program);
    EXPECT_EQ(undone.selected, 2);
    EXPECT_EQ(undone.at.right, std::max(name.at.right, city.at.right)) << "undone";
    Menu("alt+e", {"u"});
    const DesignState redone = State(program);
    EXPECT_EQ(redone.at.left, aligned.at.left) << "aligned again";
    EXPECT_EQ(redone.at.right, aligned.at.right) << "aligned again";
    // Each pressed alone: its own rectangle.
    ASSERT_EQ(x.Click(pane.left + aligned.shown.left + 6, pane.top + kNameY), 0);
    const DesignState nameAfter = State(program);
    ASSERT_EQ(x.Click(pane.left + aligned.shown.left + 6, pane.top + kCityY), 0);
    const DesignState cityAfter = State(program);
    EXPECT_EQ(nameAfter.selected, 1);
    EXPECT_EQ(cityAfter.selected, 1);
    EXPECT_EQ(nameAfter.at.left, aligned.at.left);
    EXPECT_EQ(cityAfter.at.left, aligned.at.left);
    EXPECT_EQ(nameAfter.at.top, name.at.top) << "NAME stays on its line";
    EXPECT_EQ(nameAfter.at.width(), name.at.width());
    EXPECT_EQ(cityAfter.at.top, city.at.top);
    EXPECT_EQ(cityAfter.at.width(), city.at.width());
    Quit(program);
}

// The columns of a report as the headless writer placed them (pixels at
// 100 %, layout coordinates).
struct Column {
    ScreenRect heading, field;
};

std::vector<Column> ParseColumns(const std::string& text) {
    std::vector<Column> columns;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        ScreenRect r;
        in >> r.left >> r.top >> r.right >> r.bottom;
        if (word == "heading") columns.push_back(Column{r, {}});
        else if (word == "field" && !columns.empty()) columns.back().field = r;
    }
    return columns;
}

// A report of two columns (ID and NAME side by side, their headings in the
// page header) opens with columnar selection on; in design a press on the first
// heading selects its column, a drag of that heading past the middle of the
// second column swaps the columns.
TEST_F(DesignSurfaceOnXvfb, AHeadingDragMovesItsColumnInATwoColumnReport) {
    const std::string write = test_paths::Path("WRITE_DOCUMENT") + " " + table + " > /dev/null";
    ASSERT_EQ(std::system(write.c_str()), 0);
    const std::string document = fs::path(table).replace_extension(".VLM").string();
    const std::vector<Column> columns = ParseColumns(Run(test_paths::Path("COLUMN_REPORT") + " " + document));
    ASSERT_EQ(columns.size(), 2u) << "two columns written";
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), document}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready"));
    ASSERT_TRUE(x.AwaitFocus(people_program::kProgramTitle));
    // The report painted and settled before the menus are used.
    ASSERT_TRUE(program.WaitLine("view pane painted"));
    while (program.WaitLine("view pane painted", std::chrono::seconds(2))) {
    }
    Menu("alt+v", {"d"});
    Design(program);
    // The report's parts show their labels: yellow tags at their corners.
    long tags = 0;
    Await([&] {
        const std::vector<uint32_t> shot = x.Grab(client);
        tags = std::count_if(shot.begin(), shot.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFF80; });
        return tags > 50;
    });
    EXPECT_GT(tags, 50) << "the part labels";
    // Where layout pixels stand across the pane: a press on the page's
    // empty bottom right traces the body's place in both.
    program.Drain();
    ASSERT_EQ(x.Click(pane.left + client.width() - 40, pane.top + client.height() - 40), 0);
    const DesignState first = State(program);
    ASSERT_TRUE(first.options & 0x80) << "columnar selection on from the start: the report is made as columns";
    ASSERT_GT(first.bodyShown.width(), 0);
    const long unit = first.body.width() / first.bodyShown.width();   // layout units of a pixel
    ASSERT_GT(unit, 0);
    const auto paneX = [&](long px) { return first.bodyShown.left + (px * 240 - first.body.left) / unit; };

    // The page header stands above the records: the first heading's frame
    // is found down the middle of its column.
    const Column& a = columns[0];
    const Column& b = columns[1];
    const long hx = paneX((a.heading.left + a.heading.right) / 2);
    long top = -1, bottom = -1;
    Await([&] {
        const std::vector<uint32_t> shot = x.Grab(client);
        top = bottom = -1;
        for (long py = 0; py < client.height() && bottom < 0; ++py) {
            const uint32_t p = shot[static_cast<size_t>(py * client.width() + hx)];
            const bool dark = ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
            if (dark && top < 0) top = py;
            else if (dark && py > top + 2) bottom = py;
        }
        return bottom > top && top >= 0;
    });
    ASSERT_GT(bottom, top) << "the first heading's frame";
    const long hy = (top + bottom) / 2;

    // A press on the first heading selects its column: heading and field.
    ASSERT_EQ(x.Click(pane.left + hx, pane.top + hy), 0);
    const DesignState pressed = State(program);
    EXPECT_EQ(pressed.selected, 2) << "the heading and its field";
    EXPECT_EQ(pressed.at.left / 240, std::min(a.heading.left, a.field.left));
    while (program.WaitLine("view pane painted", std::chrono::milliseconds(700))) {
    }
    empty = x.Grab(client);
    Keep(client, "column selected", empty);

    // Dragged past the middle of the second column: the columns swap.
    const long way = (b.heading.left + b.heading.right) / 2 - a.heading.left + 8;
    ASSERT_TRUE(Drag(hx, hy, hx + way, hy));
    const DesignState moved = State(program);
    EXPECT_EQ(moved.selected, 2);
    EXPECT_GT(moved.at.left, pressed.at.left) << "the dragged column went right";
    Keep(client, "column drag", x.Grab(client));
    // The second column now stands where the first stood (pressed a little
    // aside, so that the press makes no double click with the drag's).
    ASSERT_EQ(x.Click(pane.left + hx + 12, pane.top + hy), 0);
    const DesignState other = State(program);
    EXPECT_EQ(other.selected, 2);
    EXPECT_EQ(other.at.left, pressed.at.left) << "the other column took the first place";
    EXPECT_NE(other.at.right, pressed.at.right);
    // Outside the two columns' span the screen is as before the drag.
    const long left = std::min(pressed.shown.left, other.shown.left), right = std::max(moved.shown.right, other.shown.right);
    LeavesNothingBehind({ScreenRect{left, 0, right, client.height()}}, "column drag");
    Quit(program);
}

}  // namespace design_surface_xvfb
