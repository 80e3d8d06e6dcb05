// Font records and filling a page's object array.
#include <gtest/gtest.h>

#include <cstring>

#include "font_choice.h"
#include "obj_array.h"
#include "small_services.h"
#include "objects/obj_list.h"

namespace objects {
namespace {

TEST(FontSpec, StartsWithTheSlotsFontPartAndInitialisesEveryField) {
    // Checked while compiling: a field put before font, or a font part of another size, stops the
    // build.
    static_assert(offsetof(FontSpec, font) == 0, "message 48's first eight bytes are the slot's font part");
    static_assert(sizeof(views::ObjFontPart) == 8);
    FontSpec fontSpec;
    // Filled with a pattern first, so a field that FontSpecInit skips shows up as 0x5A bytes and
    // cannot pass as zero by luck.
    std::memset(static_cast<void*>(&fontSpec), 0x5A, sizeof fontSpec);
    FontSpecInit(&fontSpec);
    EXPECT_EQ(fontSpec.font.height, 0);
    EXPECT_EQ(fontSpec.font.face, 0xFFFF);
    EXPECT_EQ(fontSpec.font.style, 0);
    EXPECT_EQ(fontSpec.sizeGiven, 1u);
    EXPECT_EQ(fontSpec.faceGiven, 1u);
    EXPECT_EQ(fontSpec.styleMask, 0xE07F);
    EXPECT_EQ(fontSpec.lineSpacing, 0u);
    EXPECT_EQ(fontSpec.rotation, 0u);
}

// The index goes in as the current slot and comes out as the next, so starting from 0 on an empty
// page gives 1 and also allocates the table.
TEST(ObjArrayNextIndex, AdvancesGrowsByWhatItRecordsAndStopsAtThePageLimit) {
    views::LayoutPageEntry page;
    uint16_t index = 0;
    ASSERT_TRUE(ObjArrayNextIndex(&page, &index));
    EXPECT_EQ(index, 1);
    const uint16_t first = page.capacity;
    ASSERT_EQ(first, views::kObjectTableGrowth);
    // The last slot of the first table: the next index equals the capacity, which forces a growth.
    index = static_cast<uint16_t>(first - 1);
    page.objects[index].flags = 7;
    ASSERT_TRUE(ObjArrayNextIndex(&page, &index));
    EXPECT_EQ(index, first);
    EXPECT_EQ(page.capacity, first + views::kObjectTableGrowth) << "the array grows by what the page records";
    EXPECT_EQ(page.objects[first - 1].flags, 7) << "the old slots are kept";
    EXPECT_EQ(page.objects[page.capacity - 1].proc, nullptr) << "new slots are empty";
    // The last slot is writable: the recorded capacity is the real one.
    page.objects[page.capacity - 1].flags = 1;
    // At the limit the call returns false and leaves the index as it was.
    index = views::kMaxPageObjects;
    EXPECT_FALSE(ObjArrayNextIndex(&page, &index));
    EXPECT_EQ(index, views::kMaxPageObjects);
    views::LayoutPageFreeTable(&page);
}

}  // namespace
}  // namespace objects

namespace objects {
namespace {

struct Step {
    Step* next = nullptr;
    Step* Next() { return next; }
};

TEST(PositionAdvance, StepsUpToNAndStopsAtTheLast) {
    // Declared last to first because each step takes the address of the one after it: a leads to
    // b, b to c.
    Step c, b{&c}, a{&b};
    EXPECT_EQ(PositionAdvance(&a, 0), &a);
    EXPECT_EQ(PositionAdvance(&a, 1), &b);
    // Five steps are asked for but only two exist, so the result is c and not the null after it.
    EXPECT_EQ(PositionAdvance(&a, 5), &c) << "stops at the last position";
    // The type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(PositionAdvance<Step>(nullptr, 3), nullptr);
}

}  // namespace
}  // namespace objects
