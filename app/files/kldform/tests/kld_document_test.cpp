// A host form converted into an open document: column tokens become the
// document's field names, summaries and calculated fields are made once and
// shared, and the time column gets the driver's suffix when its strings are
// there.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "calc_fields.h"
#include "form_conversion.h"
#include "form_expression.h"
#include "form_samples.h"
#include "format_fixture.h"
#include "formulas.h"
#include "kld_convert.h"
#include "kld_form_services.h"

namespace {

using namespace kldform_samples;

// Runs on the base fixture's document with table 1 cut down to three known fields, so a column
// token such as &2 has a predictable target: PAY, whose id is MakeFieldId(1, 2).
class KldDocument : public formattest::FormatFixture {
protected:
    void SetUp() override {
        FormatFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before doc_ is used.
        if (HasFatalFailure()) return;
        TableRecord* t = schema::DocGetTable(doc_, 1);
        ASSERT_NE(t, nullptr);
        const struct {
            const char* name;
            uint32_t type;
        } fields[] = {{"NAME", kValueText}, {"PAY", kValueNumber}, {"HIRED", kValueDate}};
        // The old field array is freed and replaced by one from the same allocator family, since
        // the table record holds it from here on.
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * 3)));
        // The loop below sets four members of each record; zeroing first gives the others a
        // defined value.
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord) * 3);
        t->fieldCount = 3;
        for (int i = 0; i < 3; ++i) {
            std::strcpy(t->fields[i].name, fields[i].name);
            t->fields[i].dataType = fields[i].type;
            t->fields[i].storageSize = fields[i].type == kValueText ? 40 : 8;
            // Engine numbers count from 0 while field ids count from 1: NAME is engine field 0 but
            // MakeFieldId(1, 1).
            t->fields[i].engineFieldNumber = static_cast<uint32_t>(i);
        }
    }
    // Gives the name a translated definition should hold, as ConvertForm replaces a column's
    // expression with the name of the field made for it.
    std::string CalcName(uint32_t id) { return schema::FldGetById(doc_, id)->name; }
};

