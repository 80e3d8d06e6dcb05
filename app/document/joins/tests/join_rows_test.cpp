// Join keys over rows: marking tables below a join, empty keys, key
// comparison and key copies, and the last-record test, with a records
// double standing in for the record operations.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "field_values.h"
#include "join_fixture.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "row_image.h"

using namespace joins;
using joins_test::JoinTest;

namespace {

// Bytes per table image in a row. Offset 0 holds the state, so the setters below offer the record
// kImageSize - 1 bytes.
constexpr uint16_t kImageSize = 160;

// Evaluates calculated fields to the values a test gives them.
class RecordsDouble : public app::RecordsServices {
public:
    // Both keys are raw addresses, so an entry answers for a row just as long as that row's vector
    // keeps its storage; a test that replaces row1_ or row2_ must enter its results again.
    std::map<const void*, std::map<const void*, std::string>> textResults;  // formula -> row -> text

    // Returns 0 and leaves the buffer alone when the test gave no text for this formula and row,
    // which stands for a failed evaluation. Otherwise it writes a zero null flag at byte 0, the
    // text from byte 1, and returns 1.
    int CalcEvalIntoBuffer(const void* formula, void* row, void* buffer, int size) override {
        auto f = textResults.find(formula);
        if (f == textResults.end()) return 0;
        auto r = f->second.find(row);
        if (r == f->second.end()) return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        out[0] = 0;
        // strncpy pads short text with zeros, so equal texts leave equal bytes for the byte-wise
        // comparison. With size 12, "K7" becomes the flag, two letters and eight zeros.
        std::strncpy(reinterpret_cast<char*>(out + 1), r->second.c_str(), size - 2);
        return 1;
    }
};

// Gives the four tables of JoinTest a row layout and field types, and keeps two rows whose values
// are empty at the start of a test. Calculated fields are answered by records_, not by real
// evaluation.
class JoinRows : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        // Each table: field 1 text of 10 characters, field 2 number, field 3 text of 3.
        for (uint16_t t = 1; t <= doc_->tableCount; ++t) {
            TableRecord* table = doc_->tables[t - 1];
            table->recordImageSize = kImageSize;
            // The images lie one after another without gaps: table 3 starts 320 bytes into the
            // image area.
            table->recPosOffset = static_cast<uint16_t>((t - 1) * kImageSize);
            SetField(table->fields[0], schema::kTypeText, 10);
            SetField(table->fields[1], schema::kTypeNumber, 0);
            SetField(table->fields[2], schema::kTypeText, 3);
        }
        // Rows come after the layout loop, because NewRow sizes them and finds their images from
        // the offsets set there.
        row1_ = NewRow();
        row2_ = NewRow();
        Neighbours n{};
        n.records = &records_;
        app::InstallNeighbours(n);
    }
    // The double is uninstalled before the document goes, so no installed pointer to records_
    // outlives this fixture.
    void TearDown() override {
        app::InstallNeighbours(app::Neighbours{});
        JoinTest::TearDown();
    }
    using Neighbours = app::Neighbours;

    static void SetField(FieldRecord& field, uint32_t type, uint32_t width) {
        field.dataType = type;
        field.width = width;
        // Text needs one byte more than its width for the terminator: 11 for field 1 and 4 for
        // field 3. Numbers get 0 here.
        field.storageSize = static_cast<uint16_t>(type == schema::kTypeText ? width + 1 : 0);
        field.decimals = -1;
    }

    // Builds a row with all images marked loaded but no field holding a value, so a key reads as
    // empty because of its fields and not because the record is absent.
    std::vector<uint8_t> NewRow() {
        std::vector<uint8_t> row(RowImagesOffset(doc_) + doc_->tableCount * kImageSize, 0);
        for (uint16_t t = 1; t <= doc_->tableCount; ++t) {
            uint8_t* image = RowTableImage(doc_, row.data(), t);
            image[0] = kImageLoaded;
            DataBuffInit(doc_->tables[t - 1]->fieldCount, 1, ImageRecord(image));
        }
        return row;
    }

    FieldDescriptor Descriptor(uint16_t t, uint16_t f) {
        FieldDescriptor scratch{};
        TableRecord* table = doc_->tables[t - 1];
        // Returned by value, since the pointer from FldDescriptor may refer to the local scratch.
        return *schema::FldDescriptor(table, &table->fields[f - 1], &scratch);
    }
    void SetText(std::vector<uint8_t>& row, uint16_t t, uint16_t f, const char* text) {
        const FieldDescriptor d = Descriptor(t, f);
        // A failing ASSERT leaves just this helper; the calling test is marked failed but runs on.
        ASSERT_EQ(DataBuffSetValue(&d, ImageRecord(RowTableImage(doc_, row.data(), t)), kImageSize - 1, text), 0u);
    }
    void SetNumber(std::vector<uint8_t>& row, uint16_t t, uint16_t f, double value) {
        const FieldDescriptor d = Descriptor(t, f);
        ASSERT_EQ(DataBuffSetValue(&d, ImageRecord(RowTableImage(doc_, row.data(), t)), kImageSize - 1, &value), 0u);
    }
    std::string Text(std::vector<uint8_t>& row, uint16_t t, uint16_t f) {
        const FieldDescriptor d = Descriptor(t, f);
        const void* v = DataBuffGetValuePtr(&d, ImageRecord(RowTableImage(doc_, row.data(), t)));
        // The marker text separates a field without a value from one that holds text.
        return v ? static_cast<const char*>(v) : "<empty>";
    }
    // A join between a and b over the given pairs of field numbers.
    uint16_t JoinOn(uint16_t a, uint16_t b, std::vector<std::pair<uint16_t, uint16_t>> pairs) {
        // Table a becomes side A and b side B. The order of the pairs matters, as keys are
        // compared pair by pair.
        const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
        JoinSetTables(doc_, n, a, 0, b, 0);
        for (auto [fa, fb] : pairs) EXPECT_EQ(JoinAddFieldPair(doc_, n, MakeFieldId(a, fa), MakeFieldId(b, fb)), 0);
        return n;
    }
    // Calculated field 1 of the document (a formula block the double answers for).
    uint32_t CalculatedKey() {
        // Makes the calculated table hold one text formula. Its base table has to be set before
        // the id goes into a join, because JoinAddFieldPair places a calculated id on the side of
        // its formula's table.
        TableRecord* calc = doc_->calcTable;
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
        calc->fieldCount = 1;
        calc->fields[0].formula =
            static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + 2, doc_->segment));
        calc->fields[0].formula[0] = 2;  // based on table 2
        bytes::Put32(calc->fields[0].formula + kFormulaResultSizeAt, 11);
        bytes::Put32(calc->fields[0].formula + kFormulaResultTypeAt, schema::kTypeText);
        return MakeFieldId(kTableCalculated, 1);
    }
    const void* CalcFormula() { return doc_->calcTable->fields[0].formula; }

    RecordsDouble records_;
    std::vector<uint8_t> row1_, row2_;
};

