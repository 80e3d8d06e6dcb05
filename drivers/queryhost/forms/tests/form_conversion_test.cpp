// Variables, expressions, summaries, edit codes and the conversion of a
// read form, against a document that makes up names from ids.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_services.h"
#include "form_conversion.h"
#include "form_edit_codes.h"
#include "form_expression.h"
#include "form_samples.h"
#include "form_summaries.h"
#include "form_variables.h"

namespace {

using namespace kldform;
using namespace kldform_samples;

// Ends each line with a line feed, since the line reader takes no record from a last line without
// one. A second call on the same form adds to it, which the conversion tests use to give columns
// first and values after.
void Load(AKcfForm& form, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    std::istringstream in(text);
    form.Load(in);
}

// Builds a column table: the header's row count comes from the list itself, so it matches the rows
// that follow.
std::vector<std::string> ColumnTable(const std::vector<ColumnSample>& columns) {
    std::vector<std::string> lines{TableLine(1110, static_cast<int>(columns.size()), 11)};
    for (const auto& c : columns) lines.push_back(ColumnRow(c));
    return lines;
}

ColumnSample Column(const char* type, const char* heading, const char* usage, int sequence,
                    const char* editCode = "", int width = 10, const char* definition = "") {
    ColumnSample c;
    c.type = type;
    c.heading = heading;
    c.usage = usage;
    c.sequence = sequence;
    c.editCode = editCode;
    c.width = width;
    c.definition = definition;
    return c;
}

TEST(FormText, WholeTokenReplacement) {
    FormString text("&A+&AB &A");
    // With '+' and space as delimiters, the first "&A" is followed by '+' and the last one ends
    // the text, so both are replaced. "&AB" has 'B' after the match and stays.
    FormReplaceToken(text, "&A", "1", "+ ");
    EXPECT_EQ(text.Text(), "1+&AB 1");
    FormString plain("&A+&AB");
    EXPECT_EQ(plain.Replace("&A", "1", 1, 9999).Text(), "1+1B") << "the plain replace does not tell tokens apart";
}

TEST(FormVariables, CollectAskAndSubstitute) {
    AKcfForm form;
    // Calculation 3 exists and 7 does not, so "&CALC3" is a calculation while "&CALC7" counts as a
    // variable. Value 3080 puts the footing text that follows it in the break of level 2.
    Load(form, {TableLine(1180, 1), CalcRow(3, 8, "K", "", "&1 + 1"),
                TableLine(1310, 2), TextRow(1, "LEFT", "Sales for &REGION, &DATE"), TextRow(2, "LEFT", "&A&B &AB"),
                TableLine(1210, 1), TextRow(1, "LEFT", "&HEADONLY"),
                TableLine(1410, 1), TextRow(1, "LEFT", "&FINAL"),
                ValueLine(3080, "2"), TableLine(3210, 1), TextRow(1, "LEFT", "&REGION &CALC7 &CALC3 &SUM2 &3 &PAGE")});
    FakeDocument document;
    FormVariableScan scan = CollectFormVariables(form, document);
    // "&DATE", "&PAGE", "&SUM2" and "&3" are refused by IsFormVariableToken. "&A&B" gives A and B,
    // because the second "&" ends the first token.
    EXPECT_EQ(scan.names, (std::vector<std::string>{"A", "AB", "B", "CALC7", "REGION"}))
        << "the final text is read only with a final summary line; the page heading never";
    EXPECT_EQ(scan.occurrences["&REGION"].size(), 2u);
    ASSERT_EQ(form.calcFields.size(), 1u) << "&CALC3 is a usable calculation";
    EXPECT_EQ(form.calcFields[0]->id, 3);
    EXPECT_EQ(form.calcFields[0]->kind, 1);
    // The first formula the document is asked for gets the name Calc1.
    EXPECT_EQ(form.calcFields[0]->fieldName.Text(), "Calc1");

    std::vector<std::string> asked;
    ResolveFormVariables(form, document, [&](const std::vector<std::string>& names, std::map<std::string, std::string>& v) {
        asked = names;
        // CALC7 gets no answer here, so its token is replaced by empty text.
        v = {{"A", "1"}, {"AB", "2"}, {"B", "3"}, {"REGION", "North"}};
        return true;
    });
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(form.pageFooting.lines[0]->text.Text(), "Sales for North, &DATE");
    // "&A&B &AB" becomes "1&B &AB", then "1&B 2", then "13 2", as the names are replaced in the
    // order A, AB, B.
    EXPECT_EQ(form.pageFooting.lines[1]->text.Text(), "13 2") << "&A is replaced as a whole token";
    // The two spaces after North stood on either side of "&CALC7".
    EXPECT_EQ(form.BreakAt(2)->footing.lines[0]->text.Text(), "North  &CALC3 &SUM2 &3 &PAGE")
        << "an unanswered variable gives way to nothing";
    EXPECT_EQ(form.finalText.lines[0]->text.Text(), "&FINAL");

    AKcfForm cancelled;
    // Value 1402 is given here, so the final text is scanned too, unlike in the form above.
    Load(cancelled, {TableLine(1310, 1), TextRow(1, "LEFT", "&X"), ValueLine(1402, "1"), TableLine(1410, 1),
                     TextRow(1, "LEFT", "&Y")});
    // Two names are not 99, so the callback returns false, which cancels.
    ResolveFormVariables(cancelled, document, [](const auto& names, auto&) { return names.size() == 99; });
    EXPECT_EQ(cancelled.pageFooting.lines[0]->text.Text(), "&X");
    EXPECT_EQ(CollectFormVariables(cancelled, document).names, (std::vector<std::string>{"X", "Y"}));
}

TEST(FormExpressions, Translation) {
    AKcfForm form;
    std::vector<ColumnSample> columns;
    // Only columns 1 to 5 exist, so "&SUM9" and "&12" have no column to refer to and stay as
    // written.
    for (int i = 1; i <= 5; ++i) columns.push_back(Column("NUMERIC", "N", "", i));
    Load(form, ColumnTable(columns));
    FakeDocument document;
    // Names such as S4427_3 come from the fake document as function code and column number, so
    // these rows also fix the code passed for each function. The literal "\xAA" "A" is split
    // because A is a hexadecimal digit and would be read as part of the escape.
    const struct {
        const char* host;
        const char* ours;
    } cases[] = {
        {"&3 + &4", "\"Result.C3\" + \"Result.C4\""},
        {"&SUM3 / &COUNT3", "S4427_3 / S4426_3"},
        {"&AVG1+&MAX2-&MIN3*&STDEV4", "S4425_1+S4429_2-S4428_3*S4430_4"},
        {"&TOT5", "&TOT5"},
        {"&SUM9", "&SUM9"},
        {"A & B", "A and B"},
        {"A&&B", "Aand&B"},
        {"A | B", "A or B"},
        {"\xAA" "A", "not A"},
        {"&DATE - &TIME", "Today() - Time()"},
        {"&12", "&12"},
        {"&1 * &1", "\"Result.C1\" * \"Result.C1\""},
        {"&", "and"},
    };
    for (const auto& c : cases) {
        FormString text(c.host);
        TranslateFormExpression(form, text, document);
        EXPECT_EQ(text.Text(), c.ours) << c.host;
    }
}

TEST(FormExpressions, WholeColumnTokens) {
    AKcfForm form;
    std::vector<ColumnSample> columns;
    // With 12 columns both "&1" and "&12" are valid. Replacing "&1" without looking at what
    // follows would turn "&12" into column 1's name followed by a 2.
    for (int i = 1; i <= 12; ++i) columns.push_back(Column("NUMERIC", "N", "", i));
    Load(form, ColumnTable(columns));
    FakeDocument document;
    FormString text("&1 + &12");
    TranslateFormExpression(form, text, document);
    EXPECT_EQ(text.Text(), "\"Result.C1\" + \"Result.C12\"");
}

TEST(FormSummaries, UsagesToEntries) {
    AKcfForm form;
    // Calculation 2 can be made; 4 exists, but the fake document refuses its text. Usage CALC4
    // therefore adds no entry, while CALC9, which the form lacks, adds an empty one.
    Load(form, {TableLine(1180, 2), CalcRow(2, 8, "", "", "&3 * 2"), CalcRow(4, 8, "", "", "bad")});
    FakeDocument document;
    // Field 0x10003 is column 3, and the second number is the summary kind. CALC2 makes
    // 0x7fff0001; with edit code P the division by 100 becomes the second field, 0x7fff0002.
    const struct {
        const char* usage;
        const char* editCode;
        bool added;
        FormFieldData entry;
    } cases[] = {
        {"SUM", "", true, {0x10003, 2}},   {"AVERAGE", "", true, {0x10003, 0}}, {"COUNT", "", true, {0x10003, 1}},
        {"MINIMUM", "", true, {0x10003, 3}}, {"MAXIMUM", "", true, {0x10003, 4}}, {"STDEV", "", true, {0x10003, 5}},
        {"CPCT", "", false, {}},          {"TPCT", "", false, {}},             {"FIRST", "", false, {}},
        {"CALC2", "", true, {0x7fff0001, -1}}, {"CALC2", "P", true, {0x7fff0002, -1}},
        {"CALC9", "", true, {0, 0}},      {"CALC4", "", false, {}},            {"MEDIAN", "", true, {0, 0}},
    };
    for (const auto& c : cases) {
        FormSummaryLists lists;
        // AddFormSummary takes the usage as an argument of its own and reads only the edit code
        // from the column.
        FormColumn column(1, "H", kFormNumeric, c.usage, 0, 5, c.editCode, 1, "DEFAULT", "DEFAULT", 0);
        AddFormSummary(form, c.usage, lists, 0x10003, column, document);
        ASSERT_EQ(lists.fieldData.size(), c.added ? 1u : 0u) << c.usage;
        ASSERT_EQ(lists.columns.size(), lists.fieldData.size());
        if (c.added) {
            EXPECT_EQ(lists.fieldData[0], c.entry) << c.usage << " " << c.editCode;
        }
    }
    EXPECT_EQ(document.calcs[0], "&3 * 2") << "column 3 is not in the form: its token stays";
}

TEST(FormEditCodes, Pictures) {
    // The decimal separator comes first, then the thousands separator: D2 gives #,##0.00 with dot
    // and #.##0,00 with comma.
    const FormNumberSeparators dot{".", ","}, comma{",", "."};
    // The width shapes some pictures: I2 at width 8 gives -0000.00, where sign, four digits, point
    // and two decimals make 8. C has an empty picture in both rows, but counts as a number format
    // for NUMERIC only.
    const struct {
        const char* type;
        const char* code;
        int width;
        const FormNumberSeparators* locale;
        EditCodeFormat::Kind kind;
        const char* picture;
    } cases[] = {
        {"NUMERIC", "D2", 10, &dot, EditCodeFormat::kNumber, "\"$\"#,##0.00;-\"$\"#,##0.00"},
        {"NUMERIC", "D2", 10, &comma, EditCodeFormat::kNumber, "\"$\"#.##0,00;-\"$\"#.##0,00"},
        {"NUMERIC", "K0", 10, &dot, EditCodeFormat::kNumber, "#,##0;-#,##0"},
        {"NUMERIC", "K", 10, &dot, EditCodeFormat::kNumber, "#,##0;-#,##0"},
        {"NUMERIC", "I2", 8, &dot, EditCodeFormat::kNumber, "0000.00;-0000.00"},
        {"NUMERIC", "J0", 5, &dot, EditCodeFormat::kNumber, "00000;00000"},
        {"NUMERIC", "E3", 12, &dot, EditCodeFormat::kNumber, "0.########e+00"},
        {"NUMERIC", "E", 6, &dot, EditCodeFormat::kNumber, "###e+00"},
        {"NUMERIC", "L", 10, &dot, EditCodeFormat::kNumber, " ###0;-###0"},
        {"NUMERIC", "L12", 10, &dot, EditCodeFormat::kNumber, " ###0.000000000000;-###0.000000000000"},
        {"NUMERIC", "P1", 10, &dot, EditCodeFormat::kNumber, "#,##0.0%;-#,##0.0%"},
        {"NUMERIC", "C", 10, &dot, EditCodeFormat::kNumber, ""},
        {"CHAR", "C", 10, &dot, EditCodeFormat::kNone, ""},
        {"DATE", "TDMA/", 10, &dot, EditCodeFormat::kDate, "MM/DD/YY"},
        {"DATE", "TDY-", 10, &dot, EditCodeFormat::kDate, "YYYY-MM-DD"},
        {"DATE", "TDD.", 10, &dot, EditCodeFormat::kDate, "DD.MM.YYYY"},
        {"DATE", "TDM", 10, &dot, EditCodeFormat::kDate, "MM DD YYYY"},
        {"DATE", "TDY", 10, &dot, EditCodeFormat::kDate, "YYYY MM DD"},
        {"DATE", "TDMA", 10, &dot, EditCodeFormat::kDate, "MM DD YY"},
    };
    for (const auto& c : cases) {
        const FormColumn column(1, "H", FormDataTypeOf(c.type), "", 0, c.width, c.code, 1, "DEFAULT", "DEFAULT", 0);
        const EditCodeFormat format = EditCodeFormatOf(column, *c.locale);
        EXPECT_EQ(format.kind, c.kind) << c.code;
        EXPECT_EQ(format.picture, c.picture) << c.code;
    }
    // TTU: and TTC both expect clock24 to be 0, but only TTU: expects the AM and PM texts; the
    // others expect a space in their place.
    const struct {
        const char* code;
        int style, clock24;
        const char *first, *second, *separator;
    } times[] = {{"TTS.", 2, 1, " ", " ", "."}, {"TTAN", 3, 1, " ", " ", ""}, {"TTU:", 3, 0, "AM", "PM", ":"},
                 {"TTC", 2, 0, " ", " ", " "}};
    for (const auto& t : times) {
        const FormColumn column(1, "H", kFormTime, "", 0, 8, t.code, 1, "DEFAULT", "DEFAULT", 0);
        const EditCodeFormat format = EditCodeFormatOf(column, dot);
        EXPECT_EQ(format.kind, EditCodeFormat::kTime);
        EXPECT_EQ(format.timeStyle, t.style) << t.code;
        EXPECT_EQ(format.clock24, t.clock24) << t.code;
        EXPECT_EQ(format.first, t.first) << t.code;
        EXPECT_EQ(format.second, t.second) << t.code;
        EXPECT_EQ(format.separator, t.separator) << t.code;
    }
}

std::vector<int> Numbers(const AKcfForm& form) {
    std::vector<int> out;
    for (const auto& c : form.columns) out.push_back(c->number);
    return out;
}

TEST(FormConversion, TimestampSplit) {
    AKcfForm form;
    // The timestamp has usage OMIT and two columns after it, so the test covers what the time half
    // inherits and how later numbers move up.
    Load(form, ColumnTable({Column("CHAR", "A", "", 1), Column("TIMEST", "WHEN", "OMIT", 2, "", 26),
                            Column("CHAR", "C", "", 3), Column("CHAR", "D", "", 4)}));
    FakeDocument document;
    ConvertForm(form, document, nullptr);
    // Four columns become five: C moves from 3 to 4 and D from 4 to 5.
    ASSERT_EQ(Numbers(form), (std::vector<int>{1, 2, 3, 4, 5}));
    const FormColumn& date = *form.columns[1];
    const FormColumn& time = *form.columns[2];
    EXPECT_EQ(date.dataType, kFormDate);
    EXPECT_EQ(date.width, 10);
    // This edit code has the picture YYYY-MM-DD, whose 10 characters match the width.
    EXPECT_EQ(date.editCode.Text(), "TDY-");
    EXPECT_EQ(time.dataType, kFormTime);
    EXPECT_EQ(time.width, 10);
    EXPECT_EQ(time.editCode.Text(), "TTS.");
    EXPECT_EQ(time.heading.Text(), "WHEN_Time");
    EXPECT_EQ(time.usage.Text(), "OMIT");
    EXPECT_EQ(time.sequence, 2);
    EXPECT_EQ(form.columns[3]->heading.Text(), "C");
    EXPECT_EQ(form.columns[4]->heading.Text(), "D");
}

std::vector<std::string> ReportHeadings(const AKcfForm& form) {
    std::vector<std::string> out;
    for (const FormColumn* c : form.reportFields) out.push_back(c->heading.Text());
    return out;
}

TEST(FormConversion, GroupsAggregatesAndViewKind) {
    FakeDocument document;
    {
        AKcfForm form;  // GROUP with an aggregate: a plain column is no report field
        Load(form, ColumnTable({Column("CHAR", "REGION", "GROUP", 1), Column("CHAR", "NAME", "", 2),
                                Column("NUMERIC", "PAY", "SUM", 3)}));
        // With value 1504 set, the summed column's heading becomes "SUM PAY"; the crosstab form
        // below goes without it and keeps "PAY".
        Load(form, {ValueLine(1504, "YES")});
        const FormConversion c = ConvertForm(form, document, nullptr);
        EXPECT_EQ(ReportHeadings(form), (std::vector<std::string>{"REGION", "SUM PAY"}));
        // The ids are 0x10000 plus the column number; 0x10002 is absent because NAME is no report
        // field.
        EXPECT_EQ(c.reportFieldIds, (std::vector<uint32_t>{0x10001, 0x10003}));
        ASSERT_EQ(c.summaries.fieldData.size(), 1u);
        EXPECT_EQ(c.summaries.fieldData[0], (FormFieldData{0x10003, 2}));
        EXPECT_EQ(c.groupFieldData, (std::vector<FormFieldData>{{0x10001, 0}}));
        EXPECT_EQ(form.columns[0]->groupIndex, 1);
        EXPECT_FALSE(c.crosstab);
        EXPECT_EQ(c.reportKind, 5);
    }
    {
        AKcfForm form;  // GROUP without aggregates: dropped, not grouped
        Load(form, ColumnTable({Column("CHAR", "REGION", "GROUP", 1), Column("CHAR", "NAME", "", 2)}));
        const FormConversion c = ConvertForm(form, document, nullptr);
        // REGION leaves the report fields along with the grouping, and the report kind is 1
        // instead of 5.
        EXPECT_EQ(ReportHeadings(form), (std::vector<std::string>{"NAME"}));
        EXPECT_EQ(c.grouped, 0);
        EXPECT_EQ(c.reportKind, 1);
    }
    {
        AKcfForm form;  // one ACROSS with GROUP and aggregates: a crosstab; a second ACROSS is dropped
        Load(form, ColumnTable({Column("CHAR", "REGION", "GROUP", 1), Column("CHAR", "YEAR", "ACROSS", 2),
                                Column("CHAR", "MONTH", "ACROSS", 3), Column("NUMERIC", "PAY", "SUM", 4)}));
        const FormConversion c = ConvertForm(form, document, nullptr);
        EXPECT_TRUE(c.crosstab);
        // MONTH, the second ACROSS, is gone, which leaves YEAR as the one across field.
        EXPECT_EQ(ReportHeadings(form), (std::vector<std::string>{"REGION", "YEAR", "PAY"}));
        EXPECT_EQ(c.acrossFieldIds, std::vector<uint32_t>{0x10002});
        ASSERT_EQ(c.crossColumns.size(), 1u);
        EXPECT_EQ(c.crossRowFieldIds, std::vector<uint32_t>{0x10001});
    }
}

TEST(FormConversion, BreaksPercentagesAndOrder) {
    FakeDocument document;
    // CITY breaks at level 2 yet comes before STATE at level 1, so grouping by level can be told
    // from grouping by position. TWICE and AGAIN share one formula, and BAD has one the fake
    // document refuses.
    const std::vector<ColumnSample> columns{
        Column("NUMERIC", "PAY", "SUM", 1, "P"),      Column("CHAR", "CITY", "BREAK2X", 2),
        Column("CHAR", "STATE", "BREAK1", 3),         Column("CHAR", "NAME", "", 4),
        Column("NUMERIC", "TWICE", "", 5, "", 10, "&1 * 2"), Column("NUMERIC", "AGAIN", "", 6, "", 10, "&1 * 2"),
        Column("CHAR", "BAD", "", 7, "", 10, "bad")};
    AKcfForm bySequence;
    Load(bySequence, ColumnTable(columns));
    Load(bySequence, {ValueLine(3080, "1"), TableLine(3210, 1), TextRow(1, "LEFT", "Total")});
    const FormConversion c = ConvertForm(bySequence, document, nullptr);
    // CITY is missing because of its usage BREAK2X, BAD because its formula could not be made.
    EXPECT_EQ(ReportHeadings(bySequence), (std::vector<std::string>{"PAY", "STATE", "NAME", "TWICE", "AGAIN"}));
    EXPECT_EQ(c.reportFieldIds[0], 0x7fff0001u) << "P gives the percentage field";
    // 65537 is 0x10001, the id of column 1.
    EXPECT_EQ(document.calcs[0], "\"F65537\" / 100 ");
    EXPECT_EQ(c.reportFieldIds[3], c.reportFieldIds[4]) << "one calculated field for two equal definitions";
    // The definition now holds the field's name, Calc2, as the percentage field took Calc1.
    EXPECT_EQ(bySequence.columns[4]->definition.Text(), "Calc2");
    ASSERT_EQ(c.groupColumns.size(), 2u) << "BREAK2X groups without being a report field";
    EXPECT_EQ(c.groupColumns[0]->heading.Text(), "STATE");
    EXPECT_EQ(c.groupColumns[1]->heading.Text(), "CITY");
    EXPECT_EQ(c.groupColumns[1]->groupIndex, 2);
    EXPECT_EQ(c.breakFootingText, 1);
    ASSERT_NE(bySequence.BreakAt(2), nullptr) << "a break level without a break gets one";
    EXPECT_EQ(bySequence.BreakAt(2)->number3202, 1);
    EXPECT_EQ(bySequence.BreakAt(2)->footing.linesAfter, 1);
    EXPECT_EQ(c.reportKind, 3);

    // A second form is needed because the conversion rewrites the first one, replacing definitions
    // with field names.
    AKcfForm byUsage;
    Load(byUsage, ColumnTable(columns));
    Load(byUsage, {ValueLine(1514, "YES")});
    ConvertForm(byUsage, document, nullptr);
    std::vector<std::string> order;
    for (const auto& column : byUsage.columns) order.push_back(column->heading.Text());
    // Value 1514 orders by usage: breaks by level, then plain columns in sequence, then the
    // aggregate. BAD stays among the columns although it gave no report field above.
    EXPECT_EQ(order, (std::vector<std::string>{"STATE", "CITY", "NAME", "TWICE", "AGAIN", "BAD", "PAY"}));
}

TEST(FormConversion, VariablesRunFirst) {
    AKcfForm form;
    Load(form, ColumnTable({Column("NUMERIC", "PAY", "SUM", 1)}));
    Load(form, {TableLine(1310, 1), TextRow(1, "LEFT", "&WHO")});
    FakeDocument document;
    // The callback gets the form under conversion and replaces "&WHO" in it; without this step the
    // token would still be in the footing.
    ConvertForm(form, document, [&document](AKcfForm& f) {
        ResolveFormVariables(f, document, [](const auto&, auto& values) {
            values["WHO"] = "me";
            return true;
        });
    });
    EXPECT_EQ(form.pageFooting.lines[0]->text.Text(), "me");
    EXPECT_EQ(form.reportFields.size(), 1u);
}

}  // namespace
