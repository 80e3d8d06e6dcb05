// Removing a chosen table empties the field pairs of its joins.
#include "join_fixture.h"

#include "chosen_tables.h"
#include "joins.h"

namespace {

using joins_test::JoinTest;

TEST_F(JoinTest, RemovingAChosenTableEmptiesItsJoinsPairs) {
    const uint16_t ab = Join(1, 2);
    const uint16_t bc = Join(3, 2);
    const uint16_t ac = Join(1, 3);
    // Gives ab a further pair, on field 2 of both tables, so clearing has to go past a join's
    // first pair.
    ASSERT_EQ(joins::JoinAddFieldPair(doc_, ab, MakeFieldId(1, 2), MakeFieldId(2, 2)), 0);
    AsstClearTableJoins(doc_, 2);
    // The joins themselves stay, so their numbers remain valid; only their pairs are emptied.
    EXPECT_EQ(doc_->joinCount, 3);
    uint32_t a = 0, b = 0;
    for (uint16_t n : {ab, bc})
        for (uint16_t i = 1; i <= joins::JoinFieldCount(doc_, n); ++i)
            EXPECT_EQ(joins::JoinGetFieldPair(doc_, n, i, &a, &b), 1) << n << "/" << i;
    // This join does not touch table 2, so its pair still reads.
    EXPECT_EQ(joins::JoinGetFieldPair(doc_, ac, 1, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(1, 1));
    AsstClearTableJoins(nullptr, 2);
}

}  // namespace
