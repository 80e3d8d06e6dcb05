// Aggregate usages of a form's columns ("SUM", "CALC2" ...) as summary
// entries of the report.
#pragma once

#include <vector>

#include "form_model.h"
#include "form_services.h"

namespace kldform {

// Summary kinds; a calculated field shown as it stands is -1.
enum FormSummaryKind : int { kSumAverage = 0, kSumCount = 1, kSumTotal = 2, kSumMinimum = 3, kSumMaximum = 4,
                             kSumStdDev = 5, kSumCalculated = -1 };

struct FormSummaryLists {
    std::vector<FormFieldData> fieldData;  // field id and summary kind
    std::vector<FormColumn*> columns;      // the column of each entry
};

// Adds the column's summary entry, or nothing for a usage without one.
void AddFormSummary(const AKcfForm& form, const FormString& usage, FormSummaryLists& lists, uint32_t fieldId,
                    FormColumn& column, FormDocumentServices& services);

}  // namespace kldform
