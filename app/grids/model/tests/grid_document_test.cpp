// The grid model asking a real document (the engine and the expression
// library started as in the program): summary headings and formula
// columns become calculated fields of the document, and a field name that
// holds formula syntax stays a name in the summary formula.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "document_fields.h"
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
    uint32_t Calculated(const char* name) { return schema::FldFindByName(doc, name, 0x7F00); }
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
    const uint32_t made = Calculated("Grid formula 1");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(heading.fieldId, made);
    EXPECT_EQ(heading.cache[2], made);
}

TEST_F(GridDocument, NameWithFormulaSyntaxStaysOneName) {
    const uint32_t odd = FieldNamed("a)+Price(b");
    ASSERT_NE(odd, 0u);
    FieldColumnItem column(odd, "odd", 1000);
    CrosstabHeading heading(column, kItemSummaryValue, 2);
    // Quoted, the name compiles as the one field it is; spliced in as it
    // stands it would read as "Sum(a)+Price(b)", which names no field.
    const uint32_t made = Calculated("Grid formula 1");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(heading.fieldId, made);
}

TEST_F(GridDocument, FormulaColumnBindsOnceItCompiles) {
    FieldColumnItem column(kNoField, "", 1000);
    EXPECT_TRUE(column.TakeFormula("Price *"));
    EXPECT_TRUE(column.ShowsError());
    EXPECT_EQ(Calculated("Grid formula 1"), 0u);
    EXPECT_TRUE(column.TakeFormula("Price * 2"));
    EXPECT_FALSE(column.ShowsError());
    EXPECT_EQ(column.fieldId, Calculated("Grid formula 1"));
    EXPECT_NE(column.fieldId, 0u);
}

}  // namespace
