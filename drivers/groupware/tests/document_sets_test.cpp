// Document sets: sorted id blocks that split in halves, walking forwards,
// backwards and by relative moves, and the form's selection formula text.
#include <gtest/gtest.h>

#include <cstring>

#include "document_sets.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;

TEST(DocumentSets, TheFullBlockSplitsBeforeTheNextIdGoesIn) {
    VorloDocumentSet set;
    bool added = false;
    for (uint32_t id = 1; id <= kIdsPerBlock; ++id) AddId(set, id * 2, added);
    ASSERT_EQ(set.blocks.size(), 1u);
    AddId(set, 3, added);  // the 4094th id
    ASSERT_TRUE(added);
    ASSERT_EQ(set.blocks.size(), 2u);
    EXPECT_EQ(set.blocks[0].ids.size(), 2048u);  // 2047 kept, and the new id fell into their range
    EXPECT_EQ(set.blocks[1].ids.size(), 2046u);
    AddId(set, 3, added);
    EXPECT_FALSE(added);  // already present
    EXPECT_EQ(CountIds(set), kIdsPerBlock + 1);
    uint32_t id = 0, seen = 0, previous = 0;
    for (int r = NextId(set, true, id); r == 0; r = NextId(set, false, id)) {
        EXPECT_GT(id, previous);
        previous = id;
        ++seen;
    }
    EXPECT_EQ(seen, kIdsPerBlock + 1);
}

TEST(DocumentSets, WalkingRemovingAndRelativeMoves) {
    VorloDocumentSet set;
    bool changed = false;
    for (uint32_t id : {50u, 10u, 30u, 20u, 40u}) AddId(set, id, changed);
    uint32_t id = 0;
    ASSERT_EQ(PreviousId(set, true, id), 0);
    EXPECT_EQ(id, 50u);
    ASSERT_EQ(PreviousId(set, false, id), 0);
    EXPECT_EQ(id, 40u);
    ASSERT_EQ(RemoveId(set, 40, changed), 0);
    EXPECT_TRUE(changed);
    id = 40;
    EXPECT_EQ(NextId(set, false, id), -1);  // no longer in the set
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(RemoveId(set, 99, changed), -1);

    // Forward by 3 from 10 makes two steps; a move past the end tells the steps made.
    id = 10;
    int32_t n = 3;
    ASSERT_EQ(RelativeMove(set, n, id), 0);
    EXPECT_EQ(id, 30u);
    EXPECT_EQ(n, 2);
    n = 10;
    EXPECT_EQ(RelativeMove(set, n, id), -1);
    EXPECT_EQ(id, 50u);
    EXPECT_EQ(n, 1);
    n = -5;  // six steps back, two possible
    EXPECT_EQ(RelativeMove(set, n, id), -1);
    EXPECT_EQ(id, 10u);
    EXPECT_EQ(n, -3);

    VorloDocumentSet single;
    AddId(single, 7, changed);
    ASSERT_EQ(RemoveId(single, 7, changed), 0);
    EXPECT_EQ(single.blocks.size(), 1u);
    EXPECT_EQ(CountIds(single), 0u);
    EXPECT_EQ(NextId(single, true, id), -1);
}

TEST(DocumentSets, SelectionTextQuotesTheFormName) {
    VorloTable table{};
    std::strcpy(table.head.tableName, "A\"B\\C");
    char text[64];
    ASSERT_TRUE(TableSelectionText(table, text, sizeof text));
    EXPECT_STREQ(text, "SELECT Form = \"A\\\"B\\\\C\"");
    EXPECT_FALSE(TableSelectionText(table, text, 18));
}

}  // namespace
