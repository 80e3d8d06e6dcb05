// Join keys of texts as bytes in their case-blind order: the byte forms
// sort as the key list compares, whatever the characters, and a list the
// forms do not follow is sorted by its own comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expr_types.h"
#include "find/find_key_order.h"
#include "platform/win_text.h"
#include "vlmrexpr.h"

using namespace qengine::find;

namespace {

constexpr uint8_t kBlank = 0x80;

// A key list of text parts of the given value sizes (NUL counted).
ExpressionList* TextKeyList(const std::vector<uint16_t>& sizes, bool ascending = true) {
    ExpressionList* list = nullptr;
    EXPECT_EQ(exprCreateS(&list), 0);
    for (const uint16_t size : sizes) {
        uint8_t code[10] = {25, 21, kValueText, 0, 0, 0, 0};
        std::memcpy(code + 7, &size, 2);
        EXPECT_EQ(exprAddS(code, sizeof code, kValueText, size, ascending ? 1 : 0, &list), 0);
    }
    return list;
}

// Random keys: texts of letters in both cases, accented letters, digits,
// blanks and signs, or any character; some parts blank, many repeated.
std::vector<uint8_t> RandomKeys(const std::vector<uint16_t>& sizes, size_t count, std::mt19937* random) {
    static const std::string kCommon = "aAbBeEzZ09 -'_.\xe9\xc9\xe8\xf6\xd6\xdf\xe6\xc6\xff";
    uint32_t keySize = 0;
    for (const uint16_t size : sizes) keySize += 1 + size;
    std::vector<uint8_t> keys(count * keySize, 0);
    for (size_t k = 0; k < count; ++k) {
        uint8_t* key = keys.data() + k * keySize;
        if (k > 0 && (*random)() % 4 == 0) {  // a repeat, its letters' case changed at times
            std::memcpy(key, keys.data() + ((*random)() % k) * keySize, keySize);
            for (uint32_t i = 0; i < keySize; ++i)
                if (std::isalpha(key[i]) && (*random)() % 2) key[i] ^= 0x20;
            continue;
        }
        for (const uint16_t size : sizes) {
            if ((*random)() % 10 == 0) key[0] = kBlank;
            const size_t length = (*random)() % size;
            for (size_t i = 0; i < length && !(key[0] & kBlank); ++i)
                key[1 + i] = (*random)() % 3 ? static_cast<uint8_t>(kCommon[(*random)() % kCommon.size()])
                                            : static_cast<uint8_t>(1 + (*random)() % 255);
            key += 1 + size;
        }
    }
    return keys;
}

// `order` holds each key of `keys` once (no two equal by the list) and is
// in the list's order.
void ExpectSortedAndDistinct(const std::vector<const uint8_t*>& order, const std::vector<uint8_t>& keys,
                             uint32_t keySize, const ExpressionList* list) {
    for (size_t i = 1; i < order.size(); ++i) ASSERT_LT(exprCmpValS(order[i - 1], order[i], list), 0) << i;
    for (size_t k = 0; k < keys.size() / keySize; ++k) {
        const uint8_t* key = keys.data() + k * keySize;
        const auto at = std::lower_bound(order.begin(), order.end(), key, [&](const uint8_t* a, const uint8_t* b) {
            return exprCmpValS(a, b, list) < 0;
        });
        ASSERT_TRUE(at != order.end() && exprCmpValS(*at, key, list) == 0) << k;
    }
}

TEST(KeyOrder, CharacterRanksFollowTheCaseBlindOrder) {
    const uint8_t* ranks = CaseBlindRanks();
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b) {
            const char ta[2] = {static_cast<char>(a), 0}, tb[2] = {static_cast<char>(b), 0};
            const int c = lstrcmpiA(ta, tb);
            ASSERT_EQ((ranks[a] > ranks[b]) - (ranks[a] < ranks[b]), (c > 0) - (c < 0)) << a << " " << b;
        }
}

TEST(KeyOrder, FormsSortKeysAsTheirListDoes) {
    std::mt19937 random(30);
    for (const std::vector<uint16_t>& sizes : {std::vector<uint16_t>{9}, std::vector<uint16_t>{4, 7},
                                               std::vector<uint16_t>{2}}) {
        ExpressionList* list = TextKeyList(sizes);
        KeyOrder form;
        ASSERT_TRUE(form.Prepare({sizes.begin(), sizes.end()}));
        const uint32_t keySize = form.width();  // a flag byte and the value per part, as the key
        const std::vector<uint8_t> keys = RandomKeys(sizes, 4000, &random);
        std::vector<const uint8_t*> order;
        std::vector<uint8_t> forms;
        SortDistinctKeys(keys.data(), keys.size() / keySize, keySize, list, form, &order, &forms);
        ExpectSortedAndDistinct(order, keys, keySize, list);
        // The forms were taken (not the list's own sort), one per key kept, in order.
        ASSERT_EQ(forms.size(), order.size() * form.width());
        std::vector<uint8_t> made(form.width());
        for (size_t i = 0; i < order.size(); ++i) {
            form.Make(order[i], made.data());
            EXPECT_EQ(std::memcmp(made.data(), forms.data() + i * form.width(), form.width()), 0) << i;
        }
        exprDelS(list);
    }
}

TEST(KeyOrder, AListTheFormsDoNotFollowSortsTheKeys) {
    std::mt19937 random(31);
    const std::vector<uint16_t> sizes{6};
    ExpressionList* descending = TextKeyList(sizes, false);
    KeyOrder form;
    ASSERT_TRUE(form.Prepare({7}));
    const std::vector<uint8_t> keys = RandomKeys(sizes, 500, &random);
    std::vector<const uint8_t*> order;
    std::vector<uint8_t> forms{1};
    SortDistinctKeys(keys.data(), keys.size() / form.width(), form.width(), descending, form, &order, &forms);
    ExpectSortedAndDistinct(order, keys, form.width(), descending);
    EXPECT_TRUE(forms.empty());
    // Keys with a part that is not a text have no form.
    EXPECT_FALSE(form.Prepare({7, 0}));
    EXPECT_FALSE(form.usable());
    exprDelS(descending);
}

}  // namespace
