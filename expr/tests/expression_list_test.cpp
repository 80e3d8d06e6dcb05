// Expression lists: building, key buffers and their order, conversions,
// splitting by table, and the compact stored layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "formula_support.h"
#include "platform/win_memory.h"
#include "test_support.h"

namespace {

using namespace formulatest;
using Bytes = std::vector<uint8_t>;

// Builds lists of compiled formulas, evaluates them into flat sort keys, and checks the lists as
// raw memory, through offsets instead of members. A list block holds its handle at 0, size at 4,
// part count at 10 and 20-byte entries from 14: code offset, type, length, code size, ascending.
// Keys hold one slot per part, a flag byte followed by the value. The fixture parses formulas,
// adds them as parts and frees the lists after each test; RowField supplies field values during
// evaluation. Insertion and case setting may move a list, so the tests refresh their saved pointer
// afterwards.
uint32_t U32At(const void* block, size_t offset) {
    const auto* p = static_cast<const uint8_t*>(block) + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }
// Takes the half-open range from..to, so passing the block size as the end covers the last byte.
Bytes BlockBytes(const void* block, size_t from, size_t to) {
    const auto* p = static_cast<const uint8_t*>(block);
    return Bytes(p + from, p + to);
}

// Flagged values as they stand in key buffers.
Bytes Flagged(bool blank, const void* value, size_t length) {
    // The flag byte comes first, and the value bytes follow even when the flag says blank.
    Bytes b{static_cast<uint8_t>(blank ? kValueBlankFlag : 0)};
    const auto* p = static_cast<const uint8_t*>(value);
    for (size_t i = 0; i < length; ++i) b.push_back(p[i]);  // (insert trips a false -Warray-bounds in g++ 12)
    return b;
}
Bytes Number(double v, bool blank = false) { return Flagged(blank, &v, 8); }
Bytes Word(uint32_t v) { return Flagged(false, &v, 4); }
Bytes Boolean(int16_t v) { return Flagged(false, &v, 2); }
// Pads to 11 bytes, one flag and a 10-byte slot that includes the NUL, so s may have at most nine
// characters.
Bytes TextKey(const std::string& s) {
    Bytes b = Flagged(false, s.c_str(), s.size() + 1);
    b.resize(11, 0);
    return b;
}

class ExpressionLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        ExpressionSettingsRecord* s = nullptr;
        ASSERT_EQ(ExprInit(exprtest::EngineBundle(), &s, &callbacks_, 1, "EN"), 0);  // keeps the callback table
        // Sets the separators directly, so the parsed formulas and converted numbers do not hang
        // on the machine's locale.
        s->thousandSep = ',';
        s->decimalSep = '.';
        s->listSep = ',';
        s->dateSep = '/';
    }
    void TearDown() override {
        for (ExpressionList* list : made_) exprDelS(list);
    }
    // Hands the list to TearDown for freeing. A test whose list may have moved must overwrite
    // made_.back(), or TearDown would free the old address.
    ExpressionList* Keep(ExpressionList* list) {
        made_.push_back(list);
        return list;
    }
    // A list of compiled formulas, each part typed by inference.
    ExpressionList* ListOf(const std::vector<std::pair<const char*, uint32_t>>& parts) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        for (const auto& [formula, ascending] : parts) {
            ParseResult p = Parse(formula);
            EXPECT_EQ(p.status, 0) << formula;
            uint32_t type = 0, length = 0;
            // Type and length are inferred from the code, so the slot width follows from the
            // formula: s gets ten bytes and n eight.
            EXPECT_EQ(exprType(p.code.data(), &type, &length), 0) << formula;
            EXPECT_EQ(exprAddS(p.code.data(), static_cast<uint32_t>(p.code.size()), type, length, ascending, &list),
                      0);
        }
        return Keep(list);
    }
    // Here the caller states type and length, which allows a slot narrower than the field or a
    // type that disagrees with the code.
    ExpressionList* ListOfCodes(const std::vector<std::tuple<Code, uint32_t, uint32_t, uint32_t>>& parts) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        for (const auto& [code, type, length, ascending] : parts)
            EXPECT_EQ(exprAddS(code.data(), static_cast<uint32_t>(code.size()), type, length, ascending, &list), 0);
        return Keep(list);
    }
    // Shared by the whole suite, so a test that installs hooks in it has to clear them again.
    static ExpressionCallbackTable* callbacks_;
    std::vector<ExpressionList*> made_;
};
ExpressionCallbackTable* ExpressionLists::callbacks_ = nullptr;