TEST_F(JoinRows, MarkingTablesBelowAJoin) {
    // Tree rooted at 1: 1-2, 2-3, 2-4.
    JoinOn(1, 2, {{1, 1}});
    JoinOn(2, 3, {{1, 1}});
    JoinOn(2, 4, {{1, 1}});
    // The marking follows paths through the tree, so the matrix is built first. The key tests
    // below work on directly joined tables and make no such call.
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);
    struct Case {
        const char* name;
        uint16_t a, b;
        std::vector<uint8_t> states;  // tables 1..4 afterwards
    };
    // State 1 is what NewRow leaves and 255 is the mark. A table is marked when its path from a
    // runs through b, and b itself stays. Seen from 3, the tables beyond 2 are 1 and 4, giving
    // {255, 1, 1, 255}.
    const std::vector<Case> cases = {
        {"below 2 from 1", 1, 2, {1, 1, 255, 255}},
        {"below 3 from 1 (a leaf)", 1, 3, {1, 1, 1, 1}},
        {"below 1 from 1", 1, 1, {1, 255, 255, 255}},
        {"below 2 from 3", 3, 2, {255, 1, 1, 255}},
        {"table beyond the count", 1, 5, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> row = NewRow();
        const uint32_t before = platform::InternalErrorCount();
        JoinMarkRowBelow(row.data(), doc_, c.a, c.b);
        std::vector<uint8_t> states;
        for (uint16_t t = 1; t <= 4; ++t) states.push_back(RowTableImage(doc_, row.data(), t)[0]);
        EXPECT_EQ(states, c.states);
        // Table 5 of 4 raises one internal error and leaves the states as they were.
        EXPECT_EQ(platform::InternalErrorCount() - before, c.b > 4 ? 1u : 0u);
    }
}

