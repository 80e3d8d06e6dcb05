// Which operators and choices a condition panel offers, by field type and
// by what the chosen table's source can do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "condition_operators.h"

namespace {

// Turns the listed indexes into name ids, which the checks below compare; an index must lie inside
// the operator table, as nothing tests it here.
std::vector<int> Names(const std::vector<int>& indexes) {
    std::vector<int> names;
    for (int i : indexes) names.push_back(AsstConditionOperators()[static_cast<size_t>(i)].nameId);
    return names;
}

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Shared by the callback, so it must be filled before each AsstReadCaps call.
std::map<int, uint32_t> answers;
// A property without an entry returns false and leaves *value untouched, like a source that cannot
// answer.
bool Answer(void*, int property, uint32_t* value) {
    auto it = answers.find(property);
    if (it == answers.end()) return false;
    *value = it->second;
    return true;
}

TEST(ConditionOperators, TableAndTypeBits) {
    ASSERT_EQ(AsstConditionOperators().size(), 38u);
    EXPECT_EQ(AsstConditionOperators()[30].nameId, 40108);
    EXPECT_EQ(AsstConditionOperators()[37].nameId, 40250);
    // Indexed by type number: type 2 gives 0x04, type 6 gives the 0x20 used below, and type 7 has
    // no bit.
    const uint32_t bits[] = {0x10, 0x80, 0x04, 0x100, 0x08, 0x01, 0x20, 0};
    for (uint32_t type = 0; type < 8; ++type) EXPECT_EQ(AsstTypeBit(type), bits[type]) << type;
    // A picture field has no operator at all.
    EXPECT_TRUE(AsstListOperators(0x20, AsstSourceCaps{}).empty());
}

TEST(ConditionOperators, WhatTheSourceAllows) {
    const AsstSourceCaps plain;  // no context: everything but the month shifts
    answers = {{19, 0}};
    // The result keeps what was read, so refilling the answers afterwards does not change it.
    const AsstSourceCaps noMemo = AsstReadCaps(true, true, &Answer, nullptr);
    answers = {{11, 1}, {12, 1}, {13, 0}, {14, 1}, {17, 1}};
    const AsstSourceCaps odbc = AsstReadCaps(true, true, &Answer, nullptr);
    // Same answers as for odbc with only the second flag off, so differences between the two come
    // from that flag.
    AsstSourceCaps dbase = AsstReadCaps(true, false, &Answer, nullptr);

    EXPECT_EQ(AsstListOperators(0x08, plain).size(), 12u);  // memo: the text operators and the two without value
    EXPECT_TRUE(AsstListOperators(0x08, noMemo).empty());
    EXPECT_FALSE(AsstListOperators(0x80, noMemo).empty()) << "text columns keep theirs";

    const std::vector<int> dates = Names(AsstListOperators(0x04, odbc));
    EXPECT_TRUE(Has(dates, 40108));
    EXPECT_FALSE(Has(dates, 40110)) << "no day-of-week function";
    EXPECT_TRUE(Has(dates, 40246));
    EXPECT_FALSE(Has(Names(AsstListOperators(0x04, dbase)), 40246)) << "no value test without SQL of its own";

    const std::vector<int> months = AsstChoiceIds(40108, dbase);
    EXPECT_TRUE(Has(months, 40114));
    EXPECT_FALSE(Has(months, 40115));
    EXPECT_FALSE(Has(months, 40116));
    // Twelve month names and "this month" make 13; next and last month are left out.
    EXPECT_EQ(months.size(), 13u);
    EXPECT_TRUE(Has(AsstChoiceIds(40108, odbc), 40115));
    // The shifts are granted separately: this source offers next month but not last month.
    EXPECT_FALSE(Has(AsstChoiceIds(40108, odbc), 40116));
    // Seven weekdays plus today, tomorrow and yesterday.
    EXPECT_EQ(AsstChoiceIds(40110, dbase).size(), 10u);
    EXPECT_EQ(AsstChoiceIds(40200, plain), (std::vector<int>{40208, 40209}));
    // An operator without fixed choices gives an empty list.
    EXPECT_TRUE(AsstChoiceIds(40058, plain).empty());
}

}  // namespace