struct Row {
    const char* s;
    double n;
    bool nBlank;
};

// The destination is a pointer to the value pointer, hence the double indirection. A nonzero
// return for an unknown id makes evaluation fail.
int RowField(uint32_t id, void* destination, uint32_t* blank, void* user) {
    const Row* row = static_cast<const Row*>(user);
    if (id == 1) {
        *blank = row->nBlank ? 1 : 0;
        **static_cast<double**>(destination) = row->n;
        return 0;
    }
    if (id == 2) {
        // strncpy fills the rest with zeros but adds no NUL at ten or more characters, so rows
        // read through this field need shorter texts.
        std::strncpy(*static_cast<char**>(destination), row->s, 10);
        return 0;
    }
    if (id == 9) {  // the memo field shows the same text, uncut
        ExprMemoValue* memo = *static_cast<ExprMemoValue**>(destination);
        // Only the pointer is passed on, so the row's text must outlive the evaluation.
        memo->text = const_cast<char*>(row->s);
        memo->length = static_cast<uint32_t>(std::strlen(row->s));
        return 0;
    }
    return 1;
}

TEST_F(ExpressionLists, KeysFromAFormulaListSortRows) {
    ExpressionList* list = ListOf({{"s", 1}, {"n", 0}});
    // 20 is 1 + 10 for the text and 1 + 8 for the number.
    ASSERT_EQ(exprSizeS(list), 20u);
    const Row rows[] = {{"b", 1, false}, {"a", 2, false}, {"B", 3, false}, {"", 5, false}, {"a", 0, true}};
    std::vector<Bytes> keys;
    for (const Row& row : rows) {
        uint8_t* key = nullptr;
        ASSERT_EQ(exprEvalS(list, RowField, const_cast<Row*>(&row), &key), 0);
        // Copied at once, because the caller does not own the returned buffer and a later
        // evaluation may reuse it.
        keys.emplace_back(key, key + exprSizeS(list));
    }
    Bytes expected = Bytes{0, 'a'} + Bytes(9, 0);
    expected = expected + Number(2);
    EXPECT_EQ(Hex(keys[1]), Hex(expected));
    // An empty text counts as blank although RowField never set the blank flag for it.
    EXPECT_EQ(keys[3][0], kValueBlankFlag);
    EXPECT_EQ(keys[4][11], kValueBlankFlag);

    std::vector<int> order(std::size(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return exprCmpValS(keys[a].data(), keys[b].data(), list) < 0; });
    // The blank text sorts first. Both "a" rows tie and fall to n descending, 2 before blank,
    // since blank ranks below any number. "B" and "b" tie without regard to case, so 3 comes
    // before 1.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 2, 0}));
}

TEST_F(ExpressionLists, EvaluationErrorsAndLongTexts) {
    // The field is ten wide but the slot only four, which leaves room for three characters and the
    // NUL.
    ExpressionList* list = ListOfCodes({{Op(25) + Field(1, 2, 10) + Op(0), kValueText, 4, 1}});
    const Row row{"abcdefgh", 0, false};
    uint8_t* key = nullptr;
    ASSERT_EQ(exprEvalS(list, RowField, const_cast<Row*>(&row), &key), 0);
    EXPECT_EQ(Hex(Bytes(key, key + 5)), Hex(Bytes{0, 'a', 'b', 'c', 0}));  // cut to fit its slot
    ExpressionList* failing = ListOfCodes({{Op(25) + Field(0, 99, 8) + Op(0), kValueNumber, 8, 1}});
    // RowField does not know field 99 and returns 1, which surfaces as -2004.
    EXPECT_EQ(exprEvalS(failing, RowField, const_cast<Row*>(&row), &key), -2004);
}

int AnswerCaseSensitive(uint32_t fieldId, uint32_t* caseSensitive, void*) {
    *caseSensitive = fieldId == 4 ? 1 : 0;
    return 0;
}
int CountRefs(uint8_t*, void* user) {
    ++*static_cast<int*>(user);
    return 0;
}

