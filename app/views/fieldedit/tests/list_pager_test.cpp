// The held window of a value-list drop-down over a fake value list that
// reads its values in pages of 100, as the record layer's does; the custom
// list block; the find-mode condition list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "list_conditions.h"
#include "list_pager.h"
#include "locale_settings.h"

namespace views {
namespace {

class FakeValues : public ListItemSource {
  public:
    explicit FakeValues(std::vector<std::string> values) : values_(std::move(values)) {}

    ListFetch Forward(const char* from, uint32_t n) override {
        ++calls;
        const size_t at = from ? Seek(from) : 0;
        const size_t end = std::min(values_.size(), at + n);
        Read(end);
        ListFetch out;
        out.items.assign(values_.begin() + static_cast<long>(at), values_.begin() + static_cast<long>(end));
        out.first = static_cast<uint32_t>(at);
        return out;
    }
    ListFetch Backward(const char* from, uint32_t n) override {
        ++calls;
        read_ = values_.size();   // going backward from the end reads it all
        if (values_.empty()) return {};
        const size_t last = from ? std::min(Seek(from), values_.size() - 1) : values_.size() - 1;
        const size_t count = std::min<size_t>(n, last + 1);
        ListFetch out;
        out.items.assign(values_.begin() + static_cast<long>(last + 1 - count), values_.begin() + static_cast<long>(last + 1));
        out.first = static_cast<uint32_t>(last + 1 - count);
        return out;
    }
    bool Complete(uint32_t* count) override {
        *count = static_cast<uint32_t>(read_);
        return read_ >= values_.size();
    }
    int calls = 0;

  private:
    size_t Seek(const char* text) const {
        return static_cast<size_t>(std::lower_bound(values_.begin(), values_.end(), std::string(text)) - values_.begin());
    }
    void Read(size_t end) { read_ = std::max(read_, std::min(values_.size(), (end + 99) / 100 * 100)); }
    std::vector<std::string> values_;
    size_t read_ = 0;
};

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    char text[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "v%04d", i);
        v.push_back(text);
    }
    return v;
}

TEST(ListPager, ShortListIsHeldWholeWithBothEndsAndNoScrollBar) {
    FakeValues values({"Lyon", "Paris", "Rome"});
    ListPager pager(&values, {}, 5);
    pager.Init();
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Lyon", "Paris", "Rome"}));
    EXPECT_EQ(pager.Flags() & (kListAtStart | kListAtEnd | kListEstimateFixed), kListAtStart | kListAtEnd | kListEstimateFixed);
    EXPECT_EQ(pager.Estimate(), 3u);
    EXPECT_FALSE(pager.NeedsScrollBar());
    // Both ends held: nothing reloads, a missing text is simply not there.
    bool found = true;
    EXPECT_EQ(pager.Find("Oslo", true, &found), -1);
    EXPECT_FALSE(found);
    EXPECT_EQ(values.calls, 1);
}

TEST(ListPager, PagesDownAndUpHoldingOnePageAndReachesTheEnd) {
    FakeValues values(Numbered(1000));
    ListPager pager(&values, {}, 10);
    pager.Init();
    ASSERT_EQ(pager.Items().size(), 10u);
    EXPECT_EQ(pager.Flags() & kListAtEnd, 0);
    EXPECT_EQ(pager.Estimate(), 15u);
    EXPECT_TRUE(pager.NeedsScrollBar());

    ASSERT_TRUE(pager.LoadAfter(11));   // page down
    EXPECT_EQ(pager.FirstIndex(), 10u);
    EXPECT_EQ(pager.Items().front(), "v0010");
    EXPECT_EQ(pager.Items().back(), "v0019");
    EXPECT_EQ(pager.Items().size(), 10u);
    EXPECT_EQ(pager.Estimate(), 150u);   // 100 read so far, half again

    ASSERT_TRUE(pager.LoadAfter(2));    // line down
    EXPECT_EQ(pager.FirstIndex(), 11u);
    EXPECT_EQ(pager.Items().back(), "v0020");

    ASSERT_TRUE(pager.LoadBefore(11));  // page up, back to the start
    EXPECT_EQ(pager.FirstIndex(), 1u);
    ASSERT_TRUE(pager.LoadBefore(2));
    EXPECT_EQ(pager.FirstIndex(), 0u);
    EXPECT_EQ(pager.Items().front(), "v0000");
    EXPECT_NE(pager.Flags() & kListAtStart, 0);
    EXPECT_FALSE(pager.LoadBefore(2));  // nothing before the first value

    ASSERT_TRUE(pager.LastPage());
    EXPECT_EQ(pager.FirstIndex(), 990u);
    EXPECT_EQ(pager.Items().back(), "v0999");
    EXPECT_EQ(pager.Estimate(), 1000u);
    EXPECT_NE(pager.Flags() & kListEstimateFixed, 0);
    EXPECT_FALSE(pager.LoadAfter(11));
    EXPECT_EQ(pager.ScrollPosition(0), 100);
    EXPECT_TRUE(pager.FirstPage());
    EXPECT_EQ(pager.Items().front(), "v0000");
    EXPECT_EQ(pager.ScrollPosition(0), 0);
}