// A key counts as empty while none of its pairs has a value on the asked side; a single value,
// here the number, is enough to make it non-empty.
TEST_F(JoinRows, EmptyKeys) {
    JoinOn(1, 2, {{1, 1}, {2, 2}});
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 1, 2));
    SetText(row1_, 1, 1, "");  // an empty text is no value
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 1, 2));
    SetNumber(row1_, 1, 2, 0.0);  // zero is a value
    EXPECT_FALSE(JoinKeyIsEmpty(doc_, row1_.data(), 1, 2));
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 2, 1));  // the other side is still empty
    // The zero is still stored in the record, but the image state overrides it.
    RowTableImage(doc_, row1_.data(), 1)[0] = kImageEmpty;   // no record of table 1 in the row
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 1, 2));

    const uint32_t before = platform::InternalErrorCount();
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 1, 3));  // no join
    EXPECT_EQ(platform::InternalErrorCount() - before, 1u);
}

TEST_F(JoinRows, EmptyCalculatedKey) {
    const uint32_t calc = CalculatedKey();
    const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
    // Table 2 is side A because the formula is based on table 2.
    JoinSetTables(doc_, n, 2, 0, 1, 0);
    ASSERT_EQ(JoinAddFieldPair(doc_, n, calc, MakeFieldId(1, 1)), 0);
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 2, 1));  // evaluation fails: no value
    // The evaluation now succeeds, yet its empty text counts as no value, just like a stored empty
    // text.
    records_.textResults[CalcFormula()][row1_.data()] = "";
    EXPECT_TRUE(JoinKeyIsEmpty(doc_, row1_.data(), 2, 1));
    records_.textResults[CalcFormula()][row1_.data()] = "K7";
    EXPECT_FALSE(JoinKeyIsEmpty(doc_, row1_.data(), 2, 1));
}

