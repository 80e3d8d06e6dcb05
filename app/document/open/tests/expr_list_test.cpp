// Sort-key lists built again from the fields their parts name.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "byte_order.h"
#include "expr_list_rebuild.h"
#include "field_values.h"
#include "formulas.h"
#include "platform/mempool.h"
#include "platform/win_module.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen;
using schema::kTypeNumber;
using schema::kTypeText;

// Every preference takes its default (the name differs from the other test files of this unity batch).
uint32_t DefaultOfEveryPreference(int, uint32_t defaultValue) { return defaultValue; }

struct Shape {
    const char* name;
    uint32_t type;
    uint16_t width;
};

// Each test gets a fresh document: table 1 holds NAME and AGE, table 2 holds CITY. The expression
// library is shared by the whole suite, started once before the first test and shut down after the
// last.
class RebuildList : public ::testing::Test {
protected:
    // Fields are compiled by the expression library with the engine's words.
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    }
    static void TearDownTestSuite() { ExprExit(); }
    void SetUp() override {
        // The reader has to be in place before DocCreate, and TearDown takes it away only after
        // DocDestroy, so the document lives entirely under the default preferences.
        schema::SetPreferenceReader(&DefaultOfEveryPreference);
        doc_ = schema::DocCreate("keys", 0);
        ASSERT_NE(doc_, nullptr);
        Fields(doc_->tables[0], {{"NAME", kTypeText, 10}, {"AGE", kTypeNumber, 3}});
        TableRecord* cities = schema::DocAppendTable(doc_);
        ASSERT_NE(cities, nullptr);
        Fields(cities, {{"CITY", kTypeText, 20}});
    }
    void TearDown() override {
        // Either list may be null here, because a rebuild can leave no list and the second test
        // clears list_ itself after deleting it.
        for (ExpressionList* l : {list_, second_})
            if (l) exprDelS(l);
        schema::DocDestroy(doc_, 1);
        schema::SetPreferenceReader(nullptr);
    }
    static void Fields(TableRecord* t, std::initializer_list<Shape> shapes) {
        // The table's present array is released before its pointer is overwritten. The new one is
        // zeroed, so members not set below read as 0.
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * shapes.size())));
        std::memset(t->fields, 0, sizeof(FieldRecord) * shapes.size());
        t->fieldCount = static_cast<uint16_t>(shapes.size());
        uint16_t i = 0;
        for (const Shape& s : shapes) {
            FieldRecord& f = t->fields[i];
            std::strcpy(f.name, s.name);
            f.dataType = s.type;
            f.width = s.width;
            f.decimals = s.type == kTypeNumber ? 0 : -1;
            // Numbers take 8 bytes whatever their width, text one byte more than its width: AGE
            // with width 3 stores 8, NAME with width 10 stores 11.
            f.storageSize = s.type == kTypeNumber ? 8 : s.width + 1u;
            // Engine numbers count from 0 while the field ids used below count from 1, so NAME is
            // engine field 0 but MakeFieldId(1, 1).
            f.engineFieldNumber = i++;
        }
    }
    // A list of (field id, ascending) parts compiled as the program does.
    ExpressionList* ListOf(std::initializer_list<std::pair<uint32_t, uint32_t>> parts) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        for (const auto& [id, ascending] : parts) {
            uint8_t* block = schema::FormulaForField(doc_, id, 0);
            EXPECT_NE(block, nullptr) << id;
            // A field that does not compile has already failed the expectation; skipping it keeps
            // the null block from being read.
            if (!block) continue;
            EXPECT_EQ(exprAddS(FormulaCode(block), bytes::Get16(block + kFormulaCodeLengthAt),
                               bytes::Get32(block + kFormulaResultTypeAt), bytes::Get32(block + kFormulaResultSizeAt),
                               ascending, &list),
                      0);
            // The block is freed only after exprAddS has taken the code, its length and the result
            // type and size out of it.
            schema::FormulaFree(block);
        }
        return list;
    }
    static std::pair<uint32_t, uint32_t> Part(const ExpressionList* list, int n) {
        uint32_t id = 0, ascending = 0;
        EXPECT_EQ(GetSortField(list, &id, &ascending, n), 0) << n;
        return {id, ascending};
    }
    // Both numbers count from 1, the table first: Age() is tables[0]->fields[1] and City() is
    // tables[1]->fields[0].
    uint32_t Name() const { return MakeFieldId(1, 1); }
    uint32_t Age() const { return MakeFieldId(1, 2); }
    uint32_t City() const { return MakeFieldId(2, 1); }

    DocumentRecord* doc_ = nullptr;
    ExpressionList* list_ = nullptr;
    ExpressionList* second_ = nullptr;
};

