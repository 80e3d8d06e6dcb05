/*
 * Turns a column's usage word into one summary entry of the report, first making the calculated
 * field when the usage names a calculation.
 */
#include "form_summaries.h"

#include <string>

#include "form_expression.h"

namespace kldform {

void AddFormSummary(const AKcfForm& form, const FormString& usage, FormSummaryLists& lists, uint32_t fieldId,
                    FormColumn& column, FormDocumentServices& services) {
    const std::string& u = usage.Text();
    // These usages add nothing, while an unknown one such as "MEDIAN" still adds an entry with id
    // 0.
    for (const char* none : {"TCPCT", "FIRST", "LAST", "CSUM", "PCT", "TPCT", "CPCT"})
        if (u == none) return;
    FormFieldData entry;
    static const struct {
        const char* usage;
        int kind;
    } kKinds[] = {{"AVERAGE", kSumAverage}, {"COUNT", kSumCount},     {"SUM", kSumTotal},
                  {"MINIMUM", kSumMinimum}, {"MAXIMUM", kSumMaximum}, {"STDEV", kSumStdDev}};
    for (const auto& k : kKinds)
        if (u == k.usage) entry = {fieldId, k.kind};
    if (u.compare(0, 4, "CALC") == 0) {
        const long id = usage.From(5).ToInteger();
        if (form.CalcWithId(id)) {
            uint32_t made = FormCalcFieldId(form, id, services);
            // The percentage field divides the calculated one, so that one must exist first.
            if (made && column.editCode.Contains("P")) made = services.PercentOf(made);
            if (!made) return;  // the entry is not added
            entry = {made, kSumCalculated};
        }
    }
    // Other aggregate usages, and a missing calculation, keep an empty entry.
    lists.fieldData.push_back(entry);
    // Both lists grow together, so entry i belongs to column i; the column must outlive the lists.
    lists.columns.push_back(&column);
}

}  // namespace kldform
