// The structure of the block and memo scrambling and of the password check
// words, on tables of our own (the third a permutation), and the status of
// the format's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "px_cipher.h"
#include "px_status.h"

using namespace lqpdx;

namespace {

// A fixed seed gives the same tables on each run with the same standard library, so a failure can
// be repeated.
PxCipherTables RandomTables(unsigned seed) {
    std::mt19937 random(seed);
    PxCipherTables t{};
    for (int i = 0; i < 256; ++i) {
        t.t1[i] = static_cast<uint8_t>(random());
        t.t2[i] = static_cast<uint8_t>(random());
    }
    // Filling with 0 to 255 and then shuffling leaves each value in t3 exactly once, while t1 and
    // t2 may contain repeats.
    std::iota(std::begin(t.t3), std::end(t.t3), 0);
    std::shuffle(std::begin(t.t3), std::end(t.t3), random);
    for (int i = 0; i < 4; ++i) {
        t.first[i] = static_cast<uint8_t>(random());
        t.second[i] = static_cast<uint8_t>(random());
    }
    return t;
}

// The bytes run 3, 10, 17 and so on, wrapping at 256 (index 37 gives 262, stored as 6). As 7 is
// odd, each run of 256 bytes holds every value once and then the pattern repeats.
std::vector<uint8_t> Plain(size_t size) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

}  // namespace

TEST(PxCipher, BlocksRoundTripAndDependOnTheBlockNumber) {
    const PxCipherTables t = RandomTables(7);
    const std::vector<uint8_t> plain = Plain(2048);
    std::vector<uint8_t> one(2048), two(2048), back(2048);
    PxEncryptBlockWith(t, plain.data(), one.data(), 2048, 0x12, 0x34, 1);
    PxEncryptBlockWith(t, plain.data(), two.data(), 2048, 0x12, 0x34, 2);
    EXPECT_NE(one, two);  // the same contents as block 1 and block 2
    EXPECT_NE(one, plain);
    PxDecryptBlockWith(t, one.data(), back.data(), 2048, 0x12, 0x34, 1);
    EXPECT_EQ(back, plain);
    // Decrypting needs the same block number as encrypting. A block copied to another place in the
    // file would not come back as plain text.
    PxDecryptBlockWith(t, one.data(), back.data(), 2048, 0x12, 0x34, 2);
    EXPECT_NE(back, plain);
    // One key byte off by one is enough to spoil the result, even with the right block number.
    PxDecryptBlockWith(t, one.data(), back.data(), 2048, 0x13, 0x34, 1);
    EXPECT_NE(back, plain);
}

TEST(PxCipher, TenByteMemoWriteLeavesTheRestOfItsUnit) {
    const PxCipherTables t = RandomTables(11);
    const std::vector<uint8_t> plain = Plain(256);
    std::vector<uint8_t> stored(256), unit(256);
    PxEncryptMemoWith(t, plain.data(), stored.data(), 256, 0x55, 0xAA);
    // A write of fewer than 256 bytes: decrypt the unit, put the bytes at its
    // start, encrypt it back.
    PxDecryptMemoWith(t, stored.data(), unit.data(), 256, 0x55, 0xAA);
    // Later checks compare with plain, so the test stops here if the unit did not come back whole.
    ASSERT_EQ(unit, plain);
    std::fill(unit.begin(), unit.begin() + 10, 'm');
    PxEncryptMemoWith(t, unit.data(), stored.data(), 256, 0x55, 0xAA);
    std::vector<uint8_t> read(256);
    PxDecryptMemoWith(t, stored.data(), read.data(), 256, 0x55, 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 10), std::vector<uint8_t>(10, 'm'));
    // The 246 bytes behind the write must be unchanged, although the whole unit was encrypted
    // again.
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 10, read.end()), std::vector<uint8_t>(plain.begin() + 10, plain.end()));
}

TEST(PxCipher, PasswordLengths) {
    const PxCipherTables t = RandomTables(3);
    uint16_t second = 0, first = 0, second2 = 0, first2 = 0;
    EXPECT_EQ(PxPasswordWordsWith(t, "x", &second, &first), 0);
    EXPECT_EQ(PxPasswordWordsWith(t, "fifteen-chars-!", &second2, &first2), 0);
    // The two words are joined into one value, so a difference in either of them is enough.
    EXPECT_NE((first << 16) | second, (first2 << 16) | second2);
    // Fifteen characters are the most accepted. A longer password and an empty one are refused
    // with different statuses.
    EXPECT_EQ(PxPasswordWordsWith(t, "sixteen-chars-!!", &second, &first), kPxBadArgument);
    EXPECT_EQ(PxPasswordWordsWith(t, "", &second, &first), kPxBadDefinition);
    // Both pairs are computed anew after the refused calls, so the comparison does not depend on
    // what those left in second and first.
    uint16_t again2 = 0, again1 = 0;
    EXPECT_EQ(PxPasswordWordsWith(t, "x", &again2, &again1), 0);
    EXPECT_EQ(PxPasswordWordsWith(t, "x", &second, &first), 0);
    EXPECT_EQ(again1, first);
    EXPECT_EQ(again2, second);
}

TEST(PxCipher, FormatTablesOrAClearStatus) {
    uint16_t second = 0, first = 0;
    // The length is checked before the tables are needed, so this status is the same whether or
    // not the cipher is available.
    EXPECT_EQ(PxPasswordWords("sixteen-chars-!!", &second, &first), kPxBadArgument);
    if (PxCipherAvailable()) {
        const PxCipherTables& t = PxFormatCipherTables();
        // Each value met in t3 is marked; 256 marks mean that no value from 0 to 255 is lacking.
        std::vector<bool> seen(256, false);
        for (uint8_t v : t.t3) seen[v] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);  // a permutation
        EXPECT_EQ(PxPasswordWords("x", &second, &first), 0);
    } else {
        EXPECT_EQ(PxPasswordWords("x", &second, &first), kPxCipherUnavailable);
    }
}
