// The worksheet made beside a table's form, on a private Xvfb server with
// real X input: "vellomar ORDERS.DBF" shows the form; the worksheet chosen
// from the Views menu shows the field names over their columns and the
// records in their cells, the current cell framed; maximising the document
// window lays the grid out again; Ctrl+S writes ORDERS.VLM, which opens again
// on the same worksheet, its window maximised as it was left.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "orders_on_xvfb.h"
#include "worksheet_places.h"
#include "platform/testing/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace views_xvfb;

bool Ink(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 0x60;
}

// Where the text of a rectangle lies: the first and last columns holding
// ink (relative to its left), -1 when there is none.
struct InkSpan {
    long first = -1, last = -1, count = 0;
};
// A heading's title: pixels far from the heading's own colour (its first
// pixel column's middle), so that the current column's heading, marked
// inverted, is read as well as the others.
InkSpan TitleIn(XSide& x, const ScreenRect& r) {
    const std::vector<uint32_t> pixels = x.Grab(r);
    InkSpan s;
    if (pixels.empty()) return s;
    auto sum = [](uint32_t p) { return static_cast<long>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); };
    const long ground = sum(pixels[static_cast<size_t>(r.height() / 2 * r.width())]);
    for (long col = 0; col < r.width(); ++col)
        for (long row = 0; row < r.height(); ++row)
            if (std::labs(sum(pixels[static_cast<size_t>(row * r.width() + col)]) - ground) > 3 * 0x60) {
                if (s.first < 0) s.first = col;
                s.last = col;
                ++s.count;
            }
    return s;
}

InkSpan InkIn(XSide& x, const ScreenRect& r) {
    const std::vector<uint32_t> pixels = x.Grab(r);
    InkSpan s;
    for (long col = 0; col < r.width(); ++col)
        for (long row = 0; row < r.height(); ++row)
            if (Ink(pixels[static_cast<size_t>(row * r.width() + col)])) {
                if (s.first < 0) s.first = col;
                s.last = col;
                ++s.count;
            }
    return s;
}

class WorksheetOnXvfb : public views_xvfb::OrdersOnXvfb {
protected:
    WorksheetOnXvfb() : OrdersOnXvfb("worksheet", 161) {}

    // The cells of the first three records (ID, CUSTOMER) and of the row
    // after them, inside their grid lines.
    static ScreenRect Cell(const WorksheetPlaces& p, int row, int column) {
        const long top = p.body.top + row * p.row;
        return ScreenRect{p.columns[static_cast<size_t>(column)] + 1, top + 1, p.columns[static_cast<size_t>(column) + 1],
                          top + p.row};
    }

