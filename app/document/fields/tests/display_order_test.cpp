// Display orders of a table's fields and the size and joined column texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display_order.h"
#include "field_values.h"
#include "locale_settings.h"
#include "names.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "test_documents.h"
#include "vlmrexpr.h"

using namespace fields;
using namespace schema;
using fieldtest::FieldShape;

namespace {

uint32_t DisplayOrderPreference(int, uint32_t value) { return value; }
int NoSizeText(int id, char* buffer, int size) {
    if (id != kStringNoSize || size < 2) return 0;
    std::strcpy(buffer, "-");
    return 1;
}

class DisplayOrder : public ::testing::Test {
protected:
    void SetUp() override {
        SetPreferenceReader(&DisplayOrderPreference);
        SetStringReader(&NoSizeText);
        locale_ = app::Locale();
        doc_ = DocCreate("order", 0);
        ASSERT_NE(doc_, nullptr);
        fieldtest::SetFields(DocGetTable(doc_, 1), {{"Zeta", kTypeText, 10, -1}, {"alpha", kTypeNumber, 8, 3},
                                      {"Beta", kTypeDate, 0, -1}, {"Gamma", kTypeText, 5, -1},
                                      {"Delta", kTypeNumber, 6, -1}});
        fieldtest::SetFields(doc_->calcTable, {{"Total", kTypeNumber, 0, -1}, {"Average", kTypeText, 0, -1}});
        fieldtest::SetFields(doc_->variableTable, {{"Counter", kTypeNumber, 0, -1}});
    }
    void TearDown() override {
        app::Locale() = locale_;
        DocDestroy(doc_, 1);
        SetStringReader(nullptr);
        SetPreferenceReader(nullptr);
    }
    std::vector<uint16_t> Order(uint16_t table) {
        const uint32_t* ids = FieldDefOrder(doc_, table);
        std::vector<uint16_t> out;
        for (uint16_t i = 0; ids && i < DocGetTable(doc_, table)->fieldCount; ++i) out.push_back(FieldIdIndex(ids[i]));
        return out;
    }
    std::string Size(uint32_t id, SizeRules rules = {}) {
        char text[32];
        FieldDefSizeText(doc_, id, rules, text, sizeof text);
        return text;
    }
    DocumentRecord* doc_ = nullptr;
    app::LocaleRecord locale_;
};

TEST_F(DisplayOrder, OrdersByCreationNameOrType) {
    struct Case {
        uint16_t order;
        std::vector<uint16_t> table, calculated;
    } cases[] = {
        {kOrderCreation, {1, 2, 3, 4, 5}, {1, 2}},
        {kOrderAlphabetical, {2, 3, 5, 4, 1}, {2, 1}},
        // By type: numbers, texts, dates; the calculated table stays alphabetical.
    // Names compare as the system sorts words (letter case second).
        {kOrderByType, {2, 5, 4, 1, 3}, {2, 1}},
    };
    for (const Case& c : cases) {
        DocSetFieldOrder(doc_, c.order);
        ASSERT_EQ(FieldDefOrderBuildAll(nullptr, doc_, 1, 0), 0);
        EXPECT_EQ(Order(1), c.table) << c.order;
        EXPECT_EQ(Order(kTableCalculated), c.calculated) << c.order;
        EXPECT_EQ(Order(kTableVariable), (std::vector<uint16_t>{1}));
    }
}

TEST_F(DisplayOrder, ACustomOrderSurvivesOtherChoicesUntilATemplateDropsIt) {
    DocSetFieldOrder(doc_, kOrderCustom);
    ASSERT_EQ(FieldDefOrderBuild(nullptr, doc_, 1, 0), 0);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
    // The grid's rows after a drag (rows of other tables are left out).
    const uint32_t rows[] = {MakeFieldId(1, 4), MakeFieldId(kTableCalculated, 1), MakeFieldId(1, 2),
                             MakeFieldId(1, 5), MakeFieldId(1, 1), MakeFieldId(1, 3)};
    const GridRows grid{rows, 6};
    ASSERT_EQ(FieldDefOrderBuild(&grid, doc_, 1, kOrderReadGrid), 0);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{4, 2, 5, 1, 3}));
    DocSetFieldOrder(doc_, kOrderAlphabetical);
    ASSERT_EQ(FieldDefOrderBuild(nullptr, doc_, 1, 0), 0);
    DocSetFieldOrder(doc_, kOrderCustom);
    ASSERT_EQ(FieldDefOrderBuild(nullptr, doc_, 1, 0), 0);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{4, 2, 5, 1, 3}));
    ASSERT_EQ(FieldDefOrderBuild(nullptr, doc_, 1, kOrderDropCustom | kOrderForce), 0);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
}

