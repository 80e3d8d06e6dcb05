// A heading cell painted on a memory context: raised in the system colours
// on screen, white with black lines in output, no closing line at depth 1,
// the title handed over instead while the grid makes text, and a long
// title wrapped when the band is tall enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grid_items.h"
#include "grid_parts.h"
#include "heading_paint.h"
#include "platform/win_gdi.h"

using namespace grid;

namespace {

constexpr COLORREF kBackdrop = 0xFF00FF;

bool Dark(COLORREF c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128; }

class HeadingPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        // A colour bitmap (a memory context's own would be monochrome).
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 120;
        info.bmiHeader.biHeight = -80;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(kBackdrop);
        RECT all{0, 0, 120, 80};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        part.headingFormat.fontHeight = 12;  // units of this context: pixels
    }
    void TearDown() override {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Text ink (dark, smoothed edges included) inside x 2..36, the rows it
    // reaches.
    std::vector<int> InkRows(int bottom) {
        std::vector<int> rows;
        for (int y = 0; y < bottom; ++y)
            for (int x = 2; x < 37; ++x)
                if (Dark(GetPixel(dc, x, y))) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    GridListPart part;
};

TEST_F(HeadingPaintTest, RaisedOnScreenPlainInOutput) {
    FieldColumnItem item(1, "A", 1500);
    const RECT cell{0, 0, 100, 20};
    struct Case {
        const char* name;
        bool forOutput, intoForm, depthOne;
        COLORREF left, right, fill;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const Case cases[] = {
        {"screen", false, false, false, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), face},
        {"output", true, false, false, 0, 0, 0xFFFFFF},
        {"form at depth 1", false, true, true, 0, face, face},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadingPaint how;
        how.pixel = 1;
        how.forOutput = c.forOutput;
        how.intoForm = c.intoForm;
        how.depthOne = c.depthOne;
        PaintHeading(item, dc, cell, part, how);
        EXPECT_EQ(GetPixel(dc, 0, 10), c.left);
        // Without a line colour the closing line lies one pixel in.
        EXPECT_EQ(GetPixel(dc, 98, 10), c.right);
        EXPECT_EQ(GetPixel(dc, 90, 4), c.fill);
    }
}

TEST_F(HeadingPaintTest, TextOutputTakesTheTitleInstead) {
    FieldColumnItem item(1, "Amount", 1500);
    std::string got;
    HeadingPaint how;
    how.pixel = 1;
    how.textOutput = [&](const std::string& title) { got = title; };
    PaintHeading(item, dc, RECT{0, 0, 100, 20}, part, how);
    EXPECT_EQ(got, "Amount");
    EXPECT_EQ(GetPixel(dc, 50, 10), kBackdrop);
    GridItem row;  // no field column: nothing
    got.clear();
    PaintHeading(row, dc, RECT{0, 0, 100, 20}, part, how);
    EXPECT_EQ(got, "");
}

TEST_F(HeadingPaintTest, LongTitlesWrapOnlyInATallBand) {
    FieldColumnItem item(1, "alpha beta gamma delta", 600);
    HeadingPaint how;
    how.pixel = 1;
    TEXTMETRICA tm{};
    HFONT font = CreateFormatFont(part.headingFormat);
    HGDIOBJ was = SelectObject(dc, font);
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, was);
    DeleteObject(font);
    const int line = tm.tmHeight + tm.tmExternalLeading;
    // A band of one line: cut on one line.
    PaintHeading(item, dc, RECT{0, 0, 40, line + 4}, part, how);
    std::vector<int> rows = InkRows(line + 4);
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.back() - rows.front(), line);
    // A band of four lines: the words go on several lines.
    PaintHeading(item, dc, RECT{0, 0, 40, 4 * line}, part, how);
    rows = InkRows(4 * line);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back() - rows.front(), line + line / 2);
}

}  // namespace