TEST_F(ExpressionLists, MemoPartsTakeTheirTextsLength) {
    // The first part is only a placeholder: it is deleted and a memo formula inserted, declared as
    // text of length 1, so that the type correction has something to correct.
    ExpressionList* list = ListOf({{"n", 1}, {"n", 1}});
    const Code memo = Parse("m").code;
    ASSERT_EQ(exprDelPartS(list, 0), 0);
    ASSERT_EQ(exprInsPartS(&list, 0, memo.data(), static_cast<uint32_t>(memo.size()), kValueText, 1, 1), 0);
    made_.back() = list;
    int references = 0;
    ASSERT_EQ(exprFindFldS(list, CountRefs, &references), 0);  // infers the memo type
    // Offset 18 is the type of the first entry, 14 + 4.
    ASSERT_EQ(U32At(list, 18), static_cast<uint32_t>(kValueMemo));

    const Row rows[] = {{"a long memo text", 1, false}, {"aa", 2, false}, {"", 0, false}};
    std::vector<Bytes> keys;
    for (const Row& row : rows) {
        uint8_t* key = nullptr;
        ASSERT_EQ(exprEvalS(list, RowField, const_cast<Row*>(&row), &key), 0);
        // A blank memo takes just its flag byte; otherwise the slot is flag, text and NUL, so "aa"
        // takes 4 bytes. The 9 added below covers the number part.
        const size_t length = key[0] & kValueBlankFlag ? 1 : std::strlen(reinterpret_cast<char*>(key + 1)) + 2;
        keys.emplace_back(key, key + length + 9);
    }
    EXPECT_EQ(Hex(keys[1]), Hex(Bytes{0, 'a', 'a', 0} + Number(2)));
    EXPECT_EQ(Hex(keys[2]), Hex(Bytes{kValueBlankFlag} + Number(0)));
    // Memo values compare equal; the number behind them decides.
    EXPECT_EQ(exprCmpValS(keys[0].data(), keys[1].data(), list), -1);
    EXPECT_EQ(exprCmpValS(keys[2].data(), keys[0].data(), list), -1);
    // The memo is blank but the number 0 is a value, so the key as a whole is not blank.
    EXPECT_EQ(exprIsBlankS(list, keys[2].data()), 0);
}

TEST_F(ExpressionLists, LongKeysGrowTheWorkBuffer) {
    const std::string text(255, 'x');
    ExpressionList* big = ListOfCodes({{Op(25) + Text(text) + Op(0), kValueText, 3000, 1}});
    ExpressionList* small = ListOfCodes({{Op(25) + Num(7) + Op(0), kValueNumber, 8, 1}});
    uint8_t* key = nullptr;
    ASSERT_EQ(exprEvalS(big, RowField, nullptr, &key), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key + 1)), text);
    // Index 3000 is the last byte of the slot, after the flag and 2999 others, and must be zero
    // far beyond the 255 characters.
    EXPECT_EQ(key[3000], 0);
    // A short key after a long one must not show remains of the larger contents.
    ASSERT_EQ(exprEvalS(small, RowField, nullptr, &key), 0);
    EXPECT_EQ(Hex(Bytes(key, key + 9)), Hex(Number(7)));
}

