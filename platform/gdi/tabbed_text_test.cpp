// TabbedTextOut: tab stops by default, by one interval and by a list, from
// a tab origin, and the pixels it leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win_text_tabs.h"
#include "test_support.h"

namespace {

struct TabCase {
    const char* text;
    int nStops;
    INT stops[3];
    int origin;
    int expectedWidth;  // -1: computed from the default interval below
};

class TabbedText : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
        old = SelectObject(dc, font);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        charWidth = tm.tmAveCharWidth;
        height = tm.tmHeight;
    }
    void TearDown() override {
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    int charWidth = 0, height = 0;
};

TEST_F(TabbedText, TabsAdvanceToTheNextStop) {
    ASSERT_GT(charWidth, 0);
    const int w = charWidth;  // fixed pitch: every character is this wide
    const TabCase cases[] = {
        {"ab", 0, {}, 0, 2 * w},
        {"a\tb", 0, {}, 0, 8 * w + w},             // default stop every 8 average widths
        {"a\t\tb", 0, {}, 0, 16 * w + w},          // two tabs, two intervals
        {"a\tb", 1, {30}, 0, 30 + w},              // one stop: every 30 pixels
        {"abc\tb", 1, {7}, 0, (3 * w / 7 + 1) * 7 + w},  // the first multiple of 7 past the text
        {"a\tb\tc", 2, {40, 100}, 0, 100 + w},     // listed stops
        {"a\tb", 1, {30}, 10, 40 + w},            // stops count from the origin: 10 + 30
        {"", 0, {}, 0, 0},
    };
    for (const TabCase& c : cases) {
        const int n = static_cast<int>(strlen(c.text));
        DWORD extent = GetTabbedTextExtent(dc, c.text, n, c.nStops, c.nStops ? c.stops : nullptr);
        LONG drawn = TabbedTextOut(dc, 0, 0, c.text, n, c.nStops, c.nStops ? c.stops : nullptr, c.origin);
        EXPECT_EQ(LOWORD(drawn), c.expectedWidth) << c.text << " origin " << c.origin;
        EXPECT_EQ(HIWORD(drawn), height) << c.text;
        if (c.origin == 0) {
            EXPECT_EQ(LOWORD(extent), c.expectedWidth) << c.text;
        }
    }
}

TEST_F(TabbedText, TheSecondRunIsDrawnAtTheStop) {
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 200, 30);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, 200, 30};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    const INT stop = 100;
    TabbedTextOut(dc, 0, 5, "\tW", 2, 1, &stop, 0);
    auto inkIn = [&](int left, int right) {
        for (int x = left; x < right; ++x)
            for (int y = 0; y < 30; ++y)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) return true;
        return false;
    };
    EXPECT_FALSE(inkIn(0, 99));     // the tab leaves the space before the stop empty
    EXPECT_TRUE(inkIn(100, 100 + charWidth));
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
}

}  // namespace
