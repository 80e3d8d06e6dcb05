/*
 * Tests the external sort by comparing its output with std::stable_sort on the same records.
 * Records are added one by one, sorted by usort_it, and delivered by usortDone in memory or in a
 * file, or by uvartoindex as an index tree. Each record carries its position as an id, so the ids
 * alone show both wrong order and lost stability. Small memory caps force the sort through many
 * runs, while large ones keep it in a single run. The cap outlasts a single sort, so the tests put
 * the former value back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "expr_types.h"
#include "index_fixture.h"
#include "qengine_sort.h"
#include "sort/sort_state.h"
#include "vlmrexpr.h"

namespace {

// One input record: the key bytes handed to the sort, and the id that travels behind them as a
// 4-byte payload.
struct Rec {
    std::vector<uint8_t> key;
    uint32_t id;
};

// Takes the sorted ids from memory or from the result file, depending on the state the sort left
// in f. An empty result returns early, before either source is touched.
std::vector<uint32_t> ResultIds(SortFileRecord& f) {
    std::vector<uint32_t> ids(f.count);
    if (f.count == 0) return ids;
    if (f.state == kSortFileInMemory) {
        std::memcpy(ids.data(), f.memory, f.count * 4);
    } else {
        // The zeroed OVERLAPPED names offset 0, so the read starts at the beginning wherever the
        // file position stands.
        OVERLAPPED o{};
        DWORD done = 0;
        EXPECT_TRUE(ReadFile(f.file, ids.data(), f.count * 4, &done, &o));
    }
    return ids;
}

// free accepts null, so the memory is released in either state; the handle is closed just when the
// result went to a file.
void Release(SortFileRecord& f) {
    std::free(f.memory);
    if (f.state == kSortFileInFile) CloseHandle(f.file);
}

// Sorts the records through the external sort and checks the stable order.
void SortAndCheck(const std::vector<Rec>& recs, int32_t keyType, uint32_t keyLength, int32_t expected, uint64_t cap) {
    const uint64_t old = usortSetMemoryCap(cap);
    SortFileRecord file{};
    ExternalSort* sort = nullptr;
    // Raw keys pass a source of -1; typed keys pass 0 and give their value type in keyType.
    const int32_t source = keyType == kSortKeyRaw ? -1 : 0;
    // The record length is the key plus the 4 bytes of the id. The calls run in the order init,
    // add, sort and done, and the last one fills in file.
    ASSERT_EQ(usortInit(&file, keyLength, keyLength + 4, expected, nullptr, source, keyType, &sort, nullptr), 0);
    for (const Rec& r : recs) ASSERT_EQ(usortAdd(sort, r.key.data(), &r.id), 0);
    ASSERT_EQ(usort_it(sort), 0);
    ASSERT_EQ(usortDone(sort, &file), 0);
    usortSetMemoryCap(old);

    // The reference result: keys that compare equal keep their input order, and typed keys are
    // compared by CmpValues, not by their bytes.
    std::vector<Rec> model = recs;
    std::stable_sort(model.begin(), model.end(), [&](const Rec& a, const Rec& b) {
        if (keyType == kSortKeyRaw) return std::memcmp(a.key.data(), b.key.data(), keyLength) < 0;
        return CmpValues(a.key.data(), b.key.data(), static_cast<uint32_t>(keyType), 0) < 0;
    });
    const std::vector<uint32_t> ids = ResultIds(file);
    ASSERT_EQ(ids.size(), model.size());
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], model[i].id) << "position " << i;
    Release(file);
}

// Big-endian bytes make memcmp agree with numeric order: 255 is 00 00 00 FF and 256 is 00 00 01
// 00, so 255 sorts first.
std::vector<uint8_t> Raw(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

// One parameter set of the raw-key test. expected is the record count announced to usortInit, with
// -1 for no estimate, and it may be far below count.
struct SortCase {
    const char* name;
    uint32_t count;
    uint32_t keySpace;  // 0: descending keys
    int32_t expected;
    uint64_t cap;       // memory cap: small caps force many runs
};

class ExternalSortCases : public ::testing::TestWithParam<SortCase> {};

TEST_P(ExternalSortCases, RawKeysComeOutInStableOrder) {
    const SortCase& c = GetParam();
    // The seed is fixed, so a failing position can be reproduced.
    std::mt19937 rng(3);
    std::vector<Rec> recs;
    // With a keySpace of 0 the keys run from count down to 1 while the ids rise from 1, so the
    // result is the exact reverse of the input.
    for (uint32_t i = 0; i < c.count; ++i)
        recs.push_back({Raw(c.keySpace ? static_cast<uint32_t>(rng() % c.keySpace) : c.count - i), i + 1});
    SortAndCheck(recs, kSortKeyRaw, 4, c.expected, c.cap);
}

// ManyRunsDuplicates sorts 20000 records of 8 bytes, 160000 bytes, under a cap of 8192, and its 50
// keys average 400 records apiece, so ties have to be settled across runs. TooSmallEstimate
// announces 10 records and adds 5000.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ExternalSortCases,
    ::testing::Values(SortCase{"Empty", 0, 10, 50000, 64 << 20}, SortCase{"EmptyExternal", 0, 10, -1, 4096},
                      SortCase{"One", 1, 10, 1, 64 << 20}, SortCase{"InMemory", 2000, 1 << 30, 2000, 64 << 20},
                      SortCase{"TwoRuns", 300, 1000, -1, 8192},
                      SortCase{"ManyRunsDuplicates", 20000, 50, -1, 8192},
                      SortCase{"TooSmallEstimate", 5000, 1 << 30, 10, 16384},
                      SortCase{"Descending", 5000, 0, -1, 8192}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalSort, TextKeysPutBlanksFirstAcrossRuns) {
    std::mt19937 rng(5);
    std::vector<Rec> recs;
    for (uint32_t i = 1; i <= 3000; ++i) {
        std::vector<uint8_t> key;
        // A blank key is given by its flag byte alone. The others are a zero flag, 1 to 12 letters
        // and a NUL, so at most 14 bytes, the key length passed below.
        if (rng() % 7 == 0) {
            key = {kValueBlankFlag};
        } else {
            std::string text(1 + rng() % 12, 'a');
            for (char& ch : text) ch = "abcABC"[rng() % 6];
            key.assign(1, 0);
            key.insert(key.end(), text.begin(), text.end());
            key.push_back(0);
        }
        recs.push_back({key, i});
    }
    SortAndCheck(recs, kValueText, 14, -1, 8192);
}

// Text keys sort on precomputed collation weights; the order must be the
// comparison's own: every byte value, case and accent variants of one
// letter, blanks, empty texts and long common beginnings (ties past the
// seventh character), in one run and across many.
TEST(ExternalSort, TextKeysOfAnyBytesKeepTheCollationOrder) {
    std::mt19937 rng(11);
    const std::string alphabets[] = {"aAbB\xe0\xc0\xe1\xe6\xc6-' ", "\x01\x7f\x80\x9c\xa0\xb2\xb5\xde\xdf\xfe\xff" "09"};
    const std::string commonStart = "PREFIXED";
    for (const uint64_t cap : {64ull << 20, 8192ull}) {
        std::vector<Rec> recs;
        for (uint32_t i = 1; i <= 6000; ++i) {
            std::vector<uint8_t> key;
            const uint32_t form = rng() % 10;
            if (form == 0) {
                key = {kValueBlankFlag};
            } else {
                // Forms 2 and 3 start with the eight-character prefix, so those keys differ first
                // after it. The rest start empty and stay so when n is drawn as 0. The longest key
                // takes 1 + 8 + 11 + 1 = 21 bytes, within the 24 passed below.
                std::string text = form == 1 ? "" : form < 4 ? commonStart : "";
                const std::string& letters = alphabets[rng() % 2];
                for (uint32_t n = rng() % 12; n > 0; --n) {
                    const bool anyByte = rng() % 5 == 0;
                    // 1 + rng() % 255 cannot give 0, which would end the text early.
                    text.push_back(anyByte ? static_cast<char>(1 + rng() % 255) : letters[rng() % letters.size()]);
                }
                key.assign(1, 0);
                key.insert(key.end(), text.begin(), text.end());
                key.push_back(0);
            }
            recs.push_back({key, i});
        }
        SortAndCheck(recs, kValueText, 24, cap > 8192 ? 6000 : -1, cap);
    }
}

// List keys led by a text part sort on the text's collation weights too
// (turned round for a descending part); the order must stay the list's own
// comparison: common beginnings past the sixteenth character, case
// variants, blanks and empty texts, a second part that breaks ties, a
// case-sensitive text part (no weights), in one run, in a run grown past a
// far too small estimate, and across many runs.
TEST(ExternalSort, ListKeysLedByTextKeepTheListsOrder) {
    constexpr uint32_t kRoom = 24;  // text bytes of the text part, its NUL included
    // Builds a two-part list: the text in the wanted direction, then a number whose ascending
    // argument is 0. The caller owns the list and frees it with exprDelS.
    const auto listOf = [](uint8_t caseOp, uint32_t textAscending) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        const uint8_t textCode[2] = {caseOp, 0};  // never evaluated: the keys come ready-made
        const uint8_t numberCode[1] = {0};
        EXPECT_EQ(exprAddS(textCode, sizeof textCode, kValueText, kRoom, textAscending, &list), 0);
        EXPECT_EQ(exprAddS(numberCode, sizeof numberCode, kValueNumber, 8, 0, &list), 0);
        return list;
    };
    std::mt19937 rng(17);
    const std::string starts[] = {"", "Common beginning, longer", "COMMON BEGINNING, LONG", "common beginning, "};
    const std::string letters = "aAbB\xe0\xc0-' 09";
    std::vector<Rec> recs;
    for (uint32_t i = 1; i <= 6000; ++i) {
        // A key is a flag, 24 text bytes, a second flag and an 8-byte number, 34 bytes in all. The
        // zero fill supplies the flags and the NUL after the text.
        std::vector<uint8_t> key(1 + kRoom + 1 + 8, 0);
        if (rng() % 9 == 0) {
            key[0] = kValueBlankFlag;
        } else {
            std::string text = starts[rng() % 4];
            for (uint32_t n = rng() % 6; n > 0; --n) text.push_back(letters[rng() % letters.size()]);
            // Cutting to 23 characters keeps the last text byte as the NUL. The second start needs
            // this, being 24 characters long by itself.
            text.resize(std::min<size_t>(text.size(), kRoom - 1));
            std::memcpy(key.data() + 1, text.data(), text.size());
        }
        // With just five numbers, records with a blank text often tie in both parts and must then
        // keep their input order.
        const double number = static_cast<double>(rng() % 5);
        std::memcpy(key.data() + 1 + kRoom + 1, &number, 8);
        recs.push_back({key, i});
    }
    struct Case {
        const char* name;
        uint8_t caseOp;
        uint32_t ascending;
        int32_t expected;
        uint64_t cap;
    };
    const Case cases[] = {
        {"ascending, one run", 25, 1, 6000, 64ull << 20},
        {"descending, one run", 25, 0, 6000, 64ull << 20},
        {"ascending, estimate far too small", 25, 1, 50, 64ull << 20},
        {"ascending, many runs", 25, 1, -1, 8192},
        {"descending, many runs", 25, 0, -1, 8192},
        {"case-sensitive", 24, 1, 6000, 64ull << 20},
    };
    for (const Case& c : cases) {
        ExpressionList* list = listOf(c.caseOp, c.ascending);
        const uint32_t keyLength = exprSizeS(list);
        // The hand-built layout has to agree with the size the list computes, or the number part
        // would be read from the wrong place.
        ASSERT_EQ(keyLength, recs[0].key.size()) << c.name;
        const uint64_t old = usortSetMemoryCap(c.cap);
        SortFileRecord file{};
        ExternalSort* sort = nullptr;
        ASSERT_EQ(usortInit(&file, keyLength, keyLength + 4, c.expected, list, -1, -1, &sort, nullptr), 0) << c.name;
        for (const Rec& r : recs) ASSERT_EQ(usortAdd(sort, r.key.data(), &r.id), 0);
        // Within the budget the run grows past the estimate: no run file.
        EXPECT_EQ(sort->runFiles[0].handle == INVALID_HANDLE_VALUE, c.cap > 8192) << c.name;
        ASSERT_EQ(usort_it(sort), 0) << c.name;
        ASSERT_EQ(usortDone(sort, &file), 0) << c.name;
        usortSetMemoryCap(old);
        // The expected order comes from the list's own comparison, so direction and case handling
        // are judged as the list defines them.
        std::vector<Rec> model = recs;
        std::stable_sort(model.begin(), model.end(),
                         [&](const Rec& a, const Rec& b) { return exprCmpValS(a.key.data(), b.key.data(), list) < 0; });
        const std::vector<uint32_t> ids = ResultIds(file);
        ASSERT_EQ(ids.size(), model.size()) << c.name;
        for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], model[i].id) << c.name << ", position " << i;
        Release(file);
        // The list was passed to the sort and used by the comparison above, so it is freed last.
        exprDelS(list);
    }
}

TEST(ExternalSort, IndexModeBuildsATreeTheIndexOperationsRead) {
    IndexFile f(kIndexKeyRaw, 4, 256, 1024);
    const uint64_t old = usortSetMemoryCap(16384);
    ExternalSort* sort = nullptr;
    // Index mode passes key type -2, the index file and no result record; uvartoindex then takes
    // the place of usortDone.
    ASSERT_EQ(usortInit(nullptr, 4, 8, 100, nullptr, -1, -2, &sort, f.file()), 0);
    std::mt19937 rng(9);
    std::vector<Rec> recs;
    // Every third id gets key 7, so at least 2000 of the 6000 records share it.
    for (uint32_t i = 1; i <= 6000; ++i) {
        // Key 7 repeats often enough to spread over continuation leaves.
        recs.push_back({Raw(i % 3 == 0 ? 7 : static_cast<uint32_t>(rng() % 2000)), i});
        ASSERT_EQ(usortAdd(sort, recs.back().key.data(), &recs.back().id), 0);
    }
    ASSERT_EQ(usort_it(sort), 0);
    uint32_t blocks = 0, nodes = 0, leaves = 0;
    ASSERT_EQ(uvartoindex(sort, f.state(), &blocks, &nodes, &leaves), 0);
    usortSetMemoryCap(old);
    EXPECT_EQ(blocks, f.file()->blockCount);
    std::stable_sort(recs.begin(), recs.end(),
                     [](const Rec& a, const Rec& b) { return std::memcmp(a.key.data(), b.key.data(), 4) < 0; });
    void* data = nullptr;
    size_t i = 0;
    // Walks the tree from its first entry until a call answers nonzero. Comparing i with the
    // record count afterwards catches a walk that ends early.
    for (int r = dtop_index(f.state(), &data); r == 0; r = dnext_index(f.state(), &data), ++i) {
        ASSERT_LT(i, recs.size());
        uint32_t id;
        std::memcpy(&id, data, 4);
        ASSERT_EQ(id, recs[i].id) << "position " << i;
    }
    EXPECT_EQ(i, recs.size());
    // Seeks, and inserts after the build, work on the built tree.
    EXPECT_EQ(dseek(f.state(), Raw(7).data(), &data), 0);
    // The built keys stay below 2000, so 5000 goes in behind the last of them.
    EXPECT_EQ(f.Insert(Raw(5000).data(), 9999), 0);
    EXPECT_EQ(dseek(f.state(), Raw(5000).data(), &data), 0);
}

TEST(ExternalSort, IndexModeWithoutRecordsGivesAnEmptyIndex) {
    IndexFile f(kIndexKeyRaw, 4, 256, 1024);
    ExternalSort* sort = nullptr;
    ASSERT_EQ(usortInit(nullptr, 4, 8, -1, nullptr, -1, -2, &sort, f.file()), 0);
    ASSERT_EQ(usort_it(sort), 0);
    // The three count pointers may be null. With nothing added the tree has no root, marked by -1,
    // and the file holds one block.
    ASSERT_EQ(uvartoindex(sort, f.state(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(f.state()->rootBlock, -1);
    EXPECT_EQ(f.file()->blockCount, 1u);
}

TEST(ExternalSort, InitRejectsImpossibleSizesAndMissingLists) {
    IndexFile f(kIndexKeyRaw, 4, 64, 64);
    ExternalSort* sort = nullptr;
    // A 40-byte key is too large for an index file set up with sizes of 64. Further down, key type
    // -1 fails for want of an expression list, and neither failure may leave a sort object behind.
    EXPECT_EQ(usortInit(nullptr, 40, 44, 10, nullptr, -1, -2, &sort, f.file()), kSortNodeTooSmall);
    SortFileRecord file{};
    EXPECT_EQ(usortInit(&file, 8, 12, 10, nullptr, -1, -1, &sort, nullptr), kSortNoList);
    EXPECT_EQ(sort, nullptr);
}

}  // namespace