TEST_F(ExpressionLists, KeyComparisonAcrossTypesAndBlanks) {
    // Numbers 1e-11 apart compare equal. A blank is below even -1e300, and two blanks are equal
    // whatever bytes follow their flags. Booleans compare by truth, so 2 equals 1.
    const struct {
        uint32_t type;
        uint32_t length;
        Bytes a, b;
        int expected;
    } cases[] = {
        {kValueNumber, 8, Number(1), Number(2), -1},
        {kValueNumber, 8, Number(1.00000000001), Number(1), 0},
        {kValueNumber, 8, Number(-5), Number(-6), 1},
        {kValueNumber, 8, Number(0, true), Number(-1e300), -1},
        {kValueNumber, 8, Number(3), Number(0, true), 1},
        {kValueNumber, 8, Number(0, true), Number(7, true), 0},
        {kValueText, 10, TextKey("abc"), TextKey("ABD"), -1},
        {kValueText, 10, TextKey("abc"), TextKey("ABC"), 0},
        {kValueText, 10, TextKey("ab"), TextKey("abc"), -1},
        {kValueDate, 4, Word(toDate(2000, 3, 1)), Word(toDate(2000, 2, 29)), 1},
        {kValueTime, 4, Word(100), Word(8639999), -1},
        {kValueBoolean, 2, Boolean(2), Boolean(1), 0},
        {kValueBoolean, 2, Boolean(0), Boolean(1), -1},
    };
    for (const auto& c : cases) {
        for (uint32_t ascending : {1u, 0u}) {
            const Code code = Op(25) + Field(static_cast<uint8_t>(c.type), 1, static_cast<uint16_t>(c.length)) + Op(0);
            ExpressionList* list = ListOfCodes({{code, c.type, c.length, ascending}});
            // Descending order only flips the sign, so equal keys stay equal and blanks move to
            // the end.
            const int expected = ascending ? c.expected : -c.expected;
            EXPECT_EQ(exprCmpValS(c.a.data(), c.b.data(), list), expected) << Hex(c.a) << " / " << Hex(c.b);
        }
    }
    // Marker 24 in place of 25 makes the text comparison case sensitive, and 'a' has a higher code
    // than 'A'.
    const Code sensitive = Op(24) + Field(1, 4, 10) + Op(0);
    ExpressionList* list = ListOfCodes({{sensitive, kValueText, 10, 1}});
    EXPECT_EQ(exprCmpValS(TextKey("abc").data(), TextKey("ABC").data(), list), 1);
}

TEST_F(ExpressionLists, LaterPartsDecideTies) {
    ExpressionList* list = ListOfCodes({{Op(25) + Field(0, 1, 8) + Op(0), kValueNumber, 8, 1},
                                        {Op(25) + Field(5, 12, 2) + Op(0), kValueBoolean, 2, 0}});
    // a and b tie on the number, and the descending boolean turns 0 before 1 into a result of 1.
    // For c and b the number decides; the boolean alone would have given the opposite sign.
    const Bytes a = Number(1) + Boolean(0), b = Number(1) + Boolean(1), c = Number(0) + Boolean(0);
    EXPECT_EQ(exprCmpValS(a.data(), b.data(), list), 1);
    EXPECT_EQ(exprCmpValS(c.data(), b.data(), list), -1);
    EXPECT_EQ(exprCmpValS(a.data(), a.data(), list), 0);
}

TEST_F(ExpressionLists, EmptyList) {
    ExpressionList* list = nullptr;
    ASSERT_EQ(exprCreateS(&list), 0);
    Keep(list);
    // 14 is the bare header, with no entries or codes.
    EXPECT_EQ(U32At(list, 4), 14u);
    EXPECT_EQ(U32At(list, 10), 0u);
    EXPECT_EQ(U32At(list, 0), HandleToU32(GlobalHandle(list)));
    EXPECT_EQ(exprSizeS(list), 0u);
    uint8_t* key = nullptr;
    EXPECT_EQ(exprEvalS(list, RowField, nullptr, &key), 0);
    // Even without parts the evaluation returns a usable pointer, while the compact form of an
    // empty list is null.
    EXPECT_NE(key, nullptr);
    EXPECT_EQ(SortExprToSortExpr3(list), nullptr);
}