// A custom order built before a field was added holds one id fewer than
// the table: the fields it lists keep their order and the new ones follow
// in creation order. The table grows by hand here, as an add that leaves
// the order lists alone would grow it; under the address sanitizer a read
// past the old array's end fails the test.
TEST_F(DisplayOrder, FieldsAddedAfterACustomOrderComeAfterIt) {
    struct Case {
        const char* what;
        std::vector<uint32_t> custom;    // the custom array as the table kept it
        uint16_t added;                  // fields appended since
        std::vector<uint32_t> grid;      // rows read from the grid (none: not read)
        std::vector<uint16_t> expected;
    } cases[] = {
        {"one field added", {4, 2, 5, 1, 3}, 1, {}, {4, 2, 5, 1, 3, 6}},
        {"two added to a custom order with an empty slot", {3, 1, 0}, 2, {}, {3, 1, 2, 4, 5}},
        {"grid rows read into the fitted array", {5, 4, 3, 2, 1}, 2, {7, 1}, {7, 1, 2, 3, 4, 5, 6}},
    };
    DocSetFieldOrder(doc_, kOrderCustom);
    for (const Case& c : cases) {
        std::vector<FieldShape> shapes;
        const uint16_t before = static_cast<uint16_t>(c.custom.size());
        for (uint16_t i = 0; i < before; ++i) shapes.push_back({"Old", kTypeText, 10, -1});
        fieldtest::SetFields(DocGetTable(doc_, 1), shapes);
        TableRecord* t = DocGetTable(doc_, 1);
        t->idArrays[1] = static_cast<uint32_t*>(dallocGFixed(static_cast<uint32_t>(sizeof(uint32_t) * before)));
        for (uint16_t i = 0; i < before; ++i) t->idArrays[1][i] = c.custom[i] ? MakeFieldId(1, static_cast<uint16_t>(c.custom[i])) : 0;
        ASSERT_EQ(FieldDefOrderBuild(nullptr, doc_, 1, 0), 0) << c.what;
        void* grown = t->fields;
        ASSERT_EQ(dreallocGFixed(&grown, static_cast<uint32_t>(sizeof(FieldRecord) * (before + c.added))), 0);
        t->fields = static_cast<FieldRecord*>(grown);
        for (uint16_t i = before; i < before + c.added; ++i) std::strcpy(t->fields[i].name, "New");
        t->fieldCount = static_cast<uint16_t>(before + c.added);
        std::vector<uint32_t> rows;
        for (uint32_t index : c.grid) rows.push_back(MakeFieldId(1, static_cast<uint16_t>(index)));
        const GridRows grid{rows.data(), static_cast<uint16_t>(rows.size())};
        ASSERT_EQ(FieldDefOrderBuild(rows.empty() ? nullptr : &grid, doc_, 1, kOrderReadGrid), 0) << c.what;
        EXPECT_EQ(Order(1), c.expected) << c.what;
        // The custom array now holds every field, and the next build keeps it.
        ASSERT_EQ(FieldDefOrderBuild(nullptr, doc_, 1, 0), 0) << c.what;
        EXPECT_EQ(Order(1), c.expected) << c.what;
        EXPECT_EQ(OrderListLength(t->idArrays[1], t->fieldCount), t->fieldCount) << c.what;
    }
}

TEST_F(DisplayOrder, SizeTextsFollowTheTypeAndTheDataSource) {
    app::Locale().decimalSep = ',';
    EXPECT_EQ(Size(MakeFieldId(1, 1)), "10");
    EXPECT_EQ(Size(MakeFieldId(1, 2)), "8,3");
    EXPECT_EQ(Size(MakeFieldId(1, 5)), "6");
    EXPECT_EQ(Size(MakeFieldId(1, 3)), "-");
    EXPECT_EQ(Size(MakeFieldId(kTableCalculated, 1)), "-");
    EXPECT_EQ(Size(MakeFieldId(kTableVariable, 1)), "-");
    EXPECT_EQ(Size(MakeFieldId(1, 2), {false, true, false}), "8");
    EXPECT_EQ(Size(MakeFieldId(1, 2), {false, false, true}), "-");
    for (uint16_t i = 1; i <= 5; ++i) EXPECT_EQ(Size(MakeFieldId(1, i), {true, true, true}), "-") << i;
}

TEST_F(DisplayOrder, JoinedTextsUseTheListSeparator) {
    app::Locale().listSep = ';';
    char text[64];
    FieldDefJoinTexts("Serial number", "Not empty", text, sizeof text);
    EXPECT_STREQ(text, "Serial number; Not empty");
    FieldDefJoinTexts("", "Not empty", text, sizeof text);
    EXPECT_STREQ(text, "Not empty");
    FieldDefJoinTexts("Serial number", nullptr, text, sizeof text);
    EXPECT_STREQ(text, "Serial number");
    FieldDefJoinTexts("", "", text, sizeof text);
    EXPECT_STREQ(text, "");
}

}  // namespace