TEST(ListPager, ThumbJumpsHoldTheTargetOrTheEnds) {
    FakeValues values(Numbered(1000));
    ListPager pager(&values, {}, 10);
    pager.Init();
    // Half way on the first estimate (15 for 10 held) is the fourth value.
    pager.JumpTo(50);
    EXPECT_EQ(pager.FirstIndex(), 3u);
    EXPECT_EQ(pager.Items().size(), 10u);
    const uint32_t at = pager.FirstIndex();
    char text[16];
    std::snprintf(text, sizeof text, "v%04u", at);
    EXPECT_EQ(pager.Items().front(), text);

    const uint32_t index = pager.JumpTo(100);
    EXPECT_EQ(pager.Items().back(), "v0999");
    EXPECT_EQ(index, pager.Items().size() - 1);
    pager.JumpTo(0);
    EXPECT_EQ(pager.Items().front(), "v0000");

    pager.JumpTo(50);   // from the start again, now on the known length
    EXPECT_EQ(pager.FirstIndex(), 495u);
}

TEST(ListPager, TypeAheadReloadsOnlyWhenTheTextLiesOutsideTheHeldWindow) {
    std::vector<std::string> names = {"0a", "2a", "4a", "6a", "8a", "Anna", "Bert", "Carl", "Dora", "Emil",
                                      "Fritz", "Gina", "Hans", "Paul", "Pia", "Quinn", "Rita", "Sven", "Tom", "Uwe"};
    FakeValues values(names);
    ListPager pager(&values, {}, 3);
    pager.Init();
    bool found = false;

    // "1" sorts among the held items but a digit always reloads from it.
    EXPECT_EQ(pager.Find("1", false, &found), -1);
    EXPECT_EQ(pager.Items().front(), "2a");
    EXPECT_EQ(pager.FirstIndex(), 1u);

    // A letter between two held items that none starts with: no reload.
    pager.FirstPage();
    pager.Find("Anna", false, &found);
    ASSERT_EQ(pager.Items().front(), "Anna");
    const int calls = values.calls;
    EXPECT_EQ(pager.Find("Bz", false, &found), -1);
    EXPECT_EQ(values.calls, calls);
    EXPECT_EQ(pager.Items().front(), "Anna");

    // A letter after the last held item reloads from it.
    EXPECT_EQ(pager.Find("P", false, &found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Paul", "Pia", "Quinn"}));
    EXPECT_EQ(pager.FirstIndex(), 13u);

    // Exact and prefix differ in case.
    EXPECT_EQ(pager.Find("pia", false, &found), 1);
    EXPECT_EQ(pager.Find("Pia", true, &found), 1);

    // Near the end fewer come back: the last page is held and searched.
    EXPECT_EQ(pager.Find("U", false, &found), 2);
    EXPECT_TRUE(found);
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Sven", "Tom", "Uwe"}));
    EXPECT_NE(pager.Flags() & kListAtEnd, 0);
    EXPECT_EQ(pager.Find("Ute", true, &found), -1);   // between held items: absent, no reload
}

TEST(ListPager, ScrollPositionOfListsNoLongerThanTheirWindow) {
    // The divisor, estimate less visible rows, is zero here.
    ListPager custom(nullptr, {"a", "b", "c"}, 3);
    custom.Init();
    EXPECT_EQ(custom.ScrollPosition(0), 0);
    EXPECT_EQ(custom.ScrollPosition(2), 100);
    EXPECT_FALSE(custom.NeedsScrollBar());

    ListPager longer(nullptr, {"a", "b", "c", "d", "e"}, 3);
    longer.Init();
    EXPECT_TRUE(longer.NeedsScrollBar());
    EXPECT_EQ(longer.ScrollPosition(1), 50);
    EXPECT_EQ(longer.ThumbTarget(50), 1u);
}

std::vector<unsigned char> Block(uint16_t count, uint16_t stride, const std::vector<std::string>& texts) {
    std::vector<unsigned char> block = {static_cast<unsigned char>(count & 0xFF), static_cast<unsigned char>(count >> 8),
                                        static_cast<unsigned char>(stride & 0xFF), static_cast<unsigned char>(stride >> 8)};
    for (const std::string& t : texts) {
        std::vector<unsigned char> item(stride, 0);
        std::memcpy(item.data(), t.data(), std::min<size_t>(t.size(), stride));
        block.insert(block.end(), item.begin(), item.end());
    }
    return block;
}

TEST(ListPager, CustomListBlocksNeverReadPastTheirEnd) {
    struct Case {
        std::vector<unsigned char> block;
        size_t cut;   // bytes dropped from the end
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {Block(3, 6, {"red", "green", "blue"}), 0, {"red", "green", "blue"}},
        {Block(5, 6, {"red", "green"}), 0, {"red", "green"}},          // count beyond the block
        {Block(3, 6, {"red", "green", "blue"}), 4, {"red", "green", "bl"}},   // last item cut short
        {Block(2, 4, {"abcd", "x"}), 0, {"abcd", "x"}},                 // no NUL within the stride
        {Block(2, 0, {}), 0, {}},                                       // stride 0
        {{1, 0}, 0, {}},                                                // no header
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> copy(c.block.begin(), c.block.end() - static_cast<long>(c.cut));
        // A heap copy of exactly the block's size lets the sanitizer see a read past it.
        EXPECT_EQ(FldCustomListItems(copy.data(), copy.size()), c.expected);
    }
    ListPager pager(nullptr, FldCustomListItems(Block(3, 6, {"red", "green", "blue"}).data(), 22), 2);
    pager.Init();
    EXPECT_EQ(pager.Flags() & (kListAtStart | kListAtEnd | kListCustom), kListAtStart | kListAtEnd | kListCustom);
    EXPECT_EQ(pager.Items().size(), 3u);
}

TEST(ListConditions, SplitsAtSeparatorsOutsideQuotesAndJoinsAsExactConditions) {
    struct Case {
        char separator;
        const char* text;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {',', "a, 'b, c'", {"a", "b, c"}},
        {',', "='a', ='b, c'", {"a", "b, c"}},
        {',', "'it''s', x", {"it's", "x"}},
        {',', "a,", {"a,"}},        // nothing after the separator
        {',', "a, b", {"a", "b"}},
        {';', "a; b, c", {"a", "b, c"}},
        {',', "x", {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(FldListSplitConditions(c.text, c.separator), c.values) << c.text;
    EXPECT_TRUE(FldListSplitConditions("", ',').empty());

    const char saved = app::Locale().listSep;
    app::Locale().listSep = ',';
    const std::string joined = FldListJoinConditions({"a", "b, c"});
    EXPECT_EQ(joined, "='a', ='b, c'");
    EXPECT_EQ(FldListSplitConditions(joined, ','), (std::vector<std::string>{"a", "b, c"}));
    EXPECT_EQ(FldListJoinConditions({"it's"}), "='it''s'");
    // A value of 300 quotes doubles whole.
    const std::string quotes(300, '\'');
    EXPECT_EQ(FldListJoinConditions({quotes}), "='" + std::string(600, '\'') + "'");
    app::Locale().listSep = ';';
    EXPECT_EQ(FldListJoinConditions({"a", "b"}), "='a'; ='b'");
    app::Locale().listSep = saved;
}

}  // namespace
}  // namespace views