TEST_F(ExpressionLists, InsertingAndDeletingParts) {
    const Code a = Op(25) + Field(0, 1, 8) + Op(0);
    const Code b = Op(25) + Num(4) + Op(0);
    ExpressionList* list = ListOfCodes({{a, kValueNumber, 8, 1}});
    ASSERT_EQ(exprInsPartS(&list, 0, b.data(), static_cast<uint32_t>(b.size()), kValueNumber, 8, 0), 0);
    made_.back() = list;
    const uint32_t size = 14 + 40 + static_cast<uint32_t>(a.size() + b.size());
    // Entries follow the part order but codes stay where they were appended: the new first entry
    // points at 54 + 10 = 64, behind the older code at 54.
    const Bytes header = Le32(size) + Le16(0) + Le32(2) +
                         Le32(54 + static_cast<uint32_t>(a.size())) + Le32(0) + Le32(8) + Le32(11) + Le32(0) +
                         Le32(54) + Le32(0) + Le32(8) + Le32(10) + Le32(1);
    EXPECT_EQ(Hex(BlockBytes(list, 4, size)), Hex(header + a + b));
    EXPECT_EQ(U32At(list, 0), HandleToU32(GlobalHandle(list)));

    EXPECT_EQ(exprDelPartS(list, 0), 0);
    EXPECT_EQ(U32At(list, 10), 1u);
    // Deleting removes the entry but does not shift the remaining code, so its offset is still 54
    // although the entries now end at 34.
    EXPECT_EQ(U32At(list, 14), 54u);
    uint32_t id = 0, ascending = 0;
    EXPECT_EQ(GetSortField(list, &id, &ascending, -1), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(ascending, 1u);
    EXPECT_EQ(exprInsPartS(&list, 9, a.data(), static_cast<uint32_t>(a.size()), kValueMemo, 4, 1), -2008);
    // A refused insertion leaves the list as it was, with one part.
    EXPECT_EQ(U32At(list, 10), 1u);
}

TEST_F(ExpressionLists, CompactLayoutIsWrittenByteExact) {
    const Code text = Op(25) + Field(1, 2, 10) + Op(0);
    const Code number = Op(25) + Field(0, 1, 8) + Op(0);
    ExpressionList* list = ListOfCodes({{text, kValueText, 10, 1}, {number, kValueNumber, 8, 0}});
    uint8_t* compact = SortExprToSortExpr3(list);
    ASSERT_NE(compact, nullptr);
    // The compact form uses 16-bit fields throughout: an 8-byte header and 10-byte entries put the
    // first code at 8 + 2 * 10 = 28 and the end at 48.
    const Bytes expected = Le16(48) + Le16(0) + Le16(2) + Le16(28) + Le16(1) + Le16(10) + Le16(10) + Le16(1) +
                           Le16(38) + Le16(0) + Le16(8) + Le16(10) + Le16(0) + text + number;
    EXPECT_EQ(Hex(BlockBytes(compact, 2, 48)), Hex(expected));
    uint32_t handle = 0;
    // The full handle stands in the four bytes before the block, and its upper half is repeated in
    // the block's first word.
    std::memcpy(&handle, compact - 4, 4);
    EXPECT_EQ(U32At(compact, 0) & 0xFFFF, handle >> 16);
    // The caller owns the compact block and releases it with dfreeGFixed, unlike the lists that go
    // through exprDelS.
    dfreeGFixed(compact);
}

TEST_F(ExpressionLists, CompactLayoutIsReadByteExact) {
    const Code text = Op(25) + Field(1, 2, 10) + Op(0);
    const Code number = Op(25) + Field(0, 1, 8) + Op(0);
    const Bytes stored = Le16(0) + Le16(48) + Le16(0x1234) + Le16(2) + Le16(28) + Le16(1) + Le16(10) + Le16(10) +
                         Le16(1) + Le16(38) + Le16(0) + Le16(8) + Le16(10) + Le16(0) + text + number;
    ExpressionList* list = Keep(exprConvertS_From302(stored.data()));
    ASSERT_NE(list, nullptr);
    // The entries double in width, so the codes move from 28 and 38 to 54 and 64 and the size
    // becomes 14 + 40 + 20 = 74. The word 0x1234 is carried over unchanged.
    const Bytes expected = Le32(74) + Le16(0x1234) + Le32(2) + Le32(54) + Le32(1) + Le32(10) + Le32(10) + Le32(1) +
                           Le32(64) + Le32(0) + Le32(8) + Le32(10) + Le32(0) + text + number;
    EXPECT_EQ(Hex(BlockBytes(list, 4, 74)), Hex(expected));
    EXPECT_EQ(U32At(list, 0), HandleToU32(GlobalHandle(list)));

    Bytes damaged = stored;
    // Byte 8 is the low byte of the first code offset. With 45 the 10-byte code would end at 55,
    // beyond the block's 48, so the reader returns null.
    damaged[8] = 45;  // the first code would run past the block
    EXPECT_EQ(exprConvertS_From302(damaged.data()), nullptr);
}

TEST_F(ExpressionLists, CompactRoundTripKeepsEveryPart) {
    ExpressionList* list = ListOf({{"Upper(s)", 1}, {"n * 2", 0}, {"d + 1", 1}});
    uint8_t* compact = SortExprToSortExpr3(list);
    ASSERT_NE(compact, nullptr);
    ExpressionList* back = Keep(exprConvertS_From302(compact));
    // Freed before the comparison, so the rebuilt list must hold its own copies of the codes.
    dfreeGFixed(compact);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(exprCmpS(list, back), 0);
    // Only the direction of the middle part differs, which is enough to make the lists unequal.
    EXPECT_EQ(exprCmpS(list, ListOf({{"Upper(s)", 1}, {"n * 2", 1}, {"d + 1", 1}})), -1);
    EXPECT_EQ(exprCmpS(list, list), 0);
    EXPECT_EQ(exprCmpS(nullptr, nullptr), 0);
    EXPECT_EQ(exprCmpS(list, nullptr), -1);
}

TEST_F(ExpressionLists, ConvertingKeysBetweenLists) {
    ExpressionList* one = ListOfCodes({{Op(25) + Field(0, 1, 8) + Op(0), kValueNumber, 8, 1}});
    ExpressionList* three = ListOfCodes({{Op(25) + Field(1, 2, 10) + Op(0), kValueText, 10, 1},
                                         {Op(25) + Field(0, 1, 8) + Op(0), kValueNumber, 8, 1},
                                         {Op(25) + Field(2, 7, 4) + Op(0), kValueDate, 4, 1}});
    const Bytes source = Number(2.5);
    // The slots take 11 + 9 + 5 = 25 bytes. The 0xEE filling shows whether the flags of parts
    // without a source are really written.
    Bytes target(exprSizeS(three), 0xEE);
    ASSERT_EQ(exprConvertValS(source.data(), target.data(), one, three), 0);
    EXPECT_EQ(Hex(Bytes(target.begin(), target.begin() + 11)), Hex(TextKey("2.5")));
    // Offsets 11 and 20 are the flags of the number and date slots. The source has one part, so
    // these two become blank.
    EXPECT_EQ(target[11], kValueBlankFlag);
    EXPECT_EQ(target[20], kValueBlankFlag);
    EXPECT_EQ(exprIsBlankS(three, target.data()), 0);

    const Bytes blank = Number(0, true);
    ASSERT_EQ(exprConvertValS(blank.data(), target.data(), one, three), 0);
    EXPECT_EQ(exprIsBlankS(three, target.data()), 1);
    const Bytes two = Number(1) + Number(0, true);
    ExpressionList* pair = ListOfCodes({{Op(25) + Field(0, 1, 8) + Op(0), kValueNumber, 8, 1},
                                        {Op(25) + Field(0, 1, 8) + Op(0), kValueNumber, 8, 1}});
    // One filled part is enough to make the key not blank.
    EXPECT_EQ(exprIsBlankS(pair, two.data()), 0);
}

TEST_F(ExpressionLists, CaseRulesAndInferredTypes) {
    const Code bare = Field(1, 4, 10) + Op(0);
    ExpressionList* list = ListOfCodes({{bare, kValueText, 10, 1}, {Op(25) + Field(1, 2, 10) + Op(0), kValueText, 10, 1}});
    ASSERT_EQ(exprSetCaseS(&list, AnswerCaseSensitive, nullptr), 0);
    made_.back() = list;
    // The bare code had no leading marker, so setting the case rule inserts 24 for field 4 and the
    // code grows by one byte. 14 + 12 is the first entry's code size.
    EXPECT_EQ(U32At(list, 14 + 12), bare.size() + 1);
    EXPECT_EQ(Hex(BlockBytes(list, U32At(list, 14), U32At(list, 14) + bare.size() + 1)), Hex(Op(24) + bare));
    // 34 is the second entry's code offset, 14 + 20. That code already has its marker 25 and keeps
    // it.
    EXPECT_EQ(static_cast<const uint8_t*>(static_cast<const void*>(list))[U32At(list, 34)], 25);
    EXPECT_EQ(exprUsesFldS(list, 4), 1);
    EXPECT_EQ(exprUsesFldS(list, 1), 0);

    ParseResult p = Parse("Concat(s, n)");
    ExpressionList* typed = ListOfCodes({{p.code, kValueNumber, 8, 1}});
    int references = 0;
    ASSERT_EQ(exprFindFldS(typed, CountRefs, &references), 0);
    EXPECT_EQ(references, 2);
    // The part was declared a number, but counting the field references also infers type and
    // length again: Concat yields text, 30 long.
    EXPECT_EQ(U32At(typed, 18), static_cast<uint32_t>(kValueText));
    EXPECT_EQ(U32At(typed, 22), 30u);
    // The part is a function call and not a plain field, so there is no sort field to report.
    EXPECT_EQ(GetSortField(typed, nullptr, nullptr, 0), -3001);
}

// Tables 1 and 2 are joined; table 3 stands apart.
int ReachFromTable(uint32_t table, uint32_t fieldId, uint16_t* fieldTable) {
    *fieldTable = static_cast<uint16_t>(fieldId >> 16);
    // The table number is the upper half of the field id, so 0x20001 belongs to table 2. Reach is
    // one-way: table 1 gets to 2, not the reverse.
    return table == 1 && *fieldTable == 2 ? 1 : 0;
}
// The calculated field 0x7fff0003 rests on a field of table 2, so its table has to be found
// through this code and not from its own id.
const Code kCalcCode = Op(25) + Field(0, 0x20001, 8) + Op(0);
const uint8_t* CalcCode(uint32_t fieldId, void*) { return fieldId == 0x7fff0003 ? kCalcCode.data() : nullptr; }

TEST_F(ExpressionLists, SplittingByTable) {
    callbacks_->tableReachTest = ReachFromTable;
    callbacks_->calcFieldCode = CalcCode;
    const auto part = [](uint32_t id) { return std::make_tuple(Op(25) + Field(0, id, 8) + Op(0), 0u, 8u, 1u); };
    ExpressionList* list = ListOfCodes({part(0x10001), part(0x20001), part(0x30001),
                                        {Op(25) + Num(1) + Op(0), 0u, 8u, 1u}, part(0x7fff0003)});
    DocumentRecordHead document{"doc", 3};

    ExpressionList* extracted = nullptr;
    uint8_t* tables = nullptr;
    ASSERT_EQ(exprExtractS(list, 1, &extracted, &tables, &document), 0);
    Keep(extracted);
    ASSERT_NE(extracted, nullptr);
    // Table 1 keeps its own field, the one it reaches in table 2, and the calculated field that
    // rests on table 2. The field of table 3 and the constant are dropped.
    ASSERT_EQ(U32At(extracted, 10), 3u);
    uint32_t id = 0;
    for (auto [index, expected] : {std::pair{0, 0x10001u}, {1, 0x20001u}, {2, 0x7fff0003u}}) {
        EXPECT_EQ(GetSortField(extracted, &id, nullptr, index), 0);
        EXPECT_EQ(id, expected);
    }
    ASSERT_NE(tables, nullptr);
    // One byte for each of the document's three tables: 1 and 2 are used, 3 is not.
    EXPECT_EQ(Hex(BlockBytes(tables, 0, 3)), Hex(Bytes{1, 1, 0}));
    dfreeGFixed(tables);

    ASSERT_EQ(exprExtractS(list, 3, &extracted, &tables, &document), 0);
    Keep(extracted);
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(U32At(extracted, 10), 1u);
    // No table map comes back here, as the one extracted part belongs to table 3 itself.
    EXPECT_EQ(tables, nullptr);

    ASSERT_EQ(exprExtractS(list, 5, &extracted, &tables, &document), 0);
    // A table that no part belongs to is not an error: the call returns 0 and the list is null.
    EXPECT_EQ(extracted, nullptr);

    // With 0xAAAA the whole list is copied, constant part included, and the table map may be left
    // out by passing null.
    ASSERT_EQ(exprExtractS(list, 0xAAAA, &extracted, nullptr, &document), 0);
    Keep(extracted);
    EXPECT_NE(extracted, list);
    EXPECT_EQ(exprCmpS(extracted, list), 0);
    // The copy records the handle of its own block, so it can be freed independently of its
    // source.
    EXPECT_EQ(U32At(extracted, 0), HandleToU32(GlobalHandle(extracted)));
    callbacks_->tableReachTest = nullptr;
    callbacks_->calcFieldCode = nullptr;
}

}  // namespace
