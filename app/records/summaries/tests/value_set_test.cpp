// Sorted value sets: entry sizes by type, order and equality by type (blank
// first, texts without case, dates as unsigned numbers), and a set grown
// well past its first offset slots (the oldest entries moved to make room)
// still holding every value in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "value_set.h"

namespace summaries {
namespace {

// Entries are raw bytes: a flag byte, then the value, with a closing zero for texts. Text and Key
// build them, InsertSorted puts them into a set, and the tests read them back through ValueSetAt.
// Finding and inserting work as a pair: ValueSetFind gives the position that keeps the order, and
// ValueSetInsert takes that position as it is, so each value must be looked up against the current
// set before it goes in.
std::vector<uint8_t> Text(const std::string& s, bool blank = false) {
    // Two extra bytes for the flag in front and the zero behind, which TextAt needs to read the
    // entry as a C string.
    std::vector<uint8_t> v(s.size() + 2, 0);
    v[0] = blank ? kValueBlankFlag : 0;
    std::memcpy(v.data() + 1, s.data(), s.size());
    return v;
}

template <typename T>
std::vector<uint8_t> Key(T value, bool blank = false) {
    std::vector<uint8_t> v(sizeof(T) + 1, 0);
    v[0] = blank ? kValueBlankFlag : 0;
    // The value starts at offset 1 and is not aligned, so it is copied bytewise here and in the
    // tests.
    std::memcpy(v.data() + 1, &value, sizeof value);
    return v;
}

// Inserts each value where ValueSetFind puts it, skipping equal ones.
void InsertSorted(ValueSet* set, ValueType type, const std::vector<std::vector<uint8_t>>& values, uint32_t width) {
    for (const auto& v : values) {
        bool found = false;
        // When nothing equal is found, the result is the index of the first greater entry, or the
        // count if there is none.
        const uint32_t at = ValueSetFind(*set, type, v.data(), width, &found);
        if (!found) {
            ASSERT_EQ(ValueSetInsert(type, v.data(), width, at, set), 0);
        }
    }
}

std::string TextAt(const ValueSet& set, uint32_t i) {
    const uint8_t* e = ValueSetAt(set, i);
    return e[0] & kValueBlankFlag ? "<blank>" : reinterpret_cast<const char*>(e + 1);
}

TEST(ValueSets, EntrySizesByType) {
    const struct {
        ValueType type;
        std::vector<uint8_t> value;
        // Flag, data and a text's closing zero: \"ab\" takes 1 + 2 + 1 = 4. The blank text and the
        // boolean would come to 2 and 3 but take 4.
        uint32_t width, size;
    } cases[] = {{kValueText, Text("ab"), 0, 4},       {kValueText, Text("abcdef"), 0, 8},
                 {kValueText, Text("", true), 0, 4},   {kValueNumber, Key(1.5), 8, 9},
                 {kValueDate, Key<uint32_t>(7), 4, 5}, {kValueBoolean, Key<int16_t>(1), 2, 4}};
    for (const auto& c : cases) EXPECT_EQ(ValueSetEntrySize(c.type, c.value.data(), c.width), c.size) << c.width;
}

TEST(ValueSets, OrderAndEqualityFollowTheType) {
    ValueSet texts = ValueSetCreate();
    // \"Austin\" comes before \"austin\", so its spelling is the one kept. Width is 0 since a
    // text's length follows from its closing zero.
    InsertSorted(&texts, kValueText, {Text("salem"), Text("Austin"), Text("", true), Text("austin"), Text("Boise")}, 0);
    ASSERT_EQ(texts.count, 4u) << "austin equals Austin";
    EXPECT_EQ(TextAt(texts, 0), "<blank>");
    EXPECT_EQ(TextAt(texts, 1), "Austin");
    EXPECT_EQ(TextAt(texts, 2), "Boise");
    EXPECT_EQ(TextAt(texts, 3), "salem");
    // Starts as true so that the check below shows the call clears it.
    bool found = true;
    EXPECT_EQ(ValueSetFind(texts, kValueText, Text("Reno").data(), 0, &found), 3u) << "between Boise and salem";
    EXPECT_FALSE(found);

    ValueSet dates = ValueSetCreate();
    // Read as signed, 0x80000000 would be negative and sort before 5.
    InsertSorted(&dates, kValueDate, {Key<uint32_t>(0x80000000u), Key<uint32_t>(5), Key<uint32_t>(70000)}, 4);
    uint32_t got[3] = {};
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(&got[i], ValueSetAt(dates, i) + 1, 4);
    EXPECT_EQ(got[0], 5u);
    EXPECT_EQ(got[2], 0x80000000u) << "a date past 2^31 sorts last, not first";

    ValueSet numbers = ValueSetCreate();
    // The blank entry carries 0.0 but sorts before -1.0, so the flag decides and not the number.
    InsertSorted(&numbers, kValueNumber, {Key(2.5), Key(-1.0), Key(0.0, true), Key(10.0)}, 8);
    double n[3] = {};
    // Begins at 1 because entry 0 is the blank one.
    for (uint32_t i = 1; i < 4; ++i) std::memcpy(&n[i - 1], ValueSetAt(numbers, i) + 1, 8);
    EXPECT_TRUE(ValueSetAt(numbers, 0)[0] & kValueBlankFlag);
    EXPECT_EQ(std::vector<double>(n, n + 3), (std::vector<double>{-1.0, 2.5, 10.0}));
    EXPECT_EQ(ValueSetInsert(kValueNumber, Key(3.0).data(), 8, 9, &numbers), -1) << "beyond the end";
    // A refused insert leaves the set as it was.
    EXPECT_EQ(numbers.count, 4u);
}

TEST(ValueSets, AGrowingSetKeepsEveryValueInOrder) {
    ValueSet set = ValueSetCreate();
    // The reference set compares without case like the value set, so both drop the same duplicates
    // and their orders can be compared one by one.
    std::set<std::string, bool (*)(const std::string&, const std::string&)> wanted(
        [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) { return std::tolower(x) < std::tolower(y); });
        });
    std::vector<std::vector<uint8_t>> values;
    uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        // Unsigned arithmetic wraps, so each run gets the same sequence.
        seed = seed * 1103515245u + 12345u;
        // Up to four trailing x vary the entry lengths.
        std::string s = "v" + std::to_string(seed % 997) + std::string(seed % 5, 'x');
        values.push_back(Text(s));
        wanted.insert(s);
    }
    InsertSorted(&set, kValueText, values, 0);
    ASSERT_EQ(set.count, wanted.size());
    EXPECT_GT(set.slots, kValueSetSlots) << "slots were made from moved entries";
    uint32_t i = 0;
    for (const std::string& w : wanted) EXPECT_EQ(TextAt(set, i++), w);
}

}  // namespace
}  // namespace summaries
