// Calculated fields made, changed and deleted by program code on a
// document without table files: a field deleted between two others moves the
// later one up, and formulas and finds that name it follow.
#include <gtest/gtest.h>

#include <cstring>

#include "calc_fields.h"
#include "engine_fixture.h"
#include "find_record.h"
#include "field_info.h"
#include "formulas.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace {

using namespace schemaops;

// The engine (and with it the expression library) started, as in the
// program.
class CalcFields : public docopen_test::OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("calc", 0);
        ASSERT_NE(doc, nullptr);
        TableRecord* t = doc->tables[0];
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord));
        std::strcpy(t->fields[0].name, "Price");
        t->fieldCount = 1;
    }
    void TearDown() override {
        if (doc) schema::DocDestroy(doc, 1);
        OpenThroughEngine::TearDown();
    }
    uint32_t Make(const char* name, const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return CalcFieldCreate(doc, name, block, 0);
    }
    DocumentRecord* doc = nullptr;
};

TEST_F(CalcFields, DeletingAnUnusedFieldMovesTheLaterOnesAndTheirUsersFollow) {
    const uint32_t first = Make("Net", "Price * 2");
    const uint32_t middle = Make("Tax", "Price / 5");
    const uint32_t last = Make("Gross", "Net + 1");
    ASSERT_EQ(last, MakeFieldId(kTableCalculated, 3));
    const uint32_t user = Make("Twice", "Gross * 2");
    finds::FindRecord* find = finds::FindAt(doc, finds::FindNewSlot(doc, false));
    find->fieldList = static_cast<uint32_t*>(SubAlloc(0x40, 12, doc->segment));
    find->fieldList[0] = middle;
    find->fieldList[1] = last;

    // A field in use stays.
    schema::FldGetById(doc, middle)->flags |= schema::kFieldMarked;
    EXPECT_EQ(CalcFieldDeleteUnused(doc, middle), 0);
    schema::FldGetById(doc, middle)->flags &= ~schema::kFieldMarked;
    EXPECT_EQ(CalcFieldDeleteUnused(doc, MakeFieldId(1, 1)), 0) << "not a calculated field";

    EXPECT_EQ(CalcFieldDeleteUnused(doc, middle), 1);
    ASSERT_EQ(doc->calcTable->fieldCount, 3);
    EXPECT_STREQ(schema::FldGetById(doc, first)->name, "Net");
    EXPECT_STREQ(schema::FldGetById(doc, middle)->name, "Gross");
    EXPECT_STREQ(schema::FldGetById(doc, MakeFieldId(kTableCalculated, 3))->name, "Twice");
    EXPECT_EQ(find->fieldList[0], middle) << "Gross took the place of Tax";
    EXPECT_EQ(find->fieldList[1], 0u);
    const uint8_t* twice = schema::FldGetById(doc, MakeFieldId(kTableCalculated, 3))->formula;
    EXPECT_EQ(exprUsesFld(FormulaCode(twice), middle), 1);
    EXPECT_EQ(exprUsesFld(FormulaCode(twice), user), 0);
    EXPECT_EQ(exprUsesFld(FormulaCode(schema::FldGetById(doc, middle)->formula), first), 1);
}

TEST_F(CalcFields, SettingAFormulaNeedsAFieldAndAFormula) {
    const uint32_t id = Make("Net", "Price * 2");
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Price * 3", doc, 1, 0, &block), 0);
    EXPECT_EQ(CalcFieldSetFormula(doc, id, nullptr), 0);
    EXPECT_EQ(CalcFieldSetFormula(doc, MakeFieldId(kTableCalculated, 9), block), 0);
    EXPECT_EQ(CalcFieldSetFormula(doc, id, block), 1);
    EXPECT_EQ(schema::FldGetById(doc, id)->formula, block);
    EXPECT_EQ(schema::FldGetById(doc, id)->changedFlags & 0x01, 0x01);
    EXPECT_EQ(Make("", "Price"), 0u);
}

}  // namespace