TEST_F(JoinRows, ComparingKeys) {
    JoinOn(1, 2, {{1, 1}, {2, 2}});
    struct Case {
        const char* name;
        const char* text1;
        double number1;
        const char* text2;
        double number2;
        int result;
    };
    // Results are for row 1 against row 2. In "first pair decides", abc sorts before abd and gives
    // -1, although 9 against 1 in the second pair would give 1.
    const std::vector<Case> cases = {
        {"equal", "abc", 1, "abc", 1, 0},
        {"text in the OEM code page, case counting", "abc", 1, "ABC", 1, 1},
        {"first pair decides", "abc", 9, "abd", 1, -1},
        {"second pair", "abc", 2, "abc", 1, 1},
        {"empty sorts first", nullptr, 1, "a", 1, -1},
        {"both empty", nullptr, 1, nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row1_ = NewRow();
        row2_ = NewRow();
        if (c.text1) SetText(row1_, 1, 1, c.text1);
        if (c.text2) SetText(row2_, 1, 1, c.text2);
        SetNumber(row1_, 1, 2, c.number1);
        SetNumber(row2_, 1, 2, c.number2);
        EXPECT_EQ(JoinCompareKeys(doc_, 1, 2, row1_.data(), row2_.data()), c.result);
        // Swapping the rows must negate the result, or sorting by these keys would be
        // inconsistent.
        EXPECT_EQ(JoinCompareKeys(doc_, 1, 2, row2_.data(), row1_.data()), -c.result);
    }
    const uint32_t before = platform::InternalErrorCount();
    // Without a join the result is 0, the same as for equal keys, so the internal error is the
    // sole sign of the mistake.
    EXPECT_EQ(JoinCompareKeys(doc_, 3, 4, row1_.data(), row2_.data()), 0);
    EXPECT_EQ(platform::InternalErrorCount() - before, 1u);
}

TEST_F(JoinRows, ComparingCalculatedKeysByteForByte) {
    const uint32_t calc = CalculatedKey();
    const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
    JoinSetTables(doc_, n, 2, 0, 1, 0);
    ASSERT_EQ(JoinAddFieldPair(doc_, n, calc, MakeFieldId(1, 1)), 0);
    // A reference into the map, so the later assignments and the erase change what the double
    // answers.
    auto& results = records_.textResults[CalcFormula()];
    results[row1_.data()] = "abc";
    results[row2_.data()] = "abc";
    EXPECT_EQ(JoinCompareKeys(doc_, 2, 1, row1_.data(), row2_.data()), 0);
    results[row2_.data()] = "ABC";  // bytes, not text rules
    EXPECT_EQ(JoinCompareKeys(doc_, 2, 1, row1_.data(), row2_.data()), 1);
    // The first three bytes agree; then the terminator of "abc" is below the "d", hence -1.
    results[row2_.data()] = "abcd";
    EXPECT_EQ(JoinCompareKeys(doc_, 2, 1, row1_.data(), row2_.data()), -1);
    // This is the reverse of stored fields, where an empty value sorts first.
    results.erase(row2_.data());  // no value: its null flag sorts after any value
    EXPECT_EQ(JoinCompareKeys(doc_, 2, 1, row1_.data(), row2_.data()), -1);
}

TEST_F(JoinRows, CopyingKeysIntoANewRelatedRecord) {
    // Table 2's field 1 (text 10) takes table 1's field 2 (number); table 2's
    // field 3 (text 3) takes table 1's field 1 (text 10).
    JoinOn(2, 1, {{1, 2}, {3, 1}});
    struct Case {
        const char* name;
        const char* targetFirst;   // null: empty
        bool sourceMarked;
        bool force;
        const char* source;        // table 1 field 1
        std::string first, third;  // table 2's fields 1 and 3 afterwards
        uint8_t changed;
        bool marked;               // target fields carry the change mark
    };
    // The number 42 is converted to the text "42". An unmarked source leaves the "7" alone, but
    // changed is still 1 because the empty field 3 was filled. Forcing overwrites the "7" and
    // leaves both changed and the marks untouched. "abcdef" does not fit 3 characters and is
    // dropped whole, not cut to "abc".
    const std::vector<Case> cases = {
        {"empty target takes the keys", nullptr, false, false, "ab", "42", "ab", 1, true},
        {"a value stays unless the source changed", "7", false, false, "ab", "7", "ab", 1, true},
        {"a changed source overwrites", "7", true, false, "ab", "42", "ab", 1, true},
        {"forced: no marks", "7", false, true, "ab", "42", "ab", 0, false},
        {"a text too long for the target stores empty", nullptr, false, false, "abcdef", "42", "<empty>", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row1_ = NewRow();
        std::vector<uint8_t> target = NewRow();
        SetNumber(row1_, 1, 2, 42);
        SetText(row1_, 1, 1, c.source);
        if (c.targetFirst) SetText(target, 2, 1, c.targetFirst);
        for (uint16_t f : {1, 2, 3}) {
            // Change marks sit on the document's field records, not in the rows, so fresh rows do
            // not clear them and each case has to set them again.
            doc_->tables[0]->fields[f - 1].optionFlags = c.sourceMarked ? kFieldChangeMark : 0;
            doc_->tables[1]->fields[f - 1].optionFlags = 0;
        }
        uint8_t changed = 0;
        EXPECT_EQ(JoinCopyKeys(doc_, 2, RowTableImage(doc_, target.data(), 2), &changed, 1, row1_.data(), c.force), 0);
        EXPECT_EQ(Text(target, 2, 1), c.first);
        EXPECT_EQ(Text(target, 2, 3), c.third);
        EXPECT_EQ(changed, c.changed);
        // Field 3 is the one checked because it is empty beforehand and so is written in each
        // case, while field 1 may keep its "7".
        EXPECT_EQ((doc_->tables[1]->fields[2].optionFlags & kFieldChangeMark) != 0, c.marked);
    }
}

// Here the target is side B and the source side A, the opposite direction to the test above.
TEST_F(JoinRows, CopyingACalculatedKeyAndAFailedConversion) {
    // Table 1's field 2 (number) takes the calculated key of table 2's side.
    const uint32_t calc = CalculatedKey();
    const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
    JoinSetTables(doc_, n, 2, 0, 1, 0);
    ASSERT_EQ(JoinAddFieldPair(doc_, n, calc, MakeFieldId(1, 2)), 0);
    std::vector<uint8_t> target = NewRow();
    const FieldDescriptor number = Descriptor(1, 2);
    // The stored value, or -1 for none (values in a record are not aligned).
    auto numberIn = [&](std::vector<uint8_t>& row) -> double {
        const void* v = DataBuffGetValuePtr(&number, ImageRecord(RowTableImage(doc_, row.data(), 1)));
        double d = -1;
        if (v) std::memcpy(&d, v, sizeof d);
        return d;
    };
    // Entered under row2_, since that is the source row handed to JoinCopyKeys and so the one the
    // formula is evaluated on.
    records_.textResults[CalcFormula()][row2_.data()] = "17.5";
    uint8_t changed = 0;
    JoinCopyKeys(doc_, 1, RowTableImage(doc_, target.data(), 1), &changed, 2, row2_.data(), true);
    EXPECT_DOUBLE_EQ(numberIn(target), 17.5);
    // The target still holds 17.5 from the first copy, so reading -1 afterwards proves that a
    // failed conversion clears the old value and does not leave it standing.
    records_.textResults[CalcFormula()][row2_.data()] = "not a number";
    JoinCopyKeys(doc_, 1, RowTableImage(doc_, target.data(), 1), &changed, 2, row2_.data(), true);
    EXPECT_DOUBLE_EQ(numberIn(target), -1);
}

}  // namespace
