// Sort orders: bytewise ASCII and the three table-driven orders.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "px_collate.h"

using namespace lqpdx;

namespace {
int Cmp(const char* a, const char* b, uint8_t code) {
    const size_t n = std::max(std::strlen(a), std::strlen(b)) + 1;
    std::string x(a), y(b);
    x.resize(n, '\0');
    y.resize(n, '\0');
    const int r = CollateCompare(reinterpret_cast<const uint8_t*>(x.data()),
                                 reinterpret_cast<const uint8_t*>(y.data()), code, n);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
}  // namespace

TEST(PxCollate, Orders) {
    struct Case { const char* a; const char* b; uint8_t code; int expected; };
    const Case cases[] = {
        {"a", "Z", kSortAscii, 1},
        {"a", "B", kSortIntl, -1}, {"a", "B", kSortNordan, -1}, {"a", "B", kSortSwedfin, -1},
        {"a", "A", kSortIntl, -1}, {"a", "A", kSortNordan, -1}, {"a", "A", kSortSwedfin, -1},
        {"Ad", "\x84", kSortIntl, -1}, {"\x84", "Af", kSortIntl, -1},   // 0x84 sorts as "Ae"
        {"\x84", "Z", kSortNordan, 1}, {"\x84", "Z", kSortSwedfin, 1},
        {"abC", "abc", kSortIntl, 1}, {"Abc", "aBc", kSortIntl, 1},     // first case difference decides
        {"ab", "abc", kSortIntl, -1}, {"ab", "abc", kSortAscii, -1},   // a prefix sorts first
        {"same", "same", kSortSwedfin, 0},
        {"a", "B", 77, 1},                                              // unknown codes compare bytes
        {"\xE1", "ss", kSortIntl, 1}, {"\xE1", "st", kSortIntl, -1},  // sharp s as "ss", after it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cmp(c.a, c.b, c.code), c.expected) << c.a << " vs " << c.b << " under " << int(c.code);
}

TEST(PxCollate, TieRanksArePermutations) {
    // Every character compared with every other: the order is total and
    // antisymmetric, so single characters never tie unless equal.
    for (uint8_t code : {kSortIntl, kSortNordan, kSortSwedfin}) {
        std::set<int> seen;
        for (int a = 1; a < 256; ++a) {
            for (int b = a + 1; b < 256; ++b) {
                const uint8_t x[2] = {static_cast<uint8_t>(a), 0}, y[2] = {static_cast<uint8_t>(b), 0};
                const int ab = CollateCompare(x, y, code, 1), ba = CollateCompare(y, x, code, 1);
                ASSERT_NE(ab, 0) << int(code) << " " << a << " " << b;
                ASSERT_EQ(ab > 0, ba < 0);
            }
        }
    }
}

TEST(PxCollate, KeysFieldByField) {
    const std::vector<PxKeyField> fields = {{1, 3}, {3, 2}};
    const uint8_t a[5] = {'a', 0, 0, 0x80, 0x02}, b[5] = {'A', 0, 0, 0x80, 0x01};
    EXPECT_LT(CompareKeys(a, b, fields, kSortIntl, 5), 0);  // 'a' ranks before 'A'
    EXPECT_GT(CompareKeys(a, b, fields, kSortAscii, 5), 0);
    const uint8_t c[5] = {'a', 0, 0, 0x80, 0x01};
    EXPECT_GT(CompareKeys(a, c, fields, kSortIntl, 5), 0);
    EXPECT_EQ(CompareKeys(a, c, fields, kSortIntl, 3), 0);  // only the alpha field compared
    EXPECT_EQ(SortCodeForOption(1), 183);
    EXPECT_EQ(SortCodeForOption(9), 0);
    EXPECT_STREQ(SortNameForOption(3), "swedfin");
}
