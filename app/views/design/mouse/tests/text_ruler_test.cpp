// The text ruler's markers: placed from an edit window's paragraph values
// and tab records, dragged within their limits, and turned back into the
// values and records the edit window takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "design/mouse/text_ruler.h"

namespace views {
namespace {

constexpr int kDpi = 96;
// The scale runs backwards: ruler pixels are multiplied by 16 and divided by it, so an inch at 96
// dpi is 96 pixels at 16, 48 at 32 and 192 at 8.
constexpr uint32_t k100 = 16, k50 = 32, k200 = 8;

// Packs each stop into three bytes, the kind and then the position with its low byte first.
// Unlisted records stay zero, which TextRulerPlace skips; more than kTextTabRecords stops would
// write past the vector.
std::vector<uint8_t> Records(std::vector<std::pair<uint8_t, uint16_t>> stops) {
    std::vector<uint8_t> r(3 * kTextTabRecords, 0);
    for (size_t i = 0; i < stops.size(); ++i) {
        r[3 * i] = stops[i].first;
        r[3 * i + 1] = static_cast<uint8_t>(stops[i].second);
        r[3 * i + 2] = static_cast<uint8_t>(stops[i].second >> 8);
    }
    return r;
}

// All three are twips, with first counted from the left indent, so a negative value hangs the
// first line out to the left.
TextParagraphBlock Values(int32_t left, int32_t right, int32_t first) {
    TextParagraphBlock b;
    b.left = left;
    b.right = right;
    b.first = first;
    return b;
}

TEST(TextRuler, MarkersStandWhereTheValuesSayAtTheViewsScale) {
    // Left 1 inch, right half an inch, first line half an inch back; tabs
    // from the left indent at 100 %: a centre tab and a left tab past the
    // right indent, which ends the list.
    const auto tabs = Records({{kTextTabLeft, 48}, {0, 70}, {kTextTabCentre, 96}, {kTextTabLeft, 400}, {kTextTabRight, 10}});
    // At 100 % the stop at 400 lands on 596, past the right indent at 552, so the last record is
    // not read. At 50 % it lands on 348, inside 576, and reading goes on to the stop at 10, which
    // becomes 153: the markers keep record order, not position order.
    const struct {
        uint32_t scale;
        TextRulerMarkers want;
    } cases[] = {
        {k100, {100, 600, 148, 196, 552, {{kTextTabLeft, 244, false}, {kTextTabCentre, 292, false}}}},
        {k50, {100, 600, 124, 148, 576, {{kTextTabLeft, 172, false}, {kTextTabCentre, 196, false},
                                          {kTextTabLeft, 348, false}, {kTextTabRight, 153, false}}}},
        {k200, {100, 600, 196, 292, 504, {{kTextTabLeft, 388, false}, {kTextTabCentre, 484, false}}}},
    };
    for (const auto& c : cases) {
        const TextRulerMarkers m = TextRulerPlace(Values(1440, 720, -720), tabs.data(), 100, 600, c.scale, kDpi);
        EXPECT_EQ(m, c.want) << "scale " << c.scale;
    }
    // A hanging first line right of the indent, and no tab records.
    const TextRulerMarkers m = TextRulerPlace(Values(0, 0, 360), nullptr, 10, 200, k100, kDpi);
    // 360 twips are 24 pixels, so the first line stands at 10 + 24 = 34 while both indents sit on
    // the ends.
    EXPECT_EQ(m, (TextRulerMarkers{10, 200, 34, 10, 200, {}}));
}

TEST(TextRuler, ValuesAndTabRecordsComeBackFromTheMarkers) {
    const auto tabs = Records({{kTextTabDecimal, 30}, {kTextTabLeft, 100}});
    for (const uint32_t scale : {k100, k50, k200}) {
        // These lengths divide exactly at all three scales, so they come back unchanged; one that
        // falls between two pixels would come back rounded.
        const TextParagraphBlock given = Values(720, 1440, -360);
        const TextRulerMarkers m = TextRulerPlace(given, tabs.data(), 50, 700, scale, kDpi);
        const TextParagraphBlock back = TextRulerValues(m, scale, kDpi);
        EXPECT_EQ(back.left, 720) << scale;
        EXPECT_EQ(back.right, 1440) << scale;
        EXPECT_EQ(back.first, -360) << scale;
        // The 0xEE filling would show up in the comparison if a record were left unwritten.
        std::vector<uint8_t> records(3 * kTextTabRecords, 0xEE);
        TextRulerTabRecords(m, scale, kDpi, records.data());
        // The two stops, then left stops every half inch (48 pixels) on.
        std::vector<std::pair<uint8_t, uint16_t>> want = {{kTextTabDecimal, 30}, {kTextTabLeft, 100}};
        for (uint16_t at = 144; want.size() < kTextTabRecords; at += 48) want.push_back({kTextTabLeft, at});
        EXPECT_EQ(records, Records(want)) << scale;
    }
}

TEST(TextRuler, TabRecordsAreSortedAndHiddenTabsLeftOut) {
    TextRulerMarkers m{0, 500, 0, 100, 400, {}};
    for (const int32_t x : {300, 150, 50, 450, 220}) ASSERT_GE(TextRulerAddTab(m, x), 0);
    // 50 lies left of the left indent, 450 right of the right indent.
    ASSERT_EQ(m.tabs.size(), 5u);
    EXPECT_TRUE(m.tabs[2].hidden);
    EXPECT_TRUE(m.tabs[3].hidden);
    std::vector<uint8_t> records(3 * kTextTabRecords);
    TextRulerTabRecords(m, k100, kDpi, records.data());
    // Positions count from the left indent at 100: 150, 220 and 300 become 50, 120 and 200, and
    // the filling goes on at 240, the next multiple of 48. The added tabs are left tabs, so kind 1
    // has to equal kTextTabLeft.
    std::vector<std::pair<uint8_t, uint16_t>> want = {{1, 50}, {1, 120}, {1, 200}};
    for (uint16_t at = 240; want.size() < kTextTabRecords; at += 48) want.push_back({1, at});
    EXPECT_EQ(records, Records(want));
}

TEST(TextRuler, AtMostFourteenTabsAndOnlyBetweenTheEnds) {
    TextRulerMarkers m{20, 620, 20, 20, 620, {}};
    // Both ends count as inside, so 19 and 621 are the nearest positions refused.
    EXPECT_EQ(TextRulerAddTab(m, 19), -1);
    EXPECT_EQ(TextRulerAddTab(m, 621), -1);
    for (int i = 0; i < 14; ++i) ASSERT_EQ(TextRulerAddTab(m, 30 + 40 * i), i);
    // 600 lies between the ends; here it is the count of 14 that refuses it.
    EXPECT_EQ(TextRulerAddTab(m, 600), -1);
    EXPECT_EQ(m.tabs.size(), 14u);
    EXPECT_EQ(m.tabs.back(), (TextRulerTab{kTextTabLeft, 550, false}));
}

TEST(TextRuler, DraggedMarkersKeepTheirLimits) {
    // Area 100..600, first line 140, left indent 160, right indent 500,
    // one tab at 300.
    const TextRulerMarkers start{100, 600, 140, 160, 500, {{kTextTabLeft, 300, false}}};
    // With the gap of 30 the right indent stops at 160 + 30 = 190 and the left markers at 500 - 30
    // = 470. For Both, the first line allows 40 pixels back and the left indent 310 on, so the
    // pair ends at 100 and 120 or at 450 and 470.
    const struct {
        const char* what;
        TextRulerPart part;
        int32_t x;
        int32_t firstLine, leftIndent, rightIndent, tab;
        bool tabHidden;
    } cases[] = {
        {"right indent in range", TextRulerPart::RightIndent, 450, 140, 160, 450, 300, false},
        {"right indent past the end", TextRulerPart::RightIndent, 650, 140, 160, 600, 300, false},
        {"right indent onto the left ones", TextRulerPart::RightIndent, 170, 140, 160, 190, 300, true},
        {"left indent past the start", TextRulerPart::LeftIndent, 40, 140, 100, 500, 300, false},
        {"left indent onto the right one", TextRulerPart::LeftIndent, 490, 140, 470, 500, 300, true},
        {"first line in range", TextRulerPart::FirstLine, 250, 250, 160, 500, 300, false},
        {"first line onto the right one", TextRulerPart::FirstLine, 520, 470, 160, 500, 300, false},
        {"both by one amount", TextRulerPart::Both, 200, 180, 200, 500, 300, false},
        {"both stopped by the start", TextRulerPart::Both, 0, 100, 120, 500, 300, false},
        {"both stopped by the right one", TextRulerPart::Both, 600, 450, 470, 500, 300, true},
        {"tab within", TextRulerPart::Tab, 420, 140, 160, 500, 420, false},
        {"tab past the right indent", TextRulerPart::Tab, 550, 140, 160, 500, 550, true},
        {"tab off the end", TextRulerPart::Tab, 900, 140, 160, 500, 600, true},
    };
    for (const auto& c : cases) {
        TextRulerMarkers m = start;
        TextRulerMove(m, c.part, 0, c.x);
        EXPECT_EQ(m.firstLine, c.firstLine) << c.what;
        EXPECT_EQ(m.leftIndent, c.leftIndent) << c.what;
        EXPECT_EQ(m.rightIndent, c.rightIndent) << c.what;
        EXPECT_EQ(m.tabs[0].at, c.tab) << c.what;
        EXPECT_EQ(m.tabs[0].hidden, c.tabHidden) << c.what;
        EXPECT_EQ(m.leftEnd, 100) << c.what;
        EXPECT_EQ(m.rightEnd, 600) << c.what;
    }
}

TEST(TextRuler, PointsFindTheirMarkersAndTabsTheirPictures) {
    TextRulerMarkers m{100, 600, 130, 160, 500, {{kTextTabLeft, 300, false}, {kTextTabDecimal, 350, false},
                                                  {kTextTabRight, 520, true}}};
    // An index of 99 means the hit test left it alone, as it does unless a tab is hit. The left
    // tab at 300 covers columns 293 to 306, so 305 still hits; the tab at 520 is hidden; 160,4 is
    // in the first-line rows, but that marker stands at 130.
    const struct {
        int32_t x, y;
        TextRulerPart part;
        size_t tab;
    } cases[] = {
        {130, 4, TextRulerPart::FirstLine, 99}, {160, 10, TextRulerPart::LeftIndent, 99},
        {160, 15, TextRulerPart::Both, 99},     {500, 10, TextRulerPart::RightIndent, 99},
        {305, 28, TextRulerPart::Tab, 0},       {350, 28, TextRulerPart::Tab, 1},
        {520, 28, TextRulerPart::None, 99},     {250, 10, TextRulerPart::None, 99},
        {160, 4, TextRulerPart::None, 99},
    };
    for (const auto& c : cases) {
        size_t tab = 99;
        EXPECT_EQ(TextRulerHit(m, c.x, c.y, &tab), c.part) << c.x << "," << c.y;
        EXPECT_EQ(tab, c.tab) << c.x << "," << c.y;
    }
    // The left edge is the marker less its hotspot: 300 - 7 = 293 or 300 - 4 = 296. An unknown
    // kind such as 9 is drawn as a left tab.
    const struct {
        uint8_t kind;
        TextRulerPicture want;
    } pictures[] = {{kTextTabLeft, {kBitmapRulerTabLeft, 293}},
                    {kTextTabCentre, {kBitmapRulerTabCentre, 296}},
                    {kTextTabRight, {kBitmapRulerTabRight, 293}},
                    {kTextTabDecimal, {kBitmapRulerTabDecimal, 296}},
                    {9, {kBitmapRulerTabLeft, 293}}};
    for (const auto& p : pictures) {
        const TextRulerPicture got = TextRulerTabPicture(TextRulerTab{p.kind, 300, false});
        EXPECT_EQ(got.bitmap, p.want.bitmap) << int{p.kind};
        EXPECT_EQ(got.left, p.want.left) << int{p.kind};
    }
}

}  // namespace
}  // namespace views
