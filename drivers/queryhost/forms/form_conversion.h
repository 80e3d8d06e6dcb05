// A read form turned into the inputs of a report or crosstab view: columns
// ordered and split, report fields with their ids, groups, summaries and
// the crosstab's fields, and the kind of view.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "form_model.h"
#include "form_services.h"
#include "form_summaries.h"

namespace kldform {

struct FormConversion {
    int breakCount = 0, acrossCount = 0, groupCount = 0, aggregateCount = 0;
    int finalSummary = 0, grouped = 0, acrossSeen = 0, breakFootingText = 0;
    std::vector<uint32_t> reportFieldIds;
    FormSummaryLists summaries;
    std::vector<FormColumn*> groupColumns;
    std::vector<FormFieldData> groupFieldData;
    std::vector<uint32_t> crossRowFieldIds;
    std::vector<FormFieldData> acrossFieldData;
    std::vector<uint32_t> acrossFieldIds;
    std::vector<FormColumn*> crossColumns;
    bool crosstab = false;
    // Report layouts: 1 plain, 2 final summary only, 3 breaks, 5 grouped.
    int reportKind = 0;
};

// Runs the conversion on a loaded form; `resolveVariables` runs first.
FormConversion ConvertForm(AKcfForm& form, FormDocumentServices& services,
                           const std::function<void(AKcfForm&)>& resolveVariables);

// Splits every timestamp column into a date and a time column.
void SplitTimestampColumns(AKcfForm& form, const std::string& timeSuffix);

}  // namespace kldform