    // The titles in the header and the records in their cells, as the
    // columns' formats place them: titles and text 3 pixels in, numbers
    // 3 pixels from the right; nothing in the row after the last record.
    // The pictures of the cells, for a later look to equal.
    std::vector<std::vector<uint32_t>> CheckCells(const WorksheetPlaces& p, long headerTop) {
        std::vector<std::vector<uint32_t>> pictures;
        EXPECT_GE(p.columns.size(), 3u) << "ID and CUSTOMER";
        EXPECT_GT(p.row, 8);
        if (p.columns.size() < 3 || p.row <= 8) return pictures;
        std::array<InkSpan, 2> titles;
        for (int c = 0; c < 2; ++c) {
            const ScreenRect header{p.columns[c] + 1, headerTop, p.columns[c + 1] - 1, p.body.top - 1};
            titles[c] = TitleIn(x, header);
            EXPECT_GT(titles[c].count, 0) << "no title over column " << c;
            EXPECT_GE(titles[c].first, 2) << "title " << c;
            EXPECT_LE(titles[c].first, 4) << "title " << c << " starts 3 pixels in";
            pictures.push_back(x.Grab(header));
        }
        EXPECT_GT(titles[1].last - titles[1].first, 2 * (titles[0].last - titles[0].first))
            << "\"CUSTOMER\" is much wider than \"ID\"";
        for (int row = 0; row < 4; ++row) {
            const InkSpan id = InkIn(x, Cell(p, row, 0)), customer = InkIn(x, Cell(p, row, 1));
            if (row == 3) {
                EXPECT_EQ(id.count + customer.count, 0) << "the row after the last record is empty";
                continue;
            }
            const long idWidth = Cell(p, row, 0).width();
            EXPECT_GT(id.count, 0) << "record " << row + 1 << " has no ID";
            EXPECT_GT(customer.count, 0) << "record " << row + 1 << " has no customer";
            EXPECT_GE(customer.first, 1) << "record " << row + 1;
            EXPECT_LE(customer.first, 4) << "record " << row + 1 << ": the customer starts 3 pixels in";
            if (row == 0) {
                // The current cell: its frame runs along its left edge,
                // the ID inside it.
                const ScreenRect cell = Cell(p, 0, 0);
                EXPECT_GT(InkIn(x, ScreenRect{cell.left, cell.top + 2, cell.left + 1, cell.bottom - 2}).count,
                          (cell.height() - 4) * 3 / 4)
                    << "the current cell's frame";
                const ScreenRect inside{cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3};
                EXPECT_GT(InkIn(x, inside).count, 0) << "the first ID inside the frame";
            } else {
                EXPECT_GE(idWidth - 1 - id.last, 2) << "record " << row + 1;
                EXPECT_LE(idWidth - 1 - id.last, 5) << "record " << row + 1 << ": the ID ends 3 pixels from the right";
                EXPECT_GT(customer.last - customer.first, 4 * (id.last - id.first)) << "\"Customer N\" beside \"N\"";
            }
            pictures.push_back(x.Grab(Cell(p, row, 0)));
            pictures.push_back(x.Grab(Cell(p, row, 1)));
        }
        // Each record's cells show its own values.
        EXPECT_NE(pictures[2], pictures[4]) << "records 1 and 2 show the same ID";
        EXPECT_NE(pictures[3], pictures[5]) << "records 1 and 2 show the same customer";
        return pictures;
    }
};

