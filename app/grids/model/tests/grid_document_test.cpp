// The grid model asking a real document (the engine and the expression
// library started as in the program): summary headings and formula
// columns become calculated fields of the document, and a field name that
// holds formula syntax stays a name in the summary formula.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "calc_fields.h"
#include "document_fields.h"
#include "document_records.h"
#include "engine_fixture.h"
#include "expr_types.h"
#include "formulas.h"
#include "grid_items.h"
#include "names.h"
#include "schema.h"
#include "vlmrexpr.h"

using namespace grid;

namespace {

class GridDocument : public docopen_test::OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("grid", 0);
        ASSERT_NE(doc, nullptr);
        TableRecord* t = doc->tables[0];
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, 2 * sizeof(FieldRecord));
        std::strcpy(t->fields[0].name, "Price");
        std::strcpy(t->fields[1].name, "a)+Price(b");
        t->fieldCount = 2;
        // Entries 61 to 68 of the function-name table are the summaries.
        settings_.functionNames[62] = "Count";
        settings_.functionNames[63] = "Sum";
        InstallDocumentFieldServices(doc, &settings_);
    }
    void TearDown() override {
        InstallDocumentFieldServices(nullptr, nullptr);
        if (doc) schema::DocDestroy(doc, 1);
        OpenThroughEngine::TearDown();
    }
    uint32_t FieldNamed(const char* name) { return schema::FldFindByName(doc, name, 1); }
    DocumentRecord* doc = nullptr;
    ExpressionSettingsRecord settings_{};
};

TEST_F(GridDocument, SummaryHeadingMakesASumField) {
    const uint32_t price = FieldNamed("Price");
    ASSERT_NE(price, 0u);
    FieldColumnItem column(price, "Price", 1000);
    CrosstabHeading heading(column, kItemSummaryValue, -1);
    EXPECT_EQ(heading.summaryKind, 2);  // a number field is summed
    EXPECT_EQ(heading.baseField, price);
    const uint32_t made = heading.fieldId;
    ASSERT_EQ(FieldIdTable(made), kTableCalculated);
    EXPECT_EQ(heading.cache[2], made);
    const FieldRecord* field = schema::FldGetById(doc, made);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->optionFlags & schemaops::kCalcTemporary);
    // Adding a field may move the table's field block: keep the name.
    const std::string firstName = field->name;
    // A second heading over the same field gets a field of its own, under
    // a name no other calculated field has.
    CrosstabHeading second(column, kItemSummaryValue, -1);
    ASSERT_EQ(FieldIdTable(second.fieldId), kTableCalculated);
    EXPECT_NE(second.fieldId, made);
    EXPECT_STRCASENE(schema::FldGetById(doc, second.fieldId)->name, firstName.c_str());
}

TEST_F(GridDocument, NameWithFormulaSyntaxStaysOneName) {
    const uint32_t odd = FieldNamed("a)+Price(b");
    ASSERT_NE(odd, 0u);
    FieldColumnItem column(odd, "odd", 1000);
    CrosstabHeading heading(column, kItemSummaryValue, 2);
    // Quoted, the name compiles as the one field it is; spliced in as it
    // stands it would read as "Sum(a)+Price(b)", which names no field.
    EXPECT_EQ(FieldIdTable(heading.fieldId), kTableCalculated);
}

TEST_F(GridDocument, SummaryKindsComeFromTheDocumentsSummaryFields) {
    const uint32_t price = FieldNamed("Price");
    FieldColumnItem column(price, "Price", 1000);
    CrosstabHeading heading(column, kItemSummaryValue, 2);
    // Kind 1 (entry 62, "Count") is found or made once and then cached.
    const uint32_t count = heading.FieldForKind(1);
    ASSERT_EQ(FieldIdTable(count), kTableCalculated);
    EXPECT_EQ(heading.cache[1], count);
    EXPECT_EQ(heading.FieldForKind(1), count);
    heading.SetSummaryKind(1, false);
    EXPECT_EQ(heading.fieldId, count);
    int kind = -1;
    ASSERT_TRUE(heading.SummaryKind(&kind, false));
    EXPECT_EQ(kind, 1);
    // A second heading asking the same kind shares the document's field.
    CrosstabHeading other(column, kItemSummaryValue, 2);
    EXPECT_EQ(other.FieldForKind(1), count);
}

TEST_F(GridDocument, FormulaColumnBindsOnceItCompiles) {
    FieldColumnItem column(kNoField, "", 1000);
    EXPECT_TRUE(column.TakeFormula("Price *"));
    EXPECT_TRUE(column.ShowsError());
    const uint16_t before = doc->calcTable ? doc->calcTable->fieldCount : 0;
    EXPECT_TRUE(column.TakeFormula("Price * 2"));
    EXPECT_FALSE(column.ShowsError());
    const uint32_t made = column.fieldId;
    ASSERT_EQ(FieldIdTable(made), kTableCalculated);
    ASSERT_NE(doc->calcTable, nullptr);
    EXPECT_EQ(doc->calcTable->fieldCount, before + 1);

    // Now a calculated column: the same formula stores nothing, another
    // one replaces the field's formula in place.
    EXPECT_FALSE(column.TakeFormula("Price * 2"));
    EXPECT_TRUE(column.TakeFormula("Price * 3"));
    EXPECT_EQ(column.fieldId, made);
    EXPECT_EQ(doc->calcTable->fieldCount, before + 1);
    uint8_t* wanted = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Price * 3", doc, 1, 0, &wanted), 0);
    EXPECT_TRUE(schemaops::CalcFormulasSame(schema::FldGetFormula(doc, made), wanted));
    schema::FormulaFree(wanted);
    EXPECT_FALSE(column.TakeFormula("Price * 3"));
}

}  // namespace
