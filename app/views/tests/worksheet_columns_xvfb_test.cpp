// A worksheet's columns changed with the mouse, on a private Xvfb server
// with real X input, over ORDERS.DBF written by python3-dbf: the first
// column's end dragged 40 pixels to the right, the second heading dragged
// before the first, and its caption typed over it after a double click;
// Ctrl+S writes ORDERS.VLM, and the document opened again shows the columns
// as they were left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "worksheet_places.h"

namespace {

namespace fs = std::filesystem;
using namespace views_xvfb;

class WorksheetColumnsOnXvfb : public OrdersOnXvfb {
protected:
    WorksheetColumnsOnXvfb() : OrdersOnXvfb("sheetcolumns", 389) {}

    // The widths of the columns a paint shows, in pixels.
    static std::vector<long> Widths(const WorksheetPlaces& p) {
        std::vector<long> widths;
        for (size_t i = 1; i < p.columns.size(); ++i) widths.push_back(p.columns[i] - p.columns[i - 1]);
        return widths;
    }
    std::string SaidLately(DrivenProgram& program) {
        std::string lines;
        for (const std::string& l : program.seen()) lines += l + "\n";
        return lines.substr(lines.size() > 2000 ? lines.size() - 2000 : 0);
    }
    // The titles of the columns the last paint showed, "|" between them.
    static std::string LastTitles(DrivenProgram& program) {
        std::string titles;
        for (const std::string& l : program.seen())
            if (l.rfind("worksheet titles ", 0) == 0) titles = l.substr(17);
        return titles;
    }
};

TEST_F(WorksheetColumnsOnXvfb, ColumnsSizedMovedAndRenamedAreSavedAndShownAgain) {
    const fs::path document = home / "data" / "ORDERS.VLM";
    std::vector<long> left;
    {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(program.WaitLine("document open"));
        ASSERT_TRUE(program.WaitLine("view pane painted"));
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+w"), 0);
        ASSERT_TRUE(program.WaitLine("menu popup"));
        ASSERT_EQ(x.Key("Down"), 0);
        ASSERT_EQ(x.Key("Return"), 0);
        ASSERT_EQ(program.WaitLine("view command").value_or("<no view>"), "view command 4702 shows Worksheet 1");
        const auto first = SettledPlaces(program);
        ASSERT_TRUE(first) << "the worksheet was not painted";
        ASSERT_GE(first->columns.size(), 3u) << "ID and CUSTOMER";
        const std::vector<long> before = Widths(*first);
        // The column header stands above the body; presses go below its
        // outer third, where a column's end sizes it.
        const int headerY = static_cast<int>(first->pane.top + (first->body.top - first->pane.top) * 3 / 4);
        const long idEnd = first->columns[1];

        // The ID column's end pressed and released 40 pixels to its right.
        ASSERT_EQ(x.Tool({"mousemove", std::to_string(idEnd - 2), std::to_string(headerY), "mousedown", "1", "sleep",
                          "0.2", "mousemove", std::to_string(idEnd + 20), std::to_string(headerY), "sleep", "0.2",
                          "mousemove", std::to_string(idEnd + 40), std::to_string(headerY), "sleep", "0.2", "mouseup",
                          "1"}),
                  0);
        std::optional<WorksheetPlaces> sized;
        EXPECT_TRUE(Await([&] {
            sized = SettledPlaces(program);
            return sized && sized->columns.size() >= 3 && std::abs(Widths(*sized)[0] - (before[0] + 40)) <= 1;
        })) << "the ID column was not widened:\n" << SaidLately(program);
        ASSERT_TRUE(sized && sized->columns.size() >= 3);

        // A click selects the CUSTOMER heading; pressed again and dragged into
        // the near half of the ID heading, it goes before ID.
        const long customerX = (sized->columns[1] + sized->columns[2]) / 2;
        // The press waits out the double-click time after the click.
        ASSERT_EQ(x.Tool({"mousemove", std::to_string(customerX), std::to_string(headerY), "click", "1", "sleep", "1",
                          "mousedown", "1", "sleep",
                          "0.2", "mousemove", std::to_string(customerX - 40), std::to_string(headerY), "sleep", "0.2",
                          "mousemove", std::to_string(sized->columns[0] + 8), std::to_string(headerY), "sleep", "0.2",
                          "mouseup", "1"}),
                  0);
        std::optional<WorksheetPlaces> moved;
        EXPECT_TRUE(Await([&] {
            moved = SettledPlaces(program);
            return moved && moved->columns.size() >= 3 && Widths(*moved)[0] == before[1];
        })) << "CUSTOMER did not move before ID:\n" << SaidLately(program);
        ASSERT_TRUE(moved && moved->columns.size() >= 3);
        left = Widths(*moved);
        EXPECT_EQ(left[1], Widths(*sized)[0]) << "ID keeps its new width";

        // A double click on the first heading opens its caption; "Client"
        // typed and Enter store it.
        const long clientX = (moved->columns[0] + moved->columns[1]) / 2;
        ASSERT_EQ(x.Tool({"mousemove", std::to_string(clientX), std::to_string(headerY), "click", "--repeat", "2",
                          "--delay", "80", "1"}),
                  0);
        EXPECT_TRUE(program.WaitLine("grid caption edit begun 0")) << "no caption editor:\n" << SaidLately(program);
        ASSERT_EQ(x.Tool({"type", "Client"}), 0);
        ASSERT_EQ(x.Key("Return"), 0);
        EXPECT_EQ(program.WaitLine("grid caption edit ended").value_or("<none>"), "grid caption edit ended");
        EXPECT_TRUE(Await([&] {
            SettledPlaces(program);
            return LastTitles(program) == "Client|ID";
        })) << "the headings show " << LastTitles(program);

        ASSERT_EQ(x.Key("ctrl+s"), 0);
        EXPECT_TRUE(Await([&] { return fs::exists(document) && fs::file_size(document) > 0; })) << "Ctrl+S wrote nothing";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    }

    // Opened again, the worksheet shows its columns as they were left.
    DrivenProgram again;
    ASSERT_TRUE(again.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(again.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(again.WaitLine("document open"));
    const auto reopened = SettledPlaces(again);
    ASSERT_TRUE(reopened) << "ORDERS.VLM did not open on its worksheet";
    EXPECT_EQ(Widths(*reopened), left);
    EXPECT_EQ(LastTitles(again), "Client|ID");
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(again.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