TEST_F(WorksheetOnXvfb, TheWorksheetShowsTheRecordsFollowsTheWindowAndOpensAgainAfterCtrlS) {
    const fs::path document = home / "data" / "ORDERS.VLM";
    std::vector<std::vector<uint32_t>> shown;
    WorksheetPlaces first;
    ScreenRect maximisedPane;
    const std::string maximised = std::string(kTitle) + " - [ORDERS.VLM:Worksheet 1]";
    {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(program.WaitLine("document open"));
        const auto formPaint = program.WaitLine("view pane painted");
        ASSERT_TRUE(formPaint);
        EXPECT_EQ(formPaint->find("grid"), std::string::npos) << "the table opens on its form: " << *formPaint;

        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+w"), 0);
        EXPECT_EQ(program.WaitLine("menu popup").value_or("<no pop-up>"), "menu popup 2 items checked 4701");
        ASSERT_EQ(x.Key("Down"), 0);
        ASSERT_EQ(x.Key("Return"), 0);
        EXPECT_EQ(program.WaitLine("view command").value_or("<no view>"), "view command 4702 shows Worksheet 1");
        auto places = SettledPlaces(program);
        ASSERT_TRUE(places) << "the worksheet was not painted";
        first = *places;
        const ScreenRect pane = first.pane;
        // The grid fills the pane: its row header left of the body, its
        // column header above it, its scroll bars at the pane's edges.
        EXPECT_EQ(first.columns.front(), first.body.left) << "the first column starts the body";
        EXPECT_GT(first.body.left, pane.left + 10) << "room for the row header";
        EXPECT_GT(first.body.top, pane.top + 10) << "room for the column header";
        EXPECT_EQ(first.vbar.left, first.body.right);
        EXPECT_EQ(first.hbar.top, first.body.bottom);
        EXPECT_LE(std::abs(first.vbar.right - pane.right), 2) << "the vertical bar at the pane's right";
        EXPECT_LE(std::abs(first.hbar.bottom - pane.bottom), 2) << "the horizontal bar at the pane's bottom";
        const long headerTop = pane.top;  // the pane has no border
        EXPECT_TRUE(Await([&] { return InkIn(x, Cell(first, 0, 1)).count > 0; })) << "the cells were not drawn";
        shown = CheckCells(first, headerTop);

        // The document window maximised from its system menu: the grid takes
        // the new size, its bars at the new edges, its cells unchanged.
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        // The system menu drops over the grid's top-left corner.
        const ScreenRect corner{pane.left, pane.top, pane.left + 100, pane.top + 100};
        const std::vector<uint32_t> before = x.Grab(corner);
        ASSERT_EQ(x.Key("alt+minus"), 0);
        ASSERT_TRUE(Await([&] { return DifferingPixels(before, x.Grab(corner), corner) > 500; })) << "no system menu";
        ASSERT_EQ(x.Key("x"), 0);
        std::optional<WorksheetPlaces> wide;
        EXPECT_TRUE(Await([&] {
            wide = SettledPlaces(program);
            return wide && wide->body.right > first.body.right && wide->body.bottom > first.body.bottom;
        })) << "the grid did not grow with the window";
        ASSERT_TRUE(wide);
        const ScreenRect grown = wide->pane;
        maximisedPane = grown;
        EXPECT_GT(grown.width(), pane.width());
        EXPECT_EQ(wide->vbar.left, wide->body.right);
        EXPECT_EQ(wide->hbar.top, wide->body.bottom);
        EXPECT_LE(std::abs(wide->vbar.right - grown.right), 2) << "the vertical bar at the grown pane's right";
        EXPECT_LE(std::abs(wide->hbar.bottom - grown.bottom), 2) << "the horizontal bar at the grown pane's bottom";
        EXPECT_EQ(wide->row, first.row);
        ASSERT_EQ(wide->columns.size(), first.columns.size());
        for (size_t i = 0; i < first.columns.size(); ++i)
            EXPECT_EQ(wide->columns[i] - wide->body.left, first.columns[i] - first.body.left) << "column edge " << i;
        EXPECT_TRUE(Await([&] { return x.Grab(Cell(*wide, 0, 1)) == shown[3]; })) << "the first customer moved in its cell";

        // Ctrl+S writes the document; exiting asks nothing. The frame's
        // title names the maximised document window.
        ASSERT_TRUE(x.AwaitFocus(maximised));
        ASSERT_EQ(x.Key("ctrl+s"), 0);
        EXPECT_TRUE(Await([&] { return fs::exists(document) && fs::file_size(document) > 0; })) << "Ctrl+S wrote nothing";
        ASSERT_TRUE(x.AwaitFocus(maximised));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    }
    ASSERT_TRUE(fs::exists(document));

    // The saved document opens on its worksheet, in its maximised window,
    // laid out and drawn alike.
    DrivenProgram again;
    ASSERT_TRUE(again.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(again.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(again.WaitLine("document open"));
    auto places = SettledPlaces(again);
    ASSERT_TRUE(places) << "ORDERS.VLM did not open on its worksheet";
    // The frame names the maximised document window in brackets after its own title.
    std::string reopened;
    EXPECT_TRUE(Await([&] {
        for (const std::string& title : x.MappedTitles())
            if (title.rfind(std::string(kTitle) + " - [ORDERS.VLM", 0) == 0) reopened = title;
        return !reopened.empty() && x.FocusOn(reopened);
    })) << "the document window was left maximised";
    EXPECT_EQ(places->pane.left, maximisedPane.left);
    EXPECT_EQ(places->pane.top, maximisedPane.top);
    EXPECT_EQ(places->pane.width(), maximisedPane.width()) << "the pane fills the maximised window";
    EXPECT_EQ(places->pane.height(), maximisedPane.height());
    EXPECT_EQ(places->row, first.row);
    ASSERT_EQ(places->columns.size(), first.columns.size());
    for (size_t i = 0; i < first.columns.size(); ++i)
        EXPECT_EQ(places->columns[i] - places->body.left, first.columns[i] - first.body.left) << "column edge " << i;
    EXPECT_TRUE(Await([&] { return InkIn(x, Cell(*places, 0, 1)).count > 0; })) << "the cells were not drawn";
    EXPECT_EQ(CheckCells(*places, places->pane.top), shown) << "the worksheet looks otherwise";
    ASSERT_TRUE(x.AwaitFocus(reopened.empty() ? std::string(kTitle) : reopened));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(again.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
