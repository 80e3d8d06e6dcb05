// The crosstab of an imported host form: its grid definition made directly
// from the form's grouping, across and aggregate columns, so that the
// headings' display formats follow the columns' edit codes, and the
// crosstab layout that shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document_records.h"
#include "form_conversion.h"
#include "form_model.h"
#include "grid_definition.h"
#include "kld_report_plan.h"

namespace kldimport {

struct CrosstabAxes {
    AxisPlan rows, columns;  // the values stand in slot 0 of the columns
    std::vector<int> valueKinds;  // the summary kind of each value
    bool totals = false;
};

// The axes of the converted form: its grouping columns down, its across
// column across with the aggregates as values; totals with flag 1506.
CrosstabAxes CrosstabAxesOf(const kldform::AKcfForm& form, const kldform::FormConversion& c);

// The grid definition of the axes, every heading titled with its column's
// heading and given the display format of its column's edit code (found or
// added in the document); null when it cannot be made.
std::unique_ptr<grid::GridSpec> MakeFormCrossSpec(DocumentRecord* doc, const CrosstabAxes& axes);

}  // namespace kldimport
