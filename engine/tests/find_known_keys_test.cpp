// The flat key index and the known matches of a join step, checked against
// std::map over the same keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "find/find_known_keys.h"

using qengine::find::FlatKeyIndex;
using qengine::find::KnownKeys;

namespace {

// A join key as a text key part holds it: flag byte, text, NULs to the size.
std::vector<uint8_t> KeyOf(int n, uint32_t size) {
    std::vector<uint8_t> key(size, 0);
    char text[32];
    std::snprintf(text, sizeof text, "C%06d", n);
    std::memcpy(key.data() + 1, text, std::min<size_t>(std::strlen(text), size - 2));
    return key;
}

// Keys of sizes below, at and beyond a word, through many growths: each
// found at its place, absent keys not, and the same after clearing.
TEST(FlatKeyIndex, FindsEveryKeyAtItsPlaceThroughGrowthAndClearing) {
    for (const uint32_t size : {3u, 8u, 9u, 17u}) {
        FlatKeyIndex index;
        index.Reset(size);
        const int count = 50000;  // a short size cuts the text: keys repeat
        std::map<std::vector<uint8_t>, uint32_t> want;
        for (int round = 0; round < 2; ++round) {
            want.clear();
            for (int n = 0; n < count; ++n) {
                const std::vector<uint8_t> key = KeyOf(n * 7919 % count, size);
                bool added = false;
                const uint32_t place = index.Insert(key.data(), &added);
                const auto [at, fresh] = want.emplace(key, static_cast<uint32_t>(want.size()));
                ASSERT_EQ(added, fresh) << size << " " << n;
                ASSERT_EQ(place, at->second) << size << " " << n;
            }
            EXPECT_EQ(index.size(), want.size()) << size;
            for (const auto& [key, place] : want) EXPECT_EQ(index.Find(key.data()), place) << size;
            const std::vector<uint8_t> absent(size, 0x7f);
            EXPECT_EQ(index.Find(absent.data()), FlatKeyIndex::kNone) << size;
            index.Clear();
            EXPECT_EQ(index.Find(KeyOf(0, size).data()), FlatKeyIndex::kNone) << size;
        }
    }
}

// Matches handed over interleaved keep their order per key; a key without
// matches is known with none; a key already known keeps what it had.
TEST(KnownKeys, EachKeyGetsItsOwnMatchesInOrder) {
    constexpr uint32_t kSize = 9;
    KnownKeys known;
    known.Reset(kSize);
    std::vector<uint8_t> keys;
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> key = KeyOf(k, kSize);
        keys.insert(keys.end(), key.begin(), key.end());
    }
    // Images "a".."e": key 0 gets a, c, e; key 2 gets b, d; key 1 none.
    const std::string images = "abcde";
    const std::vector<uint32_t> owners = {0, 2, 0, 2, 0}, at = {0, 1, 2, 3, 4};
    known.Add(keys.data(), 3, reinterpret_cast<const uint8_t*>(images.data()), images.size(), owners.data(),
              at.data(), owners.size());
    const auto matchesOf = [&](int k) {
        std::string got;
        const uint32_t place = known.Find(KeyOf(k, kSize).data());
        EXPECT_NE(place, KnownKeys::kNone) << k;
        if (place == KnownKeys::kNone) return got;
        for (uint32_t n = 0; n < known.MatchCount(place); ++n) got += static_cast<char>(*known.Match(place, n));
        return got;
    };
    EXPECT_EQ(matchesOf(0), "ace");
    EXPECT_EQ(matchesOf(1), "");
    EXPECT_EQ(matchesOf(2), "bd");
    // Key 2 again with other matches, and a new key 3.
    std::vector<uint8_t> more = KeyOf(2, kSize);
    const std::vector<uint8_t> three = KeyOf(3, kSize);
    more.insert(more.end(), three.begin(), three.end());
    const std::string second = "xyz";
    const std::vector<uint32_t> owners2 = {0, 1, 1}, at2 = {0, 1, 2};
    known.Add(more.data(), 2, reinterpret_cast<const uint8_t*>(second.data()), second.size(), owners2.data(),
              at2.data(), owners2.size());
    EXPECT_EQ(matchesOf(2), "bd");
    EXPECT_EQ(matchesOf(3), "yz");
    EXPECT_EQ(matchesOf(0), "ace");
    known.Clear();
    EXPECT_EQ(known.Find(KeyOf(0, kSize).data()), KnownKeys::kNone);
}

}  // namespace
