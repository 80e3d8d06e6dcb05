// Host expressions of a form rewritten into the formula language, and the
// calculated fields of the form's calculations.
#pragma once

#include "form_model.h"
#include "form_services.h"

namespace kldform {

// Summary function codes of "&SUM3" and its kin.
inline constexpr int kSummaryAverage = 4425, kSummaryCount = 4426, kSummaryTotal = 4427, kSummaryMinimum = 4428,
                     kSummaryMaximum = 4429, kSummaryStdDev = 4430;

// The code of a summary token's text after "&" ("SUM3"), with its column
// number; 0 when the text is not one.
int FormSummaryCodeOf(const FormString& afterAmpersand, long& column);

// Rewrites a host expression in place.
void TranslateFormExpression(const AKcfForm& form, FormString& text, FormDocumentServices& services);

// Makes the calculated field of the form's calculation `id` and records it
// in the form's calcFields; 1 on success, 0 when there is no such
// calculation or its expression does not compile.
int MakeFormCalcField(AKcfForm& form, long id, FormDocumentServices& services);

// The translated calculation `id` as a calculated field (the field's name
// into `name`); 0 when the calculation is missing or does not compile.
uint32_t FormCalcFieldId(const AKcfForm& form, long id, FormDocumentServices& services, FormString* name = nullptr);

}  // namespace kldform