// One form covers each kind of column: a group, a sum, two equal definitions, a percentage over a
// total, a logical test and a definition that is cut short.
TEST_F(KldDocument, ColumnsSummariesAndDefinitionsBecomeFieldsOfTheDocument) {
    kldimport::KldDocumentServices services(doc_, Settings(), "EN");
    const kldform::FormExpressionWords words = services.Words();
    EXPECT_EQ(words.dateFunction, "Today");
    EXPECT_EQ(words.timeFunction, "Now");
    EXPECT_EQ(words.andWord, "and");
    EXPECT_EQ(words.orWord, "or");

    ColumnSample name{"CHAR", "NAME", "GROUP", 0, 20, "", 1};
    ColumnSample pay{"NUMERIC", "PAY", "SUM", 0, 12, "D2", 2};
    ColumnSample twice{"NUMERIC", "TWICE", "AVERAGE", 0, 12, "K0", 3, "DEFAULT", "DEFAULT", "", "&2 * 2"};
    // Differs from TWICE only in its blanks, so sharing one field shows that definitions are
    // compared by meaning and not by their text.
    ColumnSample again{"NUMERIC", "AGAIN", "", 0, 12, "", 4, "DEFAULT", "DEFAULT", "", "&2*2"};
    ColumnSample share{"NUMERIC", "SHARE", "", 0, 12, "P1", 5, "DEFAULT", "DEFAULT", "", "&2 / &SUM2"};
    ColumnSample test{"CHAR", "TEST", "OMIT", 0, 5, "", 6, "DEFAULT", "DEFAULT", "", "(&2 > 1) | (&2 = 5) & \xAA(&2 < 0)"};
    ColumnSample bad{"CHAR", "BAD", "", 0, 5, "", 7, "DEFAULT", "DEFAULT", "", "&2 +"};
    std::string text = TableLine(1110, 7) + "\n";
    // Seven rows follow because the table line above announces seven columns; the two counts must
    // change together.
    for (const auto& c : {name, pay, twice, again, share, test, bad}) text += ColumnRow(c) + "\n";
    std::istringstream in(text);
    kldform::AKcfForm form;
    form.Load(in);
    const kldform::FormConversion c = kldform::ConvertForm(form, services, nullptr);

    // The three are NAME by GROUP, PAY by SUM and TWICE by AVERAGE. AGAIN, SHARE, TEST and BAD
    // have no such usage, though the definitions that compile still get a fieldId.
    ASSERT_EQ(c.reportFieldIds.size(), 3u) << "GROUP and aggregates: the plain columns are no report fields";
    EXPECT_EQ(c.reportFieldIds[0], MakeFieldId(1, 1));
    EXPECT_EQ(c.reportFieldIds[1], MakeFieldId(1, 2));
    const uint32_t twiceId = c.reportFieldIds[2];
    EXPECT_EQ(FieldIdTable(twiceId), kTableCalculated);
    EXPECT_EQ(form.columns[3]->fieldId, static_cast<int>(twiceId)) << "one field for both equal definitions";
    EXPECT_EQ(form.columns[2]->definition.Text(), CalcName(twiceId));
    // The compiled forms are compared, so the spelling of the formula does not matter.
    // FormulaCompile hands over a block that the test must free; the check before the free is an
    // EXPECT, so a mismatch still reaches it.
    uint8_t* expected = nullptr;
    ASSERT_EQ(schema::FormulaCompile("PAY * 2", doc_, 1, 0, &expected), 0);
    EXPECT_TRUE(schemaops::CalcFormulasSame(schema::FldGetById(doc_, twiceId)->formula, expected));
    schema::FormulaFree(expected);

    // The percentage column: its definition's field (over the total's summary
    // field) divided by 100; the logical words of the formula language.
    const uint32_t shareId = static_cast<uint32_t>(form.columns[4]->fieldId);
    ASSERT_NE(shareId, 0u) << "the translated definition compiles";
    const uint8_t* percent = schema::FldGetById(doc_, shareId)->formula;
    char shown[256] = {};
    // Passed by address as the size of the buffer, so it must be set before the call.
    uint32_t room = sizeof shown;
    ASSERT_EQ(schema::FormulaBlockTextInline(percent, doc_, 1, 0, &room, shown), 0);
    EXPECT_NE(std::string(shown).find("/ 100"), std::string::npos) << shown;
    EXPECT_NE(form.columns[5]->fieldId, 0) << form.columns[5]->definition.Text();
    EXPECT_EQ(form.columns[6]->fieldId, 0) << "a definition that does not compile makes no field";
    ASSERT_EQ(c.summaries.fieldData.size(), 2u);
    EXPECT_EQ(c.summaries.fieldData[0], (kldform::FormFieldData{MakeFieldId(1, 2), 2}));
    EXPECT_EQ(c.summaries.fieldData[1], (kldform::FormFieldData{twiceId, 0}));
    EXPECT_EQ(c.groupFieldData, (std::vector<kldform::FormFieldData>{{MakeFieldId(1, 1), 0}}));
    EXPECT_EQ(c.reportKind, 5);

    // TranslateFormExpression rewrites the string in place. The count is taken after this first
    // translation, when the field for &SUM2 surely exists, so a later rise could only come from
    // making it a second time.
    kldform::FormString sum("&SUM2 + &SUM2");
    kldform::TranslateFormExpression(form, sum, services);
    const uint16_t calcs = doc_->calcTable->fieldCount;
    kldform::FormString again2("&SUM2");
    kldform::TranslateFormExpression(form, again2, services);
    EXPECT_EQ(doc_->calcTable->fieldCount, calcs) << "the summary field is found again";
    // Both tokens become the same field name and the text between them, " + ", is kept.
    EXPECT_EQ(sum.Text(), again2.Text() + " + " + again2.Text());
}

// With no usage on either column, both become report fields, unlike the plain columns of the form
// above. PAY has a definition, so its id lies in the calculated table and not in table 1.
TEST_F(KldDocument, TheImportsConversionWithoutVariablesAsksNothing) {
    ColumnSample name{"CHAR", "NAME", "", 0, 20, "", 1};
    ColumnSample pay{"NUMERIC", "PAY", "", 0, 12, "", 2, "DEFAULT", "DEFAULT", "", "&2 * 3"};
    std::istringstream in(TableLine(1110, 2) + "\n" + ColumnRow(name) + "\n" + ColumnRow(pay) + "\n" +
                          TableLine(1310, 1) + "\n" +
                          TextRow(1, "LEFT", "Page &PAGE of &DATE") + "\n");
    kldform::AKcfForm form;
    form.Load(in);
    const kldform::FormConversion c = kldimport::KldConvertForm(form, doc_, Settings());
    // &PAGE and &DATE stay as written: the conversion neither fills them in nor asks for values.
    EXPECT_EQ(form.pageFooting.lines[0]->text.Text(), "Page &PAGE of &DATE");
    ASSERT_EQ(c.reportFieldIds.size(), 2u);
    EXPECT_EQ(c.reportFieldIds[0], MakeFieldId(1, 1));
    EXPECT_EQ(FieldIdTable(c.reportFieldIds[1]), kTableCalculated);
    EXPECT_EQ(c.reportKind, 1);
}

TEST_F(KldDocument, TheTimeSuffixComesFromTheDriversStrings) {
    // The driver's bundle is not in this test's folders: the heading stays.
    EXPECT_EQ(kldimport::KldTimeColumnSuffix("XX"), "");
}

}  // namespace