TEST_F(RebuildList, PartsFollowTheFieldsAsTheyAreNowAndKeepTheirDirections) {
    list_ = ListOf({{Name(), 1}, {Age(), 0}});
    second_ = ListOf({{Name(), 1}});
    // Taken before the field is widened, so it still counts NAME at its old storage size of 11.
    const uint32_t before = exprSizeS(list_);
    doc_->tables[0]->fields[0].width = 30;
    doc_->tables[0]->fields[0].storageSize = 31;

    ASSERT_EQ(FormulaBuildExprList(doc_, 0, &list_, &second_), 0);
    ASSERT_EQ(exprCountS(list_), 2u);
    EXPECT_EQ(Part(list_, 0), std::make_pair(Name(), 1u));
    EXPECT_EQ(Part(list_, 1), std::make_pair(Age(), 0u));
    // NAME's storage went from 11 to 31 and AGE stayed at 8, so the key grows by exactly 20.
    EXPECT_EQ(exprSizeS(list_), before + 20) << "the key follows the widened field";
    // The engine's list has the same parts in the same directions.
    ASSERT_EQ(exprCountS(second_), 2u);
    EXPECT_EQ(exprSizeS(second_), exprSizeS(list_));
    // Starts at 1 so that the 0 expected below must have been written by the call. The field id is
    // not asked for, hence the null.
    uint32_t ascending = 1;
    EXPECT_EQ(GetSortField(second_, nullptr, &ascending, 1), 0);
    EXPECT_EQ(ascending, 0u);
}

TEST_F(RebuildList, PartsOutsideTheTableAreLeftOut) {
    struct Case {
        const char* what;
        // 0 means the table of the first part's field: NAME is in table 1, so CITY is dropped and
        // two parts stay. With 2 given, the same start keeps only CITY.
        uint16_t table;
        std::initializer_list<std::pair<uint32_t, uint32_t>> parts;
        int result;
        uint32_t partsLeft;  // 0: the list is gone
    };
    const Case cases[] = {
        {"the first field's table", 0, {{Name(), 1}, {City(), 1}, {Age(), 1}}, kRebuildPartLeftOut, 2},
        {"the table given", 2, {{Name(), 1}, {City(), 0}}, kRebuildPartLeftOut, 1},
        {"nothing of the table", 2, {{Name(), 1}, {Age(), 1}}, kRebuildPartLeftOut, 0},
        {"a field that is gone", 1, {{Name(), 1}, {Age(), 1}}, kExprOutOfMemory, 0},
        {"an empty list", 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // The case of the removed field lowers this count, so it is restored before ListOf, which
        // needs AGE to compile.
        doc_->tables[0]->fieldCount = 2;
        list_ = ListOf(c.parts);
        // Compares the pointers, not the text; c refers to the array element itself, so exactly
        // one case matches.
        if (c.what == cases[3].what) doc_->tables[0]->fieldCount = 1;  // AGE compiled, then removed
        EXPECT_EQ(FormulaBuildExprList(doc_, c.table, &list_, nullptr), c.result) << c.what;
        // Where no part is left, list_ is null here and is expected to count as 0 parts.
        EXPECT_EQ(exprCountS(list_), c.partsLeft) << c.what;
        EXPECT_EQ(list_ == nullptr, c.partsLeft == 0) << c.what;
        if (list_) exprDelS(list_);
        // Without this, TearDown would delete the same list a second time.
        list_ = nullptr;
    }
}

}  // namespace
